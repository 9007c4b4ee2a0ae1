#pragma once
// The NPC side of the world for the application's life: the walk up to a chosen NPC, the open
// interaction and its dialog window, the open service window (one kind at a time), the NPC
// shop, the quantity popup, the yes/no prompt kinds and the NPC replies of each frame.
// Everything runs on the main thread; the world state's mutex is taken for each read of the
// world and each queued request, and chat lines, sounds and boxes come after it is released.

#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/features/trade/bank_window.h"
#include "client/features/trade/combination_windows.h"
#include "client/features/trade/guild_house_windows.h"
#include "client/features/trade/npc_dialog.h"
#include "client/features/trade/npc_service_extension.h"
#include "client/features/trade/npc_shop.h"
#include "client/features/trade/npc_window_frame.h"
#include "client/features/trade/quantity_popup.h"
#include "client/features/trade/trade_window.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"
#include "client/world/npc_services.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

struct GuildModel;
struct WorldState;

// Interface sound slot of a refusal.
inline constexpr std::int32_t kRefusalSound = 6;
inline constexpr std::int32_t kRefusalChannel = 31;
inline constexpr std::int32_t kItemNoticeChannel = 18;
// The modal state of the yes/no prompt box.
inline constexpr std::int32_t kModalYesNoPrompt = 13;

enum ServiceWindowKind : std::int32_t
{
    kServiceNone = 0,
    kServiceGatekeeper = 1,
    kServiceShop = 2,
    kServiceStore = 3,
    kServiceGuildStorage = 4,
    kServiceBlacksmith = 5,
    kServiceLink = 7,
    kServiceEnhance = 13,
    kServiceRecreateRunes = 14,
    kServiceRecreateSingle = 16,
    kServiceRandomCreation = 17,
    kServiceVarudezCube = 21,
    kServiceRizudivAdaduv = 22,
};

enum PromptKind : std::int32_t
{
    kPromptShopBuy = 1,
    kPromptShopSell = 2,
    kPromptReset = 3,
    kPromptQuestAbandon = 4,
    kPromptStoreWithdrawal = 5,
    kPromptGuildStorageTakeOut = 6,
    kPromptRepair = 7,
    kPromptItemRepair = 18,
    kPromptSellJunk = 19,
    kPromptDisplayMode = 21,
};

// The NPC of the open interaction.
struct NpcIdentity
{
    std::uint32_t worldId = 0;
    std::uint8_t type = 0;
    std::uint16_t number = 0;
};

// The move target an approach follows: kind 2 is an NPC; the key tells instances apart.
struct NpcApproachTarget
{
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
    std::uint64_t key = 0;
    bool operator==(const NpcApproachTarget&) const = default;
};

struct NpcApproachMove
{
    std::array<float, 3> move{};
    float heading = 0.0f;
};

