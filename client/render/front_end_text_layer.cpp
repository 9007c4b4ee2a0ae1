/*
 * Draws the texts of the front end, the loading screen and the world status on the CPU into one
 * shared surface and uploads them as textures for the frame slots. FrontEndTextLayer::update
 * builds a key for the texts, looks for a slot texture that already holds them, and otherwise has
 * RasterizeFrontEndTexts draw through TextSurfacePainter, converts the pixels and uploads them.
 * The key functions must cover what the drawing functions read, or old texts would stay on screen.
 * Dialog texts come second because they borrow the same surface. DrawModernLoadingTexts stands
 * apart and draws straight onto a canvas.
 */
#include "client/render/front_end_text_layer.h"

#include "client/foundation/game_text.h"
#include "client/render/interface_canvas.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace native
{

using platform::gpu::CommandList;

namespace
{

constexpr std::int32_t kSide = kTextSurfaceSide;

std::u16string Decimal(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

std::u16string Text(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

// The text with its last characters replaced by "..." until it fits.
std::u16string CutToWidth(TextSurfacePainter& painter, std::u16string_view text, std::int32_t width)
{
    // Text that fits comes back unchanged. Otherwise one character goes per pass and the rest is
    // measured together with its dots, so the result is the longest prefix that still fits with
    // them. When no prefix fits, the dots alone are returned, even if the box is narrower than
    // they are.
    if (painter.width(text) <= width)
        return std::u16string(text);
    std::u16string cut(text);
    while (!cut.empty())
    {
        cut.pop_back();
        std::u16string candidate = cut + u"...";
        if (painter.width(candidate) <= width)
            return candidate;
    }
    return u"...";
}

// Greedy word wrap of one paragraph; a word wider than the box is broken between characters.
void WrapParagraph(TextSurfacePainter& painter, std::u16string_view paragraph, std::int32_t width,
                   std::vector<std::u16string>& lines)
{
    std::u16string line;
    std::size_t at = 0;
    // The bound is inclusive so that an empty paragraph still makes one pass and yields one empty
    // line, which keeps blank lines at full height in drawInBox.
    while (at <= paragraph.size())
    {
        std::size_t end = paragraph.find(u' ', at);
        if (end == std::u16string_view::npos)
            end = paragraph.size();
        const std::u16string_view word = paragraph.substr(at, end - at);
        std::u16string candidate = line.empty() ? std::u16string(word) : line + u" " + std::u16string(word);
        if (painter.width(candidate) <= width || line.empty())
        {
            line = std::move(candidate);
            while (painter.width(line) > width && line.size() > 1)
            {
                // At least one character goes into each row broken off here, even if that glyph
                // alone is wider than the box, so the line shrinks on each pass and the loop ends.
                std::size_t fit = line.size() - 1;
                while (fit > 1 && painter.width(std::u16string_view(line).substr(0, fit)) > width)
                    --fit;
                lines.push_back(line.substr(0, fit));
                line.erase(0, fit);
            }
        }
        else
        {
            lines.push_back(line);
            line = std::u16string(word);
        }
        at = end + 1;
    }
    lines.push_back(line);
}

// A roster record names its race, class and mode as the realm sent them; one outside the known
// ranges has no details to show, and costs only its own lines, never the screen.
bool IdentityKnown(const FrontEndRosterEntryView& entry)
{
    return entry.classId <= 5 && entry.race <= 3 && entry.mode <= 3;
}

constexpr std::u16string_view kUnknownIdentity = u"Unknown race, class or mode";

bool FrontEndTextLayerOccupied(const FrontEndDrawState& state, std::int32_t slot)
{
    return slot >= 0 && slot < 5 && state.roster[static_cast<std::size_t>(slot)].occupied;
}

// A map without a name is shown by its number, so map 12 with an empty name reads 12.
std::u16string MapText(const FrontEndRosterEntryView& entry)
{
    return entry.mapName.empty() ? Decimal(entry.map) : entry.mapName;
}

void LoadingTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s, const FrontEndDrawState& state,
                  bool ostrel, bool tipInBox)
{
    std::u16string text =
        state.offlinePreview ? u"OFFLINE loading preview - simulated stages\n" : u"Loading world\n";
    static constexpr const char* kStages[] = {
        "Selecting character",       "Reading original terrain", "Loading original world objects",
        "Loading original textures", "Preparing collision",      "Uploading world to Vulkan"};
    // Stages 1 to 5 index the table directly, so 3 gives "Loading original textures". Any other
    // value, 0 included, falls back to the first entry instead of reading outside the table.
    text +=
        Text(state.loadingStage >= 1 && state.loadingStage <= 5 ? kStages[state.loadingStage] : kStages[0]);
    if (ostrel)
    {
        if (s.loadingTotal != 0)
            text += u"\n" + Decimal(s.loadingDone) + u" / " + Decimal(s.loadingTotal) + u" (current stage)";
        else
            text += u"\nCurrent stage total unknown";
    }
    // The cast drops the fraction, so 12.9 shows as 12. TextLayerContentKey cuts the value in the
    // same way, so the clock alone asks for a new drawing only when the whole second changes.
    text += u"\nElapsed: " + Decimal(static_cast<std::int64_t>(s.loadingSeconds)) + u" seconds\n";
    text += u"Please wait. Close the window to cancel.";
    // The newer layout's tip (the loading notice's current line) as a line of the box when no
    // modern interface draws its tip box. The older layout's loading screen shows no tip: its
    // picture, this text and the bar.
    if (s.hasLoadingTip && tipInBox && ostrel)
        text += u"\nTip: " + s.loadingTip;
    // Without word wrap the text is split only at the line breaks built in above, and each line is
    // centred on its own. One wider than the 496-pixel box is clipped, not folded.
    painter.setColour(255, 255, 255);
    painter.drawInBox({8, 8, 504, 120}, text, TextSurfacePainter::kCentre);
}

// The selected character's name (first status font), its level and the three resource values
// (measured in the third font, written in the second, centred in a 130-pixel column).
void WorldStatusTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s, const FrontEndDrawState& state,
                      const TextLayerFonts& fonts)
{
    // TextLayerContentKey gives no key under the same two conditions, so update comes back here on
    // the next frame and throws again until the character and its fonts are there.
    if (!FrontEndTextLayerOccupied(state, s.focusSlot) || !fonts.statusComplete())
        throw std::runtime_error(
            "Original world status text requires the selected character and source fonts");
    const TextSurfacePainter::Box all{0, 0, kSide, kSide};
    painter.setColour(255, 255, 255);
    painter.selectFont(*fonts.status[0]);
    painter.write(0, 0, state.roster[static_cast<std::size_t>(s.focusSlot)].name, all);
    // The parts depend on each other in order: without a level the values are not drawn even if
    // statusValuesKnown is set, and TextLayerContentKey follows the same rule.
    if (!s.statusLevelKnown)
        return;
    painter.write(0, 96, StatusLevelText(s.statusLevel), all);
    if (!s.statusValuesKnown)
        return;
    for (std::int32_t i = 0; i < 3; ++i)
    {
        const std::u16string text = StatusResourceValueText(s.statusValues[static_cast<std::size_t>(i)],
                                                            s.statusMaxima[static_cast<std::size_t>(i)]);
        painter.selectFont(*fonts.status[2]);
        const platform::TextExtent extent = painter.extent(text);
        // The limit on width keeps the centred text on the surface: at the full 256 pixels x is
        // (130 - 256) / 2 + 64 = 1. A text 60 wide and 12 high in the first row starts at x = 35 +
        // 64 = 99 and y = 32 - 1 = 31.
        if (extent.cx > 256 || extent.cy > 14)
            throw std::runtime_error("Cannot measure original status resource value");
        painter.selectFont(*fonts.status[1]);
        painter.write((130 - extent.cx) / 2 + 64, (i + 2) * 16 + (10 - extent.cy) / 2, text, all);
    }
}

void CreationTexts(TextSurfacePainter& painter, const FrontEndDrawState& state)
{
    const FrontEndCreationView& c = state.creation;
    painter.setColour(255, 255, 255);
    if (!c.name.empty())
        painter.drawInBox({0, 0, 137, 20}, c.name, 0);
    if (c.nameFocused && state.caretVisible)
    {
        // The caret position is cut to the length of the name, so an end beyond it puts the caret
        // after the last character. At 0 the caret stands at the left edge.
        const std::size_t chars = std::min<std::size_t>(state.selectionEnd, c.name.size());
        const std::int32_t w = chars == 0 ? 0 : painter.width(std::u16string_view(c.name).substr(0, chars));
        painter.fill({w, 0, w + 1, 15}, 0xFFFFFF);
    }
}

void OriginalCharacterTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s,
                            const FrontEndDrawState& state)
{
    if (!state.liveRoster)
    {
        painter.setColour(255, 255, 255);
        painter.drawInBox({12, 12, 500, 112},
                          u"Offline character background preview; no roster. Escape closes.",
                          TextSurfacePainter::kWordWrap);
        return;
    }
    const std::int32_t selected = s.focusSlot;
    if (FrontEndTextLayerOccupied(state, selected))
    {
        const FrontEndRosterEntryView& entry = state.roster[static_cast<std::size_t>(selected)];
        painter.setColour(255, 255, 255);
        painter.drawInBox({20, 37, 232, 56}, entry.name,
                          TextSurfacePainter::kCentre | TextSurfacePainter::kMiddle |
                              TextSurfacePainter::kEllipsis);
        if (!IdentityKnown(entry))
            painter.drawInBox({31, 73, 235, 91}, kUnknownIdentity, TextSurfacePainter::kEllipsis);
        else
        {
            const std::u16string values[4] = {Decimal(entry.level), entry.className, entry.modeName,
                                              MapText(entry)};
            // The values follow the order of detailLabels: level, class, mode, map. Rows are 18
            // pixels apart, so the level sits at y 73 to 91 and the map at 127 to 145.
            for (std::int32_t i = 0; i < 4; ++i)
                painter.drawInBox({31, 73 + 18 * i, 235, 91 + 18 * i},
                                  state.detailLabels[static_cast<std::size_t>(i)] + u" : " + values[i],
                                  TextSurfacePainter::kEllipsis);
        }
    }
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const FrontEndRosterEntryView& entry = state.roster[static_cast<std::size_t>(i)];
        if (!entry.occupied)
            continue;
        if (i == selected)
            painter.setColour(255, 240, 170);
        else
            painter.setColour(235, 235, 235);
        // Rows are placed by slot number, 36 pixels apart, so they keep their place when slots
        // above them are empty: slot 4 starts at y = 244 + 144 = 388.
        painter.drawInBox({48, 244 + 36 * i, 200, 269 + 36 * i},
                          entry.name + u"  Lv. " + Decimal(entry.level),
                          TextSurfacePainter::kMiddle | TextSurfacePainter::kEllipsis);
    }
}

