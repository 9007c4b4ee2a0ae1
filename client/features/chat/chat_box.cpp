/*
 * Places the chat box on screen, turns the chat log into drawable rows and answers the mouse over
 * it. ChatBoxRect derives the rectangle from the layout, and both drawing and hit tests start from
 * it, so a change to an offset here must be made on both sides. BuildChatBoxView runs per frame
 * and keeps counts and rows cached in the box. The mouse functions share a ChatBoxSession: a press
 * records what was hit, moves update it and the release acts on it. LoadChatBoxLayout must run
 * before the tab strip is used, because that code indexes the current tab unchecked.
 */
#include "client/features/chat/chat_box.h"

#include "client/foundation/game_text.h"
#include "client/ui/layout_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "platform/codepage.h"

namespace native
{
namespace
{

// Both ends count as inside. The parameters are 64-bit so that callers can add sizes to 32-bit
// screen coordinates without overflow.
bool Between(std::int64_t v, std::int64_t low, std::int64_t high)
{
    return v >= low && v <= high;
}

// Left and top of each 16-pixel checkbox, relative to the popup panel. The position in the array
// is the filter category that the box toggles, so the order must match ChatTabOfChannel.
constexpr std::array<std::array<std::int32_t, 2>, 8> kFilterBoxes{
    {{29, 55}, {124, 55}, {29, 76}, {124, 76}, {29, 141}, {124, 141}, {29, 162}, {124, 162}}};
// Runs down the left column and then down the right one. PressChatBoxButton reads entries 0 to 4
// as a chat channel and entry 5 as the background switch, so reordering changes what a click does.
constexpr std::array<std::array<std::int32_t, 2>, 6> kModeBoxes{
    {{29, 187}, {29, 208}, {29, 228}, {124, 187}, {124, 208}, {124, 228}}};

// A line whose channel has no category cannot be filtered out and is shown under any filter.
bool LineShown(const ChatLine& line, const ChatFilterFlags& filter)
{
    const std::optional<std::size_t> category = ChatTabOfChannel(line.channel);
    return !category || filter[*category];
}

// Widens char by char without decoding, so it suits only 7-bit text such as the decimal numbers
// and key suffixes built here.
std::u16string Ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Keeps the low byte of each unit, which is enough for digits, signs and spaces on their way to
// strtol.
std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// Base-10 from the leading characters: white space and a sign accepted, trailing characters
// ignored, no digits gives 0.
long LeadingInteger(const std::u16string& text)
{
    const std::string narrow = Narrow(text);
    // strtol saturates at the limits of long instead of wrapping, so an oversized tab count is
    // still a large number when LoadChatBoxLayout clamps it.
    return std::strtol(narrow.c_str(), nullptr, 10);
}

// A whole base-10 integer of 1 to 6 characters (optional sign and digits only).
std::optional<std::int32_t> StrictInteger(const std::optional<std::u16string>& text)
{
    // The length limit also rules out overflow: at most 999999 can reach the conversion.
    if (!text || text->empty() || text->size() > 6)
        return std::nullopt;
    // Skips one sign. A text that is only a sign then has no digits left and is refused below.
    std::size_t i = (text->front() == u'-' || text->front() == u'+') ? 1 : 0;
    if (i == text->size())
        return std::nullopt;
    for (std::size_t k = i; k < text->size(); ++k)
        if ((*text)[k] < u'0' || (*text)[k] > u'9')
            return std::nullopt;
    return static_cast<std::int32_t>(LeadingInteger(*text));
}

// Vertical measures of one pane in pixels, apart from rows, which counts text lines. baseY is the
// top of the newest row; older rows stack upwards from it in steps of 16.
struct PaneGeometry
{
    std::int32_t scrollbarTop = 0; // relative to the box
    std::int32_t scrollbarHeight = 0;
    std::int32_t rows = 0;
    std::int32_t track = 0;
    std::int32_t wheelTop = 0;
    std::int32_t wheelHeight = 0;
    std::int32_t baseY = 0;
};

// Pane 0 depends on the upper rows alone, while pane 1 is pushed down by them. With 5 and 5 rows,
// pane 0 has 7 visible rows, a 112-pixel scrollbar and baseY 133; pane 1 has 9 rows, its scrollbar
// at 156 and baseY 286. The track is the scrollbar height less 38, the two 19-pixel ends that
// ChatScrollbarPart treats as arrows.
PaneGeometry Pane(const ChatBoxRectangle& box, std::size_t pane)
{
    const std::int32_t u = box.upperRows;
    const std::int32_t l = box.lowerRows;
    if (pane == 0)
        return {36, (u + 2) * 16, u + 2, (u + 2) * 16 - 38, 32, (u + 2) * 16, u * 16 + 53};
    return {u * 16 + 76, (l + 2) * 16, l + 4, (l + 2) * 16 - 38, u * 16 + 72, (l + 4) * 16, (u + l) * 16 + 126};
}

// Returns a reference into the log, so the result must not outlive the log or be kept across a
// change to it.
const ChatLog::Lines& PaneLines(const ChatLog& log, std::size_t pane)
{
    return pane == 0 ? log.systemLines() : log.chatLines();
}

std::int32_t ClampedRowsFor(std::int32_t rows, std::int32_t low, std::int32_t high)
{
    return std::clamp(rows, low, high);
}

bool IsLetterOrDigit(char16_t c)
{
    return platform::IsWideAlphaNumeric(c);
}

} // namespace

// --- Geometry helpers -------------------------------------------------------------------------

std::optional<std::size_t> ChatTabOfChannel(int channel)
{
    // The result indexes ChatFilterFlags, and no value means the channel is not filterable. A new
    // channel that users should be able to hide needs a case here.
    switch (channel)
    {
    case 15:
    case 16:
    case 20:
        return 0;
    case 18:
    case 19:
    case 21:
    case 22:
    case 31:
        return 1;
    case 17:
        return 2;
    case 34:
    case 48:
        return 4;
    case 35:
        return 5;
    case 37:
        return 6;
    case 38:
    case 49:
        return 7;
    default:
        // Channels 23 to 30 share category 3.
        if (channel >= 23 && channel <= 30)
            return 3;
        return std::nullopt;
    }
}

// Maps a chat channel, 0 to 5, to the message id of its label. Any other index gives 0 instead of
// reading past the table.
std::uint32_t ChatTabTitleMessage(std::int32_t index)
{
    static constexpr std::array<std::uint32_t, 6> kTitles{5086, 5377, 5087, 5088, 5089, 5388};
    return index >= 0 && index < 6 ? kTitles[static_cast<std::size_t>(index)] : 0;
}

// Takes screen coordinates, unlike the popup and button tests, which expect them relative to the
// box. With 10 lines in the frame the area runs from 32 to 308 pixels below its top, edges
// included.
bool ChatBoxContains(bool always, std::int32_t x, std::int32_t y, const ChatBoxFrame& frame)
{
    if (always)
        return true;
    return Between(x, frame.left, std::int64_t(frame.left) + 350) &&
           Between(y, std::int64_t(frame.top) + 32, std::int64_t(frame.top) + 148 + 16 * std::int64_t(frame.lines));
}

// Coordinates are relative to the box, and kind 0 means no popup is open. The panel stands to the
// right of the box and moves down with its height: with 10 lines it starts at 84 and ends at 380
// for kind 2, or at 336 for the other kind.
bool ChatFilterPanelContains(std::int32_t kind, const ChatBoxFrame& frame, std::int32_t x, std::int32_t y)
{
    if (kind == 0)
        return false;
    const std::int64_t top = 16 * std::int64_t(frame.lines) - 76;
    return Between(x, 380, 584) && Between(y, top, top + (kind == 2 ? 296 : 252));
}

std::vector<std::int32_t> ChatFilterCheckboxHits(std::int32_t kind, const ChatBoxFrame& frame, std::int32_t x,
                                                 std::int32_t y)
{
    std::vector<std::int32_t> hits;
    // Moves the point into panel coordinates, undoing the same 380 and 16 * lines - 76 that
    // ChatFilterPanelContains uses. With 10 lines, y 140 becomes 56, which falls in the first row
    // of filter boxes.
    const std::int64_t px = std::int64_t(x) - 380;
    const std::int64_t py = std::int64_t(y) + 76 - 16 * std::int64_t(frame.lines);
    const auto test = [&](const auto& boxes)
    {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (Between(px, boxes[i][0], boxes[i][0] + 16) && Between(py, boxes[i][1], boxes[i][1] + 16))
                hits.push_back(static_cast<std::int32_t>(i));
    };
    // Kind 2 is the category filter and kind 1 the mode panel; any other kind leaves the list
    // empty.
    if (kind == 2)
        test(kFilterBoxes);
    else if (kind == 1)
        test(kModeBoxes);
    return hits;
}

// Buttons 0 and 1 sit at the left edge below the text, and button 2 is the popup's close button.
// The areas of 0 and 1 overlap by a few pixels: with 10 lines they cover 268 to 290 and 284 to
// 306. The caller's test order therefore decides who gets a press there.
bool ChatTabButtonContains(std::int32_t kind, const ChatBoxFrame& frame, std::int32_t x, std::int32_t y)
{
    std::int64_t left = 0, top = 0;
    const std::int64_t lines = 16 * std::int64_t(frame.lines);
    if (kind == 0)
        top = lines + 108;
    else if (kind == 1)
        top = lines + 124;
    else if (kind == 2)
        left = 380, top = lines - 75;
    return Between(x, left, left + 22) && Between(y, top, top + 22);
}

std::optional<std::int32_t> ChannelMenuRow(std::int32_t x, std::int32_t y, std::int32_t bottom)
{
    if (x > 64 || !Between(y, std::int64_t(bottom) - 90, bottom))
        return std::nullopt;
    // Six rows of 15 pixels end at bottom. With bottom 304, y 230 gives (230 - 304 + 90) / 15 = 1.
    const std::int64_t row = (std::int64_t(y) - bottom + 90) / 15;
    // y equal to bottom passes the range test but divides to 6, one past the last row. That pixel
    // belongs to the channel button, whose top is the same value.
    if (row >= 6)
        return std::nullopt;
    return static_cast<std::int32_t>(row);
}

bool ChannelButtonContains(std::int32_t x, std::int32_t y, std::int32_t top)
{
    // The unsigned cast turns a negative x into a huge number, so one comparison checks both
    // sides: -1 becomes 4294967295 and fails.
    return static_cast<std::uint32_t>(x) <= 64 && Between(y, top, std::int64_t(top) + 22);
}

bool ChatInputContains(std::int32_t x, std::int32_t y, std::int32_t top)
{
    // Uses the same unsigned test as ChannelButtonContains. The two areas overlap up to x 64, so
    // the button has to be tested first.
    return static_cast<std::uint32_t>(x) <= 334 && Between(y, top, std::int64_t(top) + 20);
}

// Returns 0 for a miss, 1 for the upper arrow, 2 for the lower arrow, 3 for the thumb, 4 for the
// track above it and 5 for the track below it. The press, move and release code compares against
// these numbers. Coordinates are relative to the scrollbar.
std::int32_t ChatScrollbarPart(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t totalLines,
                               std::int32_t visibleLines, std::int32_t trackPixels, float scrollFromBottom)
{
    if (x > 16 || y < 0 || y > height)
        return 0;
    // Each arrow takes 19 pixels. At height 112 the upper one is y 0 to 18 and the lower one y 94
    // to 112.
    if (y < 19)
        return 1;
    if (y > height - 19)
        return 2;
    const ScrollbarThumb thumb = ScrollbarGeometry(totalLines, visibleLines, trackPixels, scrollFromBottom);
    if (y < thumb.offset)
        return 4;
    if (y > thumb.offset + thumb.length)
        return 5;
    return 3;
}

float ChatScrollFromThumb(std::int32_t thumbPosition, std::int32_t totalLines, std::int32_t visibleLines,
                          std::int32_t trackPixels)
{
    const ScrollGeometry geometry{visibleLines, trackPixels, 0};
    const float largest = static_cast<float>(ScrollableRows(geometry, totalLines));
    // Scroll counts lines back from the newest, so the position worked out from the thumb is
    // subtracted from the largest scroll. Dragging the thumb up therefore gives a larger value and
    // older lines.
    return largest - ScrollPositionFromThumb(geometry, thumbPosition, totalLines);
}

// Positive deltas go towards older lines. With 20 lines and 7 visible the result stays within 0
// and 13; when everything fits it is 0. A delta of 0 just brings a stored scroll back into range
// after the filter or the log has changed.
float ChatScrollClamp(float delta, float current, std::int32_t totalLines, std::int32_t visibleLines)
{
    const float largest = static_cast<float>(std::max<std::int64_t>(0, std::int64_t(totalLines) - visibleLines));
    return std::clamp(current + delta, 0.0f, largest);
}

std::int32_t ChatWheelSteps(std::int32_t amount)
{
    // An amount of 120, one notch of a standard Windows wheel, becomes 2.0 before it is turned
    // into whole steps.
    return WholeScrollSteps(static_cast<float>(amount) / 60.0f);
}

// Only the exact text FALSE in capitals switches the setting off. A missing value or any other
// spelling leaves it on.
bool ChatSettingEnabled(const std::optional<std::u16string>& text)
{
    return !(text && *text == u"FALSE");
}

// --- Layout, tabs and settings ----------------------------------------------------------------

ChatBoxRectangle ChatBoxRect(const ChatBoxLayout& layout, std::int32_t interfaceWidth, std::int32_t interfaceHeight)
{
    // Until the user has moved or resized the box, stored values are ignored and the box hangs 380
    // pixels above the bottom edge with 5 rows in each pane.
    if (!layout.customPosition)
        return {0, interfaceHeight - 380, 5, 5};
    ChatBoxRectangle r;
    // Rows are clamped before the position because the lowest allowed y depends on them.
    r.upperRows = ClampedRowsFor(layout.storedUpperRows, 1, 20);
    r.lowerRows = ClampedRowsFor(layout.storedLowerRows, 1, 30);
    r.x = std::clamp(layout.storedX, 0, std::max(0, interfaceWidth - kChatBoxWidth));
    // With 5 and 5 rows the box takes (10 + 11) * 16 = 336 pixels, so a 768-pixel interface allows
    // y from -12 to 432. The inner max keeps the upper bound from dropping below the lower one on
    // a small interface, which std::clamp does not permit.
    r.y = std::clamp(layout.storedY, -12, std::max(-12, interfaceHeight - (r.upperRows + r.lowerRows + 11) * 16));
    return r;
}

// The result is never empty. Characters other than letters and digits are dropped before the limit
// of 6 is counted, so "a-b c" becomes "abc". If nothing remains, index 0 gives "Chat" and index 2
// gives "Tab 3".
std::u16string SanitizeChatTabName(std::u16string_view name, std::size_t index)
{
    std::u16string out;
    for (const char16_t unit : name)
        if (out.size() < 6 && IsLetterOrDigit(unit))
            out.push_back(unit);
    if (!out.empty())
        return out;
    if (index == 0)
        return u"Chat";
    return u"Tab " + Ascii(std::to_string(index + 1));
}

void LoadChatBoxLayout(ChatBoxLayout& layout, const ChatSettingReader& read)
{
    // An empty reader behaves as if no key existed, so loading still leaves a usable layout: one
    // tab named Chat, every category on and the default position.
    const auto value = [&](std::u16string_view section, const std::u16string& key)
    { return read ? read(section, key) : std::optional<std::u16string>{}; };
    layout.alwaysShowBackground = ChatSettingEnabled(value(u"INTERFACE", u"CHAT_BOX_VIEW"));
    long count = LeadingInteger(value(u"QUILLMERE", u"CHAT_TAB_COUNT").value_or(u""));
    // At least one tab must exist, since tabs.front() below and the tab strip rely on it. Missing
    // or unreadable text counts as 0 and so becomes 1.
    count = std::clamp<long>(count, 1, static_cast<long>(kChatTabLimit));
    layout.tabs.clear();
    for (long i = 0; i < count; ++i)
    {
        const std::u16string index = Ascii(std::to_string(i));
        ChatTab tab;
        tab.name = SanitizeChatTabName(value(u"QUILLMERE", u"CHAT_TAB_NAME_" + index).value_or(u""),
                                       static_cast<std::size_t>(i));
        const std::u16string flags = value(u"QUILLMERE", u"CHAT_TAB_FILTER_" + index).value_or(u"");
        // Only a '0' hides a category. Flags that are too short or missing leave the rest on: "01"
        // hides category 0 and shows all the others.
        for (std::size_t k = 0; k < kChatFilterCategoryCount; ++k)
            tab.filter[k] = !(k < flags.size() && flags[k] == u'0');
        layout.tabs.push_back(std::move(tab));
    }
    layout.currentTab = 0;
    // activeFilter is a working copy of the current tab's filter. Checkbox clicks change only the
    // copy; switching tabs or saving writes it back.
    layout.activeFilter = layout.tabs.front().filter;
    // Cleared before the reads below, so that an early return leaves the default position in
    // force.
    layout.customPosition = false;
    std::array<std::int32_t, 4> stored{};
    static constexpr std::array<std::u16string_view, 4> kKeys{u"CHAT_X", u"CHAT_Y", u"CHAT_SIZE0", u"CHAT_SIZE1"};
    for (std::size_t k = 0; k < kKeys.size(); ++k)
    {
        // The four numbers count only together. One missing or malformed value drops them all, and
        // the stored fields are not touched.
        const std::optional<std::int32_t> number = StrictInteger(value(u"QUILLMERE", std::u16string(kKeys[k])));
        if (!number)
            return;
        stored[k] = *number;
    }
    layout.storedX = stored[0];
    layout.storedY = stored[1];
    layout.storedUpperRows = stored[2];
    layout.storedLowerRows = stored[3];
    layout.customPosition = true;
}

void SaveChatBoxLayout(ChatBoxLayout& layout, const ChatSettingWriter& write)
{
    if (!write)
        return;
    write({OriginalConfigEdit{u"INTERFACE", u"CHAT_BOX_VIEW", layout.alwaysShowBackground ? u"TRUE" : u"FALSE"}});
    // Takes the checkbox changes into the current tab before its flags are written, which is why
    // layout is not const.
    if (layout.currentTab < layout.tabs.size())
        layout.tabs[layout.currentTab].filter = layout.activeFilter;
    std::vector<OriginalConfigEdit> tabs;
    // The loader reads only as many tabs as this count says, so keys left behind by tabs closed
    // since then have no effect.
    tabs.push_back({u"QUILLMERE", u"CHAT_TAB_COUNT", Ascii(std::to_string(layout.tabs.size()))});
    for (std::size_t i = 0; i < layout.tabs.size(); ++i)
    {
        const std::u16string index = Ascii(std::to_string(i));
        // One character per category, in the index order that LoadChatBoxLayout reads back.
        std::u16string flags;
        for (const bool on : layout.tabs[i].filter)
            flags.push_back(on ? u'1' : u'0');
        tabs.push_back({u"QUILLMERE", u"CHAT_TAB_NAME_" + index, layout.tabs[i].name});
        tabs.push_back({u"QUILLMERE", u"CHAT_TAB_FILTER_" + index, flags});
    }
    write(tabs);
    // Without a custom position the stored numbers are not in use. Writing them would make the
    // next load treat them as a position chosen by the user.
    if (!layout.customPosition)
        return;
    write({{u"QUILLMERE", u"CHAT_X", Ascii(std::to_string(layout.storedX))},
           {u"QUILLMERE", u"CHAT_Y", Ascii(std::to_string(layout.storedY))},
           {u"QUILLMERE", u"CHAT_SIZE0", Ascii(std::to_string(layout.storedUpperRows))},
           {u"QUILLMERE", u"CHAT_SIZE1", Ascii(std::to_string(layout.storedLowerRows))}});
}

// --- The frame's view -------------------------------------------------------------------------

std::uint32_t ChatChannelColour(int channel)
{
    // Colours are 0xAARRGGBB, the layout BuildChatRows relies on when it takes them apart.
    // Channels not listed are opaque white.
    switch (channel)
    {
    case 10:
    case 23:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        return 0xFFFFA0FF;
    case 11:
    case 22:
        return 0xFFCCFF33;
    case 12:
    case 31:
        return 0xFF96AAFF;
    case 15:
        return 0xFFFFA53C;
    case 16:
        return 0xFFFF6E5F;
    case 17:
        return 0xFFFF82BE;
    case 18:
        return 0xFFFFD73C;
    case 19:
        return 0xFF6EEB8C;
    case 20:
        return 0xFFFFCD96;
    case 21:
        return 0xFF78E1FF;
    case 24:
        return 0xFFFFFF00;
    case 35:
        return 0xFF6CE857;
    case 36:
        return 0xFFFF7878;
    case 37:
        return 0xFFF67EED;
    case 38:
        return 0xFFFFDB95;
    case 39:
        return 0xFFFF3000;
    case 40:
        return 0xFFFF82FF;
    case 42:
    case 45:
        return 0xFFFF5F5F;
    case 43:
    case 46:
        return 0xFF82BEFF;
    case 44:
        return 0xFF96FFC8;
    case 47:
        return 0xFFFFBE28;
    case 48:
        return 0xFFB1FF87;
    case 49:
        return 0xFF78E2E6;
    case 50:
        return 0xFFFF7E00;
    default:
        return 0xFFFFFFFF;
    }
}

// Walks the whole pane on each call. The frame view goes through KeptLineCount to avoid that,
// while pointer handling counts afresh.
std::uint32_t CountFilteredLines(const ChatLog::Lines& lines, const ChatFilterFlags& filter)
{
    return static_cast<std::uint32_t>(
        std::count_if(lines.begin(), lines.end(), [&](const ChatLine& line) { return LineShown(line, filter); }));
}

// Joining the runs gives the input back unchanged. "Got 1,250 gold for A12" yields "Got ", the
// number "1,250", and " gold for A12", where the digits follow a letter and stay plain.
std::vector<NumberRun> SplitNumberRuns(std::u16string_view text)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    std::vector<NumberRun> runs;
    std::u16string plain;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (!digit(text[i]) || (i > 0 && letter(text[i - 1])))
        {
            // A digit right after a letter belongs to a word such as A12: so do the digits after it.
            if (digit(text[i]))
            {
                while (i < text.size() && digit(text[i]))
                    plain.push_back(text[i++]);
                continue;
            }
            plain.push_back(text[i++]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size())
        {
            // A comma or point joins the number only when a digit follows it, so "1,250" is one
            // run while the full stop in "paid 5." stays outside.
            if (digit(text[end]))
                ++end;
            else if ((text[end] == u',' || text[end] == u'.') && end + 1 < text.size() && digit(text[end + 1]))
                end += 2;
            else
                break;
        }
        // A moved-from string has an unspecified value, so it is cleared explicitly before it
        // collects the next plain run.
        if (!plain.empty())
            runs.push_back({std::move(plain), false}), plain.clear();
        runs.push_back({std::u16string(text.substr(i, end - i)), true});
        i = end;
    }
    if (!plain.empty())
        runs.push_back({std::move(plain), false});
    return runs;
}

