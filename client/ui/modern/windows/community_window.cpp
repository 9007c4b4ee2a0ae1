/*
 * Paints one frame of the community window from a read-only SocialWindowState: a side strip, a
 * list of people, a details pane and a footer. DrawCommunityWindow is the entry point; the helpers
 * above it each paint one region and pass nothing back, so the order of its calls decides what
 * lies on top. Drawing coordinates are relative to the window, while the mouse is in the same
 * space as the window origin, so hit tests subtract s.x and s.y first. Fades come from the
 * canvas's hoverAmount, looked up by numeric id, so ids must stay distinct between kinds of
 * element.
 */
#include "client/ui/modern/windows/community_window.h"

#include "client/features/skills_party/social_window_layout.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/modern_widgets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace native
{
namespace
{

using namespace palette;

// Digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
std::u16string Decimal(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// True for the pages that depend on guild membership: without a guild they lose their header
// counts and show the no-guild panel instead of their content.
bool GuildPage(std::uint8_t tab)
{
    return tab == 0 || tab == 1 || tab == 5;
}

// A tab of 6 or more falls back to the first name instead of reading past the table.
const char16_t* PageName(std::uint8_t tab)
{
    static const char16_t* const names[] = {u"Guild", u"Applicants", u"Friends", u"Party Finder", u"Blocked",
                                            u"Rank guide"};
    return tab < 6 ? names[tab] : names[0];
}

// Values other than 3 and 1 share the grey, 0 included. Callers test for a negative presence
// first, which means the row has none to show.
UiColour PresenceColour(std::int32_t presence)
{
    return presence == 3 ? Jade : presence == 1 ? Amber : Smoke;
}

// Both fill colours are transparent, so the border colour alone leaves a mark.
void Outline(ModernCanvas& canvas, float x, float y, float w, float h, const UiColour& colour)
{
    canvas.fillGradientRect(x, y, w, h, Transparent, Transparent, colour);
}

// Lays the counts out from the right edge inwards, so their right side stays fixed however wide
// the numbers grow.
void DrawHeaderChips(ModernCanvas& canvas, const SocialWindowState& s)
{
    struct Chip
    {
        std::u16string label;
        UiColour colour;
        std::int32_t value;
    };
    std::vector<Chip> chips;
    if (GuildPage(s.tab))
    {
        if (!s.hasGuild)
            return;
        chips = {{u"Online", Jade, s.onlineGuildCount}, {u"Members", Ivory, s.guildCount}};
    }
    else if (s.tab == 2)
        chips = {{u"Online", Jade, s.onlineFriendCount}, {u"Friends", Ivory, s.friendCount}};
    else if (s.tab == 3)
        chips = {{u"Listed", Ivory, s.partyFinderCount}, {u"Your level", Ivory, s.ownLevel}};
    else
        chips = {{u"Blocked", Ivory, s.blockedCount}};
    float x = 694;
    // Walked backwards because x moves left: the last chip lands at 694 and the first ends up
    // leftmost, which keeps the listed reading order.
    for (auto chip = chips.rbegin(); chip != chips.rend(); ++chip)
    {
        const std::u16string value = Decimal(chip->value);
        const std::int32_t valueWidth = canvas.drawText(6, value, x, 24, chip->colour, 'r');
        const std::int32_t labelWidth = canvas.drawText(4, chip->label, x, 50, Ash, 'r');
        // The step is the wider of the two texts plus a gap of 26. With a value 20 wide and a
        // label 40 wide, the next chip's right edge is 694 - 66 = 628.
        x -= static_cast<float>(std::max(valueWidth, labelWidth) + 26);
    }
}

// Draws the right-hand items first, each moving `right` further left by what it used, then fits
// the name and second line into what remains. Adding an item therefore means reducing `right`
// before `room` is computed.
void DrawRow(ModernCanvas& canvas, const SocialWindowState& s, const SocialRowPlace& place)
{
    const SocialWindowRow& row = s.rows[place.row];
    const float x = static_cast<float>(place.x), y = static_cast<float>(place.y);
    const float w = static_cast<float>(place.width), h = static_cast<float>(place.height);
    const float cy = y + 19;
    const std::int32_t index = static_cast<std::int32_t>(place.row);
    const bool chosen = index == s.selectedRow;
    // The selection fade is keyed by the row's place on screen, the hover fade below by its index
    // in the list. The mask keeps a negative y from spilling into the high bits: -8 becomes
    // 0xFFF8, giving 0x87FF8, still below the scroll thumb's 0x90000.
    const float sel = canvas.hoverAmount(0x78000u + (static_cast<std::uint32_t>(place.y) & 0xFFFFu), chosen);
    // The far edges are exclusive, so two touching rows cannot both count as hovered.
    const bool inside = s.mouseX - s.x >= place.x && s.mouseX - s.x < place.x + place.width &&
                        s.mouseY - s.y >= place.y && s.mouseY - s.y < place.y + place.height;
    const float hover = canvas.hoverAmount(0x70000u + static_cast<std::uint32_t>(index), inside);
    // Fades that are almost zero are skipped, since they would add draw calls for something
    // invisible.
    if (sel > 0.01f)
    {
        canvas.fillHorizontalGradient(x, y, w, h, WithAlphaOf(Crimson, 0.2f * sel), WithAlphaOf(Crimson, 0.04f * sel));
        Outline(canvas, x, y, w, h, WithAlphaOf(Ember, 0.45f * sel));
    }
    if (hover > 0.01f)
        canvas.fillGradientRect(x, y, w, h, WithAlphaOf(Rose, 0.03f * hover), WithAlphaOf(Rose, 0.03f * hover),
                                WithAlphaOf(Rose, 0.13f * hover));
    canvas.drawEmblem(row.emblem, x + 22, cy, 30, chosen);
    float right = x + w - 10;
    if (row.presence >= 0)
    {
        canvas.drawStatusDot(right - 58, cy, PresenceColour(row.presence), row.presence == 0);
        canvas.drawText(4, PresenceText(row.presence), right - 50, cy - 3, row.presence > 0 ? Bone : Smoke);
        right -= 72;
    }
    // drawTagChip takes the chip's right edge and its result is used as the width; 8 is the gap to
    // the next item.
    if (row.guildRank > 0)
        right -= canvas.drawTagChip(GuildRankText(row.guildRank), right, cy - 8.5f, Gold) + 8;
    if (row.levelGap >= 0)
    {
        canvas.fillGradientRect(right - 76, cy - 2, 46, 4, Abyss, Abyss, RoseFaint);
        // The bar loses 6% for each level of difference: gap 0 fills all 46 pixels, gap 5 gives
        // 0.7 x 46 = 32.2. From gap 16 on the 0.08 floor holds it at about 3.7, so a sliver stays
        // visible.
        const float fill = std::max(1.0f - 0.06f * static_cast<float>(row.levelGap), 0.08f) * 46.0f;
        canvas.fillHorizontalGradient(right - 76, cy - 2, fill, 4, Jade, Amber);
        canvas.drawText(4, u"+/-" + Decimal(row.levelGap), right, cy - 3, Ash, 'r');
        right -= 86;
    }
    if (row.isPlayer)
        right -= canvas.drawTagChip(u"You", right, cy - 8.5f, Ember) + 8;
    // Text starts at x + 46, past the emblem, and stops 6 short of the leftmost item. A row with
    // only a presence has right = x + w - 82, which leaves w - 134 for the name.
    const float room = right - (x + 46) - 6;
    canvas.drawText(5, canvas.elideText(5, row.name, room), x + 46, y + 9, row.presence != 0 ? Ivory : Ash);
    // Collecting the parts first means a separator appears only between two present ones, as in
    // "Lv 40  /  memo".
    std::vector<std::u16string> parts;
    if (row.level >= 0)
        parts.push_back(u"Lv " + Decimal(row.level));
    if (!row.className.empty())
        parts.push_back(row.className);
    if (row.memoApplies && !row.memo.empty())
        parts.push_back(row.memo);
    std::u16string second;
    for (std::size_t i = 0; i < parts.size(); ++i)
        second += (i > 0 ? u"  /  " : u"") + parts[i];
    // The filler text is used only when level and class are missing too; otherwise an empty memo
    // is simply left out.
    if (parts.empty() && row.memoApplies)
        second = u"No memo";
    canvas.drawText(4, canvas.elideText(4, second, room), x + 46, y + 25, Ash);
}

// Needs a tab from 0 to 4, as both tables have five entries; the rank guide takes another branch
// in the caller. The middle, 347, is halfway between the list's edges at 158 and 536.
void DrawEmptyList(ModernCanvas& canvas, const SocialWindowState& s)
{
    static const char16_t* const titles[] = {u"No members", u"No applicants", u"No friends yet", u"No one is listed",
                                             u"Nobody blocked"};
    static const char16_t* const hints[] = {u"Turn off Online only to see everyone.",
                                            u"Players who apply to join appear here.", u"Add a friend by name below.",
                                            u"Refresh to check again.", u"Block a player by name below."};
    canvas.fillDiamond(347, 236, 20, Ink, RoseLine);
    canvas.fillDiamond(347, 236, 4, Ember, Transparent);
    // The filter can empty the member list by itself, so the title then speaks of who is online
    // and not of the guild having no members.
    const std::u16string title = s.tab == 0 && s.onlineOnly ? u"Nobody online" : titles[s.tab];
    canvas.drawText(1, title, 347, 274, Ivory, 'c');
    canvas.drawText(5, hints[s.tab], 347, 300, Ash, 'c');
}

// One cell of the details grid. The colour applies to the value; the label is drawn in Ash.
struct DetailChip
{
    std::u16string label;
    std::u16string value;
    UiColour colour;
};

// Indexes s.rows without a check, so the caller must first make sure that selectedRow is in range.
void DrawDetails(ModernCanvas& canvas, const SocialWindowState& s)
{
    const SocialWindowRow& row = s.rows[static_cast<std::size_t>(s.selectedRow)];
    canvas.drawEmblem(row.emblem, 581, 123, 54, true);
    canvas.drawText(1, canvas.elideText(1, row.name, 142), 620, 106, Ivory);
    // Applicants, party finder and blocked pages use a fixed phrase; the others describe the row's
    // presence.
    std::u16string status = s.tab == 1   ? u"Wants to join"
                            : s.tab == 3 ? u"Looking for a party"
                            : s.tab == 4 ? u"Blocked"
                                         : PresenceText(row.presence);
    float textX = 620;
    if (row.presence >= 0)
    {
        canvas.drawStatusDot(623, 134, PresenceColour(row.presence), row.presence == 0);
        textX = 632;
    }
    canvas.drawText(4, status, textX, 131, row.presence >= 1 ? Bone : Ash);
    // Order is priority here, because the grid below draws four chips at most and drops later
    // ones.
    std::vector<DetailChip> chips;
    if (row.level >= 0)
        chips.push_back({u"Level", Decimal(row.level), Ivory});
    if (row.guildRank > 0)
        chips.push_back({u"Rank", row.guildRank == 1 ? u"Master" : Decimal(row.guildRank), Gold});
    if (row.levelGap >= 0)
        chips.push_back({u"Gap to you", Decimal(row.levelGap), Ivory});
    if (!row.className.empty())
        chips.push_back({u"Class", row.className, Bone});
    if (s.tab == 0 && row.presence >= 0)
        chips.push_back({u"Status", PresenceText(row.presence), PresenceColour(row.presence)});
    // Fills two columns row by row: chip 3 goes to x = 658.5, y = 197 and ends at 237. A third row
    // would start at 238 and run into the memo box at 244.
    for (std::size_t i = 0; i < chips.size() && i < 4; ++i)
    {
        const float x = 554.0f + 104.5f * static_cast<float>(i % 2);
        const float y = 156.0f + 41.0f * static_cast<float>(i / 2);
        canvas.fillGradientRect(x, y, 103.5f, 40, InkDark, InkDark, RoseFaint);
        canvas.drawText(4, chips[i].label, x + 10, y + 8, Ash);
        const std::u16string value = canvas.elideText(5, chips[i].value, 85.5f);
        const char16_t first = value.empty() ? u'0' : value.front();
        // The first character picks the font: "Master" uses 7 and "42" uses 5. Anything beyond
        // ASCII counts as a letter, and an empty value is treated as a digit so that front() is
        // not called on it.
        const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z') || first > 0x7F;
        canvas.drawText(letter ? 7 : 5, value, x + 10, y + 22, chips[i].colour);
    }
    if (!row.memoApplies)
        return;
    canvas.fillGradientRect(554, 244, 208, 64, Abyss, Abyss, s.editingMemo ? WithAlphaOf(Ember, 0.85f) : RoseFaint);
    canvas.drawText(4, u"Your memo", 564, 254, Gold);
    const std::vector<std::u16string> lines = canvas.wrapText(5, s.editingMemo ? s.memoEditText : row.memo, 186);
    // The box holds two lines; further wrapped lines are not drawn, whether editing or not.
    const std::size_t shown = std::min<std::size_t>(lines.size(), 2);
    for (std::size_t i = 0; i < shown; ++i)
        canvas.drawText(5, lines[i], 564, 274.0f + 16.0f * static_cast<float>(i), Bone);
    if (!s.editingMemo && shown == 0)
        canvas.drawText(5, u"No memo yet. Only you can see it.", 564, 274, Smoke);
    // The caret follows the end of the last line shown, 2 above its text: y = 288 on the second
    // line. With no text it waits at 272, the matching spot on the first.
    if (s.editingMemo)
    {
        if (shown == 0)
            canvas.drawCaret(565, 272, 14);
        else
            canvas.drawCaret(565.0f + static_cast<float>(canvas.measureText(5, lines[shown - 1])),
                             274.0f + 16.0f * static_cast<float>(shown - 1) - 2.0f, 14);
    }
}

// Stands in for the details while the list has rows but no valid selection. The clamp keeps the
// tab inside the five texts.
void DrawPlaceholder(ModernCanvas& canvas, const SocialWindowState& s)
{
    static const char16_t* const texts[] = {u"Select a member", u"Select an applicant", u"Select a friend",
                                            u"Select a player", u"Select a player"};
    canvas.fillDiamond(658, 150, 16, Ink, RoseLine);
    canvas.drawText(4, texts[std::min<std::uint8_t>(s.tab, 4)], 658, 180, Ash, 'c');
    canvas.drawText(4, u"Details and actions", 658, 198, Smoke, 'c');
}

void DrawNotice(ModernCanvas& canvas, const SocialWindowState& s)
{
    canvas.fillGradientRect(554, 372, 208, 104, Abyss, Abyss, s.editingNotice ? WithAlphaOf(Ember, 0.85f) : RoseFaint);
    canvas.fillRect(554, 372, 2, 104, WithAlphaOf(Gold, 0.7f));
    canvas.drawText(4, u"Guild notice", 566, 382, Gold);
    const std::vector<std::u16string> lines = canvas.wrapText(5, s.editingNotice ? s.noticeEditText : s.guildNotice, 184);
    const std::size_t shown = std::min<std::size_t>(lines.size(), s.editingNotice ? 2 : 4);
    for (std::size_t k = 0; k < shown; ++k)
        canvas.drawText(5, lines[k], 566, 404.0f + 16.0f * static_cast<float>(k), Bone);
    if (!s.editingNotice && shown == 0)
        canvas.drawText(5, u"No notice posted.", 566, 404, Smoke);
    if (s.editingNotice)
    {
        if (shown == 0)
            canvas.drawCaret(567, 402, 14);
        else
            canvas.drawCaret(567.0f + static_cast<float>(canvas.measureText(5, lines[shown - 1])),
                             404.0f + 16.0f * static_cast<float>(shown - 1) - 2.0f, 14);
    }
}

// Draws a fixed table of nine ranks by five permissions, with the player's own rank highlighted.
// Column j here is also the permission number asked of GuildRankPermission, so the headings must
// keep that order.
void DrawRankGuide(ModernCanvas& canvas, const SocialWindowState& s)
{
    static const char16_t* const heads[5][2] = {{u"Store in", u"warehouse"}, {u"Take from", u"warehouse"},
                                                {u"Upgrade", u"NPC"},         {u"Promote /", u"demote"},
                                                {u"Guild", u"house"}};
    canvas.drawText(4, u"Rank", 184, 105, Ash);
    for (int j = 0; j < 5; ++j)
    {
        const float cx = 313.0f + 98.0f * static_cast<float>(j);
        canvas.drawText(4, heads[j][0], cx, 98, Ash, 'c');
        canvas.drawText(4, heads[j][1], cx, 111, Ash, 'c');
    }
    // Rows are 39 apart and 37 high; rank 9 starts at 438 and ends at 475, just above the
    // footnote. An ownRank outside 1 to 9 highlights nothing.
    for (std::int32_t r = 1; r <= 9; ++r)
    {
        const float y = 126.0f + 39.0f * static_cast<float>(r - 1);
        const bool own = r == s.ownRank;
        if (own)
        {
            canvas.fillHorizontalGradient(172, y, 582, 37, WithAlphaOf(Crimson, 0.2f), WithAlphaOf(Crimson, 0.03f));
            Outline(canvas, 172, y, 582, 37, WithAlphaOf(Ember, 0.45f));
        }
        else if (r % 2 == 0)
            canvas.fillRect(172, y, 582, 37, WithAlphaOf(Rose, 0.02f));
        canvas.drawText(7, Decimal(r), 184, y + 12, own ? Ivory : Bone);
        if (r == 1)
            canvas.drawText(4, u"Master", 202, y + 14, Gold);
        else if (own)
            canvas.drawText(4, u"You", 202, y + 14, Ember);
        for (int j = 0; j < 5; ++j)
        {
            const float cx = 313.0f + 98.0f * static_cast<float>(j);
            // 0 draws a dash, 1 a diamond, and 2 the diamond with the limit written under it. A
            // negative result leaves the cell blank.
            const std::int32_t p = GuildRankPermission(r, j);
            if (p >= 1)
                canvas.fillDiamond(cx, y + 18.5f, 4, Jade, Transparent);
            if (p == 2)
                canvas.drawText(4, u"Up to rank 2", cx, y + 26, Ash, 'c');
            if (p == 0)
                canvas.fillRect(cx - 5, y + 18, 10, 1, Smoke);
        }
    }
    canvas.drawText(5, u"What each guild rank may do. Rank 1 is the guild master.", 184, 487, Ash);
}

// Centred on 469, the middle of everything right of the side strip (158 to 780), as it replaces
// both the list and the details.
void DrawNoGuild(ModernCanvas& canvas)
{
    canvas.fillDiamond(469, 220, 22, Ink, RoseLine);
    canvas.drawText(7, u"G", 469, 214, Ember, 'c');
    canvas.drawText(1, u"You are not in a guild", 469, 262, Ivory, 'c');
    canvas.drawText(5, u"When you join a guild, its members, applicants and notice appear here.", 469, 288, Ash, 'c');
}

// Draws one half of the button list per call: style 8 when `links` is true, all other styles when
// it is false. The caller needs both calls to show every button.
void DrawControls(ModernCanvas& canvas, const SocialWindowState& s, const std::vector<SocialButton>& buttons,
                  bool links)
{
    for (const SocialButton& b : buttons)
    {
        if ((b.style == 8) != links)
            continue;
        const UiRect rect{b.x, b.y, b.width, b.height};
        const bool inside = s.mouseX - s.x >= b.x && s.mouseX - s.x < b.x + b.width && s.mouseY - s.y >= b.y &&
                            s.mouseY - s.y < b.y + b.height;
        // A pressed button looks pressed only while the pointer is still over it, and both kind
        // and index must match, since buttons of one kind can differ by index alone.
        const bool active = b.enabled && inside && s.pressedAction == b.kind && s.pressedArgument == b.index;
        // Kind fills the high half and index the low half: kind 3, index 2 gives 0x30002. Without
        // the mask an index of -1 would overwrite the kind.
        const std::uint32_t id = static_cast<std::uint32_t>(b.kind) << 16 | static_cast<std::uint32_t>(b.index & 0xFFFF);
        canvas.drawButton(rect, b.label, static_cast<std::uint8_t>(b.style), b.enabled != 0, b.selected != 0, b.badge,
                          active, id,
                          b.kind == kSocialNameInput ? std::u16string_view(s.typedName) : std::u16string_view());
    }
}

} // namespace

// Leaves the command list untouched when the window is closed or the toolkit has no pipeline.
void DrawCommunityWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                         const SocialWindowState& s, std::uint32_t width, std::uint32_t height)
{
    if (!s.open || toolkit.pipeline() == nullptr)
        return;
    ModernCanvas canvas(toolkit, list, s.x, s.y, s.mouseX, s.mouseY, width, height, kCommunityWindowId);
    canvas.drawWindowFrame(780, 540, 520);
    const bool guildPage = GuildPage(s.tab);
    const bool rankGuide = s.tab == 5;
    canvas.fillRect(1, 77, 778, 1, RoseFaint);
    canvas.fillRect(1, 78, 157, 410, WithAlphaOf(InkDeep, 0.35f));
    canvas.fillRect(157, 78, 1, 410, RoseFaint);
    if (!rankGuide)
    {
        canvas.fillRect(536, 78, 243, 410, WithAlphaOf(InkDeep, 0.4f));
        canvas.fillRect(536, 78, 1, 410, RoseFaint);
    }
    // The line under the list header runs to 536, where the details pane begins, or to 779 on the
    // rank guide, which has no such pane.
    canvas.fillRect(158, 123, rankGuide ? 621 : 378, 1, RoseFaint);
    canvas.fillRect(1, 488, 778, 1, RoseFaint);

    canvas.drawText(2, std::u16string(u"Community  /  ") + PageName(s.tab), 24, 22, Ember);
    std::u16string subtitle = s.tab == 2 ? u"Friends" : s.tab == 3 ? u"Party Finder" : u"Blocked Players";
    // Overrides the default chosen above, which is meant for the other three tabs. A guild whose
    // name is empty still gets a readable title.
    if (guildPage)
        subtitle = !s.hasGuild ? u"No Guild" : s.guildName.empty() ? u"Your Guild" : s.guildName;
    canvas.drawText(0, canvas.elideText(0, subtitle, 430), 24, 41, Ivory);
    DrawHeaderChips(canvas, s);
    canvas.drawLabelButton(712, 30, u"G");

    // Built once and used by both passes, so they split the same set of buttons.
    const std::vector<SocialButton> buttons = ListSocialWindowButtons(s);
    DrawControls(canvas, s, buttons, false);

    // Friends, party finder and blocked lists need no guild; members and applicants do.
    const bool listPage = !rankGuide && (!guildPage || s.hasGuild);
    if (listPage)
    {
        const std::vector<SocialRowPlace> rows = SocialWindow::visibleRows(s);
        for (const SocialRowPlace& place : rows)
            DrawRow(canvas, s, place);
        // No thumb means no track either, so the scrollbar disappears as a whole.
        if (const std::optional<SocialThumb> thumb = SocialWindow::scrollThumb(s))
        {
            canvas.fillRect(526, 130, 4, 352, WithAlphaOf(Rose, 0.06f));
            const bool over = s.mouseX - s.x >= thumb->x && s.mouseX - s.x < thumb->x + thumb->width &&
                              s.mouseY - s.y >= thumb->y && s.mouseY - s.y < thumb->y + thumb->height;
            // Dragging keeps the thumb lit even when the pointer slips off it.
            const float g = canvas.hoverAmount(0x90000u, over || s.draggingThumb);
            canvas.fillRect(static_cast<float>(thumb->x), static_cast<float>(thumb->y),
                            static_cast<float>(thumb->width), static_cast<float>(thumb->height),
                            MixColour(WithAlphaOf(Rose, 0.28f), Ember, g));
        }
        if (rows.empty())
            DrawEmptyList(canvas, s);
        // The index is checked against the current rows because DrawDetails relies on it; a stale
        // or negative selection gets the placeholder, and an empty list gets neither.
        if (s.selectedRow >= 0 && static_cast<std::size_t>(s.selectedRow) < s.rows.size())
            DrawDetails(canvas, s);
        else if (!s.rows.empty())
            DrawPlaceholder(canvas, s);
        if ((s.tab == 0 || s.tab == 1) && s.hasGuild)
            DrawNotice(canvas, s);
    }
    else if (rankGuide && s.hasGuild)
        DrawRankGuide(canvas, s);
    else
        DrawNoGuild(canvas);

    // The memo's and the notice's text links lie on their boxes: drawn after them.
    DrawControls(canvas, s, buttons, true);

    if (guildPage)
    {
        canvas.drawText(4, u"Your rank", 20, 510, Ash);
        if (s.hasGuild)
        {
            const std::u16string rank = GuildRankText(s.ownRank);
            // The chip is placed by its right edge, so adding the text's width to 100 keeps its
            // left side near the same column for short and long ranks.
            canvas.drawTagChip(rank, 100.0f + static_cast<float>(canvas.measureText(4, rank)), 504, Gold);
        }
        else
            canvas.drawText(4, u"Not in a guild", 100, 510, Smoke);
    }
    canvas.drawText(4, u"Wheel to scroll", 716, 510, Smoke, 'r');
    canvas.fillGradientRect(724, 503, 38, 19, InkRaised, Ink, RoseLine);
    canvas.fillRect(725, 520, 36, 1, RoseLine);
    canvas.drawText(4, u"Esc", 743, 509, Bone, 'c');
    // Comes after the last canvas draw, so that whatever is recorded next on this list finds the
    // scene's descriptors bound.
    RebindSceneDescriptors(renderer, list);
}

} // namespace native
