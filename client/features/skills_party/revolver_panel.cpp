/*
 * Lays out the revolver panel, hit-tests it and turns presses, drags, drops and keys into changes
 * of the panel and the quick-slot table. Rectangles are kept relative to the panel's corner and
 * shifted by its x and y when a point is tested. PressRevolver records a press or grab in
 * RevolverPointer, DragRevolver and CountDownRevolverHold update it, and ReleaseRevolver ends it.
 * Button actions and page keys meet in RunRevolverAction, which finishes with ResizeRevolver
 * because hit tests rely on the stored width and height.
 */
#include "client/features/skills_party/revolver_panel.h"

#include <algorithm>
#include <vector>

namespace native
{
namespace
{

constexpr std::int32_t kRevolverCell = 32;
constexpr float kRevolverPressHold = 0.5f;
constexpr std::uint8_t kRevolverScanR = 19;

bool RevolverInside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h)
{
    // Both edges count as inside, so a 32-pixel cell accepts 33 positions. Cells stand 40 apart
    // and cannot overlap, but buttons 0 and 1 share one line of pixels.
    return x >= left && x <= left + w && y >= top && y <= top + h;
}

bool RevolverInsideRect(const RevolverPanel& panel, const RevolverRect& r, std::int32_t x, std::int32_t y)
{
    return RevolverInside(x, y, panel.x + r.x, panel.y + r.y, r.w, r.h);
}

// The page cell under the point as a target when a cell is reordered inside the revolver.
std::optional<std::size_t> RevolverReorderCellAt(const RevolverPanel& panel, const QuickSlotTable& table, std::int32_t x,
                                         std::int32_t y)
{
    const std::int32_t size = RevolverPageSize(panel, table);
    for (std::int32_t i = 0; i < size; ++i)
    {
        const std::int32_t step = 40 * i;
        // These targets differ from RevolverPageCellRect: a flat panel's first cell starts at
        // 21,66 here and at 29,63 there. Changing one grid does not move the other.
        const RevolverRect r = panel.vertical ? RevolverRect{13, 21 + step, kRevolverCell, kRevolverCell}
                                              : RevolverRect{21 + step, 66, kRevolverCell, kRevolverCell};
        if (RevolverInsideRect(panel, r, x, y))
            return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

bool InRevolverDropArea(const RevolverPanel& panel, std::int32_t x, std::int32_t y)
{
    if (!panel.expanded)
        return false;
    // A flat panel takes drops only in its lower 53 pixels, where the page cells lie; an upright
    // one takes them over its whole area.
    return panel.vertical ? RevolverInside(x, y, panel.x, panel.y, panel.width, panel.height)
                          : RevolverInside(x, y, panel.x, panel.y + 53, panel.width, 53);
}

} // namespace

std::int32_t RevolverPageSize(const RevolverPanel& panel, const QuickSlotTable& table)
{
    // The mask keeps the index within the four pages, and the clamp makes a stored size outside 3
    // to 6 usable. Cell loops and wrapping here rely on getting at least three.
    return std::clamp(table.revolverSizes[panel.page & 3], 3, 6);
}

const QuickSlotCell& RevolverCell(const QuickSlotTable& table, const RevolverPanel& panel, std::size_t cell)
{
    // Pages lie one after another, six entries each whatever size they show: page 2, cell 4 is
    // entry 16. A cell above 5 is read as 5, so the index never passes 23.
    return table.revolver[(panel.page & 3) * 6 + std::min<std::size_t>(cell, 5)];
}

void ResizeRevolver(RevolverPanel& panel, const QuickSlotTable& table)
{
    // An expanded page of three is 156 long and one of six 276. Call this after any change of
    // orientation, expansion, page or page size, or InRevolver and the drag limits work with the
    // old size.
    const std::int32_t length = panel.expanded ? 40 * RevolverPageSize(panel, table) + 36 : kRevolverCollapsedLong;
    const std::int32_t across = panel.expanded ? kRevolverExpandedShort : kRevolverShort;
    panel.width = panel.vertical ? across : length;
    panel.height = panel.vertical ? length : across;
}

std::optional<RevolverRect> RevolverButtonRect(const RevolverPanel& panel, std::size_t button)
{
    // Upright buttons 0 to 5 move 53 pixels right within the panel when it expands, as both w and
    // turn grow by 53. RunRevolverAction moves the panel 53 left at the same time, so they stay
    // put on screen.
    const std::int32_t w = panel.expanded ? kRevolverExpandedShort : kRevolverShort;
    const std::int32_t turn = panel.expanded ? 91 : 38;
    const bool v = panel.vertical;
    switch (button)
    {
    case 0:
        return v ? RevolverRect{w - 25, 141, 11, 11} : RevolverRect{141, 14, 11, 11};
    case 1:
        return v ? RevolverRect{w - 36, 141, 11, 11} : RevolverRect{141, 25, 11, 11};
    case 2:
        return v ? RevolverRect{w - 48, 141, 11, 11} : RevolverRect{141, 37, 11, 11};
    case 3:
        return v ? RevolverRect{turn, 20, 11, 11} : RevolverRect{20, 4, 11, 11};
    case 4:
        return v ? RevolverRect{turn, 126, 11, 11} : RevolverRect{126, 4, 11, 11};
    case 5:
        return v ? RevolverRect{w - 36, 4, 20, 20} : RevolverRect{4, 16, 20, 20};
    case 6:
        if (!panel.expanded)
            return std::nullopt;
        return v ? RevolverRect{11, 4, 14, 14} : RevolverRect{4, 64, 14, 14};
    case 7:
        if (!panel.expanded)
            return std::nullopt;
        return v ? RevolverRect{27, 4, 14, 14} : RevolverRect{4, 80, 14, 14};
    default:
        return std::nullopt;
    }
}

RevolverRect RevolverShownCellRect(const RevolverPanel& panel, std::size_t k)
{
    const std::int32_t step = 40 * static_cast<std::int32_t>(k);
    if (!panel.vertical)
        return {21 + step, 13, kRevolverCell, kRevolverCell};
    return {panel.expanded ? 60 : 7, 21 + step, kRevolverCell, kRevolverCell};
}

RevolverRect RevolverPageCellRect(const RevolverPanel& panel, std::size_t cell)
{
    const std::int32_t step = 40 * static_cast<std::int32_t>(cell);
    return panel.vertical ? RevolverRect{10, 29 + step, kRevolverCell, kRevolverCell} : RevolverRect{29 + step, 63, kRevolverCell, kRevolverCell};
}

RevolverRect RevolverUseArea(const RevolverPanel& panel)
{
    // This must match RevolverShownCellRect for k = 1: 21 + 40 = 61 along the panel.
    if (!panel.vertical)
        return {61, 13, kRevolverCell, kRevolverCell};
    return {panel.expanded ? 60 : 7, 61, kRevolverCell, kRevolverCell};
}

std::array<std::size_t, 3> RevolverShownCells(const RevolverPanel& panel, const QuickSlotTable& table)
{
    const std::int32_t size = RevolverPageSize(panel, table);
    // current may lie beyond a shorter page: 5 on a page of three becomes 2, which shows cells 1,
    // 2 and 0. With at least three cells the three results differ.
    const std::int32_t current = std::clamp(panel.current, 0, size - 1);
    return {static_cast<std::size_t>(WrapPrevious(current, size)), static_cast<std::size_t>(current),
            static_cast<std::size_t>(WrapNext(current, size))};
}

std::size_t ClearRevolverSkillsGone(QuickSlotTable& table, const RevolverPanel& panel,
                                    const std::function<bool(std::uint16_t)>& learned)
{
    // Expanded, the whole page already includes the three shown cells, so no cell is visited
    // twice. Collapsed, a forgotten skill in a hidden cell stays until a later call finds it
    // shown.
    std::vector<std::size_t> shown;
    if (panel.expanded)
        for (std::size_t i = 0; i < static_cast<std::size_t>(RevolverPageSize(panel, table)); ++i)
            shown.push_back(i);
    else
        for (const std::size_t i : RevolverShownCells(panel, table))
            shown.push_back(i);
    std::size_t cleared = 0;
    for (const std::size_t i : shown)
    {
        const QuickSlotCell& cell = RevolverCell(table, panel, i);
        if (cell.used && cell.kind == kQuickSlotSkill && !learned(cell.id))
        {
            table.clearRevolver(panel.page, i);
            ++cleared;
        }
    }
    return cleared;
}

bool InRevolver(const RevolverPanel& panel, std::int32_t x, std::int32_t y)
{
    return RevolverInside(x, y, panel.x, panel.y, panel.width, panel.height);
}

std::optional<std::size_t> RevolverPageCellAt(const RevolverPanel& panel, const QuickSlotTable& table, std::int32_t x,
                                              std::int32_t y)
{
    if (!panel.expanded)
        return std::nullopt;
    const std::int32_t size = RevolverPageSize(panel, table);
    // A point in the gap between two cells belongs to neither and gives no cell.
    for (std::int32_t i = 0; i < size; ++i)
        if (RevolverInsideRect(panel, RevolverPageCellRect(panel, static_cast<std::size_t>(i)), x, y))
            return static_cast<std::size_t>(i);
    return std::nullopt;
}

RevolverPress PressRevolver(RevolverPointer& pointer, const QuickSlotTable& table, const RevolverPanel& panel,
                            std::int32_t x, std::int32_t y, bool held)
{
    RevolverPress press;
    if (!InRevolver(panel, x, y))
        return press;
    press.taken = true;
    // Drops a press left over from before, so that a grab or button press cannot be released later
    // as a cell.
    pointer.pressed = false;
    if (!held)
    {
        // The range is checked before the cast, since a negative current would turn into a huge
        // index. An empty current cell falls through the tests below and ends as a grab.
        if (RevolverInsideRect(panel, RevolverUseArea(panel), x, y) && panel.current >= 0 && panel.current <= 5 &&
            RevolverCell(table, panel, static_cast<std::size_t>(panel.current)).used != 0)
        {
            press.fire = true;
            pointer.fired = true;
            return press;
        }
        if (const std::optional<std::size_t> cell = RevolverPageCellAt(panel, table, x, y);
            cell && RevolverCell(table, panel, *cell).used != 0)
        {
            pointer.pressed = true;
            pointer.cell = *cell;
            // The hold is in seconds and runs out through CountDownRevolverHold, or at once when
            // DragRevolver sees the pointer leave the cell.
            pointer.hold = kRevolverPressHold;
            return press;
        }
        // The action is only reported, as panel and table are const here; the caller passes it to
        // RunRevolverAction. On the line shared by buttons 0 and 1 the lower number wins.
        for (std::size_t b = 0; b < kRevolverActionCount; ++b)
        {
            const std::optional<RevolverRect> button = RevolverButtonRect(panel, b);
            if (button && RevolverInsideRect(panel, *button, x, y))
            {
                press.action = b;
                return press;
            }
        }
    }
    // Reached for free area, empty cells and any press while held. The offset keeps the panel from
    // jumping its corner to the pointer.
    pointer.grabbed = true;
    pointer.dx = x - panel.x;
    pointer.dy = y - panel.y;
    return press;
}

void RunRevolverAction(RevolverPanel& panel, QuickSlotTable& table, std::size_t action)
{
    const std::int32_t size = RevolverPageSize(panel, table);
    switch (action)
    {
    case 0:
        panel.vertical = !panel.vertical;
        break;
    case 1:
        panel.current = 0;
        break;
    case 2:
        panel.expanded = !panel.expanded;
        // 53 is the difference between the expanded and collapsed short sides, so the right edge
        // stays where it was.
        if (panel.vertical)
            panel.x += panel.expanded ? -53 : 53;
        break;
    case 3:
        panel.current = WrapNext(panel.current, size);
        break;
    case 4:
        panel.current = WrapPrevious(panel.current, size);
        break;
    case 5:
        panel.page = static_cast<std::uint8_t>(panel.page >= 3 ? 0 : panel.page + 1);
        panel.current = 0;
        break;
    case 6:
        table.growRevolverPage(panel.page & 3);
        break;
    case 7:
        // current goes in by reference so that it can be pulled back inside the shorter page:
        // shrinking from five cells to three turns 4 into 2.
        table.shrinkRevolverPage(panel.page & 3, panel.current);
        break;
    default:
        return;
    }
    // Needed after a page change too, since the new page may have another number of cells.
    ResizeRevolver(panel, table);
}

void AdvanceRevolver(RevolverPanel& panel, const QuickSlotTable& table)
{
    panel.current = WrapNext(panel.current, RevolverPageSize(panel, table));
}

void DragRevolver(RevolverPointer& pointer, RevolverPanel& panel, const QuickSlotTable& table, std::int32_t x,
                  std::int32_t y, std::int32_t clientWidth, std::int32_t clientHeight)
{
    if (pointer.grabbed)
    {
        // The lower limit is applied last, so a panel larger than the client area sits at 0. A
        // panel 156 wide in a 1280-wide area stops at x 1124.
        panel.x = std::max(0, std::min(x - pointer.dx, clientWidth - panel.width));
        panel.y = std::max(0, std::min(y - pointer.dy, clientHeight - panel.height));
    }
    // A gap or a place outside the panel counts as having left the cell. Coming back does not
    // restore the hold.
    if (pointer.pressed && pointer.hold > 0.0f && RevolverPageCellAt(panel, table, x, y) != pointer.cell)
        pointer.hold = 0.0f;
}

void CountDownRevolverHold(RevolverPointer& pointer, float seconds)
{
    if (pointer.pressed)
        pointer.hold = std::max(0.0f, pointer.hold - seconds);
}

bool ReleaseRevolver(RevolverPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& bars,
                     const RevolverPanel& panel, std::int32_t x, std::int32_t y)
{
    if (pointer.grabbed)
    {
        pointer.grabbed = false;
        return true;
    }
    if (!pointer.pressed)
        return false;
    // The hold is not consulted from here on: where the button comes up decides, however short the
    // press was.
    pointer.pressed = false;
    const std::size_t page = panel.page & 3;
    // The revolver is tested before the bars and wins where they overlap. Released on its own cell
    // or between targets, the cell stays as it is.
    if (InRevolver(panel, x, y))
    {
        if (const std::optional<std::size_t> to = RevolverReorderCellAt(panel, table, x, y); to && *to != pointer.cell)
            table.moveRevolver(page, pointer.cell, *to);
        return true;
    }
    if (const std::optional<QuickBarSpot> spot = QuickSlotBarAt(bars, x, y))
    {
        // The bar gives only its number and cell; barPage turns that into the table page it
        // currently shows.
        if (spot->cell)
            table.revolverToCell(page, pointer.cell, table.barPage(spot->bar), *spot->cell);
        return true;
    }
    table.clearRevolver(page, pointer.cell);
    return true;
}

bool DropOnRevolver(RevolverPointer& pointer, QuickSlotTable& table, const RevolverPanel& panel, std::int32_t x,
                    std::int32_t y, std::uint8_t kind, std::uint16_t value)
{
    if (!InRevolverDropArea(panel, x, y))
        return false;
    // The result of setRevolver is ignored: a refused bag item or a miss between cells still
    // counts as taken by the revolver.
    if (const std::optional<std::size_t> cell = RevolverPageCellAt(panel, table, x, y))
        table.setRevolver(panel.page & 3, *cell, kind, value);
    pointer.pressed = false;
    return true;
}

bool DropBarCellOnRevolver(QuickSlotTable& table, const RevolverPanel& panel, std::size_t page, std::size_t cell,
                           std::int32_t x, std::int32_t y)
{
    if (!InRevolverDropArea(panel, x, y))
        return false;
    if (const std::optional<std::size_t> to = RevolverPageCellAt(panel, table, x, y))
        table.cellToRevolver(page, cell, panel.page & 3, *to);
    return true;
}

RevolverKey HandleRevolverKey(RevolverPanel& panel, QuickSlotTable& table, std::uint8_t scanCode, bool leftAlt)
{
    if (!leftAlt)
        return scanCode == kRevolverScanR ? RevolverKey::fire : RevolverKey::none;
    if (scanCode >= 2 && scanCode <= 5)
        panel.page = static_cast<std::uint8_t>(scanCode - 2);
    else if (scanCode != kRevolverScanR)
        return RevolverKey::none;
    // Action 1 resets current and resizes for the page just set, so the page must be assigned
    // first. Scan code 4 gives page index 2; with R the page is kept.
    RunRevolverAction(panel, table, 1);
    return RevolverKey::changed;
}

} // namespace native