// Opacity rises over the first 300 ms and falls over the last 900 ms of the life. An entry's
// offset is the sum of the fade-out factors of those before it, so later announcements slide into
// place as earlier ones vanish instead of jumping.
std::vector<AnnouncementFade> AnnouncementFades(const std::vector<std::uint32_t>& ages, std::uint32_t lifeMs)
{
    const auto smooth = [](float t)
    {
        t = std::clamp(t, 0.0f, 1.0f);
        // Eases in and out between 0 and 1: t = 0.25 gives 2.5 * 0.0625, about 0.16, and t = 0.5
        // gives 0.5.
        return (3.0f - 2.0f * t) * t * t;
    };
    std::vector<AnnouncementFade> fades;
    float offset = 0.0f;
    for (const std::uint32_t age : ages)
    {
        const float fadeIn = smooth(static_cast<float>(age) / 300.0f);
        // The comparison comes first because lifeMs - age is unsigned and would wrap to a huge
        // value for an expired entry.
        const float fadeOut = age < lifeMs ? smooth(static_cast<float>(lifeMs - age) / 900.0f) : 0.0f;
        fades.push_back({std::min(fadeIn, fadeOut), offset});
        // Only the fade-out counts here, so an announcement that is still fading in already holds
        // its full place. One with 450 ms left adds 0.5.
        offset += fadeOut;
    }
    return fades;
}

