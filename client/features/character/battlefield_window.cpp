/*
 * Turns the battlefield window's small state, the offered brackets and the pointer into a view,
 * and applies presses, drags and move results back to that state. A view is a fresh value on each
 * build, and the press handler tests the pointer stored in it, so it must be built with the
 * position of that press. Nothing here locks or sends: an entry request is handed back as a flag
 * in the press result.
 */
#include "client/features/character/battlefield_window.h"

#include <algorithm>

namespace native
{

namespace
{

// Decimal digits are ASCII, so widening char by char gives correct UTF-16.
std::u16string BracketNumber(std::uint32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// The offset counts from the centred place, and the result is held within 0 to bound. With a
// viewport of 1024 and a size of 380 the centre is 322 and the bound 644, so an offset of 400
// gives 722 and is held at 644. A window larger than the viewport sits at 0, since std::clamp
// needs a bound that is not below 0.
std::int32_t Centred(std::int32_t offset, std::int32_t viewport, std::int32_t size)
{
    const std::int32_t bound = viewport - size;
    const std::int32_t place = offset + (viewport - size) / 2;
    return bound < 0 ? 0 : std::clamp(place, 0, bound);
}

} // namespace

BattlefieldBracket BattlefieldBracketOf(const std::array<std::uint8_t, 6>& b)
{
    // The low byte comes first: bytes 5 and 1 give 5 + 256 = 261.
    const auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8)); };
    return {u16(0), u16(2), u16(4)};
}

std::vector<BattlefieldBracket> BattlefieldBracketsOf(std::span<const std::array<std::uint8_t, 6>> entries)
{
    std::vector<BattlefieldBracket> brackets;
    brackets.reserve(entries.size());
    for (const auto& entry : entries)
        brackets.push_back(BattlefieldBracketOf(entry));
    return brackets;
}

void ToggleBattlefieldWindow(BattlefieldWindowState& state)
{
    // The message is cleared on opening and on closing, so an earlier result does not greet the
    // player next time. The offsets stay, and the window reopens where it was dragged.
    state.open = !state.open;
    state.message.clear();
}

BattlefieldWindowView BuildBattlefieldWindowView(const BattlefieldWindowState& state, bool worldPresent,
                                                 std::uint16_t level, std::uint16_t mapId,
                                                 const std::vector<BattlefieldBracket>& brackets,
                                                 std::int32_t pointerX, std::int32_t pointerY,
                                                 std::int32_t viewportWidth, std::int32_t viewportHeight,
                                                 const MapNameLookup& mapName)
{
    BattlefieldWindowView view;
    if (!state.open || !worldPresent)
        return view;
    view.open = true;
    view.pointerX = pointerX;
    view.pointerY = pointerY;
    // Both ends of a bracket count as inside. Where brackets overlap the first in the list wins:
    // level 30 takes 25-35 when it stands before 30-39.
    const auto holds = [level](const BattlefieldBracket& b) { return b.minLevel <= level && level <= b.maxLevel; };
    const auto own = std::find_if(brackets.begin(), brackets.end(), holds);
    // The empty list is tested first, because the search also ends at end() then and would give
    // the wrong text.
    if (brackets.empty())
        view.status = u"Unavailable on this server";
    else if (own == brackets.end())
        view.status = u"No bracket for your level";
    else if (own->mapId == mapId)
        view.status = u"You are here";
    else
        view.status = u"Available";
    for (auto it = brackets.begin(); it != brackets.end(); ++it)
    {
        BattlefieldRowView row;
        row.levelText = u"Level " + BracketNumber(it->minLevel) + u"-" + BracketNumber(it->maxLevel);
        // Calling an empty std::function throws, so a caller that needs no names may pass none and
        // gets the numbered text.
        row.mapText = mapName ? mapName(it->mapId) : std::u16string();
        if (row.mapText.empty())
            row.mapText = u"Map " + BracketNumber(it->mapId);
        // When no bracket holds the level, own is end() and no row is marked.
        row.current = it == own;
        view.rows.push_back(std::move(row));
    }
    // Entry hangs on this exact text, so a change of the wording above must be made here too.
    view.canEnter = view.status == u"Available";
    view.message = state.message;
    view.width = kBattlefieldWindowWidth;
    // Each bracket adds a row of 26 pixels: three brackets give 136 + 78 = 214.
    view.height = 136 + 26 * static_cast<std::int32_t>(brackets.size());
    view.x = Centred(state.offsetX, viewportWidth, view.width);
    view.y = Centred(state.offsetY, viewportHeight, view.height);
    return view;
}

BattlefieldPress BattlefieldWindowMouseDown(BattlefieldWindowState& state, const BattlefieldWindowView& view)
{
    BattlefieldPress press;
    if (!view.open)
        return press;
    // From here on the coordinates are relative to the window's corner, with the last pixel at
    // width - 1 and height - 1.
    const std::int32_t x = view.pointerX - view.x, y = view.pointerY - view.y;
    if (x < 0 || x > view.width - 1 || y < 0 || y > view.height - 1)
        return press;
    press.taken = true;
    // The buttons are measured from the bottom edge, so they move down as rows are added: a height
    // of 214 puts them at 180 to 203.
    const bool buttonRow = y >= view.height - 34 && y <= view.height - 11;
    if (buttonRow && x >= 288 && x <= 367)
    {
        state.open = false;
        return press;
    }
    if (buttonRow && x >= 158 && x <= 277)
    {
        // The press is taken even when entry is not possible, so it does not start a drag.
        press.enter = view.canEnter;
        return press;
    }
    state.dragging = true;
    // Keeps the pointer's distance from the offset, which DragBattlefieldWindow subtracts again.
    // Grabbed at 332 with offset 0 and moved to 352, the window gets offset 20.
    state.dragX = view.pointerX - state.offsetX;
    state.dragY = view.pointerY - state.offsetY;
    return press;
}

void DragBattlefieldWindow(BattlefieldWindowState& state, std::int32_t pointerX, std::int32_t pointerY)
{
    if (!state.dragging)
        return;
    state.offsetX = pointerX - state.dragX;
    state.offsetY = pointerY - state.dragY;
}

std::u16string BattlefieldResultText(std::uint8_t result)
{
    // Code 1 has no text of its own and shares the default with unknown codes.
    switch (result)
    {
    case 0:
        return u"Moving to the Battlefield.";
    case 2:
        return u"You cannot enter while dead.";
    case 3:
        return u"You cannot enter under this effect.";
    case 4:
        return u"You cannot enter while logging out.";
    case 5:
        return u"No Battlefield holds your level.";
    case 6:
        return u"You are already there.";
    case 7:
        return u"A move is already in progress.";
    case 8:
        return u"That Battlefield is closed to you right now.";
    default:
        return u"The Battlefield is not available.";
    }
}

void ApplyBattlefieldMoveResults(BattlefieldWindowState& state, std::span<const std::uint8_t> results)
{
    for (std::uint8_t result : results)
    {
        // A later refusal replaces the text but does not reopen a window that a 0 has closed.
        state.message = BattlefieldResultText(result);
        if (result == 0)
            state.open = false;
    }
}

} // namespace native
