#pragma once
// The Enhance window: an item, the material its definition asks for and a Varudez go in; one
// attempt is asked of the server with 0x0805, its answer rewrites the item's craft code, and
// the next Varudez and material are taken from the bags so that the player can go again.

#include "client/features/items/item_services.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct WorldState;

inline constexpr std::uint16_t kOpcodeEnhance = 0x0805;
inline constexpr std::int32_t kQuantityEnhanceMaterial = 5;
inline constexpr std::int32_t kEnhanceWindowWidth = 505;
inline constexpr std::int32_t kEnhanceWindowHeight = 363;

struct EnhanceRequest
{
    std::uint8_t varudezGroup = 0, varudezSlot = 0;
    std::uint8_t materialGroup = 255, materialSlot = 0, materialQuantity = 0;
    std::uint8_t targetGroup = 0, targetSlot = 0;
    bool protect = false;
    std::uint32_t npcId = 0;
};
WorldPacket BuildEnhanceRequest(const EnhanceRequest& request);

struct EnhanceReply
{
    bool success = false;
    std::uint8_t varudezGroup = 0, varudezSlot = 0, varudezCount = 0;
    std::uint8_t materialGroup = 0, materialSlot = 0, materialCount = 0;
    std::uint8_t targetGroup = 0, targetSlot = 0;
    std::uint32_t gold = 0;
    std::array<char, 21> craftCode{};
};
bool IsEnhanceReply(std::uint16_t opcode);
// None for another opcode or fewer than 34 bytes.
std::optional<EnhanceReply> ParseEnhanceReply(const WorldPacket& packet);

struct EnhanceOutcome
{
    bool valid = false;
    bool success = false;
    std::uint8_t step = 0;
    std::uint16_t itemKey = 0;
    std::int32_t levelsLost = 0;
};
// Applies the answer to the mirror; the craft code is written zero-filled behind its NUL.
EnhanceOutcome ApplyEnhanceReply(AuthoritativeInventory& inventory, const EnhanceReply& reply,
                                 const ItemDefinitionMap& definitions);

std::uint32_t EnhanceGoldCost(std::uint8_t costGrade);
// "1,234,567".
std::string GroupedGold(std::uint32_t gold);

struct EnhanceResultBanner
{
    std::uint8_t state = 0; // 1 success, 2 failed, 3 failed with loss
    std::uint32_t until = 0;
    std::int32_t levelsLost = 0;
    std::uint8_t valueAt(std::uint32_t now) const { return static_cast<std::int32_t>(now - until) < 0 ? state : 0; }
};
EnhanceResultBanner MakeEnhanceResultBanner(bool success, std::int32_t levelsLost, std::uint32_t now);

// The 32 x 32 cell squares and the drop squares grown by 8 pixels each side; window-relative.
std::optional<std::int32_t> EnchantCellAt(std::int32_t x, std::int32_t y);
std::optional<std::int32_t> EnchantCellDropAt(std::int32_t x, std::int32_t y);

// What the window needs of the program around it.
class EnhanceWindowHost
{
  public:
    virtual ~EnhanceWindowHost() = default;
    virtual WorldState* world() = 0;
    virtual const ItemDefinitionMap* itemDefinitions() = 0;
    virtual std::string messageText(std::uint32_t number) = 0;
    // Game text wrapped to a width, as display lines.
    virtual std::vector<std::u16string> wrapText(const std::string& text, std::int32_t width) = 0;
    virtual void chatText(int channel, const std::string& text) = 0;
    virtual void uiSound(std::int32_t slot) = 0;
    virtual std::uint32_t nowMs() = 0;
    virtual std::array<std::int32_t, 2> viewportSize() = 0;
    virtual BusyBagCells& busyCells() = 0;
    virtual PendingItemRequest& pendingRequest() = 0;
    // The service context: its NPC id (0 opened from the bags), its name line and title line.
    virtual std::uint32_t serviceNpcId() = 0;
    virtual bool serviceRemote() = 0;
    // Whether a service context is set at all: an NPC talked to, or a service opened from the bags.
    virtual bool serviceContextSet() = 0;
    virtual bool sheetOpen() = 0;
    virtual void openSheet() = 0;
    virtual std::array<std::int32_t, 2> sheetOrigin() = 0;
    virtual std::optional<InventoryAddress> carriedItem() = 0;
    virtual void endCarry() = 0;
    virtual void openQuantityPopup(std::int32_t purpose, InventoryAddress address, std::int32_t bound) = 0;
    virtual bool quantityPopupOpen(std::int32_t purpose) = 0;
    virtual void closeQuantityPopup() = 0;
    // The close button ends the interaction; Back returns to the NPC's service menu.
    virtual void closeInteraction() = 0;
    virtual void backToServiceMenu() = 0;
    // After every valid answer, for the automation that may be waiting on it.
    virtual void enhanceAnswered(std::uint8_t group, std::uint8_t slot, bool success)
    {
        (void)group, (void)slot, (void)success;
    }
    // The Link window's hooks: a rate the automation takes is not shown, every link or extract
    // result is reported, and the faction picks the wording of the rate question.
    virtual bool automationTakesRate(std::uint32_t rate, std::uint32_t cost)
    {
        (void)rate, (void)cost;
        return false;
    }
    virtual void linkAnswered(bool link, std::uint8_t group, std::uint8_t slot, bool success)
    {
        (void)link, (void)group, (void)slot, (void)success;
    }
    virtual std::uint8_t characterFaction() { return 0; }
    // The game's yes/no message box with a question of the given kind; false when none can be
    // shown (another box is up, or the host has none).
    virtual bool showYesNoBox(std::int32_t kind, const std::u16string& text)
    {
        (void)kind, (void)text;
        return false;
    }
    // Whether the item services may be used without an NPC now.
    virtual bool itemServicesAvailable() { return true; }
    // The player settings (the crafting lists, the link setups); a failed write answers false.
    virtual std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key)
    {
        (void)section, (void)key;
        return std::nullopt;
    }
    virtual bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value)
    {
        (void)section, (void)key, (void)value;
        return false;
    }
};

