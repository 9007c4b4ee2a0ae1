#pragma once
// The Item Automation window repeats one item service on one item without an NPC until a goal
// is met: Enhance to Target (0x0805 until the step reaches a target), Link All (0x0801 for each
// planned Tessera) and Extract All (0x0802 once for every linked Tessera). Its AutomationRun
// paces the attempts; the Enhance and Link windows' reply handlers pass the outcomes here. Link
// setups are kept in three slots of the player settings under LINK_SETUPS.

#include "client/features/items/automation_run.h"
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_action_facts.h"
#include "client/ui/snapshot/craft_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kItemAutomationWidth = 400;
// The kind of the message box that asks before a risky run; its yes starts the run.
inline constexpr std::int32_t kPromptItemAutomationStart = 17;

enum ItemAutomationMode : std::uint8_t
{
    kAutomateEnhance = 0,
    kAutomateLinkAll = 1,
    kAutomateExtractAll = 2,
};

std::uint32_t CountBagItems(const AuthoritativeInventory& inventory, std::uint16_t key);
bool EnoughFreeCellsForGems(const AuthoritativeInventory& inventory, const InventoryItem& item);
// Max attempts stepped: 1 up is 10, else by 10 below 100 and 50 from 100 on, within 1..999.
std::uint16_t StepMaxAttempts(std::uint16_t value, std::int32_t direction);

struct ItemAutomationState
{
    bool open = false;
    std::uint8_t mode = 0;
    InventoryAddress itemAddress = 0;
    InventoryItem itemCopy;
    std::int32_t targetStep = 1;
    std::int32_t materialPerTry = 1;
    std::int32_t onFailure = 0;
    std::int32_t setupIndex = 0;
    std::uint16_t varudezKey = 0;
    bool protection = false;
    bool catalyst = false;
    bool includeFavorites = false;
    std::array<std::uint8_t, 6> slotTessera{};
    std::vector<std::uint8_t> plannedLinks;
    std::uint16_t maxAttempts = 50;
    std::uint16_t mapAtStart = 0;
    std::uint32_t rate = 0;
    std::uint32_t cost = 0;
    bool rateKnown = false;
    bool rateRequested = false;
    std::uint32_t rateRequestTick = 0;
    std::u16string status;
    std::array<std::int32_t, 2> offset{};
    bool dragging = false;
    std::array<std::int32_t, 2> grab{};
    // The warning was shown: the next Start press starts anyway.
    bool confirmPending = false;
};

class ItemAutomationWindow
{
  public:
    explicit ItemAutomationWindow(EnhanceWindowHost& host) : host_(host) {}

    void open(std::uint8_t mode, InventoryAddress address);
    void close();
    bool isOpen() const { return state_.open; }
    bool running() const { return run_.running(); }
    const ItemAutomationState& state() const { return state_; }
    const AutomationRun& run() const { return run_; }

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    bool mouseUp();
    void adjustSetting(std::int32_t row, std::int32_t direction);
    void start();
    void step();
    void requestRate();
    // The Link window offers every rate reply here first; true when it was asked for here.
    bool takeRate(std::uint32_t rate, std::uint32_t cost);
    void onEnhanceReply(std::uint8_t group, std::uint8_t slot, bool success);
    // 0 when it took the reply, else the mode that would.
    std::uint8_t onLinkReply(bool link, std::uint8_t group, std::uint8_t slot, bool success);
    void report();
    // The warning text; true for a risk without protection; favouriteKept when the protection
    // item would be a kept favourite.
    bool warning(std::u16string& text, bool& favouriteKept);
    void saveSetup();
    void loadSetup();
    // Returning to the login screen: the run ends unreported.
    void dropRun();
    ItemAutomationView view(std::int32_t mouseX, std::int32_t mouseY);

    std::vector<std::uint16_t> varudezCandidates(bool includeFavorites);
    std::vector<std::uint8_t> linkCandidates(bool includeFavorites);
    std::vector<std::uint8_t> plannedLinks() const;
    std::array<std::int32_t, 2> origin(std::int32_t rows) const;
    std::int32_t rowCount();

  private:
    struct Snapshot
    {
        AuthoritativeInventory inventory;
        InventoryMarks marks;
        std::uint32_t gold = 0;
        std::uint16_t map = 0;
    };
    std::optional<Snapshot> snapshot();
    const ItemDefinition* definition(std::uint8_t type, std::uint8_t id);
    std::int32_t slotCount(const InventoryItem& item);
    std::int32_t currentStep() const;
    bool ready(const Snapshot& s);
    void queue(const WorldPacket& packet);
    bool usable(const Snapshot& s, std::uint8_t group, std::uint8_t slot, bool includeFavorites) const;
    std::optional<InventoryAddress> findStack(const Snapshot& s, bool includeFavorites, const ItemTest& test) const;
    std::string itemName(std::uint8_t type, std::uint8_t id);

    EnhanceWindowHost& host_;
    ItemAutomationState state_;
    AutomationRun run_;
};

} // namespace native