// One line of an Ostrel roster entry: single line, end ellipsis, up to x = 301.
void RosterLine(TextSurfacePainter& painter, std::u16string_view text, std::int32_t x, std::int32_t y)
{
    painter.drawInBox({x, y, 301, y + 17}, text, TextSurfacePainter::kEllipsis);
}

void OstrelCharacterTexts(TextSurfacePainter& painter, const FrontEndDrawState& state)
{
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const FrontEndRosterEntryView& entry = state.roster[static_cast<std::size_t>(i)];
        if (!entry.occupied)
            continue;
        // Each slot owns a band of 96 rows. Its last line starts at 78 and is 17 high, ending at
        // 95, so the texts stay out of the next slot's band.
        const std::int32_t y0 = 96 * i;
        painter.setColour(239, 195, 42);
        RosterLine(painter, entry.name, 72, y0 + 1);
        painter.setColour(208, 182, 144);
        if (!IdentityKnown(entry))
        {
            RosterLine(painter, kUnknownIdentity, 89, y0 + 18);
            continue;
        }
        RosterLine(painter, state.detailLabels[0] + u" : " + Decimal(entry.level), 89, y0 + 18);
        RosterLine(painter, entry.className, 89, y0 + 36);
        RosterLine(painter, state.detailLabels[3] + u" : " + Decimal(entry.map), 89, y0 + 56);
        RosterLine(painter, state.detailLabels[2] + u" : " + entry.modeName, 89, y0 + 78);
    }
}

void ServerListTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s, const FrontEndDrawState& state,
                     bool ostrel)
{
    painter.setColour(255, 255, 255);
    if (state.offlineFixtures)
        painter.write(18, 65, u"OFFLINE FIXTURES - no login or admission", {18, 65, 335, 82});
    const std::int32_t x = ostrel ? 39 : 35;
    const std::int32_t top = ostrel ? 119 : 82;
    if (state.serverRows.empty())
    {
        painter.write(x, top, u"No servers were returned.",
                      {x, top, ostrel ? 290 : 278, top + (ostrel ? 20 : 18)});
        return;
    }
    // A negative scroll position counts as the top of the list. Rows are numbered by their place
    // in the whole list, so with firstShown 13 the first row drawn reads 14; a position past the
    // end draws no rows.
    const std::size_t first = static_cast<std::size_t>(std::max(s.serverList.firstShown, 0));
    for (std::size_t r = 0; r < 13 && first + r < state.serverRows.size(); ++r)
    {
        const FrontEndServerRowView& row = state.serverRows[first + r];
        const std::int32_t y = top + 22 * static_cast<std::int32_t>(r);
        const std::u16string name = GameTextToWide(row.name);
        // A name that has bytes but decodes to nothing is treated as a failure, while a name that
        // is empty from the start is drawn as just its number and dot.
        if (!row.name.empty() && name.empty())
            throw std::runtime_error("Cannot decode original ANSI server name");
        painter.setColour(255, 255, 255);
        painter.write(x, y, Decimal(static_cast<std::int64_t>(first + r + 1)) + u"." + name,
                      {x, y, 180, y + 16});
        const ServerStatusWord status = ServerRowStatus(row, state.serverLoadWords);
        painter.setColour(static_cast<std::uint8_t>(status.rgb >> 16),
                          static_cast<std::uint8_t>(status.rgb >> 8), static_cast<std::uint8_t>(status.rgb));
        // In the older layout a load word is moved left by 6 pixels per character, so a
        // three-letter word starts at 225 - 18 = 207. Full, Lock, Closed and numbered states have
        // loadWord false and start at 225.
        std::int32_t sx = 225;
        if (!ostrel && status.loadWord)
            sx = 225 - 6 * static_cast<std::int32_t>(status.text.size());
        painter.write(sx, y, status.text, {sx, y, 278, y + 16});
    }
}

void LoginFieldTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s, const FrontEndDrawState& state,
                     bool ostrel)
{
    for (std::int32_t i = 0; i < 2; ++i)
    {
        const TextSurfacePainter::Box box =
            ostrel ? TextSurfacePainter::Box{14, 28 + 58 * i, 14 + 178, 28 + 58 * i + 20}
                   : TextSurfacePainter::Box{81, 53 + 24 * i, 81 + 122, 53 + 24 * i + 15};
        const std::u16string& text = i == 0 ? s.loginFields.accountName : s.loginFields.password;
        const bool focused = state.focusedField == i;
        std::int32_t w = 0, sw = 0, scroll = 0;
        std::size_t c = 0, start = 0;
        if (focused)
        {
            c = std::min<std::size_t>(state.selectionEnd, text.size());
            start = std::min<std::size_t>(state.selectionStart, text.size());
            w = c == 0 ? 0 : painter.width(std::u16string_view(text).substr(0, c));
            sw = start == 0 ? 0 : painter.width(std::u16string_view(text).substr(0, start));
            // Scrolls a long text left until its caret fits. In the older layout's 122-pixel box a
            // caret 150 pixels in gives 150 - 122 + 3 = 31, so the text starts at 81 - 31 = 50 and
            // the caret lands at 200, three pixels short of the right edge at 203.
            scroll = std::max(0, w - (box.right - box.left) + 3);
        }
        const std::int32_t x = box.left - scroll;
        if (focused && start != c)
        {
            // A selection may run in either direction, so min and max put its ends in order. One
            // end is at x + w, which the scroll keeps inside the box, so clipping cannot turn left
            // past right. It is filled before the text is written so that the glyphs stay on top.
            TextSurfacePainter::Box selection{x + std::min(sw, w), box.top, x + std::max(sw, w),
                                              box.top + 14};
            selection.left = std::max(selection.left, box.left);
            selection.right = std::min(selection.right, box.right);
            selection.bottom = std::min(selection.bottom, box.bottom);
            painter.fill(selection, 0x646464);
        }
        painter.setColour(255, 255, 255);
        painter.write(x, box.top, text, box);
        if (focused && state.caretVisible && start == c)
        {
            TextSurfacePainter::Box caret{x + w, box.top, x + w + 1, std::min(box.top + 14, box.bottom)};
            if (caret.left >= box.left && caret.right <= box.right)
                painter.fill(caret, 0xFFFFFF);
        }
    }
}

} // namespace

void TextSurfacePainter::clear()
{
    std::memset(pixels_, 0, std::size_t(kSide) * kSide * 4);
}

// Throws instead of going on with the font selected before, because texts would then be measured
// and drawn with the wrong glyph sizes.
void TextSurfacePainter::selectFont(platform::TextFont& font)
{
    if (context_.select(font) == nullptr)
        throw std::runtime_error("Cannot select original status font");
}

platform::TextExtent TextSurfacePainter::extent(std::u16string_view text)
{
    return text.empty() ? platform::TextExtent{} : context_.textExtent(text);
}

void TextSurfacePainter::setColour(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // The text colour is packed with red in the low byte, the reverse of what fill takes:
    // setColour(255, 240, 170) passes 0xAAF0FF, while fill writes its 0xRRGGBB value straight into
    // the pixels.
    context_.setTextColor(std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16));
}

std::int32_t TextSurfacePainter::width(std::u16string_view text)
{
    return text.empty() ? 0 : context_.textExtent(text).cx;
}

std::int32_t TextSurfacePainter::lineHeight()
{
    platform::TextMetrics metrics;
    // Falls back to measuring a sample text when the metrics are missing or give no height. The
    // result is at least 1, so successive lines in drawInBox always move down.
    if (context_.textMetrics(metrics) && metrics.height > 0)
        return metrics.height;
    return std::max(1, context_.textExtent(u"Ag").cy);
}

void TextSurfacePainter::write(std::int32_t x, std::int32_t y, std::u16string_view text, const Box& clip)
{
    if (text.empty())
        return;
    // The glyphs land in the rows of the text's cell; every pixel of those rows outside the
    // clip box is put back afterwards.
    const std::int32_t h = lineHeight();
    // The saved band runs from 2 rows above y to 4 rows below the line, cut to the surface: with y
    // 53 and a height of 16 it is rows 51 to 72. Clipping is enforced only inside this band, so a
    // glyph that reached further would keep its pixels outside the clip box.
    const std::int32_t top = std::clamp(y - 2, 0, kSide);
    const std::int32_t bottom = std::clamp(y + h + 4, 0, kSide);
    if (top >= bottom)
        return;
    const std::size_t rowPixels = kSide;
    // Whole rows are saved, not just the clip box, because a text may start left of the box or run
    // past its right edge, as a scrolled login field does.
    std::vector<std::uint32_t> saved(pixels_ + std::size_t(top) * rowPixels,
                                     pixels_ + std::size_t(bottom) * rowPixels);
    context_.textOut(x, y, text);
    for (std::int32_t row = top; row < bottom; ++row)
    {
        std::uint32_t* line = pixels_ + std::size_t(row) * rowPixels;
        const std::uint32_t* before = saved.data() + std::size_t(row - top) * rowPixels;
        const bool rowInside = row >= clip.top && row < clip.bottom;
        for (std::int32_t col = 0; col < kSide; ++col)
            if (!rowInside || col < clip.left || col >= clip.right)
                line[col] = before[col];
    }
}

