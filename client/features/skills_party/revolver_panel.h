#pragma once
// The skill revolver: a panel that shows one of four revolver pages of three to six skill or
// basic-action cells, fires its current cell with R or a click on it, and turns to the next cell
// when the skill it fired is answered or still cools down. Collapsed it shows the previous,
// current and next cells; expanded it also shows the whole page, whose cells are pressed,
// reordered, dragged onto the bars and take skills and actions dropped from other windows.
// The frame owns the state and carries out the uses asked for; nothing here locks or sends.

#include "client/features/skills_party/quick_slot_bars.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace native
{

inline constexpr std::int32_t kRevolverShort = 53;
inline constexpr std::int32_t kRevolverCollapsedLong = 158;
inline constexpr std::int32_t kRevolverExpandedShort = 106;
inline constexpr std::size_t kRevolverActionCount = 8;

struct RevolverPanel
{
    std::int32_t x = 646;
    std::int32_t y = 77;
    bool vertical = false;
    std::uint8_t page = 0; // 0..3
    bool expanded = false;
    std::int32_t current = 0; // 0..5
    std::int32_t width = kRevolverCollapsedLong;
    std::int32_t height = kRevolverShort;
};

struct RevolverPointer
{
    // A press on a used cell of the expanded page: a drag once `hold` reached 0.
    bool pressed = false;
    std::size_t cell = 0;
    float hold = 0.0f;
    bool grabbed = false;
    std::int32_t dx = 0, dy = 0;
    // The left button went down on the current cell and fired it (lights the cell until the
    // button comes up).
    bool fired = false;
};

struct RevolverRect
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RevolverRect&) const = default;
};

// The number of cells of the shown page (3..6).
std::int32_t RevolverPageSize(const RevolverPanel& panel, const QuickSlotTable& table);
const QuickSlotCell& RevolverCell(const QuickSlotTable& table, const RevolverPanel& panel, std::size_t cell);
// The panel's size by its orientation, expansion and the page's size.
void ResizeRevolver(RevolverPanel& panel, const QuickSlotTable& table);
// Button 0..7 from the panel's corner; buttons 6 and 7 exist only while expanded.
std::optional<RevolverRect> RevolverButtonRect(const RevolverPanel& panel, std::size_t button);
// From the panel's corner: shown cell k (0 previous, 1 current, 2 next), page cell i (expanded),
// the use area over the current cell.
RevolverRect RevolverShownCellRect(const RevolverPanel& panel, std::size_t k);
RevolverRect RevolverPageCellRect(const RevolverPanel& panel, std::size_t cell);
RevolverRect RevolverUseArea(const RevolverPanel& panel);
// The page's cells shown before, at and after the current one.
std::array<std::size_t, 3> RevolverShownCells(const RevolverPanel& panel, const QuickSlotTable& table);

bool InRevolver(const RevolverPanel& panel, std::int32_t x, std::int32_t y);
// The expanded page's cell under the point (edges inside).
std::optional<std::size_t> RevolverPageCellAt(const RevolverPanel& panel, const QuickSlotTable& table, std::int32_t x,
                                              std::int32_t y);

// A left press inside the panel: the use area fires a used current cell; on the expanded page a
// used cell starts a press; else a button runs its action; anywhere else, and always while the
// character is held, the panel is grabbed.
struct RevolverPress
{
    bool taken = false;
    bool fire = false;
    std::optional<std::size_t> action;
};
RevolverPress PressRevolver(RevolverPointer& pointer, const QuickSlotTable& table, const RevolverPanel& panel,
                            std::int32_t x, std::int32_t y, bool held);
// Actions 0..7: turn, back to the first cell, expand or collapse (an upright panel keeps its
// right edge), next and previous cell, next page, one cell more and one fewer. Others: nothing.
void RunRevolverAction(RevolverPanel& panel, QuickSlotTable& table, std::size_t action);
// The current cell turns to the next one of the page (after the last, the first).
void AdvanceRevolver(RevolverPanel& panel, const QuickSlotTable& table);
// A grabbed panel follows the pointer within the client area; a press that left its cell drags.
void DragRevolver(RevolverPointer& pointer, RevolverPanel& panel, const QuickSlotTable& table, std::int32_t x,
                  std::int32_t y, std::int32_t clientWidth, std::int32_t clientHeight);
void CountDownRevolverHold(RevolverPointer& pointer, float seconds);
// The release of a grab or press: a pressed cell moves to another cell of the page, onto a bar
// cell, stays on a bar's free area, and is cleared anywhere else. True when the revolver had it.
bool ReleaseRevolver(RevolverPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& bars,
                     const RevolverPanel& panel, std::int32_t x, std::int32_t y);
// A skill or basic action dropped from another window, or a bar cell dragged here: while
// expanded, the page cell under the point in the drop area takes it. True when the point lay in
// the drop area (whether or not a cell took it).
bool DropOnRevolver(RevolverPointer& pointer, QuickSlotTable& table, const RevolverPanel& panel, std::int32_t x,
                    std::int32_t y, std::uint8_t kind, std::uint16_t value);
bool DropBarCellOnRevolver(QuickSlotTable& table, const RevolverPanel& panel, std::size_t page, std::size_t cell,
                           std::int32_t x, std::int32_t y);

// The cells the panel shows (the previous, current and next ones, and the whole page while
// expanded) let go of skills no longer learned; returns how many.
std::size_t ClearRevolverSkillsGone(QuickSlotTable& table, const RevolverPanel& panel,
                                    const std::function<bool(std::uint16_t)>& learned);

// The revolver's keys (PC set-1 scan codes): R fires, left Alt with R goes back to the first
// cell, left Alt with 1..4 shows page 1..4 from its first cell.
enum class RevolverKey
{
    none,
    fire,
    changed,
};
RevolverKey HandleRevolverKey(RevolverPanel& panel, QuickSlotTable& table, std::uint8_t scanCode, bool leftAlt);

} // namespace native
