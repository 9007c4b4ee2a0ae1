/*
 * Turns presses, releases, per-frame drag updates and menu codes into changes of one shared
 * UnionWindowsState, and builds the views of the setup window, the paged list, the six-row panel
 * and the info box from it and the roster. A press on a tab or button is only remembered; the
 * release acts if the pointer is still on it. Server requests and menu asks are handed back in
 * results for the caller to carry out. An open setup window takes the mouse over from the list and
 * the panel. ApplyUnionMenuChoice opens it, and CloseUnionSetup turns its boxes into requests.
 */
#include "client/features/skills_party/union_party_windows.h"

#include "client/foundation/game_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <tuple>

namespace native
{
namespace
{

// A page is five groups of six, so page * 30 and group * 6 must agree: page 1, tab 2 is group 7,
// whose slots are 42 to 47. Changing this number alone would split the list from the panel.
constexpr std::int32_t kUnionSlotsPerPage = 30;
constexpr std::uint32_t kUnionLivingNameColour = 0xFFEDEDE3;
constexpr std::uint32_t kUnionDeadNameColour = 0xFFA49D9D;

bool InsideUnionWindow(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t width,
            std::int32_t height)
{
    // Both edges count as inside: with left 10 and width 100, x runs from 10 to 110.
    return x >= left && x <= left + width && y >= top && y <= top + height;
}

const PartyMember* UnionSlotMember(const RaidRoster& roster, std::int32_t slot)
{
    // A negative slot is refused before the cast would turn it into a huge key. The pointer
    // returned refers into the roster, so it must not be kept across a change to it.
    if (slot < 0)
        return nullptr;
    const auto found = roster.roster.find(static_cast<std::uint32_t>(slot));
    return found == roster.roster.end() ? nullptr : &found->second;
}

float UnionSlotHighlight(const UnionWindowsState& state, std::int32_t slot)
{
    return UnionCellHighlight(slot == state.selectedSlot, slot == state.moveSource);
}

std::u16string UnionMemberWide(const std::string& name)
{
    // The name ends at its first NUL or after 21 bytes, whichever comes first. Without a NUL find
    // gives npos, so min picks 21, and substr shortens that for a name such as "Orla".
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

// The card of one slot: the own character shows its own name and health.
MemberCardView UnionMemberCard(const UnionWindowsState& state, const RaidRoster& roster, const UnionOwnFacts& own,
                          std::int32_t slot, std::int32_t x, std::int32_t y)
{
    MemberCardView card;
    card.x = x;
    card.y = y;
    card.highlight = UnionSlotHighlight(state, slot);
    const PartyMember* member = UnionSlotMember(roster, slot);
    // An empty slot still gets its place and highlight, so it can be drawn as selected or as the
    // source of a move.
    if (member == nullptr)
        return card;
    // An own id of 0 matches nobody; otherwise a member with id 0 would be shown with the player's
    // own health and name.
    const bool self = static_cast<std::uint32_t>(member->id) == own.id && own.id != 0;
    const std::uint32_t hp = self ? own.hp : member->hp;
    const std::uint32_t maxHp = self ? own.maxHp : member->maxHp;
    card.name = UnionMemberWide(self && !own.name.empty() ? own.name : member->name);
    card.nameColour = hp == 0 ? kUnionDeadNameColour : kUnionLivingNameColour;
    card.hasBar = true;
    card.barWidth = UnionBarLength(hp, maxHp);
    card.classIcon = UnionClassIconCell(self ? own.characterClass : member->characterClass);
    const std::uint32_t id = static_cast<std::uint32_t>(member->id);
    // The leader is tested first, so an id that holds both posts gets mark 1. The zero check keeps
    // a member with id 0 from matching a subLeaderId of 0.
    card.leaderMark = id == roster.leaderId ? 1 : id == roster.subLeaderId && id != 0 ? 2 : 0;
    return card;
}

void ClampUnionSliderKnob(UnionSliderState& slider)
{
    slider.value = std::clamp(slider.value, 0.0f, 100.0f);
    // Maps 0 to 100 onto knob offsets 15 to 256, cutting the fraction: 50 gives 120.5 + 15 =
    // 135.5, so 135. The clamp above keeps the knob on its track.
    slider.knobOffset = static_cast<std::int32_t>(slider.value / 100.0f * 241.0f + 15.0f);
}

// Keeps the window options consistent: no unlock without the window shown.
void SettleUnionWindowBoxes(UnionWindowsState& state)
{
    // The order matters: clearing box 5 here lets the next test clear unlocked in the same call.
    // Nothing here sets unlocked to true; PressUnionWindows does that when box 5 is checked.
    if (state.boxes[4] == 0)
        state.boxes[5] = 0;
    if (state.boxes[5] == 0)
        state.unlocked = false;
}

// Boxes 0-2 are a radio group; true when the box became checked.
bool ToggleUnionCheckbox(UnionWindowsState& state, std::size_t box)
{
    // A second press on a checked radio box clears it, so all three may be empty; CloseUnionSetup
    // then answers with noLootMode where a loot mode is needed.
    state.boxes[box] = state.boxes[box] ? 0 : 1;
    const bool checked = state.boxes[box] != 0;
    if (checked && box < 3)
        for (std::size_t i = 0; i < 3; ++i)
            if (i != box)
                state.boxes[i] = 0;
    return checked;
}

} // namespace

std::optional<std::int32_t> UnionPageTabAt(const UnionWindowsState& state, std::int32_t x, std::int32_t y)
{
    // The tab strip sits 25 pixels above the window, or at 212 below its top when the window is
    // too near the screen's upper edge to leave room for it.
    const std::int32_t top = state.windowY < 25 ? 212 : -25;
    const std::int32_t rx = x - state.windowX, ry = y - state.windowY;
    if (ry < top || ry >= top + 22)
        return std::nullopt;
    for (std::int32_t tab = 0; tab < 5; ++tab)
        if (rx >= 370 + 24 * tab && rx < 392 + 24 * tab)
            return tab;
    return std::nullopt;
}

std::int32_t UnionClassIconCell(std::int32_t characterClass)
{
    // Indexed by class: class 0 uses cell 2, class 1 cell 5. A class outside 0 to 5 falls back to
    // cell 0, the same cell as class 3.
    static constexpr std::array<std::int32_t, 6> cells{2, 5, 1, 0, 3, 4};
    return characterClass >= 0 && characterClass < 6 ? cells[static_cast<std::size_t>(characterClass)] : 0;
}

bool ResetUnionPartyWindows(UnionWindowsState& state, const std::optional<std::u16string>& alphaText)
{
    // Unlocked is the one value that survives the reset. The return value is true when there was
    // no text to read; text that fails to parse still returns false.
    const bool unlocked = state.unlocked;
    state = UnionWindowsState{};
    state.unlocked = unlocked;
    if (!alphaText || alphaText->empty())
    {
        state.opacity = 1.0f;
        ClampUnionSliderKnob(state.slider);
        return true;
    }
    std::string digits;
    // Characters beyond ASCII become '?', where number parsing stops, so they cannot turn into
    // digits by being cut to a byte.
    for (const char16_t c : *alphaText)
        digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    double percent = 0.0;
    // Only the leading part has to be a number, since end is ignored: "80abc" reads as 80.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), percent);
    // A hand-edited file may hold any number: out of range it is clamped, and what is no finite
    // number (NaN, infinities) counts as no number at all.
    const bool number = error == std::errc() && std::isfinite(percent);
    // "150" gives 1.0, "-5" gives 0.0, and text without a leading number also gives 0.0, unlike
    // missing text, which gives full opacity.
    state.opacity = number ? static_cast<float>(std::clamp(percent, 0.0, 100.0) / 100.0) : 0.0f;
    (void)end;
    state.slider.value = state.opacity * 100.0f;
    ClampUnionSliderKnob(state.slider);
    return false;
}

UnionPressResult PressUnionWindows(UnionWindowsState& state, const RaidRoster& roster, std::int32_t x, std::int32_t y,
                                   bool right)
{
    UnionPressResult result;
    // While the invite prompt is up, the setup window takes no press until AnswerUnionOptionPrompt
    // clears the flag.
    if (state.setupOpen && state.promptUp)
        return result;
    if (!state.setupOpen)
    {
        if (roster.windowOpen != 0)
        {
            const std::int32_t px = x - state.panelX, py = y - state.panelY;
            // Dropping the old tab here keeps a press whose release never arrived from being
            // completed by a later one.
            state.pressedTab = -1;
            bool hit = false;
            if (!right)
                for (std::int32_t tab = 0; tab < 5; ++tab)
                    if (UnionToolbarCellHit(tab, px, py))
                    {
                        state.pressedTab = tab;
                        hit = true;
                        break;
                    }
            // A tab wins over a row beneath it. Rows answer to both mouse buttons, tabs to the
            // left one only.
            const std::int32_t row = hit ? -1 : UnionSixRowHit(px, py);
            if (row >= 0)
            {
                // Row 2 of group 7 is slot 44. The slot becomes selected even when empty, but only
                // a member in it fills result.select.
                state.selectedSlot = row + state.currentGroup * 6;
                if (const PartyMember* member = UnionSlotMember(roster, state.selectedSlot))
                    result.select = static_cast<std::uint32_t>(member->id);
                hit = true;
            }
            // Its bare parts are the window manager's to carry; a press there stays with the panel.
            if (px >= 0 && py >= 0 && px < kUnionPanelWidth && py < kUnionPanelHeight)
                hit = true;
            if (hit)
            {
                result.handled = true;
                return result;
            }
        }
        if (!right && roster.windowVisible != 0)
            if (const std::optional<std::int32_t> tab = UnionPageTabAt(state, x, y))
            {
                // Another page of five groups: the chosen group keeps its place in it.
                state.page = *tab;
                // Group 7 is third on page 1; choosing page 3 gives 7 % 5 + 15 = 17, the third
                // group there.
                state.currentGroup = state.currentGroup % 5 + *tab * 5;
                result.handled = true;
                return result;
            }
        // Cells of the list react only while it is unlocked; the page tabs tested above work
        // either way.
        if (roster.windowVisible != 0 && state.unlocked)
        {
            const std::int32_t cell = UnionListGridSlot(x - state.windowX, y - state.windowY);
            if (cell >= 0)
            {
                const std::int32_t slot = state.page * kUnionSlotsPerPage + cell;
                state.selectedSlot = slot;
                const PartyMember* member = UnionSlotMember(roster, slot);
                if (right)
                {
                    // An empty slot still asks for the menu, with id 0, unless ownRole is 2.
                    if (member != nullptr || roster.ownRole != 2)
                        result.menu = UnionMenuAsk{2, member ? static_cast<std::uint32_t>(member->id) : 0u};
                }
                else if (state.moveSource >= 0)
                {
                    const std::int32_t source = state.moveSource;
                    // Nothing is sent when the slot is dropped on itself, when both slots are
                    // empty or when either lies beyond the first 30. The move ends in each of
                    // these cases too, so a refused drop does not stay armed.
                    if (source != slot && (UnionSlotMember(roster, source) || member) && source < 30 && slot < 30)
                        result.request = BuildRaidSlotSwapRequest(static_cast<std::uint32_t>(source),
                                                                  static_cast<std::uint32_t>(slot));
                    state.moveSource = -1;
                }
                result.handled = true;
            }
        }
        return result;
    }

    const std::int32_t sx = x - state.setupX, sy = y - state.setupY;
    if (!InsideUnionWindow(x, y, state.setupX, state.setupY, kUnionSetupWidth, kUnionSetupHeight))
        return result;
    // From here the press counts as handled even on a bare part, so it does not reach what lies
    // behind the window.
    result.handled = true;
    if (!right)
    {
        // Only remembered here; ReleaseUnionWindows compares it with the button under the pointer
        // on release.
        state.pressedElement = UnionButtonAt(sx, sy);
        const std::int32_t tx = sx - 286, ty = sy - 355;
        if (tx >= 0 && tx <= 287 && ty >= 0 && ty <= 28)
        {
            state.slider.handle(1, static_cast<float>(tx), static_cast<float>(ty));
            // Opacity follows the slider at once, so the list shows the new value before the setup
            // is confirmed.
            state.opacity = state.slider.value / 100.0f;
        }
        // Boxes 0 to 3 can be changed only outside a union or with ownRole 0, the same condition
        // under which CloseUnionSetup sends them.
        if (roster.active == 0 || roster.ownRole == 0)
            for (std::size_t box = 0; box < 4; ++box)
                if (UnionOptionBoxHit(static_cast<std::int32_t>(box), sx, sy) && ToggleUnionCheckbox(state, box))
                {
                    if (box == 3)
                    {
                        state.promptUp = true;
                        result.askInvitePrompt = true;
                    }
                    return result;
                }
        if (UnionOptionBoxHit(4, sx, sy))
            state.boxes[4] = state.boxes[4] ? 0 : 1;
        else if (UnionOptionBoxHit(5, sx, sy) && state.boxes[4] != 0)
        {
            // Checking box 5 unlocks here; unchecking it relies on SettleUnionWindowBoxes below to
            // lock the list again.
            state.boxes[5] = state.boxes[5] ? 0 : 1;
            if (state.boxes[5] != 0)
                state.unlocked = true;
        }
    }
    SettleUnionWindowBoxes(state);
    // Outside a union the cards are just a preview of the party, so they cannot be selected or
    // moved.
    if (roster.active != 0)
    {
        const std::int32_t slot = UnionWindowGridSlot(sx, sy);
        if (slot >= 0 && slot < 30)
        {
            state.selectedSlot = slot;
            const PartyMember* member = UnionSlotMember(roster, slot);
            if (right)
                result.menu = UnionMenuAsk{2, member ? static_cast<std::uint32_t>(member->id) : 0u};
            else if (state.moveSource >= 0)
            {
                const std::int32_t source = state.moveSource;
                if (source != slot && source <= 29)
                    result.request =
                        BuildRaidSlotSwapRequest(static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(slot));
                state.moveSource = -1;
            }
            return result;
        }
    }
    return result;
}

bool UnionWindowGripsAt(const UnionWindowsState& state, std::int32_t rx, std::int32_t ry)
{
    // Cells are left out so that a press on one selects it instead of carrying the window.
    // Coordinates are relative to the window.
    return state.unlocked && rx >= 0 && ry >= 0 && rx < kUnionWindowWidth && ry < kUnionWindowHeight &&
           UnionListGridSlot(rx, ry) < 0;
}

bool UnionPanelGripsAt(const UnionWindowsState& state, std::int32_t rx, std::int32_t ry)
{
    // These tests mirror what PressUnionWindows treats as tabs and rows; a change in one needs the
    // same change in the other, or a press would both choose and carry.
    if (state.setupOpen || rx < 0 || ry < 0 || rx >= kUnionPanelWidth || ry >= kUnionPanelHeight)
        return false;
    for (std::int32_t tab = 0; tab < 5; ++tab)
        if (UnionToolbarCellHit(tab, rx, ry))
            return false;
    return UnionSixRowHit(rx, ry) < 0;
}

bool UnionSetupGripsAt(const UnionWindowsState& state, const RaidRoster& roster, std::int32_t rx, std::int32_t ry)
{
    // The window stays put during a slider drag, since the slider is measured from the window's
    // own corner and would shift under the pointer.
    if (!state.setupOpen || state.promptUp || state.slider.dragging ||
        !InsideUnionWindow(state.setupX + rx, state.setupY + ry, state.setupX, state.setupY, kUnionSetupWidth,
                           kUnionSetupHeight))
        return false;
    if (UnionButtonAt(rx, ry) != 0)
        return false;
    const std::int32_t tx = rx - 286, ty = ry - 355;
    if (tx >= 0 && tx <= 287 && ty >= 0 && ty <= 28)
        return false;
    for (std::int32_t box = 0; box < 6; ++box)
        if (UnionOptionBoxHit(box, rx, ry))
            return false;
    const std::int32_t slot = UnionWindowGridSlot(rx, ry);
    // Grid cells block the grip only in a union, matching the press handler, which ignores them
    // otherwise.
    return roster.active == 0 || slot < 0 || slot >= 30;
}

UnionReleaseResult ReleaseUnionWindows(UnionWindowsState& state, std::int32_t x, std::int32_t y)
{
    UnionReleaseResult result;
    if (state.setupOpen)
    {
        const std::int32_t pressed = state.pressedElement;
        // Cleared before the comparison, so letting go elsewhere cancels the press for good.
        state.pressedElement = 0;
        if (pressed != 0 && UnionButtonAt(x - state.setupX, y - state.setupY) == pressed)
        {
            result.closeSetup = pressed == 2;
            result.handled = true;
            return result;
        }
        // Read before the slider handles the release, because the end of a drag counts as handled
        // even when the pointer has left the window.
        const bool dragging = state.slider.dragging;
        if (state.slider.dragging)
        {
            state.slider.handle(2, static_cast<float>(x - state.setupX - 286), static_cast<float>(y - state.setupY - 355));
            state.opacity = state.slider.value / 100.0f;
        }
        result.handled = dragging || InsideUnionWindow(x, y, state.setupX, state.setupY, kUnionSetupWidth, kUnionSetupHeight);
        return result;
    }
    const std::int32_t tab = state.pressedTab;
    // As with the buttons, one release uses up the press, wherever it lands.
    state.pressedTab = -1;
    if (tab >= 0 && UnionToolbarCellHit(tab, x - state.panelX, y - state.panelY))
    {
        state.currentGroup = tab + state.page * 5;
        result.handled = true;
        return result;
    }
    return result;
}

UnionSetupClose CloseUnionSetup(UnionWindowsState& state, RaidRoster& roster, bool ok)
{
    UnionSetupClose close;
    const bool inUnion = roster.active != 0;
    // Cancelling inside a union puts back the opacity stored when code 6503 opened the window,
    // undoing the live preview. Boxes 0 to 4 may stay as they are, since both ways of opening set
    // them anew.
    if (!ok)
    {
        state.setupOpen = false;
        if (!inUnion)
            roster.roster.clear(); // it held the new union's preview
        else
            state.opacity = state.committedOpacity;
        return close;
    }
    // A member of a union with another role skips the requests and saves only the window options.
    if (!inUnion || roster.ownRole == 0)
    {
        // The boxes stand for loot rules 1, 2 and 4. With none checked the function returns before
        // setupOpen is cleared, so the window stays up and nothing is saved.
        const std::int32_t loot = state.boxes[0] ? 1 : state.boxes[1] ? 2 : state.boxes[2] ? 4 : 0;
        if (loot == 0)
        {
            close.noLootMode = true;
            return close;
        }
        if (!inUnion)
            close.requests.push_back(BuildRaidFormRequest(state.boxes[3], static_cast<std::uint32_t>(loot)));
        else
        {
            // Inside a union only real changes are sent: going from rule 1 to rule 4 with the
            // option untouched makes one request, and no change makes none.
            if (loot != roster.lootRule)
                close.requests.push_back(BuildRaidIdRequest(0x0B0F, static_cast<std::uint32_t>(loot)));
            // Both sides are reduced to yes or no first, so differing non-zero values do not count
            // as a change.
            if ((state.boxes[3] != 0) != (roster.option != 0))
                close.requests.push_back(BuildRaidOptionRequest(state.boxes[3]));
        }
    }
    roster.windowVisible = state.boxes[4];
    if (inUnion)
        close.windowVisible = state.boxes[4] != 0;
    state.setupOpen = false;
    close.saved = true;
    // Cut to a whole percent, the scale ResetUnionPartyWindows reads: 0.555 gives 55.
    close.alphaPercent = static_cast<std::int32_t>(state.opacity * 100.0f);
    return close;
}

void AnswerUnionOptionPrompt(UnionWindowsState& state, bool yes)
{
    state.promptUp = false;
    // Box 3 was already checked when the prompt came up, so only a refusal has to change it.
    if (!yes)
        state.boxes[3] = 0;
}

void UpdateUnionPartyDrag(UnionWindowsState& state, const RaidRoster& roster, std::int32_t cx, std::int32_t cy,
                          bool leftHeld, std::optional<std::int32_t> ctrlDigit)
{
    if (state.setupOpen)
    {
        if (state.promptUp)
            return;
        const float tx = static_cast<float>(cx - state.setupX - 286);
        const float ty = static_cast<float>(cy - state.setupY - 355);
        // Mode 3 goes to the slider while the button is held. Mode 2 ends a drag whose button is
        // already up, which covers a release that never reached ReleaseUnionWindows.
        const std::int32_t mode = leftHeld ? 3 : state.slider.dragging ? 2 : 0;
        // Taken before handle() runs, since the slider may change the flag itself.
        const bool wasDragging = state.slider.dragging;
        if (mode != 0)
        {
            const std::int32_t acted = state.slider.handle(mode, tx, ty);
            if (acted != kSliderNone)
                state.opacity = state.slider.value / 100.0f;
        }
        if (wasDragging)
            return;
        SettleUnionWindowBoxes(state);
        return;
    }
    if (roster.windowOpen != 0)
    {
        // Digits count from 1 within the page shown: digit 3 on page 2 chooses group 2 + 10 = 12.
        if (ctrlDigit && *ctrlDigit >= 1 && *ctrlDigit <= 5)
            state.currentGroup = *ctrlDigit - 1 + state.page * 5;
    }
}

bool ApplyUnionMenuChoice(UnionWindowsState& state, RaidRoster& roster, const std::vector<PartyMember>& party,
                          std::int32_t code)
{
    // Returns true only when the setup window was opened. Codes that merely show or hide the panel
    // or start a move, and unknown ones, return false.
    switch (code)
    {
    case 6504:
    case 6505: roster.windowOpen = code == 6504 ? 1 : 0; return false;
    // Arms a move from the selected slot; the next left press on a grid cell finishes it and sets
    // moveSource back to -1.
    case 6506: state.moveSource = state.selectedSlot; return false;
    case 6500:
        // Copies the party into the roster as a preview, at most kRaidSlots members;
        // CloseUnionSetup empties it again on cancel.
        for (std::size_t i = 0; i < party.size() && i < kRaidSlots; ++i)
            roster.insertMember(static_cast<std::uint32_t>(i), party[i]);
        state.boxes[0] = state.boxes[1] = state.boxes[2] = state.boxes[3] = 0;
        state.boxes[4] = 1;
        break;
    case 6503:
        // A loot rule other than 1, 2 or 4 leaves all three boxes clear, so one must be chosen
        // before the setup can be confirmed with ownRole 0.
        state.boxes[0] = roster.lootRule == 1;
        state.boxes[1] = roster.lootRule == 2;
        state.boxes[2] = roster.lootRule == 4;
        state.boxes[3] = roster.option != 0;
        state.boxes[4] = roster.windowVisible != 0;
        state.committedOpacity = state.opacity;
        break;
    default: return false;
    }
    // Both ways of opening end here. The slider is set from the opacity in force, and the knob
    // must be recomputed after its value changes.
    state.slider.value = state.opacity * 100.0f;
    ClampUnionSliderKnob(state.slider);
    state.setupOpen = true;
    state.pressedElement = 0;
    return true;
}

RaidGroupView BuildUnionSetupView(const UnionWindowsState& state, const RaidRoster& roster, const UnionOwnFacts& own,
                                  std::int32_t mouseX, std::int32_t mouseY)
{
    RaidGroupView view;
    if (!state.setupOpen)
        return view;
    view.open = true;
    view.x = state.setupX;
    view.y = state.setupY;
    for (std::size_t i = 0; i < 6; ++i)
        view.options[i] = state.boxes[i] != 0;
    view.pressedButton = state.pressedElement;
    view.hoveredButton = UnionButtonAt(mouseX - state.setupX, mouseY - state.setupY);
    view.knobOffset = state.slider.knobOffset;
    // The knob's hover area is 16 by 28 pixels. At value 0 its offset is 15, so it begins 301
    // pixels from the window's left edge. During a drag it stays active even with the pointer
    // elsewhere.
    const std::int32_t kx = state.setupX + 286 + state.slider.knobOffset, ky = state.setupY + 355;
    view.knobActive = state.slider.dragging || (mouseX >= kx && mouseX < kx + 16 && mouseY >= ky && mouseY < ky + 28);
    // Shows slots 0 to 29 whatever page the list is on.
    for (std::int32_t i = 0; i < 30; ++i)
    {
        const auto [cellX, cellY] = UnionWindowCellOrigin(i);
        MemberCardView card =
            UnionMemberCard(state, roster, own, i, state.setupX + cellX, state.setupY + cellY);
        // Undoes what UnionMemberCard filled in; these cards carry the level as second text
        // instead.
        card.classIcon = -1;
        card.leaderMark = 0;
        if (const PartyMember* member = UnionSlotMember(roster, i))
        {
            const bool self = static_cast<std::uint32_t>(member->id) == own.id && own.id != 0;
            std::string level = std::to_string(self ? own.level : member->level);
            // Pads on the left to three characters, so level 7 becomes two spaces and a 7 and the
            // numbers line up at the right.
            if (level.size() < 3)
                level.insert(0, 3 - level.size(), ' ');
            card.secondText.assign(level.begin(), level.end());
        }
        view.members.push_back(std::move(card));
    }
    return view;
}

UnionPartyPagesView BuildUnionPartyWindowView(const UnionWindowsState& state, const RaidRoster& roster,
                                              const UnionOwnFacts& own)
{
    UnionPartyPagesView view;
    if (roster.windowVisible == 0)
        return view;
    view.visible = true;
    // Clamped before scaling so the result fits one byte: opacity 0.5 gives 127.5, rounded to 128,
    // and a fade colour of 0x80FFFFFF.
    const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(state.opacity, 0.0f, 1.0f) * 255.0f));
    view.fadeColor = alpha << 24 | 0x00FFFFFFu;
    view.x = state.windowX;
    view.y = state.windowY;
    view.page = state.page;
    const std::uint32_t nameAlpha = ColourByte(state.opacity);
    for (std::int32_t i = 0; i < kUnionSlotsPerPage; ++i)
    {
        const auto [cellX, cellY] = UnionListCellOrigin(i);
        // Cell 4 on page 2 shows slot 64, the same sum a press on the list uses.
        MemberCardView card = UnionMemberCard(state, roster, own, state.page * kUnionSlotsPerPage + i,
                                              state.windowX + cellX, state.windowY + cellY);
        // Only the top byte is replaced, so living and dead names keep their own colours while
        // fading with the window.
        card.nameColour = (card.nameColour & 0x00FFFFFFu) | nameAlpha << 24;
        view.members.push_back(std::move(card));
    }
    return view;
}