// The flags decide how lines are made. Word wrap comes first and folds each paragraph; kMiddle or
// kEllipsis without it keeps the text as one line, line breaks included; with none of these the
// text is split at its line breaks alone. Each line then goes through write, which clips it to the
// box.
void TextSurfacePainter::drawInBox(const Box& box, std::u16string_view text, std::uint32_t flags)
{
    const std::int32_t boxWidth = box.right - box.left;
    std::vector<std::u16string> lines;
    if (flags & kWordWrap)
    {
        std::size_t at = 0;
        while (at <= text.size())
        {
            std::size_t end = text.find(u'\n', at);
            if (end == std::u16string_view::npos)
                end = text.size();
            WrapParagraph(*this, text.substr(at, end - at), boxWidth, lines);
            at = end + 1;
        }
    }
    else if (flags & (kMiddle | kEllipsis))
    {
        lines.emplace_back(text);
    }
    else
    {
        std::size_t at = 0;
        while (at <= text.size())
        {
            std::size_t end = text.find(u'\n', at);
            if (end == std::u16string_view::npos)
                end = text.size();
            lines.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    const std::int32_t h = lineHeight();
    std::int32_t y = box.top;
    // Only a single line is centred vertically; several lines start at the top. A 16-pixel line in
    // a box from 244 to 269 goes to y = 244 + 9 / 2 = 248.
    if ((flags & kMiddle) && lines.size() == 1)
        y = box.top + (box.bottom - box.top - h) / 2;
    for (std::u16string& line : lines)
    {
        if (flags & kEllipsis)
            line = CutToWidth(*this, line, boxWidth);
        std::int32_t x = box.left;
        if (flags & kCentre)
            x = box.left + (boxWidth - width(line)) / 2;
        write(x, y, line, box);
        y += h;
    }
}

void TextSurfacePainter::fill(const Box& box, std::uint32_t rgb)
{
    const std::int32_t left = std::clamp(box.left, 0, kSide), right = std::clamp(box.right, 0, kSide);
    const std::int32_t top = std::clamp(box.top, 0, kSide), bottom = std::clamp(box.bottom, 0, kSide);
    for (std::int32_t y = top; y < bottom; ++y)
        std::fill(pixels_ + std::size_t(y) * kSide + left, pixels_ + std::size_t(y) * kSide + right,
                  rgb & 0xFFFFFF);
}

ServerStatusWord ServerRowStatus(const FrontEndServerRowView& row, const std::array<std::u16string, 3>& words)
{
    switch (row.status)
    {
    case 0:
    {
        const double c = row.capacity;
        // Limits are cut to whole users. With capacity 1000 they are 850, 449 and 300, since 0.45f
        // lies slightly below 0.45: 851 users read Full, 450 get words[0], 301 get words[1] and
        // 300 get words[2]. Capacity 0 makes the three limits 0, so a single user already reads
        // Full.
        const auto limit = [c](float factor)
        { return static_cast<std::int64_t>(static_cast<double>(factor) * c); };
        if (row.users > limit(0.85f))
            return {u"Full", 0xF3A0A0, false};
        if (row.users > limit(0.45f))
            return {words[0], 0xF3DEA0, true};
        if (row.users > limit(0.30f))
            return {words[1], 0xA8F3A0, true};
        return {words[2], 0xA0CFF3, true};
    }
    case 1:
        return {u"Lock", 0xF3A0A0, false};
    case 2:
        return {u"Closed", 0xF3A0A0, false};
    default:
        return {u"Status " + Decimal(row.status), 0xF3A0A0, false};
    }
}

std::u16string StatusLevelText(std::uint32_t level)
{
    // Levels below 10 get a space after the dot, so 7 reads "Lv. 7" and 12 reads "Lv.12", both
    // five characters long.
    return (level < 10 ? u"Lv. " : u"Lv.") + Decimal(level);
}

std::u16string StatusResourceValueText(std::uint32_t current, std::uint32_t maximum)
{
    // A current value above the maximum is shown as the maximum: 120 of 100 reads 100/100.
    return Decimal(std::min(current, maximum)) + u"/" + Decimal(maximum);
}

namespace
{

bool StartupBannerShown(const UiFrameSnapshot& s, bool ostrelLayout)
{
    return s.splashShown && ostrelLayout;
}

bool CharacterScreenShown(const UiFrameSnapshot& s)
{
    return s.characterSelectionShown && !s.loadingScreenShown;
}

} // namespace

bool WorldStatusTextsShown(const UiFrameSnapshot& s, bool ostrelLayout)
{
    // The key, the drawing and update's choice to keep the surface all rely on this one test. If
    // they decided separately, a key could describe a different screen from the one drawn.
    return s.worldStatusShown && !s.worldStatusSuppressed && !StartupBannerShown(s, ostrelLayout) &&
           !s.loadingScreenShown;
}

namespace
{

// Ends each part of a key. Without it the parts "ab" and "c" would give the same key as "a" and
// "bc", and a changed text could pass for one already drawn.
constexpr char16_t kKeySeparator = u'\x1F';

void KeyText(std::u16string& key, std::u16string_view text)
{
    key += text;
    key += kKeySeparator;
}

void KeyNumber(std::u16string& key, std::int64_t value)
{
    KeyText(key, Decimal(value));
}

// The two login fields as LoginFieldTexts draws them: texts, and for the focused one its
// selection and the caret's blink phase.
void LoginFieldsKey(std::u16string& key, const UiFrameSnapshot& s, const FrontEndDrawState& state)
{
    for (std::int32_t i = 0; i < 2; ++i)
    {
        KeyText(key, i == 0 ? s.loginFields.accountName : s.loginFields.password);
        // Selection and caret count only for the focused field. The bar is added only in the
        // visible phase, so each blink changes the key.
        if (state.focusedField == i)
            KeyText(key, Decimal(state.selectionStart) + u"," + Decimal(state.selectionEnd) +
                             (state.caretVisible ? u"|" : u""));
    }
}

void RosterKey(std::u16string& key, const UiFrameSnapshot& s, const FrontEndDrawState& state)
{
    KeyNumber(key, s.focusSlot);
    KeyNumber(key, state.liveRoster ? 1 : 0);
    for (const std::u16string& label : state.detailLabels)
        KeyText(key, label);
    for (const FrontEndRosterEntryView& entry : state.roster)
    {
        // An empty slot still adds a mark, so a character moving from one slot to another changes
        // the key.
        if (!entry.occupied)
        {
            KeyText(key, u"-");
            continue;
        }
        KeyText(key, entry.name);
        KeyText(key, entry.className);
        KeyText(key, entry.modeName);
        KeyText(key, entry.mapName);
        // The race and class numbers are not drawn themselves, but IdentityKnown decides by them
        // which lines appear.
        for (const std::int64_t value :
             {std::int64_t{entry.level}, std::int64_t{entry.map}, std::int64_t{entry.race},
              std::int64_t{entry.classId}, std::int64_t{entry.mode}})
            KeyNumber(key, value);
    }
}

void ServerListKey(std::u16string& key, const UiFrameSnapshot& s, const FrontEndDrawState& state)
{
    KeyNumber(key, state.offlineFixtures ? 1 : 0);
    KeyNumber(key, s.serverList.firstShown);
    for (const std::u16string& word : state.serverLoadWords)
        KeyText(key, word);
    // All rows go into the key, also those outside the 13 shown, so a change off screen costs a
    // new drawing. Status, users and capacity are what ServerRowStatus reads; the name goes in
    // undecoded.
    for (const FrontEndServerRowView& row : state.serverRows)
    {
        KeyText(key, std::u16string(row.name.begin(), row.name.end()));
        KeyNumber(key, row.status);
        KeyNumber(key, row.users);
        KeyNumber(key, row.capacity);
    }
}

} // namespace

// Equal keys let update reuse a texture instead of drawing again, so the branches here must follow
// those of RasterizeFrontEndTexts. A value drawn there but left out here would keep an old picture
// on screen, while an extra value only costs a needless drawing. No key means that the texts must
// not be reused.
std::optional<std::u16string> TextLayerContentKey(const UiFrameSnapshot& s, const FrontEndDrawState& state,
                                                  bool ostrelLayout, bool statusFonts,
                                                  bool ostrelCharacterArt, bool loadingTipInBox)
{
    const bool characterScreen = CharacterScreenShown(s);
    const bool banner = StartupBannerShown(s, ostrelLayout);
    const bool worldStatus = WorldStatusTextsShown(s, ostrelLayout);
    std::u16string key;
    if (worldStatus)
    {
        // Without its character or fonts the status cannot be drawn: each frame tries anew.
        if (!FrontEndTextLayerOccupied(state, s.focusSlot) || !statusFonts)
            return std::nullopt;
        KeyText(key, state.roster[static_cast<std::size_t>(s.focusSlot)].name);
        KeyText(key, s.statusLevelKnown ? StatusLevelText(s.statusLevel) : u"-");
        const bool known = s.statusLevelKnown && s.statusValuesKnown;
        KeyText(key, known ? u"known" : u"");
        if (known)
            for (std::size_t i = 0; i < 3; ++i)
                KeyText(key, StatusResourceValueText(s.statusValues[i], s.statusMaxima[i]));
    }
    else
    {
        // Every other screen's key opens with a mark no character name starts with, then the
        // screen and what RasterizeFrontEndTexts reads for it.
        key += u'\x1E';
        KeyNumber(key, (ostrelLayout ? 1 : 0) | (ostrelCharacterArt ? 2 : 0));
        if (banner)
            KeyText(key, u"banner");
        else if (s.loadingScreenShown)
        {
            KeyText(key, u"loading");
            KeyNumber(key, state.offlinePreview ? 1 : 0);
            KeyNumber(key, state.loadingStage);
            if (ostrelLayout)
            {
                KeyNumber(key, s.loadingDone);
                KeyNumber(key, s.loadingTotal);
            }
            // Whole seconds, as the text shows them.
            KeyNumber(key, static_cast<std::int64_t>(s.loadingSeconds));
            KeyText(key, loadingTipInBox && ostrelLayout && s.hasLoadingTip ? s.loadingTip : u"");
        }
        else if (state.creation.open)
        {
            KeyText(key, u"creation");
            KeyText(key, state.creation.name);
            if (state.creation.nameFocused && state.caretVisible)
                KeyNumber(key, state.selectionEnd);
        }
        else if (characterScreen)
        {
            KeyText(key, u"roster");
            RosterKey(key, s, state);
        }
        else if (s.serverSelectionShown)
        {
            KeyText(key, u"servers");
            ServerListKey(key, s, state);
        }
        // The world status needs no test here because this branch already excludes it;
        // RasterizeFrontEndTexts tests it explicitly. The rest of the two conditions must stay the
        // same.
        if (ostrelLayout && !s.serverSelectionShown && !characterScreen && !banner && !s.loadingScreenShown &&
            state.showPasswordLabel)
        {
            KeyText(key, state.showPasswordText);
            KeyNumber(key, state.showPasswordPosition[0]);
            KeyNumber(key, state.showPasswordPosition[1]);
        }
    }
    // The login fields are drawn whenever neither the server list nor the roster is shown, even
    // along with the banner, the loading text or the world status, so they belong in those keys
    // too.
    if (!s.serverSelectionShown && !characterScreen)
        LoginFieldsKey(key, s, state);
    return key;
}

TextLayerContent RasterizeFrontEndTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s,
                                        const FrontEndDrawState& state, bool ostrelLayout,
                                        bool ostrelCharacterArt, const TextLayerFonts& fonts, bool loadingTipInBox)
{
    TextLayerContent content;
    // A status font selected by an earlier frame does not carry over into this one.
    if (fonts.base)
        painter.selectFont(*fonts.base);
    const bool characterScreen = CharacterScreenShown(s);
    const bool banner = StartupBannerShown(s, ostrelLayout);
    const bool worldStatus = WorldStatusTextsShown(s, ostrelLayout);
    // At most one screen draws its texts, tried in the order banner, loading, world status,
    // creation, roster, server list. WorldStatusTextsShown rules out the banner and the loading
    // screen, so the key, which tests the world status first, arrives at the same choice.
    if (banner)
    {
        const std::int32_t width = painter.width(kStartupBanner);
        // The banner is split over two strips of 512 pixels, each 32 rows high, so a line wider
        // than 1024 or taller than 32 has no room.
        if (width < 1 || width > 1024 || painter.lineHeight() > 32)
            throw std::runtime_error("Cannot measure Ostrel startup notice");
        painter.setColour(255, 255, 255);
        // Two 512-pixel halves, one above the other, so a line wider than the surface fits.
        painter.write(0, 0, kStartupBanner, {0, 0, kSide, 32});
        // Starting 512 pixels left of the surface brings the line's pixel 512 to column 0. A
        // banner 700 wide fills columns 0 to 511 of the upper strip, and its last 188 pixels stand
        // in columns 0 to 187 of this one.
        painter.write(-kSide, 32, kStartupBanner, {0, 32, kSide, 64});
        content.bannerWidth = static_cast<std::uint32_t>(width);
    }
    else if (s.loadingScreenShown)
        LoadingTexts(painter, s, state, ostrelLayout, loadingTipInBox);
    else if (worldStatus)
    {
        WorldStatusTexts(painter, s, state, fonts);
        // A count of pixels from the top of the surface for ConvertTextLayerPixels: 128 full rows,
        // which take in the values from about row 32 on and the level text that starts at row 96.
        content.textPixels = kSide * 128;
    }
    else if (state.creation.open)
        CreationTexts(painter, state);
    else if (characterScreen && !ostrelCharacterArt)
        OriginalCharacterTexts(painter, s, state);
    else if (characterScreen)
    {
        OstrelCharacterTexts(painter, state);
        content.textPixels = 0;
    }
    else if (s.serverSelectionShown)
    {
        ServerListTexts(painter, s, state, ostrelLayout);
        if (ostrelLayout)
            content.textPixels = 0;
    }
    if (!s.serverSelectionShown && !characterScreen)
        LoginFieldTexts(painter, s, state, ostrelLayout);
    if (ostrelLayout && !s.serverSelectionShown && !characterScreen && !banner && !s.loadingScreenShown &&
        !worldStatus && state.showPasswordLabel)
    {
        painter.setColour(255, 255, 255);
        painter.write(state.showPasswordPosition[0], state.showPasswordPosition[1], state.showPasswordText,
                      {0, 0, kSide, kSide});
    }
    return content;
}

bool RasterizeDialogTexts(TextSurfacePainter& painter, const UiFrameSnapshot& s,
                          const FrontEndDrawState& state)
{
    const std::int32_t kind = s.characterDialogKind;
    // Kind 0 means no dialog: only the loading caption may be drawn then, and false tells that
    // nothing was.
    if (kind == 0)
    {
        if (!s.loadingCaptionShown)
            return false;
        painter.setColour(255, 255, 255);
        painter.drawInBox({0, 0, 256, 32}, u"Loading...", 0);
        return true;
    }
    if (state.boxMessage.empty() && kind != 12)
        throw std::runtime_error("Character dialog has no message");
    if (kind == 1 || kind == 14 || kind == 16)
        painter.setColour(255, 255, 0);
    else
        painter.setColour(255, 255, 255);
    // Kind 12 gets a box 16 rows high from y 45, the others one of 61 rows from y 53. The message
    // wraps in both, and what runs past the bottom is clipped by write.
    const TextSurfacePainter::Box box =
        kind == 12 ? TextSurfacePainter::Box{26, 45, 230, 61} : TextSurfacePainter::Box{25, 53, 241, 114};
    painter.drawInBox(box, state.boxMessage, TextSurfacePainter::kWordWrap);
    if ((kind == 15 || kind == 20) && !state.itemMallRecipient.empty())
    {
        painter.setColour(255, 255, 255);
        painter.write(56, 92, state.itemMallRecipient, {0, 0, 256, 256});
    }
    return true;
}

// Chooses the message in steps: the kinds listed first take boxText as it is, the others take
// creationMessageId, and only when that is 0 do they use a number fixed for their kind. The number
// goes through lookup; without a lookup function the result is an empty text.
std::u16string CharacterDialogMessageText(std::int32_t kind, std::u16string_view boxText,
                                          std::uint32_t creationMessageId,
                                          const std::function<std::u16string(std::uint32_t)>& lookup)
{
    std::u16string text;
    switch (kind)
    {
    case 6:
    case 8:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 21:
        text = boxText;
        break;
    default:
    {
        std::uint32_t id = creationMessageId;
        if (id == 0)
        {
            switch (kind)
            {
            case 1:
                id = 5064;
                break;
            case 2:
                id = 10093;
                break;
            case 3:
                id = 10092;
                break;
            case 4:
                id = 10094;
                break;
            case 5:
                id = 5062;
                break;
            case 9:
                id = 455;
                break;
            case 10:
                id = 10086;
                break;
            case 11:
                id = 10087;
                break;
            case 19:
                id = 10098;
                break;
            case 20:
                id = 10090;
                break;
            default:
                // Reached only when creationMessageId is 0 and the kind has no number of its own,
                // such as 0 or 7.
                throw std::runtime_error("Character dialog has no original message identifier");
            }
        }
        text = lookup ? lookup(id) : std::u16string();
    }
    }
    // Each backslash-n pair of the message becomes one line break.
    std::u16string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n')
        {
            lines.push_back(u'\n');
            ++i;
        }
        else
        {
            lines.push_back(text[i]);
        }
    }
    return lines;
}

