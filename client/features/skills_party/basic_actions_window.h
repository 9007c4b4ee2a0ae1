#pragma once
// The basic actions window: the sixteen basic actions in two columns of eight. A cell pressed
// and released on itself within half a second carries its action out; held longer, or once the
// pointer leaves the cell, it is dragged and may be dropped on a quick-slot bar as an action
// cell. The window is moved by its free area and closed by its close button. The frame owns the
// state, carries the action out and puts dropped cells on the bars; nothing here locks or sends.

#include "client/ui/snapshot/skill_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace native
{

inline constexpr std::int32_t kBasicActionsWidth = 275;
inline constexpr std::int32_t kBasicActionsHeight = 466;
inline constexpr std::uint8_t kNoBasicActionCell = 255;
// The chat line a press gets while a control effect holds the character.
inline constexpr std::uint32_t kControlEffectRefusalMessage = 487;

struct QuickSlotPageWindow
{
    bool open = false;
    bool positionStored = false;
    std::int32_t x = 0, y = 0;
    std::uint8_t draggedCell = kNoBasicActionCell;
    float holdTimer = 0.0f; // 0.5 on a press, 0 once the press became a drag
    std::int32_t pressedX = 0, pressedY = 0;
    bool closePressed = false;
};

// The stored corner once the window was moved, else the top right corner of the client area.
std::array<std::int32_t, 2> QuickSlotPagesOrigin(const QuickSlotPageWindow& window, std::int32_t clientWidth);
// The top-left corner of cell 0..15: even cells in the left column, odd in the right.
std::array<std::int32_t, 2> BasicActionCellCorner(std::int32_t originX, std::int32_t originY, std::int32_t cell);

// Opens or closes the window; a press on the close button or a cell is dropped either way.
void ToggleQuickSlotPages(QuickSlotPageWindow& window);
void CloseQuickSlotPages(QuickSlotPageWindow& window);

struct QuickSlotPagesPress
{
    bool taken = false;
    bool refused = false; // a cell pressed while a control effect holds the character
};

// A left press while the window is open.
QuickSlotPagesPress PressQuickSlotPages(QuickSlotPageWindow& window, std::int32_t x, std::int32_t y,
                                        std::int32_t clientWidth, bool controlEffect);
// The pointer moved: a pressed cell left by the pointer becomes a drag. (The window itself is
// carried by the window manager, which takes the presses on its bare parts first.)
void DragQuickSlotPages(QuickSlotPageWindow& window, std::int32_t x, std::int32_t y);
// The press's half second runs down with the frames, not below 0.
void CountDownQuickSlotPages(QuickSlotPageWindow& window, float seconds);

// Puts the dragged action cell (0..15) on the quick-slot cell under the point; true when taken.
using AssignActionCell = std::function<bool(std::int32_t x, std::int32_t y, std::uint8_t cell)>;

// A left release while the window is open. A dragged cell released outside the window is
// offered to `assign` first; otherwise a release on the pressed cell before the half second
// ran out is a click, and `action` takes the basic action to carry out (cell + 1).
bool ReleaseQuickSlotPages(QuickSlotPageWindow& window, std::int32_t x, std::int32_t y, std::int32_t clientWidth,
                           const AssignActionCell& assign, std::optional<std::uint16_t>& action);

// What the window shows this frame; `leftDown` is the left button's state.
BasicActionsView QuickSlotPagesFrame(const QuickSlotPageWindow& window, std::int32_t pointerX, std::int32_t pointerY,
                                     bool leftDown, std::int32_t clientWidth);

} // namespace native
