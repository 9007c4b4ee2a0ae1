/*
 * Maps points to the controls of the card and union windows and holds the small state machines
 * behind option boxes, window drags and the opacity slider. The hit tests work on coordinates
 * relative to the window and compare them with fixed rectangles, while the drag takes screen
 * coordinates. Cell origins and grid lookups use the same cell sizes in opposite directions, so a
 * changed layout number has to change in both. The slider and drag keep the grab point from the
 * press and use it on later calls.
 */
#include "client/features/skills_party/union_window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

// Both ends count as inside, so neighbouring rectangles share their edge and the order of the
// checks decides which one wins.
bool UnionWithin(std::int32_t v, std::int32_t low, std::int32_t high)
{
    return v >= low && v <= high;
}

// Top left corners by slot number. Slots 15 and 16 share one place, so a point there hits both and
// the caller has to choose.
constexpr std::array<std::array<std::int32_t, 2>, 17> kCardSlots = {{{16, 61},
                                                                     {16, 103},
                                                                     {16, 145},
                                                                     {16, 187},
                                                                     {16, 229},
                                                                     {207, 145},
                                                                     {207, 187},
                                                                     {207, 229},
                                                                     {200, 61},
                                                                     {200, 86},
                                                                     {224, 86},
                                                                     {200, 111},
                                                                     {224, 111},
                                                                     {224, 61},
                                                                     {176, 61},
                                                                     {167, 229},
                                                                     {167, 229}}};

// The index is that of the boxes in the window state: 0 to 2 loot modes, 3 invitation, 4 show, 5
// unlock.
constexpr std::array<std::array<std::int32_t, 2>, 6> kOptionBoxes = {
    {{30, 311}, {142, 311}, {30, 343}, {306, 311}, {439, 311}, {439, 337}}};

// Cells of the given size from the origin: an edge between two columns is the right one's, an
// edge between two rows the upper one's.
std::int32_t UnionGridSlot(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, std::int32_t cellWidth, std::int32_t cellHeight)
{
    if (!UnionWithin(x, left, right) || !UnionWithin(y, top, bottom))
        return -1;
    // The right edge itself would be a sixth column (490 / 98 = 5), so it is pulled back to the
    // last one.
    const std::int32_t column = std::min((x - left) / cellWidth, 4);
    const std::int32_t dy = y - top;
    std::int32_t row = dy / cellHeight;
    // With rows of 35, dy 35 divides to row 1 but belongs to row 0; dy 0 has no row above and
    // stays.
    if (row > 0 && dy % cellHeight == 0)
        --row;
    row = std::min(row, 5);
    // Slots run down the columns: (201, 40) in the list is column 2, row 1, slot 13.
    return column * 6 + row;
}

} // namespace

bool CardCloseHit(std::int32_t x, std::int32_t y)
{
    return UnionWithin(x, 213, 235) && UnionWithin(y, 14, 36);
}

bool CardAreaHit(std::int32_t x, std::int32_t y)
{
    return x >= 0 && y >= 0 && x <= 256 && y < 288;
}

// Numbers outside the table give no place, which CardSlotHit turns into a miss.
std::optional<CardSlotPlace> CardSlotPosition(std::int32_t slot)
{
    if (slot < 0 || slot >= static_cast<std::int32_t>(kCardSlots.size()))
        return std::nullopt;
    return CardSlotPlace{kCardSlots[slot][0], kCardSlots[slot][1], CardSlotSize(slot)};
}

std::int32_t CardSlotSize(std::int32_t slot)
{
    return slot >= 8 && slot <= 14 ? 16 : 32;
}

bool CardSlotHit(std::int32_t slot, std::int32_t x, std::int32_t y)
{
    const std::optional<CardSlotPlace> place = CardSlotPosition(slot);
    return place && UnionWithin(x, place->x, place->x + place->size) && UnionWithin(y, place->y, place->y + place->size);
}