// Rows come out newest first: rows[0] is drawn at baseY and each later one 16 pixels higher.
// Hidden lines use up neither a row nor a scroll step. WalkPaneRows repeats this selection for hit
// tests, so the two must change together.
std::vector<ChatRow> BuildChatRows(const ChatLog::Lines& lines, std::size_t maxRows, std::int32_t baseY,
                                   bool colourCodesOn, std::uint32_t scrollOffset, const ChatFilterFlags& filter,
                                   const std::vector<LinkToken>& links)
{
    std::vector<ChatRow> rows;
    std::uint32_t skipped = 0;
    // The decrement inside the condition visits size - 1 down to 0 without the unsigned index
    // wrapping on an empty log.
    for (std::size_t k = lines.size(); k-- > 0 && rows.size() < maxRows;)
    {
        const ChatLine& line = lines[k];
        if (!LineShown(line, filter))
            continue;
        if (skipped < scrollOffset)
        {
            ++skipped;
            continue;
        }
        const std::uint32_t lineColour = ChatChannelColour(line.channel);
        std::vector<ChatRowPiece> pieces;
        std::size_t start = 0;
        // The prefix of such a line becomes a piece with its own colour, and start makes the
        // segment split below begin after it. A recorded length wins over recognising the standard
        // prefix at the start of the text.
        if (line.gmLine)
        {
            if (line.prefixLength != 0)
            {
                // Limits the recorded length to the text, since substr and the split below both
                // rely on start being within it.
                start = std::min(line.prefixLength, line.text.size());
                pieces.push_back({GameTextToWide(std::string_view(line.text).substr(0, start)), line.prefixColour});
            }
            else if (line.text.starts_with(kChatGmPrefix))
            {
                start = kChatGmPrefix.size();
                pieces.push_back({Ascii(kChatGmPrefix), kChatGmPrefixColour});
            }
        }
        // Only these channels get their numbers highlighted. In other lines, and in segments with
        // a colour code of their own, the text keeps a single colour.
        const bool systemLine = (line.channel >= 15 && line.channel <= 22) || line.channel == 31;
        for (const ChatSegment& segment : ChatLineSegments(line, start, colourCodesOn))
        {
            std::u16string wide = GameTextToWide(segment.text);
            if (segment.hasColour || !systemLine)
            {
                pieces.push_back({std::move(wide), segment.hasColour ? segment.colour : lineColour});
                continue;
            }
            const std::uint32_t r = (lineColour >> 16) & 0xFF, g = (lineColour >> 8) & 0xFF, b = lineColour & 0xFF;
            const std::int64_t dr = std::int64_t(r) - 255, dg = std::int64_t(g) - 255;
            // Squared distance from pure yellow, to pick a number colour that stands out. Channel
            // 18, 0xFFD73C, gives 0 + 1600 + 3600 = 5200, so its numbers turn white. Channel 15,
            // 0xFFA53C, gives 8100 + 3600 = 11700, so its numbers turn yellow.
            const bool nearYellow = dr * dr + dg * dg + std::int64_t(b) * b < 8000;
            for (NumberRun& run : SplitNumberRuns(wide))
                pieces.push_back({std::move(run.text),
                                  run.isNumber ? (nearYellow ? 0xFFFFFFFFu : 0xFFFFFF00u) : lineColour});
        }
        // Runs after the colouring, so a link's colour replaces whatever the piece had, while the
        // text around it keeps the piece's colour.
        if (!links.empty())
        {
            std::vector<ChatRowPiece> split;
            for (ChatRowPiece& piece : pieces)
                for (LinkSegment& segment : SplitLinkSegments(piece.text, links))
                    split.push_back({std::move(segment.text),
                                     segment.isLink ? static_cast<std::uint32_t>(segment.value) : piece.colour});
            pieces = std::move(split);
        }
        // Set last, because the link split above builds new pieces that do not carry the flag
        // over.
        for (ChatRowPiece& piece : pieces)
            piece.gm = line.gmLine;
        // rows.size() is read before the new row is added, so the first row gets baseY itself.
        rows.push_back({baseY - 16 * static_cast<std::int32_t>(rows.size()), std::move(pieces)});
    }
    return rows;
}

