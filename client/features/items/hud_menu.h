#pragma once
// The row of 15 menu buttons on the HUD bar at the bottom of the screen: which button lies
// under the pointer, and the press and release that run one.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace native
{

// Button 0-14 under (x, y) in a window of width x height with the bar moved by (dx, dy) from
// its default place; -1 for none.
int HudMenuButtonAt(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy, std::int32_t x,
                    std::int32_t y);

// The menu block: the button row and the progress strip under it, 86 pixels high from the row's
// top (dy + height - 94), as wide as the wider of the two (the row 740, the strip
// min(width - 32, 760)), both centred and moved by (dx, dy).
bool HudMenuBlockAt(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy, std::int32_t x,
                    std::int32_t y);

// The keys that keep the block's offset with the saved window positions.
inline constexpr std::u16string_view kHudMenuOffsetKeyX = u"HUDMENU_OFFSET_X";
inline constexpr std::u16string_view kHudMenuOffsetKeyY = u"HUDMENU_OFFSET_Y";

struct HudMenu
{
    int hoverButton = -1;
    int pressedButton = -1;
    // How far the player dragged the block from its default place.
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    bool dragging = false;
    std::int32_t grabX = 0; // the pointer minus the offset when the drag began
    std::int32_t grabY = 0;

    void mouseMove(int button) { hoverButton = button; }
    // True when the press landed on a button.
    bool mouseDown(int button);
    // A press on the block outside the buttons starts dragging it; true when it did.
    bool blockPress(bool onBlock, std::int32_t x, std::int32_t y);
    // While dragging, the block follows the pointer.
    void dragTo(std::int32_t x, std::int32_t y);
    // Moves the offset so the whole block lies inside a width x height interface (its left or
    // top edge wins when the block is larger).
    void keepOnScreen(std::int32_t width, std::int32_t height);
    // Ends a drag; true when one was running.
    bool endDrag();
    // The button to run when the release lands on the pressed one; true in the second member
    // when the release belonged to a press of the menu.
    std::pair<std::optional<int>, bool> mouseUp(int button);
};

} // namespace native
