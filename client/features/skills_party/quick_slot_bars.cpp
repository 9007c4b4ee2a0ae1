/*
 * Turns pointer and key input on the three quick-slot bars into table edits, bar moves and
 * requested uses. QuickSlotBarAt is the common hit test: press, drag, release, drop and right
 * click go through it to learn the bar and cell. A press records its kind in QuickBarsPointer;
 * drag and countdown then alter that state, and one of the two release functions consumes it. Bars
 * carry no cells of their own, so the page a bar shows is looked up in the table whenever a cell
 * is needed.
 */
#include "client/features/skills_party/quick_slot_bars.h"

#include <algorithm>

namespace native
{
namespace
{

bool QuickBarInside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t width,
                    std::int32_t height)
{
    // Both edges count, so a 32 wide cell covers 33 positions: bar cell 0 at left 130 takes x 130
    // to 162, and cell 1 starts at 170.
    return x >= left && x <= left + width && y >= top && y <= top + height;
}

bool OnQuickBarOrientationButton(const QuickBarPlace& place, std::int32_t x, std::int32_t y)
{
    return place.vertical ? QuickBarInside(x, y, place.x + 10, place.y + 426, 16, 16)
                          : QuickBarInside(x, y, place.x + 426, place.y + 27, 16, 16);
}

bool OnQuickBarPlusButton(const QuickBarPlace& place, std::int32_t x, std::int32_t y)
{
    return place.vertical ? QuickBarInside(x, y, place.x + 29, place.y + 426, 16, 16)
                          : QuickBarInside(x, y, place.x + 426, place.y + 8, 16, 16);
}

std::optional<std::size_t> QuickBarCellAt(const QuickBarPlace& place, std::int32_t x, std::int32_t y)
{
    for (std::size_t i = 0; i < 10; ++i)
    {
        // Cells are 32 wide on a pitch of 40, laid along the bar's long side. For cell 9 the step
        // is 360, giving left place.x + 390 when flat and top place.y + 390 when upright.
        const std::int32_t step = 40 * static_cast<std::int32_t>(i);
        const std::int32_t left = place.x + (place.vertical ? 13 : 30 + step);
        const std::int32_t top = place.y + (place.vertical ? 30 + step : 10);
        if (QuickBarInside(x, y, left, top, 32, 32))
            return i;
    }
    return std::nullopt;
}

// The page down and page up buttons (12 x 12).
bool OnQuickBarPageButton(const QuickBarPlace& place, std::int32_t x, std::int32_t y, bool up)
{
    // The offset runs across the bar's short side, so the two buttons sit one above the other on a
    // flat bar and side by side on an upright one.
    const std::int32_t along = up ? 32 : 4;
    const std::int32_t left = place.x + (place.vertical ? along : 6);
    const std::int32_t top = place.y + (place.vertical ? 6 : along);
    return QuickBarInside(x, y, left, top, 12, 12);
}

std::size_t QuickBarPage(const QuickSlotTable& table, std::size_t bar) { return table.barPage(bar); }

} // namespace

std::array<std::int32_t, 2> QuickBarSize(const QuickBarPlace& place)
{
    return place.vertical ? std::array<std::int32_t, 2>{kQuickBarShort, kQuickBarLong}
                          : std::array<std::int32_t, 2>{kQuickBarLong, kQuickBarShort};
}

// Counts down so that the highest bar wins where bars overlap, and tests `b-- > 0` because the
// index is unsigned and would wrap below 0. The cell in the result is empty when the point is on
// the bar but between cells, on a button or at the rim.
std::optional<QuickBarSpot> QuickSlotBarAt(const QuickBarPlaces& places, std::int32_t x, std::int32_t y)
{
    for (std::size_t b = places.size(); b-- > 0;)
    {
        const QuickBarPlace& place = places[b];
        const auto [width, height] = QuickBarSize(place);
        if (place.shown && QuickBarInside(x, y, place.x, place.y, width, height))
            return QuickBarSpot{b, QuickBarCellAt(place, x, y)};
    }
    return std::nullopt;
}