namespace
{

// Recounts only when the revision or the filter differs from the last call. This depends on the
// log changing its revision whenever its lines change.
std::uint32_t KeptLineCount(ChatPaneRows::Count& kept, const ChatLog::Lines& lines, std::uint64_t revision,
                            const ChatFilterFlags& filter)
{
    if (kept.revision != revision || kept.filter != filter)
    {
        kept.revision = revision;
        kept.filter = filter;
        kept.lines = CountFilteredLines(lines, filter);
    }
    return kept.lines;
}

// Each argument that affects the rows is part of the comparison. A new input to BuildChatRows must
// be added both to the test and to the saved values, or stale rows will be drawn.
ChatRows KeptRows(ChatPaneRows::Pane& kept, const ChatLog::Lines& lines, std::uint64_t revision,
                  std::size_t maxRows, std::int32_t baseY, bool colourCodesOn, std::uint32_t scroll,
                  const ChatFilterFlags& filter, std::vector<LinkToken>* links)
{
    // links: none when they are the ones the rows were built with.
    const bool linksChanged = links != nullptr && kept.links != *links;
    if (!kept.rows || kept.revision != revision || kept.maxRows != maxRows || kept.baseY != baseY ||
        kept.colourCodesOn != colourCodesOn || kept.scroll != scroll || kept.filter != filter || linksChanged)
    {
        // Must come before the rebuild, which reads kept.links. The caller's list is moved from
        // and is not usable afterwards.
        if (linksChanged)
            kept.links = std::move(*links);
        // A rebuild makes a new vector instead of editing the old one, so a view that still holds
        // the earlier pointer keeps its rows unchanged.
        kept.rows = std::make_shared<const std::vector<ChatRow>>(
            BuildChatRows(lines, maxRows, baseY, colourCodesOn, scroll, filter, kept.links));
        kept.revision = revision;
        kept.maxRows = maxRows;
        kept.baseY = baseY;
        kept.colourCodesOn = colourCodesOn;
        kept.scroll = scroll;
        kept.filter = filter;
    }
    return kept.rows;
}

} // namespace

