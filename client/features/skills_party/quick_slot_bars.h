#pragma once
// The pointer on the three quick-slot bars: which bar and cell lie under it, a press that is a
// click when released on its own cell within half a second and a drag otherwise, paging, moving
// a bar, and a skill, action or item dropped on a bar from another window. The frame owns the
// state, keeps the bars' places and carries out the uses asked for; nothing here locks or sends.

#include "client/features/skills_party/quick_slot_table.h"

#include <array>
#include <functional>
#include <cstdint>
#include <optional>

namespace native
{

inline constexpr std::int32_t kQuickBarLong = 446;
inline constexpr std::int32_t kQuickBarShort = 53;

struct QuickBarPlace
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool vertical = false;
};

using QuickBarPlaces = std::array<QuickBarPlace, 3>;

struct QuickBarSpot
{
    std::size_t bar = 0;
    std::optional<std::size_t> cell;
};

struct QuickBarsPointer
{
    // A press on a used cell: a click while `hold` is above 0 and the pointer stays on the cell.
    bool pressed = false;
    std::size_t bar = 0;
    std::size_t cell = 0;
    float hold = 0.0f;
    // A press on a bar's orientation button or on bar 0's plus button.
    bool orientationPressed = false;
    std::size_t orientationBar = 0;
    bool plusPressed = false;
    // A bar moved by its free area.
    bool grabbed = false;
    std::size_t grabbedBar = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

// A cell to use: the page the bar showed and the cell on it.
struct QuickBarUse
{
    std::size_t page = 0;
    std::size_t cell = 0;
    bool operator==(const QuickBarUse&) const = default;
};

// Bars 2, 1, 0 in that order, each only when shown; edges count as inside.
std::optional<QuickBarSpot> QuickSlotBarAt(const QuickBarPlaces& places, std::int32_t x, std::int32_t y);

// A press on a bar: a used cell starts a press, the page buttons turn the bar's page (0..4),
// anywhere else (an empty cell too) grabs the bar. True when the press lay on a shown bar.
bool PressQuickSlotBars(QuickBarsPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& places,
                        std::int32_t x, std::int32_t y);
// The pointer moved: a grabbed bar follows it within the client area; a press whose cell no
// longer holds the pointer becomes a drag.
void DragQuickSlotBars(QuickBarsPointer& pointer, QuickBarPlaces& places, std::int32_t x, std::int32_t y,
                       std::int32_t clientWidth, std::int32_t clientHeight);
// Half a second after the press the press is a drag.
void CountDownQuickSlotHold(QuickBarsPointer& pointer, float seconds);
// The release: a grab ends; a press released on its own cell in time asks for its use, on
// another cell moves the pressed cell there, on a bar's free area does nothing, off the bars
// clears the pressed cell. True when the bars had the press.
// `dropOnPanels` (page, cell, x, y) is asked first for a release off the bars: true when
// another panel (the potion panel) took the point, and the pressed cell is then not cleared.
using QuickBarPanelDrop = std::function<bool(std::size_t, std::size_t, std::int32_t, std::int32_t)>;
bool ReleaseQuickSlotBars(QuickBarsPointer& pointer, QuickSlotTable& table, const QuickBarPlaces& places,
                          std::int32_t x, std::int32_t y, std::optional<QuickBarUse>& use,
                          const QuickBarPanelDrop& dropOnPanels = {});
// The buttons of the bars: a bar's orientation button turns it upright or flat; bar 0's plus
// button shows the second bar, then the third, then hides both again.
enum class QuickBarButton
{
    none,
    orientation,
    plus,
};
// The release of a button press: the button when released on the one pressed (`bar` names the
// bar whose orientation turns); the press is cleared either way.
QuickBarButton ReleaseQuickBarButtons(QuickBarsPointer& pointer, const QuickBarPlaces& places, std::int32_t x,
                                      std::int32_t y, std::size_t& bar);
// The shown flags of bars 1 and 2 after a press of the plus button.
std::array<bool, 2> NextExtraBarsShown(bool firstShown, bool secondShown);
// A bar's size by its orientation.
std::array<std::int32_t, 2> QuickBarSize(const QuickBarPlace& place);

// A skill (kind 100), a basic action (101) or a bag item (group 0..5, slot) dropped at a point:
// the cell under it on a bar takes it. True when the point lay on a shown bar. Items are
// checked by the caller against the bag first.
bool AssignQuickSlot(QuickSlotTable& table, const QuickBarPlaces& places, std::int32_t x, std::int32_t y,
                     std::uint8_t kind, std::uint16_t value);
// The bars' keys (PC set-1 scan codes: 2..11 the digits 1..0, 12 minus, 13 equals, 74 and 78
// the numeric pad's minus and plus). With bar 0 shown: 74 hides bar 1 and 78 shows it, 12 and 13
// turn bar 0's page down and up, Shift with 2..6 picks bar 0's page 0..4, a digit without left
// Ctrl or left Alt uses bar 0's cell. Bar 1's cells answer its ten bound keys (0: unbound);
// with bars 1 and 2 shown, left Ctrl and a digit use bar 2's cell.
struct QuickSlotKeyModifiers
{
    bool shift = false;
    bool leftControl = false;
    bool leftAlt = false;
};
struct QuickSlotKeyResult
{
    bool taken = false;
    std::optional<QuickBarUse> use;
    bool shownChanged = false; // bar 1 was shown or hidden
};
QuickSlotKeyResult HandleQuickSlotKey(QuickSlotTable& table, QuickBarPlaces& places, std::uint8_t scanCode,
                                      QuickSlotKeyModifiers modifiers, const std::array<std::uint8_t, 10>& barOneKeys);

// A used cell under a right click, to use at once.
std::optional<QuickBarUse> QuickSlotRightClick(const QuickSlotTable& table, const QuickBarPlaces& places,
                                               std::int32_t x, std::int32_t y);

} // namespace native