struct EnhanceCell
{
    std::uint8_t group = 0, slot = 0;
    bool set = false;
};

struct EnhanceRefill
{
    bool armed = false;
    std::uint8_t varudezGroup = 0, varudezSlot = 0;
    std::uint8_t materialGroup = 255, materialSlot = 0;
    std::uint8_t varudezTypeId = 0;
    std::uint8_t materialQuantity = 0;
};

struct EnhanceWindowState
{
    bool open = false;
    std::array<std::int32_t, 2> origin{};
    std::array<EnhanceCell, 3> cells{}; // the target, the material, the Varudez
    std::uint8_t materialQuantity = 0;
    InventoryAddress pendingMaterial = 0;
    std::pair<std::uint8_t, std::uint8_t> requiredMaterial{};
    std::int32_t pressedCell = -1;
    std::int32_t pressedPart = 0; // 1 close, 2 Back, 3 Enhance, 6 Yes/OK, 7 No, 14 dragging
    std::array<std::int32_t, 2> dragOffset{};
    std::uint8_t popupKind = 0; // 4 a yes/no question, 22 a message
    std::vector<std::u16string> popupLines;
    bool popupShown = false;
    bool questionPending = false;
    bool flashActive = false;
    std::uint32_t flashEnd = 0;
    bool flashFalling = false; // the flash passed its brightest and fades out
    std::int32_t flashAlpha = 0;
    EnhanceResultBanner banner;
    EnhanceRefill refill;
    std::vector<std::u16string> description;
    float descriptionScroll = 0;
    std::uint64_t seenMoves = 0;
    std::u16string nameLine;
    std::u16string titleLine;
};

struct EnhanceCounters
{
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;
};

class EnhanceWindow
{
  public:
    explicit EnhanceWindow(EnhanceWindowHost& host) : host_(host) {}

    void open(const std::u16string& nameLine, const std::u16string& titleLine);
    void close();
    bool isOpen() const { return state_.open; }
    const EnhanceWindowState& state() const { return state_; }
    const EnhanceCounters& counters() const { return counters_; }

    // A bag click or the item menu's Enhance action.
    void placeItem(InventoryAddress address);
    void placeInCell(std::int32_t cell, InventoryAddress address);
    void setTarget(InventoryAddress address);
    void setMaterial(InventoryAddress address, std::uint8_t quantity);
    void clearCell(std::int32_t index);
    // The Enhance button, and the request it leads to.
    void start();
    void sendRequest(bool protect);
    // The popup of the window, every message and question goes through it.
    void showPopup(std::uint8_t kind, const std::string& text);

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);

    // True when it took the packet (0x0805).
    bool handleReply(const WorldPacket& packet);
    void update();
    // The watchdog fired: nothing comes back to refill.
    void dropRefill() { state_.refill = {}; }
    EnchantWindowView view(std::int32_t mouseX, std::int32_t mouseY);

  private:
    std::optional<AuthoritativeInventory> snapshot();
    const ItemDefinition* definitionAt(const AuthoritativeInventory& inventory, const EnhanceCell& cell) const;
    void unmark(const EnhanceCell& cell);
    void refillCells(std::uint8_t group, std::uint8_t slot);

    EnhanceWindowHost& host_;
    EnhanceWindowState state_;
    EnhanceCounters counters_;
};

} // namespace native