ChatBoxView BuildChatBoxView(const ChatBox& box, const ChatState& chat, const ChatInputState& input,
                             const ChatChannelState& channels, const ChatBoxViewInput& in)
{
    ChatBoxView view;
    // An inactive box gives a default view and leaves the caches as they are.
    if (!in.active)
        return view;
    const ChatBoxLayout& layout = box.layout;
    const ChatBoxRectangle rect = ChatBoxRect(layout, in.interfaceWidth, in.interfaceHeight);
    view.visible = true;
    view.rect = {rect.x, rect.y, rect.upperRows, rect.lowerRows};
    const ChatLog& log = chat.log;
    view.upperCount =
        KeptLineCount(box.rows.counts[0], log.systemLines(), log.systemRevision(), layout.activeFilter);
    view.lowerCount = KeptLineCount(box.rows.counts[1], log.chatLines(), log.chatRevision(), layout.activeFilter);
    // The stored scroll is limited for this frame only and not written back. The visible count,
    // upper rows plus 2, must equal the value in Pane, or the scrollbar and the text would
    // disagree.
    view.upperScroll = ChatScrollClamp(0.0f, box.pointer.scroll[0], static_cast<std::int32_t>(view.upperCount),
                                       rect.upperRows + 2);
    view.lowerScroll = ChatScrollClamp(0.0f, box.pointer.scroll[1], static_cast<std::int32_t>(view.lowerCount),
                                       rect.lowerRows + 4);
    const bool colourCodesOn = channels.colourIndex > 0;
    // The row count and baseY repeat what Pane computes for hit tests. The upper pane passes no
    // links, so its text is never split for them.
    view.upperRows =
        KeptRows(box.rows.panes[0], log.systemLines(), log.systemRevision(),
                 static_cast<std::size_t>(rect.upperRows + 2), rect.upperRows * 16 + 53, colourCodesOn,
                 static_cast<std::uint32_t>(view.upperScroll), layout.activeFilter, nullptr);
    // The conversation's item links, newest first, are compared in place with those its rows were
    // built with: a new list is made only when they differ.
    box.rows.linkTexts.resize(chat.links.size());
    // The first two item bytes form the lookup key, high byte first: 2 and 5 give 517. Without a
    // lookup function, or when it finds nothing, colour index 0 is used.
    const auto linkColour = [&in](const ChatLinkRecord& link)
    {
        const std::uint16_t key = static_cast<std::uint16_t>(link.item[0] * 256 + link.item[1]);
        const std::uint8_t index = in.itemColourIndex ? in.itemColourIndex(key).value_or(0) : 0;
        return static_cast<int>(ItemLinkColour(index));
    };
    const std::vector<LinkToken>& keptLinks = box.rows.panes[1].links;
    // Comparing the sizes first keeps keptLinks[linkAt] in range, and the loop stops at the first
    // difference.
    bool sameLinks = keptLinks.size() == chat.links.size();
    std::size_t linkAt = 0;
    for (auto it = chat.links.rbegin(); sameLinks && it != chat.links.rend(); ++it, ++linkAt)
        sameLinks = keptLinks[linkAt].text == box.rows.linkTexts[linkAt].of(it->visibleText) &&
                    keptLinks[linkAt].value == linkColour(*it);
    std::vector<LinkToken> links;
    if (!sameLinks)
    {
        // The order is newest first again, matching the comparison above, so that an unchanged
        // conversation compares equal on the next frame.
        links.reserve(chat.links.size());
        linkAt = 0;
        for (auto it = chat.links.rbegin(); it != chat.links.rend(); ++it)
            links.push_back({box.rows.linkTexts[linkAt++].of(it->visibleText), linkColour(*it)});
    }
    // Passing a null pointer tells KeptRows that the links are unchanged, so they alone do not
    // force a rebuild.
    view.lowerRows = KeptRows(
        box.rows.panes[1], log.chatLines(), log.chatRevision(), static_cast<std::size_t>(rect.lowerRows + 4),
        (rect.upperRows + rect.lowerRows) * 16 + 126, colourCodesOn,
        static_cast<std::uint32_t>(view.lowerScroll), layout.activeFilter, sameLinks ? nullptr : &links);
    view.showBackground = ChatBoxContains(layout.alwaysShowBackground, in.mouseX, in.mouseY,
                                          {rect.x, rect.y, rect.upperRows + rect.lowerRows});
    view.popup = box.pointer.popup;
    view.filter = layout.activeFilter;
    for (const ChatTab& tab : layout.tabs)
        view.tabNames.push_back(tab.name);
    view.currentTab = layout.currentTab;
    view.channel = static_cast<std::int32_t>(channels.channel);
    view.alwaysShowBackground = layout.alwaysShowBackground;
    // 2 while the close button is held, 1 while the pointer is over it, otherwise 0. The pressed
    // state wins over hover.
    view.closeState = box.pointer.buttonPressed && box.pointer.pressedButton == 2 ? 2
                      : box.pointer.popupCloseHover                               ? 1
                                                                                  : 0;
    std::vector<std::uint32_t> ages;
    box.rows.announcementTexts.resize(chat.log.announcements().size());
    std::size_t announcementAt = 0;
    for (const ChatAnnouncement& announcement : chat.log.announcements())
    {
        ages.push_back(in.tick - announcement.timeStamp);
        view.announcements.push_back({box.rows.announcementTexts[announcementAt++].of(announcement.text),
                                      AnnouncementColour(announcement.highlight)});
    }
    const std::vector<AnnouncementFade> fades = AnnouncementFades(ages, kChatAnnouncementFadeLifeMs);
    // AnnouncementFades returns one entry per age in the same order, so the index matches the
    // announcements added above.
    for (std::size_t i = 0; i < fades.size(); ++i)
    {
        view.announcements[i].opacity = fades[i].opacity;
        view.announcements[i].offset = fades[i].offset;
    }
    view.inputOpen = input.open;
    // Labels, text and caret are filled in only while the input line is open; otherwise they keep
    // their defaults.
    if (input.open)
    {
        const auto label = [&](std::int32_t channel)
        { return GameTextToWide(FindMessageText(in.messages, ChatTabTitleMessage(channel))); };
        view.channelLabel = label(static_cast<std::int32_t>(channels.channel));
        view.inputText = GameTextToWide(input.text);
        // The caret shows for 500 ms and hides for 500 ms: ticks 0 to 499 on, 500 to 999 off. It
        // is hidden while the window is in the background.
        view.caretVisible = in.foreground && (in.tick / 500) % 2 == 0;
        view.inputState = input.channelButtonPressed ? 2 : input.channelButtonHover ? 1 : 0;
        view.channelMenuOpen = input.channelMenuOpen;
        view.menuSelection = input.menuSelection;
        for (std::int32_t k = 0; k < 6; ++k)
            view.channelLabels[static_cast<std::size_t>(k)] = label(k);
    }
    return view;
}

// --- Pointer handling -------------------------------------------------------------------------

