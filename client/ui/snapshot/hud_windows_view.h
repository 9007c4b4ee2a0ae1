#pragma once
// What the heads-up windows of the modern look draw each frame: the main menu bar, the
// quick-slot frames with their cells' contents and the GM live panel. The application fills
// one record per window from the world state; the routines read nothing else.

#include "client/net/authoritative_inventory.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kHudMenuButtonCount = 15;

struct MainMenuBarView
{
    bool shown = false;
    std::array<std::int32_t, 2> offset{}; // how far the menu block was dragged from its place
    std::int32_t hoveredButton = -1;
    std::int32_t pressedButton = -1;
    std::uint32_t experience = 0;
    std::uint32_t levelStart = 0;
    std::uint32_t levelEnd = 0;
    float blessingFraction = 0; // clamped to 0..1 when drawn
    float blessingGlow = 0;
    std::uint32_t blessingPoints = 0;
    std::uint32_t blessingMaximum = 0;
    std::uint32_t blessingTimeLeftMs = 0; // 0 while no full blessing runs
    std::vector<std::uint8_t> blessingEffects;
    // Lights the button's underline: the window the button opens is open.
    std::array<std::uint8_t, kHudMenuButtonCount> openFlags{};
};

enum class QuickSlotContent : std::uint8_t
{
    Empty,
    Skill,
    Item,
    Action,
};

struct QuickSlotCellView
{
    QuickSlotContent content = QuickSlotContent::Empty;
    std::uint16_t icon = 0; // skill icon number, or the basic action's number
    std::uint8_t level = 0;
    InventoryItem item;     // an item cell's item
    std::uint32_t cooldownTotal = 0;
    std::uint32_t cooldownRemaining = 0;
    std::u16string text; // a skill's cooldown left as "mm:ss", over its icon; empty when ready
};

inline constexpr std::size_t kQuickBarCells = 10;

struct QuickBarView
{
    bool shown = false;
    bool lockButton = false;
    bool locked = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool vertical = false;
    std::uint8_t page = 0; // shown plus one
    std::array<std::u16string, kQuickBarCells> keyLabels;
    std::array<QuickSlotCellView, kQuickBarCells> cells;
    std::array<bool, kQuickBarCells> lit{}; // pressed for a click, or its key held
};

struct PotionCellsView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::array<std::u16string, 2> keyLabels;
    std::array<QuickSlotCellView, 2> cells;
    std::array<bool, 2> lit{}; // pressed under the pointer, or Z / X held
};

// The skill revolver: the previous, current and next cells of the shown page and, while
// expanded, the page's cells.
struct RevolverView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool vertical = false;
    bool expanded = false;
    std::uint8_t page = 0;
    std::int32_t current = 0;
    bool currentLit = false; // R held, or the left button down on the current cell
    std::array<QuickSlotCellView, 3> shownCells;
    std::size_t pageCellCount = 0;
    std::array<QuickSlotCellView, 6> pageCells;
};

// A cell dragged off a bar, the potion panel or the revolver's page, drawn at the pointer.
struct DraggedQuickSlotView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    QuickSlotCellView cell;
};

struct QuickSlotFramesView
{
    std::array<QuickBarView, 3> bars;
    PotionCellsView potions;
    RevolverView revolver;
    DraggedQuickSlotView dragged;
};

struct GmLiveRow
{
    std::u16string label;
    std::u16string value;
    std::uint32_t colour = 0xFFF4EEEC; // 0xAARRGGBB; the alpha is not used
};

struct GmLivePanelView
{
    std::vector<GmLiveRow> liveRows; // eight while the panel is on, else none
    std::int32_t livePanelX = 3;
    std::int32_t livePanelY = 3;
};

// The quest tracker at the right edge of the world: the active quests with their objectives.
struct QuestTrackerLine
{
    std::u16string name;
    std::int32_t current = 0;
    std::int32_t required = 0;
};

struct QuestTrackerEntry
{
    std::u16string title;
    std::uint8_t state = 0; // the quest's marker state: 1 ready to hand in, 3 under way
    std::vector<QuestTrackerLine> lines;
    bool complete() const { return state == 1; }
};

inline constexpr std::size_t kQuestTrackerEntries = 6;
inline constexpr std::int32_t kQuestTrackerWidth = 236;

struct QuestTrackerView
{
    bool shown = false;
    bool folded = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;
    std::vector<QuestTrackerEntry> entries; // at most six
    std::int32_t hidden = 0;                // active quests beyond the six listed
};

// The world's search box: the query, its matches and what Enter does for each.
struct HudSearchRow
{
    std::u16string kind;
    std::u16string name;
    std::u16string enterHint;
};

struct HudSearchView
{
    bool shown = false;
    std::u16string query;
    std::u16string hint;
    std::int32_t selected = 0;
    std::vector<HudSearchRow> rows; // at most twelve
};

// The own shoulder companion's status panel in the world: the kind's two-letter code on the
// badge, its ability and status line, the rest still to wait, and the name and description its
// tooltip shows. Not shown without a companion the server supports.
struct CompanionPanelView
{
    bool visible = false;
    bool ready = false;
    bool pending = false;
    std::u16string code;
    std::u16string name;
    std::u16string ability;
    std::u16string description;
    std::u16string status;
    std::uint32_t restRemaining = 0; // ms
    std::uint32_t restTotal = 0;     // ms
};

// The online reward panel: the countdown to the next reward for time online, its item and steps.
struct OnlineRewardStep
{
    InventoryItem item{};
    std::u16string description;
    std::u16string name;
    std::uint8_t state = 0; // 0 to do, 1 done, 2 current
};

struct OnlineRewardView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    InventoryItem item{};
    std::uint32_t remainingMs = 0;
    float progress = 0;
    bool claimable = false;
    bool stepsExpanded = false;
    std::u16string itemName;
    std::vector<OnlineRewardStep> steps;
};

} // namespace native