// The result uses the codes of pressedElement: 1 close, 2 OK, 3 cancel, 0 none.
std::int32_t UnionButtonAt(std::int32_t x, std::int32_t y)
{
    if (UnionWithin(x, 538, 560) && UnionWithin(y, 14, 36))
        return 1;
    if (UnionWithin(x, 380, 445) && UnionWithin(y, 402, 427))
        return 2;
    if (UnionWithin(x, 467, 532) && UnionWithin(y, 402, 427))
        return 3;
    return 0;
}

bool UnionOptionBoxHit(std::int32_t index, std::int32_t x, std::int32_t y)
{
    if (index < 0 || index >= static_cast<std::int32_t>(kOptionBoxes.size()))
        return false;
    const auto& box = kOptionBoxes[index];
    return UnionWithin(x, box[0], box[0] + 16) && UnionWithin(y, box[1], box[1] + 16);
}

// Neighbouring cells overlap on one column: x 44 hits both cell 0 and cell 1.
bool UnionToolbarCellHit(std::int32_t a, std::int32_t x, std::int32_t y)
{
    return UnionWithin(x, 24 * a + 20, 24 * a + 44) && UnionWithin(y, 7, 30);
}

std::pair<std::int32_t, std::int32_t> UnionListCellOrigin(std::int32_t slot)
{
    return {(slot / 6) * 98, (slot % 6) * 35};
}

// Slot 13 is column 2, row 1, so its corner is (2 * 111 + 20, 37 + 68) = (242, 105).
std::pair<std::int32_t, std::int32_t> UnionWindowCellOrigin(std::int32_t slot)
{
    return {(slot / 6) * 111 + 20, (slot % 6) * 37 + 68};
}

std::int32_t UnionListGridSlot(std::int32_t x, std::int32_t y)
{
    return UnionGridSlot(x, y, 0, 0, 490, 210, 98, 35);
}

// The far edges are the origin plus five columns and six rows: 20 + 5 * 111 = 575 and 68 + 6 * 37
// = 290.
std::int32_t UnionWindowGridSlot(std::int32_t x, std::int32_t y)
{
    return UnionGridSlot(x, y, 20, 68, 575, 290, 111, 37);
}

// Rows are 52 high from y 24 and share their edges; the first match wins, so y 76 is row 0.
std::int32_t UnionSixRowHit(std::int32_t x, std::int32_t y)
{
    if (!UnionWithin(x, 0, 160) || !UnionWithin(y, 24, 336))
        return -1;
    for (std::int32_t i = 0; i < 6; ++i)
        if (UnionWithin(y, 24 + 52 * i, 76 + 52 * i))
            return i;
    return -1;
}

// The two strengths add up: 0.25 for the selection and 0.5 for the move source make 0.75.
float UnionCellHighlight(bool selected, bool moveSource)
{
    if (selected && moveSource)
        return 0.75f;
    if (selected)
        return 0.25f;
    return moveSource ? 0.5f : 0.0f;
}

std::int32_t UnionBarLength(std::uint32_t value, std::uint32_t maximum)
{
    if (maximum == 0)
        return 0; // an empty gauge, not a bar running off to the left
    // A full bar is 90 pixels and fractions are cut: 50 of 100 gives 45, and 1 of 100 gives 0.
    return static_cast<std::int32_t>(static_cast<double>(std::min(value, maximum)) / maximum * 90.0);
}

// Truncates after clamping, so 0.5 becomes 127.
std::uint8_t ColourByte(float fraction)
{
    return static_cast<std::uint8_t>(std::clamp(fraction, 0.0f, 1.0f) * 255.0f);
}

UnionOptionFlags UnionOptionFlags::from(std::int32_t lootRule, std::int32_t option, std::uint8_t value)
{
    UnionOptionFlags f;
    f.flags = {lootRule == 1, lootRule == 2, lootRule == 4, option != 0, value};
    return f;
}