// What the NPC dealings need of the program around them.
class NpcTradeHost
{
  public:
    virtual ~NpcTradeHost() = default;
    virtual WorldState* world() = 0; // null outside the world
    virtual const NpcQuestData* npcQuestData() = 0;        // null when not loaded
    virtual const ItemDefinitionMap* itemDefinitions() = 0; // null when not loaded
    virtual std::u16string messageText(std::uint32_t number) = 0;
    virtual void chatLine(std::int32_t channel, const std::u16string& text) = 0;
    virtual void playUiSound(std::int32_t slot) = 0;
    // The greeting broken into lines no wider than `width` pixels of the 13-pixel font.
    virtual std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t width) = 0;
    // The same with the text's figure markers kept; a host that reads no markup has none.
    virtual NpcDescription wrapDescription(const std::u16string& text, std::int32_t width)
    {
        return NpcDescription{wrapText(text, width), 0.0f, {}};
    }
    virtual std::array<float, 3> playerPosition() = 0;
    virtual std::uint16_t currentMap() = 0;
    virtual std::uint8_t playerSide() = 0;   // the faction byte, 0 or 1
    virtual std::uint8_t playerFamily() = 0; // 0..3
    virtual std::uint8_t playerSex() { return 0; } // 0 or 1
    virtual std::array<std::int32_t, 2> viewportSize() = 0;
    // The inventory sheet: whether it is open, opening it, its corner, whether a point lies
    // in its item area, and the bag item it is carrying (ended when the shop takes it).
    virtual bool sheetOpen() = 0;
    virtual void openSheet() = 0;
    virtual std::array<std::int32_t, 2> sheetOrigin() = 0;
    virtual bool sheetItemArea(std::int32_t x, std::int32_t y) = 0;
    virtual std::optional<InventoryAddress> sheetCarriedItem() = 0;
    virtual void endSheetCarry() = 0;
    // Moves the sheet's corner (a window that opens beside it makes room).
    virtual void moveSheet(std::int32_t x, std::int32_t y) { (void)x, (void)y; }
    // The modal box: opens it with the prompt kind unless a box is up (then false).
    virtual bool showMessageBox(std::int32_t kind, const std::u16string& text) = 0;
    // Closes the box when it shows one of these prompt kinds.
    virtual void closeMessageBoxOfKinds(const std::vector<std::int32_t>& kinds) = 0;
    virtual bool messageBoxUp() = 0;
    // The full-screen notice box with its OK alone: shown unless a box is up (then false);
    // `replace` closes a notice that is up first.
    virtual bool showNoticeBox(const std::u16string& text, bool replace)
    {
        (void)text, (void)replace;
        return false;
    }
    // Whether that notice box is up, and its closing by a window that goes.
    virtual bool noticeBoxUp() { return false; }
    virtual void closeNoticeBox() {}
    // Where the world draws the NPC now; none when it is not drawn.
    virtual std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t worldId) = 0;
    // The drawn NPC is in a motion other than standing (the talk waits until it stands).
    virtual bool drawnNpcBusy(std::uint32_t worldId) = 0;
    // The own character is inside a held action (both of its action flags set): the talk waits.
    virtual bool ownActionHeld() { return false; }
    // Values of the reset results are four bytes wide with the extended layout, else two.
    virtual bool wideValues() = 0;
    // The bag cells an open service or trade window holds (bag below 6, cell below 24):
    // the inventory draws the marks and no other window moves a marked item.
    virtual void markBagCellBusy(std::uint8_t bag, std::uint8_t cell, bool busy) = 0;
    // The chat's input line gives the keyboard up to a window's text field.
    virtual void resetChatInput() = 0;
    // A bank withdrawal's answer came back (a bag named: success), for the reward features.
    virtual void notifyBankWithdrawal(bool) {}
    // The store is in use without an NPC (an item opened it through the store skill's cue).
    virtual bool portableStoreInUse() { return false; }
    // The store window opened: the item mall closes, also after the server closed it.
    virtual void storeOpened() {}
    // A skill reset went through: the character's learned skills are gone.
    virtual void skillsReset() {}
    // The guild record the guild frames keep current; null outside the world.
    virtual GuildModel* guildModel() { return nullptr; }
};

struct NpcTradeCounters
{
    std::uint64_t dialogsOpened = 0;
    std::uint64_t dialogsClosed = 0;
    std::uint64_t distanceCloses = 0; // closed because the player walked out of reach
    std::uint64_t talkRequests = 0;
    std::uint64_t shopRequests = 0;
    std::uint64_t repliesHandled = 0;
    std::uint64_t repliesFailed = 0;
};

class NpcTrade
{
  public:
    explicit NpcTrade(NpcTradeHost& host)
        : host_(host), combination_(host), bank_(host), guildHouse_(host),
          tradeWindow_(host, [this](InventoryAddress address, std::uint8_t cell, std::int32_t bound) {
              openQuantityPopup(kQuantityMarketStock, address, cell, bound);
          })
    {
    }

    // The approach (the movement step asks each frame while walking to a target).
    void beginNpcApproach(const NpcApproachTarget& target);
    void endNpcApproach() { approaching_ = false; }
    bool approaching() const { return approaching_; }
    std::optional<NpcApproachMove> npcApproachStep(const std::optional<NpcApproachTarget>& current, float speed,
                                                   float dtc);
    std::optional<std::array<float, 3>> npcWorldPosition(std::uint32_t worldId);
    void startNpcInteraction(std::uint32_t worldId);
    // Once a frame from the world tick: the distance upkeep, the NPC replies and item notices.
    void updateNpcDialogDistance();
    void updateNpcServices();
    // The frame's item notices to the chat, each naming its item (channel 18).
    void deliverItemNotices();
    void closeNpcDialog();