namespace
{

// Worked out afresh for each event, so hit tests follow a change of interface size or layout
// without anything to invalidate.
ChatBoxRectangle RectOf(const ChatBoxSession& s)
{
    return ChatBoxRect(s.box.layout, s.env.interfaceWidth, s.env.interfaceHeight);
}

ChatBoxFrame FrameOf(const ChatBoxRectangle& r)
{
    return {r.x, r.y, r.upperRows + r.lowerRows};
}

// Counts with the working filter, so scrolling limits follow a checkbox click at once. Without a
// log the pane counts as empty.
std::int32_t PaneCount(const ChatBoxSession& s, std::size_t pane)
{
    if (s.env.log == nullptr)
        return 0;
    return static_cast<std::int32_t>(CountFilteredLines(PaneLines(*s.env.log, pane), s.box.layout.activeFilter));
}

// An inactive button records no press, so releasing the mouse over it does nothing. Button 0 rests
// while the channel menu is open, button 1 while the input line is open, and button 2 exists only
// with a popup.
bool ButtonActive(const ChatBoxSession& s, std::int32_t button)
{
    if (button == 0)
        return !s.input.channelMenuOpen;
    if (button == 1)
        return !s.input.open;
    return s.box.pointer.popup != 0;
}

void Click(const ChatBoxSession& s)
{
    if (s.env.playClick)
        s.env.playClick();
}

// The world's input is reset only when OpenChatInput reports success; the order of the && matters,
// as the open must run even without a callback.
void OpenInputFromBox(ChatBoxSession& s, ChatChannel channel)
{
    if (OpenChatInput(s.input, s.channels, channel) && s.env.resetWorldInput)
        s.env.resetWorldInput();
}

// Track clicks scroll at once, whereas arrows and the thumb are only recorded here. ChatBoxMouseUp
// completes an arrow press and ChatBoxMouseMove drags the thumb.
bool PressChatScrollbar(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    const ChatBoxRectangle box = RectOf(s);
    ChatBoxPointer& p = s.box.pointer;
    for (std::size_t pane = 0; pane < 2; ++pane)
    {
        const PaneGeometry g = Pane(box, pane);
        const std::int32_t count = PaneCount(s, pane);
        const std::int32_t part = ChatScrollbarPart(x - box.x - 4, y - box.y - g.scrollbarTop, g.scrollbarHeight,
                                                    count, g.rows, g.track, p.scroll[pane]);
        if (part == 0)
            continue;
        // With nothing to scroll the press is still taken, so it does not fall through to whatever
        // is tested next.
        if (ScrollableRows({g.rows, g.track, 0}, count) <= 0)
            return true;
        if (part == 4 || part == 5)
        {
            // A click above the thumb goes one page of rows towards older lines, and one below it
            // a page towards newer ones.
            p.scroll[pane] = ChatScrollClamp(part == 4 ? static_cast<float>(g.rows) : -static_cast<float>(g.rows),
                                             p.scroll[pane], count, g.rows);
            return true;
        }
        const ScrollbarThumb thumb = ScrollbarGeometry(count, g.rows, g.track, p.scroll[pane]);
        p.scrollbarPane = pane;
        p.scrollbarPart = part;
        // Remembers where on the thumb the pointer took hold, so it does not jump on the first
        // move. A press at 47 on a thumb starting at 40 stores 7.
        p.grabOffset = (y - box.y - g.scrollbarTop) - thumb.offset;
        p.scrollbarPressed = true;
        return true;
    }
    return false;
}

// Buttons act on release, but the popup's checkboxes act here on the press.
bool PressChatBoxButton(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    const ChatBoxRectangle box = RectOf(s);
    const ChatBoxFrame frame = FrameOf(box);
    ChatBoxPointer& p = s.box.pointer;
    const std::int32_t px = x - box.x, py = y - box.y;
    // Stops at the first match, so button 0 wins where its area overlaps button 1, provided it is
    // active.
    for (std::int32_t button = 0; button < 3; ++button)
        if (ButtonActive(s, button) && ChatTabButtonContains(button, frame, px, py))
        {
            p.pressedButton = button;
            p.buttonPressed = true;
            break;
        }
    if (p.popup != 0 && ChatFilterPanelContains(p.popup, frame, px, py))
    {
        for (const std::int32_t item : ChatFilterCheckboxHits(p.popup, frame, px, py))
        {
            // In the filter popup the item is a category index and flips the working filter. In
            // the mode popup, item 5 flips the background setting and the others open the input
            // line on that channel.
            if (p.popup == 2)
                s.box.layout.activeFilter[static_cast<std::size_t>(item)] =
                    !s.box.layout.activeFilter[static_cast<std::size_t>(item)];
            else if (item == 5)
                s.box.layout.alwaysShowBackground = !s.box.layout.alwaysShowBackground;
            else
                OpenInputFromBox(s, static_cast<ChatChannel>(item));
        }
        return true;
    }
    if (p.buttonPressed)
        return true;
    for (std::int32_t button = 0; button < 3; ++button)
        if (ChatTabButtonContains(button, frame, px, py))
            return true;
    return false;
}

bool InputLineMouseDown(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    if (!s.input.open)
        return false;
    const ChatBoxRectangle box = RectOf(s);
    const std::int32_t px = x - box.x, py = y - box.y;
    // Top of the input line and also the bottom of the channel menu above it. With 5 and 5 rows it
    // is 19 * 16 = 304. The release and move handlers use the same formula.
    const std::int32_t c = (box.upperRows + box.lowerRows + 9) * 16;
    if (s.input.channelMenuOpen)
        if (const std::optional<std::int32_t> entry = ChannelMenuRow(px, py, c))
        {
            // The menu is closed before the channel is switched, and the press goes no further.
            s.input.menuSelection = *entry;
            s.input.channelMenuOpen = false;
            OpenInputFromBox(s, static_cast<ChatChannel>(*entry));
            return true;
        }
    if (ChannelButtonContains(px, py, c))
    {
        s.input.channelButtonPressed = true;
        return true;
    }
    // A press outside both the menu and its button closes the menu, even when the function then
    // reports the press as not taken.
    s.input.channelMenuOpen = false;
    return ChatInputContains(px, py, c);
}

// Visits the shown lines of a pane from the newest backwards after the scroll, with each row's band.
template <typename Visit>
void WalkPaneRows(const ChatBoxSession& s, std::size_t pane, Visit visit)
{
    const ChatBoxRectangle box = RectOf(s);
    const PaneGeometry g = Pane(box, pane);
    // The log pointer is used unchecked, so callers must test it first.
    const ChatLog::Lines& lines = PaneLines(*s.env.log, pane);
    const std::int32_t count = PaneCount(s, pane);
    const auto scroll = static_cast<std::uint32_t>(ChatScrollClamp(0.0f, s.box.pointer.scroll[pane], count, g.rows));
    std::uint32_t skipped = 0;
    std::int32_t row = 0;
    for (std::size_t k = lines.size(); k-- > 0 && row < g.rows;)
    {
        if (!LineShown(lines[k], s.box.layout.activeFilter))
            continue;
        if (skipped < scroll)
        {
            ++skipped;
            continue;
        }
        // Passes the index into the unfiltered lines and the top of the 16-pixel row. Returning
        // true from visit ends the walk.
        if (visit(k, g.baseY - 16 * row))
            return;
        ++row;
    }
}

} // namespace

