/*
 * Handles presses and drags on a movable column of party rows and builds the record that draws it.
 * PartyMiniBarState carries the origin, selected row and grab point between calls: a left press
 * sets the grab point and may select a row, later moves shift the origin, and the view is built
 * from the result. The selection is a row index rather than a member id, so NotePartyMemberCount
 * has to see the member count for a stale index to be dropped.
 */
#include "client/ui/hud/party_mini_bar.h"

#include "client/settings/window_layout.h"

#include <algorithm>
#include <tuple>

namespace native
{
namespace
{

bool InBox(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

// The heal is cut to the missing health: 900 of 1000 with 300 pending shows 100. The early return
// covers the dead and the full, and keeps the unsigned subtraction from wrapping.
std::uint32_t PendingHealShown(const PartyMemberFacts& m)
{
    if (m.health == 0 || m.health >= m.maxHealth)
        return 0;
    return std::min(m.maxHealth - m.health, m.pendingHeal);
}

} // namespace

std::u16string RomanNumeral(std::uint32_t value)
{
    // Must stay in descending order with the subtractive pairs in place: 14 takes X, then IV ahead
    // of I, giving XIV. For 0 no entry matches and the text stays empty.
    static constexpr std::pair<std::uint32_t, const char16_t*> kDigits[] = {
        {1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
        {40, u"XL"},  {10, u"X"},   {9, u"IX"},  {5, u"V"},    {4, u"IV"},  {1, u"I"}};
    std::u16string out;
    for (const auto& [amount, digits] : kDigits)
        while (value >= amount)
        {
            out += digits;
            value -= amount;
        }
    return out;
}

std::pair<std::int32_t, std::int32_t> PartyEffectIconCorner(std::int32_t x, std::int32_t y, std::size_t row,
                                                            std::size_t k)
{
    // Five icons fill the upper line and the rest go on the lower one. With origin 100, 100, row 1
    // and k 7, the column is 2 and the corner is 100 + 146 + 38 = 284, 100 + 52 + 26 = 178.
    const bool first = k < 5;
    const std::int32_t c = static_cast<std::int32_t>(first ? k : k - 5);
    return {x + 146 + 19 * c, y + kPartyRowPitch * static_cast<std::int32_t>(row) + (first ? 7 : 26)};
}

PartyBarPress ClickPartyMiniBar(PartyMiniBarState& bar, const PartyBarFacts& facts, std::int32_t x, std::int32_t y,
                                bool rightButton)
{
    PartyBarPress press;
    if (!facts.inParty)
        return press;
    const std::int32_t n = static_cast<std::int32_t>(facts.members.size());
    if (!rightButton && InBox(x, y, bar.x, bar.y, kPartyBarWidth, kPartyRowPitch * n))
    {
        // A press during a running drag keeps the first grab point, so the bar does not jump.
        if (!bar.dragging)
        {
            bar.grabX = x - bar.x;
            bar.grabY = y - bar.y;
            bar.dragging = true;
        }
        press.taken = true;
    }
    // Rows are 5 pixels narrower than the drag area, so a left press in that strip starts a drag
    // without touching the selection.
    if (n == 0 || !InBox(x, y, bar.x, bar.y, kPartyRowWidth, kPartyRowPitch * n))
        return press;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const std::int32_t top = bar.y + kPartyRowPitch * i;
        // A row takes offsets 0 to 50 from its top, which leaves offset 51 as the gap before the
        // next row at 52.
        if (y < top || y > top + kPartyRowHeight)
            continue;
        const PartyMemberFacts& member = facts.members[static_cast<std::size_t>(i)];
        bar.selectedRow = i;
        press.taken = true;
        press.pick = PartyBarPick{member.id, member.name, rightButton};
        return press;
    }
    // The gap between two rows.
    if (!rightButton)
        bar.selectedRow = -1;
    return press;
}

bool DragPartyMiniBar(PartyMiniBarState& bar, std::size_t memberCount, std::int32_t x, std::int32_t y,
                      bool leftButtonDown, std::int32_t uiWidth, std::int32_t uiHeight)
{
    if (!bar.dragging)
        return false;
    // Ends the drag here when the button is already up, in case EndPartyMiniBarDrag was not
    // called.
    if (!leftButtonDown)
    {
        bar.dragging = false;
        return false;
    }
    // Subtracting the grab offset keeps the grabbed point under the pointer: grabbed 30 in, a
    // pointer at 200 asks for origin 170 before the clamp.
    bar.x = ClampWindowAxis(x - bar.grabX, kPartyBarWidth, uiWidth);
    bar.y = ClampWindowAxis(y - bar.grabY, kPartyRowPitch * static_cast<std::int32_t>(memberCount), uiHeight);
    return true;
}

bool EndPartyMiniBarDrag(PartyMiniBarState& bar)
{
    const bool was = bar.dragging;
    bar.dragging = false;
    return was;
}

void NotePartyMemberCount(PartyMiniBarState& bar, std::uint64_t count)
{
    // After a join or leave the same index may name another member.
    if (count != bar.memberCount)
        bar.selectedRow = -1;
    bar.memberCount = count;
}

PartyWindowView BuildPartyWindowView(const PartyMiniBarState& bar, const PartyBarFacts& facts,
                                     std::int32_t pointerX, std::int32_t pointerY, std::uint32_t blinkColour,
                                     std::optional<PartyBarHover>* hovered)
{
    PartyWindowView view;
    view.open = facts.inParty;
    view.x = bar.x;
    view.y = bar.y;
    view.blinkColour = blinkColour;
    // Reset before the early return, so a closed bar does not leave an old hover with the caller.
    if (hovered != nullptr)
        hovered->reset();
    if (!view.open)
        return view;
    for (std::size_t i = 0; i < facts.members.size(); ++i)
    {
        const PartyMemberFacts& m = facts.members[i];
        PartyRowView row;
        row.name = m.name;
        if (m.ascensionRank != 0)
            row.name += u" (" + RomanNumeral(m.ascensionRank) + u")";
        row.level = m.level;
        row.classId = m.classId;
        row.health = m.health;
        row.mana = m.mana;
        row.stamina = m.stamina;
        row.maxHealth = m.maxHealth;
        row.maxMana = m.maxMana;
        row.maxStamina = m.maxStamina;
        row.incomingHeal = facts.showIncomingHeal ? PendingHealShown(m) : 0;
        row.selected = static_cast<std::int32_t>(i) == bar.selectedRow;
        // The order sets the priority: dead beats selected, and selected beats leader.
        if (m.health == 0)
            row.nameColour = kPartyNameDead;
        else if (row.selected)
            row.nameColour = kPartyNameSelected;
        else if (m.id == facts.leaderId)
            row.nameColour = kPartyNameLeader;
        else
            row.nameColour = kPartyNamePlain;
        for (const PartyEffectFacts& effect : m.effects)
        {
            // Level 100 marks a monster's skill: always shown, always harmful.
            const bool monster = effect.level == 100;
            // An unknown effect is dropped unless it is a monster's; hidden matters just for the
            // own character, so others' hidden effects still show.
            if (!monster && (!effect.known || (m.own && effect.hidden)))
                continue;
            PartyEffectIconView icon;
            // The slot is the number of icons already kept, so skipped effects leave no holes.
            // This must be read before the push below.
            std::tie(icon.x, icon.y) = PartyEffectIconCorner(bar.x, bar.y, i, row.effects.size());
            icon.icon = effect.icon;
            // A monster effect without a definition still takes a slot, marked as having no valid
            // icon.
            icon.iconValid = effect.known;
            icon.harmful = monster || effect.harmful;
            // Icons sit 19 apart and the box spans 16 with both edges included, so the pointer
            // matches at most one.
            if (hovered != nullptr && InBox(pointerX, pointerY, icon.x, icon.y, 16, 16))
                *hovered = PartyBarHover{effect.skillId, effect.level};
            row.effects.push_back(icon);
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

} // namespace native