namespace
{

// Points the view at slot viewIndex of the renderer's textures at the texture of slot textureIndex.
void ShowTextTexture(SceneDeviceResources& gpu, std::uint32_t viewIndex, std::uint32_t textureIndex)
{
    platform::gpu::ShaderResourceViewDesc view;
    view.format = platform::gpu::Format::R8G8B8A8Unorm;
    view.mostDetailedMip = 0;
    view.mipLevels = 1;
    // A view's place is the heap start plus its index times the increment: index 5 with an
    // increment of 32 lies 160 bytes in. View and texture are indexed separately, which lets one
    // texture serve several frame slots.
    gpu.device->createShaderResourceView(
        gpu.textures[textureIndex].resource.get(), &view,
        platform::gpu::CpuDescriptorHandle{gpu.heapCpuStart.ptr + std::uintptr_t{viewIndex} * gpu.descriptorIncrement});
}

// The text textures start as a clear texel each and take their size with their first texts, so
// a slot that never holds texts of its own holds no picture. Each new picture comes in a texture
// of its own (with its view), filled from the CPU ahead of the frame's work and left in the
// copy-destination state: frames still in flight keep sampling the one it replaces, which goes
// when they are done. No upload buffer stays with the slot (a software adapter writes the texels
// in place; another device's upload memory goes once the queue has copied them).
void FillTextTexture(SceneRenderer& renderer, std::uint32_t textureIndex, std::uint32_t side,
                     const std::uint32_t* pixels)
{
    using namespace platform::gpu;
    SceneDeviceResources& gpu = renderer.gpu();
    LoginTexture& texture = gpu.textures[textureIndex];
    std::unique_ptr<Resource> made;
    ThrowIfFailed(gpu.device->createCommittedResource(HeapType::Default,
                                                      ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, side, side),
                                                      kStateCopyDest, nullptr, made),
                  "Create front-end text texture");
    // The row pitch is that of the whole surface, not of the picture: a 256-pixel row uses 1024
    // bytes, but the next one starts 2048 bytes after it.
    const SubresourceData texels{pixels, std::uint64_t{kSide} * 4};
    ThrowIfFailed(gpu.device->writeTexture(*made, 0, 1, &texels), "Write front-end text texture");
    // The old texture is retired only after the new one is created and written, so a failure above
    // leaves the slot with its old texture and a view that still matches.
    renderer.retireGpuObject(std::move(texture.resource));
    texture.resource = std::move(made);
    texture.width = side;
    texture.height = side;
    texture.format = Format::R8G8B8A8Unorm;
    ShowTextTexture(gpu, textureIndex, textureIndex);
}