// The third box means rule 4, not 3, and 0 means that no mode is chosen.
std::int32_t UnionOptionFlags::lootRule() const
{
    if (flags[0])
        return 1;
    if (flags[1])
        return 2;
    return flags[2] ? 4 : 0;
}

bool UnionOptionFlags::toggle(std::size_t index)
{
    if (index >= flags.size())
        return false;
    flags[index] = flags[index] ? 0 : 1;
    const bool set = flags[index] != 0;
    // Only checking a loot box clears the other two. Unchecking the set one leaves no mode at all.
    if (set && index < 3)
        for (std::size_t i = 0; i < 3; ++i)
            if (i != index)
                flags[i] = 0;
    return set;
}

bool WindowDragState::press(std::int32_t cx, std::int32_t cy, std::int32_t ox, std::int32_t oy, std::int32_t w,
                            std::int32_t h)
{
    if (!UnionWithin(cx, ox, ox + w) || !UnionWithin(cy, oy, oy + h))
        return false;
    // A repeated press during a drag keeps the first grab point, so the window does not jump under
    // the cursor.
    if (!dragging)
    {
        dragging = true;
        grabX = cx - ox;
        grabY = cy - oy;
    }
    return true;
}

std::pair<std::int32_t, std::int32_t> WindowDragState::follow(std::int32_t cx, std::int32_t cy, std::int32_t w,
                                                              std::int32_t h, std::int32_t sw, std::int32_t sh) const
{
    const auto axis = [](std::int32_t v, std::int32_t size, std::int32_t screen)
    {
        // A window 490 wide asked to stand at 600 on a screen of 1024 is held at 534.
        if (v + size > screen)
            return screen - size;
        return v < 0 ? 0 : v;
    };
    return {axis(cx - grabX, w, sw), axis(cy - grabY, h, sh)};
}

// Event 1 is a press, 2 a release, and other values are cursor movement. The knob is 16 wide and
// its offset runs from 15 to 256, which is 241 pixels for 0 to 100 percent.
std::int32_t UnionSliderState::handle(std::int32_t event, float cx, float cy)
{
    std::int32_t result = kSliderNone;
    float step = 0.0f;
    const bool inBar = cx >= 0.0f && cx <= 287.0f && cy >= 0.0f && cy <= 28.0f;
    const float knob = static_cast<float>(knobOffset);
    if (event == 1)
    {
        if (inBar && cx > knob + 16.0f && cx < 272.0f)
        {
            step = 6.0f;
            result = kSliderPageUp;
        }
        else if (inBar && cx < knob && cx > 15.0f)
        {
            step = -6.0f;
            result = kSliderPageDown;
        }
        else if (inBar && cx >= knob && cx <= knob + 16.0f)
        {
            dragging = true;
            grab = cx - knob;
            result = kSliderDragStarted;
        }
    }
    else if (event == 2)
    {
        if (dragging)
        {
            dragging = false;
            const float whole = std::floor(value);
            // Settles on a whole percent when the drag ends: 50.6 becomes 51, but exactly 50.5
            // goes down to 50.
            value = value - whole > 0.5f && whole + 1.0f <= 100.0f ? whole + 1.0f : whole;
            result = kSliderDragEnded;
        }
    }
    else if (dragging)
    {
        const float grabPoint = knob + grab;
        // The value follows only a cursor moving away from the grab point. After overshooting an
        // end, moving back changes nothing until that point is passed. A knob position of 135.5
        // would be 50 percent.
        if ((cx > lastCursorX && cx > grabPoint) || (cx < lastCursorX && cx < grabPoint))
            value = (std::clamp(cx - grab, 15.0f, 256.0f) - 15.0f) / 241.0f * 100.0f;
        result = kSliderDragging;
    }
    // Reached on each call, so a page step from 97 stops at 100 and the knob is placed again from
    // the value.
    value = std::clamp(value + step, 0.0f, 100.0f);
    knobOffset = static_cast<std::int32_t>(value / 100.0f * 241.0f + 15.0f);
    lastCursorX = cx;
    return result;
}

} // namespace native