UnionPanelView BuildUnionPartyPanelView(const UnionWindowsState& state, const RaidRoster& roster, std::int32_t mouseX,
                                        std::int32_t mouseY)
{
    UnionPanelView view;
    if (roster.windowOpen == 0)
        return view;
    view.visible = true;
    view.x = state.panelX;
    view.y = state.panelY;
    view.page = state.page;
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const bool over = UnionToolbarCellHit(i, mouseX - state.panelX, mouseY - state.panelY);
        // The order sets the priority: the chosen group shows 3 even under the pointer, a pressed
        // tab shows 2 only while the pointer is on it, and plain hovering shows 1.
        view.tabStates[static_cast<std::size_t>(i)] = state.page * 5 + i == state.currentGroup ? 3
                                                      : over && state.pressedTab == i          ? 2
                                                      : over                                   ? 1
                                                                                               : 0;
    }
    return view;
}

std::vector<std::pair<std::int32_t, const PartyMember*>> UnionPanelMembers(const UnionWindowsState& state,
                                                                           const RaidRoster& roster)
{
    std::vector<std::pair<std::int32_t, const PartyMember*>> rows;
    for (std::int32_t row = 0; row < 6; ++row)
    {
        const std::int32_t slot = state.currentGroup * 6 + row;
        // Empty slots are kept with a null member, so the result has six rows and a row's index
        // matches the one UnionSixRowHit gives. The pointers refer into the roster.
        rows.emplace_back(slot, UnionSlotMember(roster, slot));
    }
    return rows;
}

