/*
 * Runs the basic actions window as free functions over one QuickSlotPageWindow that the caller
 * keeps. A press on a cell records the cell, its corner and a countdown; pointer moves and passing
 * frames can bring that countdown to 0, which turns the click into a drag. The release reads what
 * is left of it to choose between dropping the cell and carrying out its action. The frame
 * function only reads the state and builds the view to draw.
 */
#include "client/features/skills_party/basic_actions_window.h"

#include "client/features/skills_party/skill_tooltip.h"
#include "client/ui/window_layout_tables.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr float kClickSeconds = 0.5f;

} // namespace

std::array<std::int32_t, 2> QuickSlotPagesOrigin(const QuickSlotPageWindow& window, std::int32_t clientWidth)
{
    if (window.positionStored)
        return {window.x, window.y};
    // Worked out on each call, so an unmoved window follows the client width: at 1280 it starts at
    // 983 and, being 275 wide, ends 22 pixels before the right edge.
    return {clientWidth - 297, 0};
}

std::array<std::int32_t, 2> BasicActionCellCorner(std::int32_t originX, std::int32_t originY, std::int32_t cell)
{
    const UiPoint corner = TwoColumnSlotPosition(originX, originY, cell);
    return {corner.x, corner.y};
}

void ToggleQuickSlotPages(QuickSlotPageWindow& window)
{
    window.open = !window.open;
    window.closePressed = false;
    // Clearing the dragged cell here keeps a press made before the toggle from acting on a later
    // release.
    window.draggedCell = kNoBasicActionCell;
}

void CloseQuickSlotPages(QuickSlotPageWindow& window)
{
    window.open = false;
    window.closePressed = false;
    window.draggedCell = kNoBasicActionCell;
}

QuickSlotPagesPress PressQuickSlotPages(QuickSlotPageWindow& window, std::int32_t x, std::int32_t y,
                                        std::int32_t clientWidth, bool controlEffect)
{
    QuickSlotPagesPress press;
    if (!window.open)
        return press;
    const auto [ox, oy] = QuickSlotPagesOrigin(window, clientWidth);
    if (const std::optional<std::int32_t> cell = QuickSlotPagesCellAt(ox, oy, x, y))
    {
        if (controlEffect)
        {
            // The press is reported as refused, not taken, and no cell is recorded, so the release
            // that follows finds neither a drag nor a click.
            press.refused = true;
            return press;
        }
        window.draggedCell = static_cast<std::uint8_t>(*cell);
        window.holdTimer = kClickSeconds;
        const auto [cx, cy] = BasicActionCellCorner(ox, oy, *cell);
        // The cell's corner is kept as it was at the press; the drag and release tests measure
        // against it without asking for the origin again.
        window.pressedX = cx;
        window.pressedY = cy;
        press.taken = true;
        return press;
    }
    if (InBox22(ox, oy, x, y))
    {
        window.closePressed = true;
        press.taken = true;
        return press;
    }
    // A bare part stays with the window (the window manager carries it from there).
    press.taken = InQuickSlotPagesWindow(ox, oy, x, y);
    return press;
}

void DragQuickSlotPages(QuickSlotPageWindow& window, std::int32_t x, std::int32_t y)
{
    // Zeroing the timer is final for this press: coming back to the cell does not restore the
    // click.
    if (window.open && window.draggedCell != kNoBasicActionCell &&
        !InBox32(window.pressedX, window.pressedY, x, y))
        window.holdTimer = 0.0f;
}

void CountDownQuickSlotPages(QuickSlotPageWindow& window, float seconds)
{
    // After 0.3 seconds 0.2 is left and a release still clicks; after 0.6 the value is held at 0
    // and the press is a drag.
    window.holdTimer = std::max(window.holdTimer - seconds, 0.0f);
}

bool ReleaseQuickSlotPages(QuickSlotPageWindow& window, std::int32_t x, std::int32_t y, std::int32_t clientWidth,
                           const AssignActionCell& assign, std::optional<std::uint16_t>& action)
{
    if (!window.open)
        return false;
    const auto [ox, oy] = QuickSlotPagesOrigin(window, clientWidth);
    if (window.draggedCell == kNoBasicActionCell)
    {
        if (window.closePressed)
        {
            window.closePressed = false;
            // The button's press is used up wherever the release lands, but the window closes only
            // when it lands on the button.
            if (InBox22(ox, oy, x, y))
                CloseQuickSlotPages(window);
            return true;
        }
        return false;
    }
    const std::uint8_t cell = window.draggedCell;
    // Cleared before assign is called, so the drag is over whatever assign answers.
    window.draggedCell = kNoBasicActionCell;
    const bool inside = InQuickSlotPagesWindow(ox, oy, x, y);
    if (!inside && assign && assign(x, y, cell))
        return true;
    // Both the remaining time and the place must fit. Cell 5 gives action 6, since actions count
    // from 1; otherwise action stays as the caller passed it.
    if (window.holdTimer > 0.0f && InBox32(window.pressedX, window.pressedY, x, y))
        action = static_cast<std::uint16_t>(cell + 1);
    return true;
}

BasicActionsView QuickSlotPagesFrame(const QuickSlotPageWindow& window, std::int32_t pointerX, std::int32_t pointerY,
                                     bool leftDown, std::int32_t clientWidth)
{
    BasicActionsView view;
    if (!window.open)
        return view;
    const auto [ox, oy] = QuickSlotPagesOrigin(window, clientWidth);
    view.open = true;
    view.x = ox;
    view.y = oy;
    if (window.holdTimer <= 0.0f && leftDown)
        view.highlighted = QuickSlotPagesCellAt(ox, oy, pointerX, pointerY).value_or(-1);
    // Until the timer reaches 0 the press may still be a click, so no icon follows the pointer
    // yet.
    if (window.draggedCell != kNoBasicActionCell && window.holdTimer <= 0.0f)
    {
        view.dragged = window.draggedCell;
        view.dragX = pointerX - 16;
        view.dragY = pointerY - 16;
    }
    // 2 is the button under the pointer while its press is held, 1 the pointer merely over it;
    // away from the button the view keeps its default.
    if (InBox22(ox, oy, pointerX, pointerY))
        view.closeState = window.closePressed ? 2 : 1;
    return view;
}

} // namespace native
