#pragma once
// The item-service windows in the running world: they sit in the NPC dialogs' service chain
// ahead of the quest services (input, replies, quantity answers), and are opened from the bag
// sheet's buttons without an NPC.

#include "client/features/items/craft_panel.h"
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_automation.h"
#include "client/features/items/link_window.h"
#include "client/features/items/random_creation.h"
#include "client/features/items/recreate_window.h"
#include "client/features/items/rizudiv_adaduv_window.h"
#include "client/features/items/varudez_cube.h"
#include "client/features/trade/npc_service_extension.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ItemWindows;
class MarketDesk;
class NpcTrade;
class NpcTradeHost;
struct WorldState;

// What the item-service windows reach of the world session: the NPC dealings whose service chain
// they sit in, the bag window, the market (made after them) and the few calls the world entry
// flow answers. The world entry flow makes it; every part outlives the desk.
struct ItemServiceLinks
{
    NpcTrade& trade;
    NpcTradeHost& tradeHost;
    ItemWindows& items;
    const std::unique_ptr<MarketDesk>& market;
    const std::shared_ptr<WorldState>& worldState;
    const bool& remote; // the item services may be used away from an NPC
    std::function<std::string(std::uint32_t)> messageText;
    std::function<void(int, const std::string&)> chatText;
    std::function<std::uint64_t()> nowMs;
    std::function<bool(std::int32_t, const std::u16string&)> showServiceBox;
    std::function<std::optional<std::u16string>(std::u16string_view, std::u16string_view)> readSetting;
    std::function<bool(std::u16string_view, std::u16string_view, const std::u16string&)> writeSetting;
};

class ItemServiceDesk final : public NpcServiceExtension, public EnhanceWindowHost
{
  public:
    ItemServiceDesk(ItemServiceLinks links, NpcServiceExtension* next)
        : links_(std::move(links)), next_(next), enhance_(*this), link_(*this), creation_(*this),
          recreate_(*this), cube_(*this, creation_), square_(*this), craftPanel_(*this, square_),
          automation_(*this)
    {
        setUpSquare();
    }

    EnhanceWindow& enhance() { return enhance_; }
    LinkWindow& link() { return link_; }
    RandomCreationWindow& randomCreation() { return creation_; }
    RecreateWindow& recreate() { return recreate_; }
    VarudezCubeWindow& varudezCube() { return cube_; }
    RizudivAdaduvWindow& rizudivAdaduv() { return square_; }
    CraftPanel& craftPanel() { return craftPanel_; }
    ItemAutomationWindow& itemAutomation() { return automation_; }
    bool showYesNoBox(std::int32_t kind, const std::u16string& text) override
    {
        return links_.showServiceBox(kind, text);
    }
    // The item menu's "Enhance to...", "Link All..." and "Extract All...".
    void openItemAutomation(std::uint8_t mode, InventoryAddress address);
    // The bag sheet's Craft button: the panel over the open Rizudiv Adaduv, or over the first
    // one of the bags; the chat says so when there is none.
    bool openCraftPanel();
    // A right-clicked bag item that nothing else took: a Rizudiv Adaduv opens its window.
    bool useChaoticSquare(InventoryAddress address);
    bool openChaoticSquare(InventoryAddress address);
    // A new world: the cube's rules and the square's recipe table.
    void enterWorld(const GameData* gameData);
    bool chaoticSquareRightClick(std::int32_t x, std::int32_t y);
    // A right-clicked bag item that no service window took: the Varudez Cube opens on its cube.
    bool useVarudezCube(InventoryAddress address);
    // Any item-service window open, at an NPC or from the bags.
    bool serviceWindowOpen();
    // The blacksmith's Link (1) and Enhance (0) buttons: the window of the NPC that is talked to.
    bool openFromNpc(std::uint8_t service);
    // The watchdog fired for a request of these windows.
    void requestTimedOut();
    // The bag sheet's service buttons: 0 Enhance, 1 Link, 2 Recreate (with shift its single-item
    // mode). Refusals go to the chat.
    bool openWithoutNpc(std::uint8_t service, bool shift);
    // A right click on a bag cell while a service window is open; true when one took it.
    bool placeFromBag(InventoryAddress address);
    // Once a frame after the NPC replies.
    void update();
    void closeAll();
    std::uint8_t blockReason();

    // The NPC dialogs' chain.
    bool runNpcAction(char letter) override;
    bool runDialogOption(char code) override;
    bool openRecreateAtNpc(std::uint8_t mode);
    bool runQuestButton() override;
    bool questButtonEnabled(const NpcRecord& npc) override;
    bool mouseDown(std::int32_t x, std::int32_t y) override;
    bool mouseUp(std::int32_t x, std::int32_t y) override;
    bool mouseMove(std::int32_t x, std::int32_t y) override;
    bool mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // Its open windows (at an NPC or from the bags), then the services after it.
    bool windowsOpen() const override;
    bool covers(std::int32_t x, std::int32_t y) const override;
    void npcReply(const WorldPacket& packet) override;
    bool answerPrompt(std::int32_t kind, bool yes) override;
    void serviceWindowsClosed() override;
    bool quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress, std::int32_t quantity) override;

    // What the windows use.
    WorldState* world() override;
    const ItemDefinitionMap* itemDefinitions() override;
    std::string messageText(std::uint32_t number) override;
    std::vector<std::u16string> wrapText(const std::string& text, std::int32_t width) override;
    void chatText(int channel, const std::string& text) override;
    void uiSound(std::int32_t slot) override;
    std::uint32_t nowMs() override;
    std::array<std::int32_t, 2> viewportSize() override;
    BusyBagCells& busyCells() override;
    PendingItemRequest& pendingRequest() override;
    std::uint32_t serviceNpcId() override { return remote_ ? 0 : npcId_; }
    bool serviceRemote() override { return remote_; }
    bool serviceContextSet() override { return remote_ || npcId_ != 0; }
    bool sheetOpen() override;
    void openSheet() override;
    std::array<std::int32_t, 2> sheetOrigin() override;
    std::optional<InventoryAddress> carriedItem() override;
    void endCarry() override;
    void openQuantityPopup(std::int32_t purpose, InventoryAddress address, std::int32_t bound) override;
    bool quantityPopupOpen(std::int32_t purpose) override;
    void closeQuantityPopup() override;
    void closeInteraction() override;
    void backToServiceMenu() override;
    std::uint8_t characterFaction() override;
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override;
    bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override;
    bool itemServicesAvailable() override { return blockReason() == 0; }
    void enhanceAnswered(std::uint8_t group, std::uint8_t slot, bool success) override;
    bool automationTakesRate(std::uint32_t rate, std::uint32_t cost) override;
    void linkAnswered(bool link, std::uint8_t group, std::uint8_t slot, bool success) override;

  private:
    ItemServiceLinks links_;
    NpcServiceExtension* next_;
    EnhanceWindow enhance_;
    LinkWindow link_;
    RandomCreationWindow creation_;
    RecreateWindow recreate_;
    VarudezCubeWindow cube_;
    RizudivAdaduvWindow square_;
    CraftPanel craftPanel_;
    ItemAutomationWindow automation_;
    std::array<std::int32_t, 2> pointer_{};
    // The automation window's place and size as of the last frame (its height follows its rows).
    std::optional<std::array<std::int32_t, 4>> automationBox_;
    void setUpSquare();
    bool remote_ = false;
    std::uint32_t npcId_ = 0;
};

} // namespace native