// Works in three steps: y picks the row, measured text widths pick the character, and a text
// search around that line picks the link. Only the conversation pane is searched, and no link is
// found without a log or recorded links.
std::optional<std::array<std::uint8_t, 48>> FindChatLinkAt(const ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    if (s.env.log == nullptr || s.env.links == nullptr || s.env.links->empty())
        return std::nullopt;
    const ChatBoxRectangle box = RectOf(s);
    // The text starts 25 pixels in from the left of the box.
    const std::int32_t xr = x - box.x - 25, yr = y - box.y;
    std::optional<std::size_t> hit;
    WalkPaneRows(s, 1, [&](std::size_t index, std::int32_t top)
                 {
                     if (yr >= top && yr < top + 16)
                     {
                         hit = index;
                         return true;
                     }
                     return false;
                 });
    if (!hit || xr < 0)
        return std::nullopt;
    const ChatLog::Lines& lines = s.env.log->chatLines();
    const std::string plain = ChatLinePlainText(lines, *hit);
    std::optional<std::size_t> column;
    for (std::size_t i = 0; i < plain.size();)
    {
        // Steps by whole characters, so a multi-byte one is never measured in half. The minimum of
        // 1 guarantees progress, and the cap below handles a character cut off at the end of the
        // text.
        const std::size_t length = std::max<std::size_t>(1, GameTextCharLength(static_cast<std::uint8_t>(plain[i])));
        const std::size_t end = std::min(plain.size(), i + length);
        // Measures the whole prefix, and the first one wider than xr ends with the character under
        // the pointer. If characters are 6 wide and xr is 13, the widths 6, 12 and 18 give column
        // 2. Without a measuring function the width stays 0 and no link is found.
        const std::int32_t width = s.env.measure ? s.env.measure(GameTextToWide(plain.substr(0, end))) : 0;
        if (width > xr)
        {
            column = i;
            break;
        }
        i = end;
    }
    if (!column)
        return std::nullopt;
    std::string joined;
    std::size_t hitStart = 0;
    const std::size_t first = *hit >= 2 ? *hit - 2 : 0;
    const std::size_t last = std::min(lines.size() - 1, *hit + 2);
    for (std::size_t k = first; k <= last; ++k)
    {
        if (k == *hit)
            hitStart = joined.size();
        joined += ChatLinePlainText(lines, k);
    }
    // Position of the clicked character in the joined text. With the hit line starting at 40 and
    // column 5 it is 45, which a 12-byte link found at 36 covers, since it spans 36 to 47.
    const std::size_t offset = hitStart + *column;
    // Newest first, so when two links have the same text the latest one is returned.
    for (auto it = s.env.links->rbegin(); it != s.env.links->rend(); ++it)
    {
        // An empty text would be found at every position and never cover the click.
        if (it->visibleText.empty())
            continue;
        for (std::size_t at = joined.find(it->visibleText); at != std::string::npos;
             at = joined.find(it->visibleText, at + 1))
            if (at <= offset && offset < at + it->visibleText.size())
                return it->item;
    }
    return std::nullopt;
}

// The order sets the priority: scrollbars, then buttons and popup, then links, then the input
// line. The first to take the press ends the search.
bool ChatBoxMouseDown(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    if (PressChatScrollbar(s, x, y))
        return true;
    if (PressChatBoxButton(s, x, y))
        return true;
    // The open channel menu is drawn over the lowest chat rows, so links are not tested then and
    // the press can reach the menu.
    if (!s.input.channelMenuOpen)
        if (const std::optional<std::array<std::uint8_t, 48>> link = FindChatLinkAt(s, x, y))
        {
            if (s.env.showItemLink)
                s.env.showItemLink(*link);
            // The press is taken even if nobody handles the link.
            return true;
        }
    return InputLineMouseDown(s, x, y);
}

// Handles the strip with the tabs and the splitter between the panes. A press on a tab or its two
// buttons acts at once, while a press elsewhere on the strip or on the splitter starts a drag.
bool ChatTabStripMouseDown(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    ChatBoxLayout& layout = s.box.layout;
    const ChatBoxRectangle box = RectOf(s);
    const std::int32_t px = x - box.x, py = y - box.y, c = px - 8;
    std::optional<std::size_t> target;
    const std::size_t n = layout.tabs.size();
    if (c >= 0 && py >= 12 && py <= 31)
    {
        // Tabs are 46 pixels wide, followed by two 16-pixel buttons: target n adds a tab and n + 1
        // closes the current one. With 3 tabs e is 138, so px 150 gives target 3 and px 165 gives
        // target 4.
        const std::int32_t e = static_cast<std::int32_t>(n) * 46;
        if (c < e)
            target = static_cast<std::size_t>(c / 46);
        else if (c - e < 32)
            target = n + static_cast<std::size_t>((c - e) / 16);
    }
    if (target)
    {
        // Saves the working filter into the tab being left. It must come before any change to
        // currentTab.
        layout.tabs[layout.currentTab].filter = layout.activeFilter;
        const std::string prefix = ChatChannelPrefix(s.channels);
        std::string typed;
        // Text typed in the input line doubles as a tab name, so the channel prefix in front of it
        // is removed first.
        if (s.input.open)
            typed = s.input.text.starts_with(prefix) ? s.input.text.substr(prefix.size()) : s.input.text;
        const std::u16string typedWide = GameTextToWide(typed);
        bool hasName = false;
        for (const char16_t unit : typedWide)
            hasName = hasName || IsLetterOrDigit(unit);
        if (*target < n)
        {
            // Pressing the tab that is already current renames it if the typed text holds a letter
            // or digit. The input then goes back to the bare prefix, as the text has been used up.
            if (*target == layout.currentTab && hasName)
            {
                layout.tabs[*target].name = SanitizeChatTabName(typedWide, *target);
                s.input.text = prefix;
            }
            layout.currentTab = *target;
        }
        else if (*target == n + 1)
        {
            // The last tab cannot be closed, which keeps the rule that at least one exists.
            // Closing the rightmost tab moves currentTab back by one; otherwise the next tab
            // slides into its place.
            if (n >= 2)
            {
                layout.tabs.erase(layout.tabs.begin() + static_cast<std::ptrdiff_t>(layout.currentTab));
                layout.currentTab = std::min(layout.currentTab, layout.tabs.size() - 1);
            }
        }
        else if (n < kChatTabLimit)
        {
            // A new tab shows all categories and becomes current. At the tab limit the press
            // changes no tab but is still taken.
            layout.tabs.push_back({SanitizeChatTabName(typedWide, n), kChatAllCategories});
            layout.currentTab = n;
            if (hasName)
                s.input.text = prefix;
        }
        // Loads the filter of whichever tab is current now. The scroll restarts at the newest
        // line, since the old position counted lines under another filter.
        layout.activeFilter = layout.tabs[layout.currentTab].filter;
        s.box.pointer.scroll = {0.0f, 0.0f};
        Click(s);
        return true;
    }
    // The splitter is an 8-pixel band: with 5 upper rows it covers 144 to 151.
    const std::int32_t splitter = (box.upperRows + 4) * 16;
    const bool strip = py >= 12 && py <= 31;
    if (px < 0 || px > 349 || !(strip || (py >= splitter && py < splitter + 8)))
        return false;
    // 1 moves the box, 2 resizes it from the right end of the strip and 3 shifts the splitter.
    layout.dragMode = strip ? (px >= 322 ? 2 : 1) : 3;
    layout.dragStartPointerX = x;
    layout.dragStartPointerY = y;
    layout.dragStart = box;
    layout.dragging = true;
    // Copies the rectangle on screen into the stored fields before customPosition makes them
    // count. Otherwise a box still at its default place would jump to old values.
    layout.storedX = box.x;
    layout.storedY = box.y;
    layout.storedUpperRows = box.upperRows;
    layout.storedLowerRows = box.lowerRows;
    layout.customPosition = true;
    return true;
}