std::int32_t UnionInfoHeight(bool leaderOrSecond, std::int32_t lootType)
{
    const bool named = lootType == 1 || lootType == 2 || lootType == 4;
    // The four possible heights are 85, 70 without a named loot rule, 59 without a leading role,
    // and 44 without either.
    return 85 - (leaderOrSecond ? 0 : 26) - (named ? 0 : 15);
}

std::pair<std::int32_t, std::int32_t> UnionInfoDefaultPlace(std::int32_t height, std::int32_t screenWidth,
                                                            std::int32_t screenHeight)
{
    // From a width of 792 the box sits at 520; on narrower screens it is set flush with the right
    // edge. Likewise its bottom lies at 421, or at the screen's lower edge when that is 420 or
    // less: height 85 on a 600 high screen gives y 336.
    const std::int32_t x = screenWidth < 792 ? screenWidth - kUnionInfoWidth : 520;
    const std::int32_t y = screenHeight > 420 ? 421 - height : screenHeight - height;
    return {x, y};
}

PartyInfoView BuildUnionInfoView(const RaidRoster& roster, const UnionOwnFacts& own)
{
    PartyInfoView view;
    if (roster.active == 0)
        return view;
    view.visible = true;
    // Counts every roster entry, while the class counts below skip classes outside 0 to 5, so
    // their sum can be smaller.
    view.memberCount = static_cast<std::int32_t>(roster.roster.size());
    for (const auto& [slot, member] : roster.roster)
    {
        const bool self = static_cast<std::uint32_t>(member.id) == own.id && own.id != 0;
        const std::int32_t c = self ? own.characterClass : member.characterClass;
        if (c >= 0 && c < 6)
            ++view.classCounts[static_cast<std::size_t>(c)];
    }
    // An own id of 0 must not match an equally zero leader or second id, or the classes would show
    // for someone who is neither.
    view.showClasses = own.id != 0 && (own.id == roster.leaderId || own.id == roster.subLeaderId);
    view.lootMode = roster.lootRule;
    view.autoInvite = roster.option != 0;
    return view;
}

} // namespace native
