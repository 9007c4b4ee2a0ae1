#pragma once
// The quest and NPC service windows as the frame shows them. The repair, gatekeeper, quest
// journal and quest offer windows have their own records (absolute positions, original button
// states: 0 normal, 1 under the mouse, 2 pressed, 3 disabled); the store and announcement are
// open panels with their texts, buttons and item cells placed relative to their corner, in the
// order they are drawn (the last on top).

#include "client/ui/snapshot/inventory_view.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct QuestPanelText
{
    std::int32_t x = 0, y = 0;
    std::u16string text;
    std::uint32_t argb = 0xFFFFFFFF;
};

struct QuestPanelButton
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::u16string label;
    std::int32_t state = 0; // 0 normal, 1 hovered, 2 pressed, 3 disabled
};

struct QuestPanelCell
{
    std::int32_t x = 0, y = 0; // the 32 x 32 icon's corner
    std::uint8_t itemType = 0, itemNumber = 0, count = 0;
};

struct QuestPanelView
{
    std::string name; // "quest", "journal", "gatekeeper", "store", "blacksmith", "announcement"
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::u16string title;
    std::vector<QuestPanelText> texts;
    std::vector<QuestPanelButton> buttons;
    std::vector<QuestPanelCell> cells;
};

// The blacksmith's repair window with its service buttons.
struct NpcRepairView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::array<std::int32_t, 4> buttonStates{}; // Repair All, Cancel, Link/Extract, Enchant
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> outlinedTexts; // the service title line
    std::vector<DialogTextItem> texts;         // the NPC's name and text lines
    FramedPieceList repairList;                // the price of what the pointer is on
};

// The gatekeeper's three destinations and the travel confirmation box.
struct GatekeeperView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::array<std::int32_t, 3> destinationStates{};
    NpcScrollBarView scrollBar;
    bool confirmOpen = false;
    std::int32_t confirmX = 0, confirmY = 0; // absolute
    std::int32_t confirmOkState = 0, confirmCancelState = 0;
    std::vector<DialogTextItem> outlinedTexts;
    std::vector<DialogTextItem> texts; // name, text lines, destination names, fees, currency word
    std::vector<DialogTextItem> confirmTexts;
};

struct QuestJournalRow
{
    bool marked = false;  // the quest's goal is met
    std::int32_t rowY = 0; // absolute y of the row's mark
};

struct QuestJournalView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t closeState = 0;
    std::int32_t quitState = 0;
    std::vector<QuestJournalRow> rows;
    std::array<NpcScrollBarView, 3> scrollBars{}; // the quest list and the two text areas
    std::vector<DialogTextItem> texts;
};

struct QuestOfferView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    bool isOffer = false; // a quest offered (Take / Cancel); else one completed (OK)
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::int32_t takeState = 0, cancelState = 0, okState = 0;
    bool takeShown = false, cancelShown = false, okShown = false;
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> outlinedTexts;
    std::vector<DialogTextItem> texts; // NPC name, quest name, quest text, reward lines (0xFFFFFF00)
};

struct QuestWindowsView
{
    NpcRepairView repair;
    GatekeeperView gatekeeper;
    QuestJournalView journal;
    QuestOfferView offer;
    VaultView vault;                    // the store
    WarehouseView warehouse;            // the guild storage
    std::vector<QuestPanelView> panels; // the announcement and the guild panels
};

} // namespace native