// A 64-bit digest of the surface's top-left side x side pixels (side even), two at a time in four
// independent chains (a row's pairs taken in turn), so that the multiplications overlap: two
// pictures that differ share one about once in 2^64.
std::uint64_t TextPixelsDigest(const std::uint32_t* pixels, std::uint32_t side)
{
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    std::uint64_t h0 = kMix ^ side, h1 = kMix ^ (side + 1), h2 = kMix ^ (side + 2), h3 = kMix ^ (side + 3);
    const auto step = [](std::uint64_t h, const std::uint32_t* p)
    {
        std::uint64_t pair;
        // Copies the two pixels instead of reading them through a cast pointer, because p is only
        // sure to be aligned for 4 bytes and points to another type.
        std::memcpy(&pair, p, sizeof pair);
        h = (h ^ pair) * kMix;
        return h ^ (h >> 32);
    };
    // A side of 512 gives 256 pairs a row, or 64 rounds of four. The second loop takes the one to
    // three pairs left over when side is not a multiple of 8.
    const std::uint32_t pairs = side / 2;
    for (std::uint32_t row = 0; row < side; ++row)
    {
        const std::uint32_t* p = pixels + std::size_t(row) * kSide;
        std::uint32_t pair = 0;
        for (; pair + 4 <= pairs; pair += 4, p += 8)
        {
            h0 = step(h0, p);
            h1 = step(h1, p + 2);
            h2 = step(h2, p + 4);
            h3 = step(h3, p + 6);
        }
        for (; pair < pairs; ++pair, p += 2)
            h0 = step(h0, p);
    }
    std::uint64_t all = h0;
    for (const std::uint64_t h : {h1, h2, h3})
        all = (all ^ h) * 0xFF51AFD7ED558CCDull;
    return all ^ (all >> 33);
}

} // namespace

