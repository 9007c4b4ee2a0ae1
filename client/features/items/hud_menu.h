#pragma once
// The row of 15 menu buttons on the HUD bar at the bottom of the screen: which button lies
// under the pointer, and the press and release that run one.

#include <cstdint>
#include <optional>
#include <utility>

namespace native
{

// Button 0-14 under (x, y) in a window of width x height with the bar moved by (dx, dy) from
// its default place; -1 for none.
int HudMenuButtonAt(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy, std::int32_t x,
                    std::int32_t y);

struct HudMenu
{
    int hoverButton = -1;
    int pressedButton = -1;

    void mouseMove(int button) { hoverButton = button; }
    // True when the press landed on a button.
    bool mouseDown(int button);
    // The button to run when the release lands on the pressed one; true in the second member
    // when the release belonged to a press of the menu.
    std::pair<std::optional<int>, bool> mouseUp(int button);
};

} // namespace native