// Ends one kind of press per call, in the order drag, button, scrollbar, channel button. The
// pressed flag is cleared even when the release misses its target.
bool ChatBoxMouseUp(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    ChatBoxPointer& p = s.box.pointer;
    if (s.box.layout.dragging)
    {
        s.box.layout.dragging = false;
        return true;
    }
    const ChatBoxRectangle box = RectOf(s);
    if (p.buttonPressed)
    {
        p.buttonPressed = false;
        // A button acts only if the release is still over it, so sliding off cancels it. Buttons 0
        // and 1 toggle their popup, each replacing the other's, and the close button clears it.
        if (ChatTabButtonContains(p.pressedButton, FrameOf(box), x - box.x, y - box.y))
        {
            Click(s);
            if (p.pressedButton == 0)
                p.popup = p.popup == 2 ? 0 : 2;
            else if (p.pressedButton == 1)
                p.popup = p.popup == 1 ? 0 : 1;
            else
                p.popup = 0;
        }
        return true;
    }
    if (p.scrollbarPressed)
    {
        p.scrollbarPressed = false;
        if (p.scrollbarPart == 1 || p.scrollbarPart == 2)
        {
            const PaneGeometry g = Pane(box, p.scrollbarPane);
            const std::int32_t count = PaneCount(s, p.scrollbarPane);
            const std::int32_t part = ChatScrollbarPart(x - box.x - 4, y - box.y - g.scrollbarTop, g.scrollbarHeight,
                                                        count, g.rows, g.track, p.scroll[p.scrollbarPane]);
            // The arrow scrolls one line, and only when the release is on the same arrow in the
            // same pane. The upper arrow goes to older lines.
            if (part == p.scrollbarPart)
                p.scroll[p.scrollbarPane] =
                    ChatScrollClamp(part == 1 ? 1.0f : -1.0f, p.scroll[p.scrollbarPane], count, g.rows);
        }
        return true;
    }
    if (s.input.channelButtonPressed)
    {
        s.input.channelButtonPressed = false;
        const std::int32_t c = (box.upperRows + box.lowerRows + 9) * 16;
        if (s.input.open && ChannelButtonContains(x - box.x, y - box.y, c))
            s.input.channelMenuOpen = !s.input.channelMenuOpen;
        return true;
    }
    return false;
}

void ChatBoxMouseMove(ChatBoxSession& s, std::int32_t x, std::int32_t y)
{
    ChatBoxLayout& layout = s.box.layout;
    if (layout.dragging)
    {
        // Measured from the start of the drag and applied to the starting rectangle, so clamping
        // or rounding in one move does not build up over the next.
        const std::int32_t dx = x - layout.dragStartPointerX, dy = y - layout.dragStartPointerY;
        const ChatBoxRectangle& start = layout.dragStart;
        ChatBoxRectangle r = start;
        if (layout.dragMode == 1)
        {
            r.x = start.x + dx;
            r.y = start.y + dy;
        }
        else if (layout.dragMode == 2)
        {
            // Dragging up adds rows and raises the top by the same amount, so the bottom edge
            // stays put. From 5 rows, dy -32 gives 7 rows and a y 32 pixels higher.
            r.lowerRows = std::clamp(start.lowerRows - dy / 16, 1, 30);
            r.y = start.y + (start.lowerRows - r.lowerRows) * 16;
        }
        else if (layout.dragMode == 3)
        {
            const std::int32_t total = start.upperRows + start.lowerRows;
            // The splitter trades rows between the panes and leaves the lower one at least 1. With
            // 5 and 5 rows, dy 48 gives 8 and 2.
            r.upperRows = std::clamp(start.upperRows + dy / 16, 1, std::max(1, std::min(total - 1, 20)));
            r.lowerRows = std::min(total - r.upperRows, 30);
            // When the lower pane hits its limit of 30, the total shrinks and the top moves down
            // by the lost rows, which keeps the bottom edge in place.
            r.y = start.y + (total - r.upperRows - r.lowerRows) * 16;
        }
        // The limits are applied by ChatBoxRect on a copy, and the result is stored. The saved
        // numbers therefore match what is drawn, not how far the pointer went.
        ChatBoxLayout clamped = layout;
        clamped.storedX = r.x;
        clamped.storedY = r.y;
        clamped.storedUpperRows = r.upperRows;
        clamped.storedLowerRows = r.lowerRows;
        clamped.customPosition = true;
        const ChatBoxRectangle result = ChatBoxRect(clamped, s.env.interfaceWidth, s.env.interfaceHeight);
        layout.storedX = result.x;
        layout.storedY = result.y;
        layout.storedUpperRows = result.upperRows;
        layout.storedLowerRows = result.lowerRows;
        layout.customPosition = true;
        return;
    }
    const ChatBoxRectangle box = RectOf(s);
    ChatBoxPointer& p = s.box.pointer;
    p.popupCloseHover = p.popup != 0 && ChatTabButtonContains(2, FrameOf(box), x - box.x, y - box.y);
    if (p.scrollbarPressed && p.scrollbarPart == 3)
    {
        const PaneGeometry g = Pane(box, p.scrollbarPane);
        // Removing the grab offset gives the thumb's top within the scrollbar, the value that
        // ChatScrollFromThumb expects.
        p.scroll[p.scrollbarPane] = ChatScrollFromThumb(y - p.grabOffset - g.scrollbarTop - box.y,
                                                        PaneCount(s, p.scrollbarPane), g.rows, g.track);
    }
    if (s.input.open)
    {
        const std::int32_t c = (box.upperRows + box.lowerRows + 9) * 16;
        s.input.channelButtonHover = ChannelButtonContains(x - box.x, y - box.y, c);
        // The selection follows the pointer only while it is over a row; leaving the menu keeps
        // the last one.
        if (s.input.channelMenuOpen)
            if (const std::optional<std::int32_t> entry = ChannelMenuRow(x - box.x, y - box.y, c))
                s.input.menuSelection = *entry;
    }
}

bool ChatBoxMouseWheel(ChatBoxSession& s, std::int32_t x, std::int32_t y, std::int32_t delta)
{
    const ChatBoxRectangle box = RectOf(s);
    if (x < box.x || x > box.x + kChatBoxWidth)
        return false;
    for (std::size_t pane = 0; pane < 2; ++pane)
    {
        const PaneGeometry g = Pane(box, pane);
        const std::int32_t py = y - box.y;
        // The bands are set by Pane: with 5 and 5 rows the upper one is 32 to 144 and the lower
        // one 152 to 296. In the gap between them the wheel is not taken.
        if (py < g.wheelTop || py > g.wheelTop + g.wheelHeight)
            continue;
        s.box.pointer.scroll[pane] = ChatScrollClamp(static_cast<float>(ChatWheelSteps(delta)), s.box.pointer.scroll[pane],
                                                     PaneCount(s, pane), g.rows);
        return true;
    }
    return false;
}

// Clears the conversation, channel and input state but keeps the tabs and the position of the box.
void ResetChatForWorld(ChatBox& box, ChatState& chat, ChatInputState& input, ChatChannelState& channels)
{
    chat.log = ChatLog{};
    channels.channel = ChatChannel::Normal;
    channels.whisperTarget.clear();
    channels.colourIndex = 0;
    channels.lastTradeTime = 0;
    channels.lastTradeTimeSet = false;
    ResetChatInput(input);
    input.menuSelection = 0;
    input.channelMenuOpen = false;
    input.channelButtonPressed = false;
    box.pointer.popup = 0;
    box.pointer.buttonPressed = false;
    // Goes back to the filter saved in the tab, so checkbox changes not yet written back by a tab
    // switch or SaveChatBoxLayout are dropped.
    if (box.layout.currentTab < box.layout.tabs.size())
        box.layout.activeFilter = box.layout.tabs[box.layout.currentTab].filter;
    chat.gmCooldownReset = false;
    chat.gmCooldownTimer.reset();
    chat.links.clear();
    chat.bubbles = SpeechBubbles{};
    chat.lastBubbleAge.reset();
}

} // namespace native