void FrontEndTextLayer::upload(SceneRenderer& renderer, CommandList& list, std::uint32_t textureIndex,
                               std::uint32_t side, Slot& slot)
{
    using namespace platform::gpu;
    SceneDeviceResources& gpu = renderer.gpu();
    if (textureIndex >= gpu.textures.size() || !gpu.textures[textureIndex].resource)
        return;
    // A new picture costs a texture and a barrier (every barrier wakes the whole rasteriser), so
    // unchanged texts must not cost one: the slot keeps a digest of what it was given last (not a
    // copy: each would hold a megabyte more from the first frame on) and only a difference is sent.
    const std::uint64_t digest = TextPixelsDigest(gpu.textPixels, side);
    if (slot.uploaded && slot.side == side && slot.digest == digest)
        return;
    // Until the texture is in place the slot counts as holding nothing, so a failure below makes
    // the next frame of this slot send its pixels again.
    slot.uploaded = false;
    FillTextTexture(renderer, textureIndex, side, gpu.textPixels);
    // FillTextTexture leaves the new texture as a copy destination, so this must be recorded
    // before a draw that samples it. When the digest is unchanged, both steps are skipped
    // together.
    list.transition(*gpu.textures[textureIndex].resource, kStateCopyDest, kStatePixelShaderResource);
    slot.digest = digest;
    slot.side = side;
    slot.uploaded = true;
    ++uploads_;
}

