/*
 * Hit-tests the menu bar and keeps its press and drag state. The two free functions turn a pointer
 * position into a button index or a block hit, the form in which the HudMenu methods take their
 * input. A button press runs from mouseDown to mouseUp and a drag from blockPress through dragTo
 * to endDrag, each with its own state.
 */
#include "client/features/items/hud_menu.h"

#include <algorithm>
#include <utility>

namespace native
{

int HudMenuButtonAt(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy, std::int32_t x,
                    std::int32_t y)
{
    if (y < dy + height - 88 || y > dy + height - 49)
        return -1;
    for (int i = 0; i < 15; ++i)
    {
        const std::int32_t left = dx + (width - 740) / 2 + 12 + 48 * i;
        // Buttons are 44 wide on a pitch of 48, so the 4 pixels between two belong to neither.
        if (x >= left && x < left + 44)
            return i;
    }
    return -1;
}

bool HudMenuBlockAt(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy, std::int32_t x,
                    std::int32_t y)
{
    const std::int32_t strip = std::min(width - 32, 760);
    const std::int32_t half = std::max(740, strip) / 2;
    const std::int32_t centre = dx + width / 2;
    const std::int32_t top = dy + height - 94;
    return x >= centre - half && x < centre + half && y >= top && y < top + 86;
}

bool HudMenu::blockPress(bool onBlock, std::int32_t x, std::int32_t y)
{
    if (!onBlock)
        return false;
    dragging = true;
    // Subtracting the current offset lets a later drag continue without a jump: offset -20 grabbed
    // at 300 stores 320, and moving to 310 gives -10.
    grabX = x - offsetX;
    grabY = y - offsetY;
    return true;
}

void HudMenu::dragTo(std::int32_t x, std::int32_t y)
{
    if (!dragging)
        return;
    offsetX = x - grabX;
    offsetY = y - grabY;
}

void HudMenu::keepOnScreen(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const std::int32_t blockWidth = std::max(740, std::min(width - 32, 760));
    const std::int32_t left = (width - blockWidth) / 2;
    const std::int32_t top = height - 94;
    // The outer max runs last, so -left wins when the two limits cross: at width 700, left is -20
    // and the offset becomes 20.
    offsetX = std::max(std::min(offsetX, width - blockWidth - left), -left);
    offsetY = std::max(std::min(offsetY, height - 86 - top), -top);
}

bool HudMenu::endDrag()
{
    const bool was = dragging;
    dragging = false;
    return was;
}

bool HudMenu::mouseDown(int button)
{
    if (button < 0)
        return false;
    pressedButton = button;
    hoverButton = button;
    return true;
}

std::pair<std::optional<int>, bool> HudMenu::mouseUp(int button)
{
    if (pressedButton < 0)
        return {std::nullopt, false};
    const int pressed = pressedButton;
    // Cleared wherever the release lands, so one press can run at most one button.
    pressedButton = -1;
    hoverButton = button;
    return {button == pressed ? std::optional<int>(pressed) : std::nullopt, true};
}

} // namespace native
