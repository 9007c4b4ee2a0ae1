/*
 * Works out, from a window state alone, which controls are shown and where, which rows are in view
 * and what lies under a point. `layout` builds the control list in window-relative pixels, and
 * `hitTest` walks that same list before it tries the scrollbar, the rows and the background. The
 * scrolling functions stand on each other: `listedRows` filters, `maxScroll` counts the result,
 * `clampScroll` limits a position, and `visibleRows` and `scrollThumb` place what is seen. No
 * function changes the state it is given. `GuildRankPermission` stands apart as a table of ranks
 * and actions.
 */
#include "client/features/skills_party/social_window_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace native
{
namespace
{

// The members, applicants and rank guide pages all belong to the one "Guild" entry, so that entry
// stays marked on each of them.
bool SocialGuildTab(std::uint8_t tab)
{
    return tab == 0 || tab == 1 || tab == 5;
}

// The right and bottom edges are outside, so touching controls never share a point: the first tab
// covers y 92 to 129 and the next begins at 130.
bool SocialControlHolds(const SocialWindowControl& c, std::int32_t x, std::int32_t y)
{
    return x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
}

SocialWindowControl SocialControl(std::int32_t kind, std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, std::int32_t style, bool enabled, std::u16string label,
                            bool selected = false, std::int32_t badge = -1)
{
    SocialWindowControl c;
    c.kind = kind;
    c.index = index;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.style = style;
    c.enabled = enabled ? 1 : 0;
    c.selected = selected ? 1 : 0;
    c.label = std::move(label);
    c.badge = badge;
    return c;
}

} // namespace

void AppendSocialWindowControl(std::vector<SocialWindowControl>& list, SocialWindowControl control)
{
    list.push_back(std::move(control));
}

std::vector<SocialButton> ListSocialWindowButtons(const SocialWindowState& state)
{
    return SocialWindow::layout(state);
}

// The table is static, so the returned reference stays valid after the call. Tab 5 and any higher
// number get the empty list.
const std::vector<std::u16string>& SocialWindow::columnTitles(std::uint8_t tab)
{
    static const std::vector<std::u16string> titles[6] = {
        {u"Level", u"Name", u"Class", u"Rank", u"Status"},
        {u"Level", u"Name", u"Class"},
        {u"Name", u"Class", u"Memo", u"Status"},
        {u"Level", u"Name", u"Class", u"Gap"},
        {u"Name", u"Memo"},
        {},
    };
    return tab < 5 ? titles[tab] : titles[5];
}

// The order of the calls is the order of the hit test, where the first control holding the point
// wins. Kinds may repeat, and the index tells such controls apart.
std::vector<SocialWindowControl> SocialWindow::layout(const SocialWindowState& s)
{
    std::vector<SocialWindowControl> list;
    const auto add = [&list](SocialWindowControl c) { AppendSocialWindowControl(list, std::move(c)); };
    add(SocialControl(kSocialClose, 0, 742, 26, 26, 26, 7, true, u""));
    add(SocialControl(kSocialTab, 0, 0, 92, 158, 38, 3, true, u"Guild", SocialGuildTab(s.tab), s.hasGuild ? s.guildCount : -1));
    add(SocialControl(kSocialTab, 2, 0, 130, 158, 38, 3, true, u"Friends", s.tab == 2, s.friendCount));
    add(SocialControl(kSocialTab, 3, 0, 168, 158, 38, 3, true, u"Party Finder", s.tab == 3, s.partyFinderCount));
    add(SocialControl(kSocialTab, 4, 0, 206, 158, 38, 3, true, u"Blocked", s.tab == 4, s.blockedCount));
    const bool guildTab = SocialGuildTab(s.tab);
    // These entries share the kind of the main tabs. "Members" has index 0 like "Guild", so a
    // press on either reports the same hit.
    if (guildTab && s.hasGuild)
    {
        add(SocialControl(kSocialTab, 0, 18, 262, 122, 24, 4, true, u"Members", s.tab == 0));
        add(SocialControl(kSocialTab, 1, 18, 288, 122, 24, 4, true, u"Applicants", s.tab == 1, s.applicantCount));
        add(SocialControl(kSocialTab, 5, 18, 314, 122, 24, 4, true, u"Rank guide", s.tab == 5));
    }
    if (!(guildTab && !s.hasGuild))
    {
        std::int32_t x = 172;
        const std::vector<std::u16string>& titles = columnTitles(s.tab);
        for (std::size_t i = 0; i < titles.size(); ++i)
        {
            // Seven pixels for each UTF-16 unit plus 18: "Name" is 46 wide, so the header after it
            // starts at 172 + 46 = 218.
            const std::int32_t width = 7 * static_cast<std::int32_t>(titles[i].size()) + 18;
            add(SocialControl(kSocialColumnHeader, static_cast<std::int32_t>(i), x, 90, width, 24, 5, true, titles[i],
                        s.sortColumn == static_cast<std::int32_t>(i)));
            x += width;
        }
    }
    if (s.tab == 3)
        add(SocialControl(kSocialRefresh, 0, 444, 89, 76, 26, 0, true, u"Refresh"));
    else if (s.tab == 0 && s.hasGuild)
        add(SocialControl(kSocialOnlineOnly, 0, 430, 91, 90, 22, 6, true, u"Online only", s.onlineOnly));
    // The selection is -1 for none and may also point past a list that has become shorter; this
    // check must come before the row is read below.
    const bool rowChosen = s.selectedRow >= 0 && static_cast<std::size_t>(s.selectedRow) < s.rows.size();
    if (rowChosen)
    {
        const SocialWindowRow& row = s.rows[static_cast<std::size_t>(s.selectedRow)];
        switch (s.tab)
        {
        case 0:
        {
            // The player's own row keeps the three buttons but disabled, as does a player who may
            // not manage. They still take the hit, with enabled 0.
            const bool manage = s.canManage && !row.isPlayer;
            add(SocialControl(kSocialPromote, 0, 554, 244, 101, 30, 0, manage, u"Promote"));
            add(SocialControl(kSocialDemote, 0, 661, 244, 101, 30, 0, manage, u"Demote"));
            add(SocialControl(kSocialExpel, 0, 554, 280, 208, 30, 2, manage, u"Expel from guild"));
            break;
        }
        case 1:
            add(SocialControl(kSocialAccept, 0, 554, 244, 101, 30, 1, s.canManage, u"Accept"));
            add(SocialControl(kSocialRefuse, 0, 661, 244, 101, 30, 2, s.canManage, u"Refuse"));
            break;
        case 3:
            add(SocialControl(kSocialInviteToParty, 0, 554, 244, 208, 30, 1, true, u"Invite to party"));
            add(SocialControl(kSocialWhisper, 0, 554, 280, 208, 30, 0, true, u"Whisper"));
            break;
        case 2:
        case 4:
            // Save and Edit share one place, so just one of them may be in the list at a time.
            if (s.editingMemo)
                add(SocialControl(kSocialSaveMemo, 0, 700, 252, 56, 18, 8, true, u"Save"));
            else
                add(SocialControl(kSocialEditMemo, 0, 700, 252, 56, 18, 8, true, u"Edit"));
            if (s.tab == 2)
            {
                add(SocialControl(kSocialWhisper, 0, 554, 322, 208, 30, 1, row.presence > 0, u"Whisper"));
                add(SocialControl(kSocialRemoveFriend, 0, 554, 358, 208, 30, 2, true, u"Remove friend"));
            }
            else
                add(SocialControl(kSocialUnblock, 0, 554, 322, 208, 30, 0, true, u"Unblock"));
            break;
        default: break;
        }
    }
    if ((s.tab == 0 || s.tab == 1) && s.hasGuild)
    {
        // Save and Cancel replace the Edit control while the notice is being edited; only Edit
        // depends on `canEditNotice`.
        if (s.editingNotice)
        {
            add(SocialControl(kSocialSaveNotice, 0, 554, 446, 101, 26, 1, true, u"Save"));
            add(SocialControl(kSocialCancel, 0, 661, 446, 101, 26, 0, true, u"Cancel"));
        }
        else if (s.canEditNotice)
            add(SocialControl(kSocialEditNotice, 0, 700, 380, 56, 18, 8, true, u"Edit"));
    }
    if (s.tab == 2 || s.tab == 4)
    {
        add(SocialControl(kSocialNameInput, 0, 18, 499, 330, 30, 9, true, u"Character name", s.nameInputFocused));
        add(SocialControl(kSocialAddButton, 0, 356, 499, 120, 30, s.tab == 2 ? 1 : 2, !s.typedName.empty(),
                    s.tab == 2 ? u"Add friend" : u"Block"));
    }
    return list;
}

// Gives indices into the state's rows, not positions on screen: with row 0 offline and filtered
// out, the first entry is 1. The filter works on the members page alone, so a set `onlineOnly`
// hides no offline friends.
std::vector<std::size_t> SocialWindow::listedRows(const SocialWindowState& s)
{
    std::vector<std::size_t> listed;
    if (s.tab == 5)
        return listed;
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        if (!(s.tab == 0 && s.onlineOnly && s.rows[i].presence <= 0))
            listed.push_back(i);
    return listed;
}

std::int32_t SocialWindow::maxScroll(const SocialWindowState& s)
{
    return std::max<std::int32_t>(0, static_cast<std::int32_t>(listedRows(s).size()) - kSocialVisibleRows);
}

// Fractions are dropped before the limit: with eleven listed rows, 3.7 becomes 3 and is then held
// at 2.
std::int32_t SocialWindow::clampScroll(const SocialWindowState& s, float value)
{
    const float whole = std::floor(value);
    if (!(whole > 0.0f)) // also a value that is not a number
        return 0;
    // The cap at 1.0e9 comes before the cast because converting a float beyond the integer's range
    // is undefined.
    return std::min(maxScroll(s), static_cast<std::int32_t>(std::min(whole, 1.0e9f)));
}

std::vector<SocialRowPlace> SocialWindow::visibleRows(const SocialWindowState& s)
{
    const std::vector<std::size_t> listed = listedRows(s);
    // The scroll is clamped on reading, so a position left beyond a shortened list still shows its
    // last rows.
    const std::size_t first = static_cast<std::size_t>(clampScroll(s, s.scroll));
    std::vector<SocialRowPlace> places;
    for (std::int32_t i = 0; i < kSocialVisibleRows && first + static_cast<std::size_t>(i) < listed.size(); ++i)
        places.push_back({listed[first + static_cast<std::size_t>(i)], 166, 130 + 40 * i, 356, 38});
    return places;
}

std::optional<SocialThumb> SocialWindow::scrollThumb(const SocialWindowState& s)
{
    const std::int32_t most = maxScroll(s);
    if (most == 0)
        return std::nullopt;
    const std::int32_t listed = static_cast<std::int32_t>(listedRows(s).size());
    // The track is 352 high and 3168 is 9 * 352, so the thumb covers the visible share: 20 rows
    // give 158, while 200 would give 15 and are raised to 28. At least ten rows are listed here,
    // so the divisor is not zero.
    const std::int32_t height = std::max(28, 3168 / listed);
    // The thumb travels 352 less its own height: 20 rows at scroll 11 put it 194 down, at y 324.
    const double at = static_cast<double>(clampScroll(s, s.scroll)) / most * (352 - height);
    return SocialThumb{526, 130 + static_cast<std::int32_t>(at), 4, height};
}

std::int32_t SocialWindow::scrollForThumb(const SocialWindowState& s, float offset)
{
    // The offset is the thumb's distance from the top of the track, the reverse of `scrollThumb`.
    // The tallest thumb is 316, for ten rows, so the divisor below is at least 36.
    const std::optional<SocialThumb> thumb = scrollThumb(s);
    if (!thumb)
        return 0;
    // The nearest row to the thumb's place (halves away from zero), then kept in range.
    const double row = std::round(static_cast<double>(maxScroll(s)) * offset / (352 - thumb->height));
    return clampScroll(s, static_cast<float>(row));
}

SocialHit SocialWindow::hitTest(const SocialWindowState& s, std::int32_t px, std::int32_t py)
{
    const std::int32_t x = px - s.x, y = py - s.y;
    if (!s.open || x < 0 || x >= kSocialWindowWidth || y < 0 || y >= kSocialWindowHeight)
        return {0, 0, 1};
    for (const SocialWindowControl& c : layout(s))
        if (SocialControlHolds(c, x, y))
            return {static_cast<std::uint8_t>(c.kind), c.index, c.enabled};
    if (const std::optional<SocialThumb> thumb = scrollThumb(s))
    {
        // The thumb is tried before the strip because it lies inside it; the strip is wider, x 523
        // to 532, to be easier to hit. The index is -1 above the thumb and 1 below.
        if (x >= thumb->x && x < thumb->x + thumb->width && y >= thumb->y && y < thumb->y + thumb->height)
            return {kSocialScrollThumb, 0, 1};
        if (x >= 523 && x <= 532 && y >= 130 && y <= 481)
            return {kSocialScrollPage, y < thumb->y ? -1 : 1, 1};
    }
    // The hit carries the index into the state's rows, so it holds under scrolling and filtering.
    // Rows are 38 high and 40 apart; the gap between them counts as the body.
    for (const SocialRowPlace& row : visibleRows(s))
        if (x >= row.x && x < row.x + row.width && y >= row.y && y < row.y + row.height)
            return {kSocialListRow, static_cast<std::int32_t>(row.row), 1};
    return {static_cast<std::uint8_t>(y > 77 ? kSocialBody : kSocialTitleBar), 0, 1};
}

std::pair<std::int32_t, std::int32_t> SocialWindow::clampPosition(std::int32_t x, std::int32_t y,
                                                                  std::int32_t screenWidth, std::int32_t screenHeight)
{
    // `std::clamp` needs an upper bound not below the lower one, so a screen smaller than the
    // window gives 0.
    return {std::clamp(x, 0, std::max(0, screenWidth - kSocialWindowWidth)),
            std::clamp(y, 0, std::max(0, screenHeight - kSocialWindowHeight))};
}

std::int32_t GuildRankPermission(std::int32_t rank, std::int32_t kind)
{
    // With ranks outside 1 to 9 and kinds outside 0 to 4 gone, the tests below need only upper
    // bounds. Kind 4 is open to each rank left; ranks 1 and 2 get 2 for kind 3 and 1 for the
    // others, ranks 3 to 8 only kind 0.
    if (rank < 1 || rank > 9 || kind < 0 || kind > 4)
        return 0;
    if (kind == 4)
        return 1;
    if (rank <= 2)
        return kind == 3 ? 2 : 1;
    if (rank <= 8)
        return kind == 0 ? 1 : 0;
    return 0;
}

} // namespace native