void FrontEndTextLayer::update(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                               const FrontEndDrawState& state, std::uint32_t frameSlot)
{
    if (frameSlot > 2)
        throw std::runtime_error("Invalid login input frame index");
    SceneDeviceResources& gpu = renderer.gpu();
    if (!gpu.textContext || !gpu.textPixels)
        return;
    const SceneResources& scene = renderer.resources();
    TextSurfacePainter painter(*gpu.textContext, gpu.textPixels);
    TextLayerFonts fonts;
    fonts.base = gpu.textFont.get();
    for (std::size_t i = 0; i < fonts.status.size(); ++i)
        fonts.status[i] = gpu.statusTextFonts[i].get();

    const bool tipInBox = gpu.modernInterface == nullptr;
    const std::optional<std::u16string> key = TextLayerContentKey(
        snapshot, state, scene.ostrelLayout, fonts.statusComplete(), scene.ostrelCharacterArt, tipInBox);
    // A slot's view shows its own texture or, while they hold the same texts, another slot's:
    // the frames in flight draw the same texts most of the time, and one texture serves them all.
    const auto holds = [&](std::uint32_t texture)
    { return key && layerSlots_[texture].uploaded && slotKeys_[texture] == key; };
    // With unchanged texts, slot 0 draws and uploads, slot 1 finds slot 0's texture as its twin
    // and points its view there, and slot 2 does the same, so one upload serves all three. Their
    // later frames pass this test at once. Without a key the test fails, and the texts are drawn
    // on each frame.
    if (!holds(shownTexture_[frameSlot]))
    {
        std::optional<std::uint32_t> twin;
        for (std::uint32_t other = 0; !twin && other < layerSlots_.size(); ++other)
            if (holds(other))
                twin = other;
        if (!twin)
        {
            // Texts that are already on the surface are not drawn again, only uploaded. Without a
            // key they are drawn each time, since nothing tells whether the surface is current.
            if (!key || surfaceKey_ != key)
            {
                // Forgotten before the drawing, because RasterizeFrontEndTexts may throw halfway.
                // The key is set again only after the upload, so a half-drawn surface is not taken
                // for a finished one.
                surfaceKey_.reset();
                painter.clear();
                ++rasters_;
                const TextLayerContent content = RasterizeFrontEndTexts(
                    painter, snapshot, state, scene.ostrelLayout, scene.ostrelCharacterArt, fonts, tipInBox);
                // Converts the surface in place, so it must follow the last drawing step: the
                // painter works on unconverted pixels and puts saved ones back while clipping.
                ConvertTextLayerPixels(gpu.textPixels, std::size_t(kSide) * kSide, content.textPixels);
                if (content.bannerWidth)
                    renderer.frameState().statusLineWidth = *content.bannerWidth;
            }
            upload(renderer, list, scene.textTextureABase + frameSlot, kSide, layerSlots_[frameSlot]);
            // New texts come in a new texture: the slots that showed this slot's texture are shown
            // the new one (frames of theirs still in flight keep the old one until they are done).
            for (std::uint32_t other = 0; other < shownTexture_.size(); ++other)
                if (other != frameSlot && shownTexture_[other] == frameSlot)
                    ShowTextTexture(gpu, scene.textTextureABase + other, scene.textTextureABase + frameSlot);
            surfaceKey_ = key;
            slotKeys_[frameSlot] = key;
            twin = frameSlot;
            // The front end's texts change seldom (a key typed, the caret's blink, another
            // screen) and each change draws the whole surface again: between changes its
            // megabyte goes back to the system. The world status changes often and keeps it.
            if (layerSlots_[frameSlot].uploaded && !WorldStatusTextsShown(snapshot, scene.ostrelLayout))
                releaseSurface(gpu);
        }
        // The texture shown is written again only by frames recorded after this one, behind
        // its move to a copy destination, so this frame's draws read these texts.
        if (shownTexture_[frameSlot] != *twin)
            ShowTextTexture(gpu, scene.textTextureABase + frameSlot, scene.textTextureABase + *twin);
        shownTexture_[frameSlot] = *twin;
    }

    // With nothing to show in the box, the slot keeps its last dialog texture and key, so the same
    // dialog opened again needs no new drawing.
    if (snapshot.characterDialogKind == 0 && !snapshot.loadingCaptionShown)
        return;
    // The box's texture is drawn only when what it shows differs from what this slot holds.
    std::u16string dialogKey;
    // The key holds the four values RasterizeDialogTexts reads; a further one used there must be
    // added here as well.
    KeyNumber(dialogKey, snapshot.characterDialogKind);
    KeyNumber(dialogKey, snapshot.loadingCaptionShown ? 1 : 0);
    KeyText(dialogKey, state.boxMessage);
    KeyText(dialogKey, state.itemMallRecipient);
    Slot& dialogSlot = dialogSlots_[frameSlot];
    if (dialogSlot.uploaded && dialogKeys_[frameSlot] == dialogKey)
        return;
    dialogKeys_[frameSlot].reset();
    // The dialog borrows the surface: whatever it held must be drawn again next frame.
    surfaceKey_.reset();
    painter.clear();
    ++dialogRasters_;
    RasterizeDialogTexts(painter, snapshot, state);
    // Only the top-left 256 x 256 is the dialog's: every drawn pixel is opaque.
    for (std::int32_t y = 0; y < 256; ++y)
    {
        std::uint32_t* row = gpu.textPixels + std::size_t(y) * kSide;
        for (std::int32_t x = 0; x < 256; ++x)
        {
            const std::uint32_t p = row[x] & 0xFFFFFF;
            // The surface has blue in the low byte where the texture expects red, so the two
            // change places, and a pixel other than 0 becomes opaque. Yellow 0xFFFF00 turns into
            // 0xFF00FFFF, while 0 stays 0 and is fully transparent.
            row[x] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF) | (p != 0 ? 0xFF000000u : 0u);
        }
    }
    upload(renderer, list, scene.textTextureCBase + frameSlot, 256, dialogSlot);
    dialogKeys_[frameSlot] = std::move(dialogKey);
    if (dialogSlot.uploaded)
        releaseSurface(gpu);
}

void FrontEndTextLayer::releaseSurface(SceneDeviceResources& gpu)
{
    if (gpu.textBitmap)
        gpu.textBitmap->discardPixels();
    // With the pixels discarded the key must go too, or update would take the surface for one that
    // still holds these texts and skip the drawing.
    surfaceKey_.reset();
}

void DrawModernLoadingTexts(InterfaceCanvas& canvas, const LoadingCaptionsView& captions, std::uint32_t width,
                            std::uint32_t height, float titleTop)
{
    const float w = static_cast<float>(width);
    // The captions hang from the top of the loading title: with titleTop 600, b is 528, so the
    // title, subtitle and stage caption go to y 510, 528 and 550.
    const float b = titleTop - 72.0f;
    const CanvasColour gold = CanvasRgb(230, 200, 138);
    const CanvasColour ink = CanvasRgb(244, 238, 236);
    const auto centred = [&](const std::u16string& text, std::uint32_t font, float y, const CanvasColour& colour)
    {
        if (!text.empty())
            canvas.drawText(text, font, w * 0.5f - canvas.measureText(text, font) / 2.0f, y, colour);
    };
    centred(captions.title, 4, b - 18.0f, gold);
    centred(captions.subtitle, 5, b, ink);
    centred(captions.stageCaption, 4, b + 22.0f, ink);
    if (captions.tip.empty())
        return;
    // Of the 120 pixels added to the tip's width, 76 lie left of it, for the dot and the Tip
    // label, and 44 to its right.
    const float panel = canvas.measureText(captions.tip, 5) + 120.0f;
    const float x = (w - panel) / 2.0f;
    // The cast cuts to a whole pixel before the 9 is taken off: a height of 1080 gives 1067 * 0.95
    // = 1013.65, then 1013, so the panel runs from y 1004 to 1036.
    const float y =
        static_cast<float>(static_cast<std::int32_t>((static_cast<float>(height) - 13.0f) * 0.95f)) - 9.0f;
    canvas.fillGradientRect(x, y, panel, 32, CanvasRgb(29, 15, 19, 0.9f), CanvasRgb(7, 4, 5, 0.9f), false, 6, 6);
    canvas.outlineRect(x, y, panel, 32, CanvasRgb(230, 140, 150, 0.28f), 6, 6);
    canvas.fillGradientRect(x + 6, y, 80, 2, CanvasRgb(255, 59, 82), CanvasRgb(224, 27, 53, 0.0f), true, 0, 0);
    canvas.fillCircle(x + 20, y + 16, 2.5f, CanvasRgb(255, 59, 82), CanvasRgb(230, 140, 150, 0.13f));
    canvas.drawText(u"Tip", 4, x + 30, y + 12, gold);
    canvas.drawText(captions.tip, 5, x + 76, y + 10, ink);
}

} // namespace native