    // The dialog window.
    void openNpcDialogGreeting(const NpcRecord& npc);
    void openNpcDialogWindow();
    void runNpcDialogButton(std::int32_t button);

    // Input of the NPC windows (the window procedure's order): true when taken.
    bool npcWindowsMouseDown(std::int32_t x, std::int32_t y);
    bool npcWindowsMouseUp(std::int32_t x, std::int32_t y);
    bool npcWindowsMouseMove(std::int32_t x, std::int32_t y);
    bool npcWindowsMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    // Whether any NPC window is up, and whether the point lies on one of them: the talk dialog,
    // the service window that is up and the services' own windows.
    bool npcWindowsOpen() const;
    bool npcWindowsCover(std::int32_t x, std::int32_t y) const;
    bool quantityPopupMouseDown(std::int32_t x, std::int32_t y);
    bool quantityPopupMouseUp(std::int32_t x, std::int32_t y);
    bool quantityPopupChar(char16_t code) { return popup_.character(code); }
    // Key messages stay with the popup's or the trade money entry's text while it is edited.
    bool textEntryCapturesKey() const { return popup_.capturesKeys() || tradeWindow_.textEntryCapturesKeys(); }
    void closeServiceWindows();

    // The shop.
    void openNpcShop();
    void buyFromNpcShop(std::size_t shopIndex);
    void sellToNpcShop(InventoryAddress address);
    void tradeWithNpcShop(std::int32_t purpose, InventoryAddress address, std::uint8_t shopIndex, std::uint8_t count);
    // OK of the quantity popup.
    void confirmQuantityPopup(std::int32_t quantity);
    void openQuantityPopup(std::int32_t purpose, InventoryAddress address, std::uint8_t detail, std::int32_t bound);

    // The yes/no prompt: asks when no box is up; the answer runs the kind's action.
    bool showMessageBox(std::int32_t kind, const std::u16string& text);
    void answerYesNoPrompt(std::int32_t kind, bool yes);
    // A request of an open interaction (0x0204): the caller's four bytes and the NPC, or NPC 0
    // for the store in use without one.
    void sendNpcInteractionRequest(const std::array<std::uint8_t, 4>& bytes);
    void handleNpcReply(const WorldPacket& packet);

    // The remake and creation windows (kinds 15 and 18): opened by the dialog options 'z' and
    // '~'; the bag's right click on a cell while one is up lays the cell's item into it.
    void openCombinationWindow(std::int32_t kind);
    bool placeItemInNpcWindow(std::uint8_t bag, std::uint8_t cell);
    CombinationWindowView combinationView(std::int32_t mouseX, std::int32_t mouseY);
    // The talk dialog's record for the frame (closed while the dialog window is).
    NpcTalkView talkView(std::int32_t mouseX, std::int32_t mouseY) const;
    // The shop's record for the frame (closed unless the shop is the open service window).
    NpcShopView shopView(std::int32_t mouseX, std::int32_t mouseY) const;
    const CombinationWindows& combinationWindows() const { return combination_; }
    // The bank window (kind 6, the banker's action 'n') and the store it shows, which the
    // reward features read too.
    void openBankWindow();
    StorageWindowView bankView(std::int32_t mouseX, std::int32_t mouseY) const;
    const BankWindow& bankWindow() const { return bank_; }
    const BankStoredItems& bankStore() const { return bank_.store(); }
    // The guild house keeper's windows: the service manager (kind 10, action 'q') and the guild
    // house (kind 20, action 's'); the service attribute table is rebuilt at each world entry
    // from the guild house table's bytes (empty: the defaults).
    void openServiceManagerWindow();
    void openGuildHouseWindow();
    void enterWorldGuildServices(std::span<const std::uint8_t> block) { guildHouse_.enterWorld(block); }
    void guildReply(std::uint16_t opcode) { guildHouse_.guildReply(opcode); }
    ServiceManagerView serviceManagerView(std::int32_t mouseX, std::int32_t mouseY) const
    {
        return guildHouse_.serviceManagerView(serviceKind_, frame_, mouseX, mouseY);
    }
    GuildHouseView guildHouseView(std::int32_t mouseX, std::int32_t mouseY) const
    {
        return guildHouse_.guildHouseView(serviceKind_, frame_, mouseX, mouseY);
    }
    const GuildHouseWindows& guildHouseWindows() const { return guildHouse_; }
    const NpcWindowFrame& npcWindowFrame() const { return frame_; }
    // The exchange window between two players; updated with the NPC services each frame.
    TradeWindow& tradeWindow() { return tradeWindow_; }
    // A bag item released over the trade window; true when the window took the release.
    bool dropItemOnTradeWindow(InventoryAddress address, std::int32_t x, std::int32_t y);