bool PressQuickSlotBars(QuickBarsPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& places,
                        std::int32_t x, std::int32_t y)
{
    const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
    if (!spot)
        return false;
    const QuickBarPlace& place = places[spot->bar];
    // An empty cell fails this test and falls through to the grab below, since no button overlaps
    // the cells.
    if (spot->cell && table.cell(QuickBarPage(table, spot->bar), *spot->cell).used != 0)
    {
        pointer.pressed = true;
        pointer.bar = spot->bar;
        pointer.cell = *spot->cell;
        // Seconds left in which a release still counts as a click; CountDownQuickSlotHold runs it
        // down and DragQuickSlotBars can zero it.
        pointer.hold = 0.5f;
        return true;
    }
    pointer.orientationPressed = false;
    pointer.plusPressed = false;
    if (OnQuickBarOrientationButton(place, x, y))
    {
        pointer.orientationPressed = true;
        pointer.orientationBar = spot->bar;
        return true;
    }
    // Only bar 0 has a plus button. On the other bars the same spot grabs the bar.
    if (spot->bar == 0 && OnQuickBarPlusButton(place, x, y))
    {
        pointer.plusPressed = true;
        return true;
    }
    // This is the raw page 0..4 of the bar, held by reference so the buttons change the table.
    // QuickBarPage would give bar 2 its table page 5..9, which must not be stored here.
    std::uint8_t& page = table.barPages[spot->bar];
    if (OnQuickBarPageButton(place, x, y, false))
        page = PreviousBarPage(page);
    else if (OnQuickBarPageButton(place, x, y, true))
        page = NextBarPage(page);
    else
    {
        // Anywhere else on the bar, an empty cell too, the bar is taken to be moved.
        pointer.grabbed = true;
        pointer.grabbedBar = spot->bar;
        // The offset of the pointer within the bar, kept so that the bar does not jump to the
        // pointer on the first move.
        pointer.dx = x - place.x;
        pointer.dy = y - place.y;
    }
    return true;
}

void DragQuickSlotBars(QuickBarsPointer& pointer, QuickBarPlaces& places, std::int32_t x, std::int32_t y,
                       std::int32_t clientWidth, std::int32_t clientHeight)
{
    if (pointer.grabbed)
    {
        QuickBarPlace& place = places[pointer.grabbedBar];
        const auto [width, height] = QuickBarSize(place);
        // The upper limit is applied before the lower one, so a client area smaller than the bar
        // pins it to 0: width 400 gives min(..., 400 - 446) = -46, then 0. With width 1024 a flat
        // bar stops at x 578.
        place.x = std::max(0, std::min(x - pointer.dx, clientWidth - width));
        place.y = std::max(0, std::min(y - pointer.dy, clientHeight - height));
    }
    if (pointer.pressed)
    {
        const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
        // A point on the bar but on no cell also differs from the pressed cell. Once zeroed the
        // hold is not refilled until the next press, so coming back to the cell does not make it a
        // click again.
        if (!spot || spot->bar != pointer.bar || spot->cell != pointer.cell)
            pointer.hold = 0.0f;
    }
}

void CountDownQuickSlotHold(QuickBarsPointer& pointer, float seconds)
{
    // Stops at exactly 0, which the release reads as a drag: 0.5 less 0.4 still clicks, 0.5 less
    // 0.6 does not.
    if (pointer.pressed)
        pointer.hold = std::max(0.0f, pointer.hold - seconds);
}

bool ReleaseQuickSlotBars(QuickBarsPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& places,
                          std::int32_t x, std::int32_t y, std::optional<QuickBarUse>& use,
                          const QuickBarPanelDrop& dropOnPanels)
{
    // Cleared on every path first, so a use left from an earlier release is not carried out twice.
    use.reset();
    if (pointer.grabbed)
    {
        pointer.grabbed = false;
        return true;
    }
    if (!pointer.pressed)
        return false;
    pointer.pressed = false;
    const std::size_t fromPage = QuickBarPage(table, pointer.bar);
    const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
    if (!spot)
    {
        // The callback is optional, and calling an empty std::function throws, so it is tested
        // before the call.
        if (!dropOnPanels || !dropOnPanels(fromPage, pointer.cell, x, y))
            table.clearCell(fromPage, pointer.cell);
        return true;
    }
    if (!spot->cell)
        return true;
    const std::size_t toPage = QuickBarPage(table, spot->bar);
    // Compares table pages, not bars. Bars 0 and 1 both show pages 0..4, so the same cell index on
    // both can be one and the same table cell, and dropping it there moves nothing.
    if (toPage != fromPage || *spot->cell != pointer.cell)
        table.moveCell(fromPage, pointer.cell, toPage, *spot->cell);
    else if (pointer.hold > 0.0f)
        use = QuickBarUse{fromPage, pointer.cell};
    return true;
}

QuickBarButton ReleaseQuickBarButtons(QuickBarsPointer& pointer, const QuickBarPlaces& places, std::int32_t x,
                                      std::int32_t y, std::size_t& bar)
{
    if (pointer.orientationPressed)
    {
        // Cleared before the hit test so that a release elsewhere cancels the press. The bar may
        // have been hidden or moved since the press, hence the check against its present place.
        // `bar` is left untouched when no button was pressed.
        pointer.orientationPressed = false;
        const QuickBarPlace& place = places[pointer.orientationBar];
        bar = pointer.orientationBar;
        return place.shown && OnQuickBarOrientationButton(place, x, y) ? QuickBarButton::orientation
                                                                        : QuickBarButton::none;
    }
    if (pointer.plusPressed)
    {
        pointer.plusPressed = false;
        bar = 0;
        return OnQuickBarPlusButton(places[0], x, y) ? QuickBarButton::plus : QuickBarButton::none;
    }
    return QuickBarButton::none;
}