    bool dialogOpen() const { return dialogOpen_; }
    const NpcIdentity& identity() const { return identity_; }
    const std::optional<NpcRecord>& dialogNpc() const { return dialogNpc_; }
    const NpcDialogWindow& dialogWindow() const { return dialog_; }
    std::int32_t serviceKind() const { return serviceKind_; }
    // The services above the trade state (none: their actions end the interaction).
    void setServiceExtension(NpcServiceExtension* extension) { extension_ = extension; }
    void setDialogWatcher(NpcDialogWatcher* watcher) { watcher_ = watcher; }
    // Opening a service window of the extension: its kind, nothing pressed.
    void setServiceKind(std::int32_t kind)
    {
        serviceKind_ = kind;
        servicePressedPart_ = 0;
    }
    const NpcShopWindow& shopWindow() const { return shop_; }
    const QuantityPopup& quantityPopup() const { return popup_; }
    void closeQuantityPopup() { popup_.close(); }
    const ResetTickets& resetTickets() const { return tickets_; }
    const NpcTradeCounters& counters() const { return counters_; }
    // The open NPC windows by name, for the run report.
    std::vector<std::string> openWindows() const;

  private:
    std::deque<WorldPacket> replyRoom_; // the room the frame's service replies are taken into
    std::u16string message(std::uint32_t number) { return host_.messageText(number); }
    void refuse(std::uint32_t number);
    const ItemDefinition* findItem(std::uint8_t type, std::uint8_t number);
    std::u16string itemName(std::uint8_t type, std::uint8_t number);
    void queue(const WorldPacket& packet);
    void handleShopReply(const WorldPacket& packet);
    void handleQuestCompletion(const WorldPacket& packet);
    void handleResetResult(const WorldPacket& packet);
    bool shopMouseDown(std::int32_t x, std::int32_t y);
    bool shopMouseUp(std::int32_t x, std::int32_t y);
    void askResetStage(std::uint8_t stage);
    // What OK confirmed, run for its purpose (the popup is closed already).
    void runQuantityConfirmation(const QuantityConfirmation& confirmation);
    void runDialogOption(char code);

    NpcTradeHost& host_;
    NpcServiceExtension* extension_ = nullptr;
    NpcDialogWatcher* watcher_ = nullptr;
    bool approaching_ = false;
    NpcApproachTarget approachTarget_;
    bool dialogOpen_ = false;
    NpcIdentity identity_;
    std::optional<NpcRecord> dialogNpc_;
    NpcDialogWindow dialog_;
    std::int32_t serviceKind_ = kServiceNone; // the NPC window that is up
    NpcWindowFrame frame_;
    CombinationWindows combination_;
    BankWindow bank_;
    GuildHouseWindows guildHouse_;
    TradeWindow tradeWindow_;
    std::int32_t servicePressedPart_ = 0;
    std::int32_t serviceDragOffsetX_ = 0;
    std::int32_t serviceDragOffsetY_ = 0;
    NpcShopWindow shop_;
    QuantityPopup popup_;
    std::uint8_t promptShopIndex_ = 0;
    std::uint8_t promptBag_ = 0;
    std::uint8_t promptSlot_ = 0;
    std::uint8_t promptStage_ = 0;
    ResetTickets tickets_;
    std::optional<std::uint32_t> blacksmithValue_;
    NpcTradeCounters counters_;
    // The pointer at the last mouse event the NPC windows saw: the popup opens there.
    std::array<std::int32_t, 2> cursor_{};
};

} // namespace native