// Steps through none, bar 1, bars 1 and 2, then none again. Bar 2 shown without bar 1 counts as
// the start, so the next step is bar 1 alone.
std::array<bool, 2> NextExtraBarsShown(bool firstShown, bool secondShown)
{
    if (!firstShown)
        return {true, false};
    if (!secondShown)
        return {true, true};
    return {false, false};
}

bool AssignQuickSlot(QuickSlotTable& table, const QuickBarPlaces& places, std::int32_t x, std::int32_t y,
                     std::uint8_t kind, std::uint16_t value)
{
    const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
    if (!spot)
        return false;
    // A point between cells changes nothing but still returns true, so the caller knows the drop
    // landed on a bar.
    if (spot->cell)
        table.setCell(QuickBarPage(table, spot->bar), *spot->cell, kind, value);
    return true;
}

std::optional<QuickBarUse> QuickSlotRightClick(const QuickSlotTable& table, const QuickBarPlaces& places,
                                               std::int32_t x, std::int32_t y)
{
    const std::optional<QuickBarSpot> spot = QuickSlotBarAt(places, x, y);
    if (!spot || !spot->cell)
        return std::nullopt;
    const std::size_t page = QuickBarPage(table, spot->bar);
    if (table.cell(page, *spot->cell).used == 0)
        return std::nullopt;
    return QuickBarUse{page, *spot->cell};
}

// Tries bar 0's keys, then bar 1's bound keys, then left Ctrl with a digit for bar 2; the first
// match wins. A key bar 0 answers therefore does not reach a bar 1 binding on the same code.
QuickSlotKeyResult HandleQuickSlotKey(QuickSlotTable& table, QuickBarPlaces& places, std::uint8_t scanCode,
                                      QuickSlotKeyModifiers modifiers, const std::array<std::uint8_t, 10>& barOneKeys)
{
    constexpr std::uint8_t kScanOne = 2, kScanZero = 11, kScanMinus = 12, kScanEquals = 13;
    constexpr std::uint8_t kScanPadMinus = 74, kScanPadPlus = 78;
    QuickSlotKeyResult result;
    const bool digit = scanCode >= kScanOne && scanCode <= kScanZero;
    const bool plain = !modifiers.leftControl && !modifiers.leftAlt;
    std::uint8_t& firstPage = table.barPages[0];
    if (places[0].shown)
    {
        // Taken is assumed for the branches below, which return at once, and withdrawn at the end
        // of the block when none matched.
        result.taken = true;
        if (scanCode == kScanPadMinus || scanCode == kScanPadPlus)
        {
            const bool shown = scanCode == kScanPadPlus;
            // Compared before the write, so pressing plus with bar 1 already shown takes the key
            // but reports no change.
            result.shownChanged = places[1].shown != shown;
            places[1].shown = shown;
            return result;
        }
        if (scanCode == kScanMinus)
        {
            firstPage = PreviousBarPage(firstPage);
            return result;
        }
        if (scanCode == kScanEquals)
        {
            firstPage = NextBarPage(firstPage);
            return result;
        }
        // Must come before the digit test, which ignores Shift. Shift with code 3 picks page 1,
        // while Shift with code 8 is past the range and goes on to use cell 6.
        if (modifiers.shift && scanCode >= kScanOne && scanCode <= kScanOne + 4)
        {
            firstPage = static_cast<std::uint8_t>(scanCode - kScanOne);
            return result;
        }
        if (digit && plain)
        {
            result.use = QuickBarUse{table.barPage(0), static_cast<std::size_t>(scanCode - kScanOne)};
            return result;
        }
        result.taken = false;
    }
    if (places[1].shown && plain && scanCode != 0)
        for (std::size_t i = 0; i < barOneKeys.size(); ++i)
            if (barOneKeys[i] != 0 && barOneKeys[i] == scanCode)
            {
                result.taken = true;
                result.use = QuickBarUse{table.barPage(1), i};
                return result;
            }
    // Bar 2 answers only while bar 1 is shown too. With its own page at 2, left Ctrl and code 4
    // use table page 7, cell 2.
    if (places[1].shown && places[2].shown && modifiers.leftControl && !modifiers.leftAlt && digit)
    {
        result.taken = true;
        result.use = QuickBarUse{table.barPage(2), static_cast<std::size_t>(scanCode - kScanOne)};
    }
    return result;
}

} // namespace native
