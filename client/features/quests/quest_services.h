#pragma once
// The quest log with the quest window and journal, the gatekeeper, the store and blacksmith
// windows and the world-entry announcement: the NPC services above the trade state. Each
// window is plain state with its input operations and a view for the frame; the trade state
// offers them the dialog's actions, the NPC replies and the prompt answers it does not run.
// Main thread only; the world state's mutex is taken for each read of the world and each
// queued request, and chat lines, sounds and boxes come after it is released.

#include "client/features/quests/quest_rules.h"
#include "client/features/quests/service_rules.h"
#include "client/features/trade/npc_trade.h"
#include "client/ui/snapshot/quest_windows_view.h"
#include "client/world/guild_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

// The layout's dock entry (NOTICE) that keeps the announcement's place.
inline constexpr std::size_t kAnnouncementDock = 4;

inline constexpr std::int32_t kPromptQuestChannel = 21;
inline constexpr std::int32_t kRepairDoneChannel = 34;
// The store window's name line while the store is used without an NPC.
inline constexpr std::uint32_t kPortableStoreName = 5299;
// The guild registry: its NPC service window kind and its yes/no prompt kind.
inline constexpr std::int32_t kServiceGuildRegistry = 11;
inline constexpr std::int32_t kPromptGuildRegistry = 12;

// What the services need of the program beyond the trade host.
class QuestServicesHost
{
  public:
    virtual ~QuestServicesHost() = default;
    // The class and sex of the character in the world (level, grade, family and faction are
    // read here from the world and the trade host).
    virtual std::uint8_t playerClassIndex() = 0;
    virtual std::uint8_t playerSex() = 0;
    // The original-section settings.
    virtual std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) = 0;
    virtual void writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) = 0;
    // The bag shown in the inventory sheet (1..5).
    virtual std::uint8_t sheetCurrentBag() = 0;
    // The blacksmith's item services: 0 Enhance, 1 Link; true when a window opened.
    virtual bool openBlacksmithService(std::uint8_t service)
    {
        (void)service;
        return false;
    }
    // The guild record the guild frames keep current (main thread); null outside the world.
    virtual GuildModel* guildModel() { return nullptr; }
    // The chat's word filter on a text: its match kind (0 none, 1 or 2 banned, 4 a name word)
    // and the word matched.
    virtual std::pair<int, std::string> filterWord(std::string_view text)
    {
        (void)text;
        return {0, {}};
    }
    // The game text's code page (0: none configured).
    virtual std::uint32_t textCodePage() { return 0; }
    // The chat input's text is dropped (the founding form takes the keyboard).
    virtual void clearChatInput() {}
};

struct QuestServiceCounters
{
    std::uint64_t questRequests = 0;
    std::uint64_t gatekeeperRequests = 0;
    std::uint64_t storeRequests = 0;
    std::uint64_t guildStorageRequests = 0;
    std::uint64_t repairRequests = 0;
};

class QuestServices final : public NpcServiceExtension, public NpcDialogWatcher
{
  public:
    QuestServices(NpcTrade& trade, NpcTradeHost& host, QuestServicesHost& services);
    ~QuestServices() override;
    QuestServices(const QuestServices&) = delete;
    QuestServices& operator=(const QuestServices&) = delete;

    // NpcServiceExtension.
    bool runNpcAction(char letter) override;
    bool runQuestButton() override;
    bool questButtonEnabled(const NpcRecord& npc) override;
    bool mouseDown(std::int32_t x, std::int32_t y) override;
    bool mouseUp(std::int32_t x, std::int32_t y) override;
    bool mouseMove(std::int32_t x, std::int32_t y) override;
    bool mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    bool covers(std::int32_t x, std::int32_t y) const override;
    void npcReply(const WorldPacket& packet) override;
    bool answerPrompt(std::int32_t kind, bool yes) override;
    void serviceWindowsClosed() override;
    // NpcDialogWatcher.
    bool keepDialogOnWalkAway() override;
    void npcDialogClosed() override { closeQuestWindow(); }

    // World entry: the log starts empty and the announcement opens when the settings allow.
    void enterWorld();
    // A map transfer or a gambling house visit starts: the announcement stores its choice and
    // closes.
    void mapTransferStarts() { saveAnnouncementShown(); }
    void gamblingHouseStarts() { saveAnnouncementShown(); }
    // The first press of a key (its packed key code): true when a window took it.
    bool keyDown(std::uint8_t packedKey);

    // The quest window.
    void openQuestWindow(const QuestWindowRecord& record);
    void closeQuestWindow();
    // The journal.
    void toggleQuestJournal();
    bool journalOpen() const { return journal_.open; }
    // Escape's close: the open flag and the selection.
    void closeQuestJournal();
    // The journal's corner (it opens where it was left) and whether a press at a point of it,
    // relative to the corner, lands on a bare part: the part the window manager drags it by.
    std::pair<std::int32_t, std::int32_t> journalOrigin() const { return {journal_.originX, journal_.originY}; }
    void placeJournal(std::int32_t x, std::int32_t y);
    bool journalGripsAt(std::int32_t x, std::int32_t y) const;
    void journalSelectQuest(std::uint16_t quest);
    // The gatekeeper, store and blacksmith windows.
    void openGatekeeperWindow();
    void openNpcStoreWindow();
    void openNpcServiceWindow();
    void withdrawFromStore(std::uint8_t cell, std::uint8_t bag, std::uint8_t slot);
    // The guild storage (action 'r'): taking storage cell k out into a bag cell.
    void openGuildStorage();
    void withdrawFromGuildStorage(std::uint32_t cell, std::uint8_t bag, std::uint8_t slot);
    std::int32_t guildStoragePage() const { return guildStore_.page; }
    // The stored item under the point of the open warehouse or guild storage, while neither
    // carries one (none elsewhere).
    std::optional<InventoryItem> storedItemAt(std::int32_t x, std::int32_t y);
    // The guild registry (action 'o'): its typing, per-frame step and closing.
    void openGuildRegistry();
    void closeGuildRegistry();
    bool guildRegistryChar(char16_t character);
    bool guildRegistryCapturesKey() const { return registry_.active && registry_.mode == 4; }
    void updateGuildRegistry(float seconds, bool tabDown);
    bool guildRegistryActive() const { return registry_.active; }
    std::int32_t guildRegistryMode() const { return registry_.mode; }
    std::uint32_t selectedGuild() const { return registry_.selectedGuildId; }
    const std::string& registryNameField() const { return registry_.nameField; }
    void requestRepair(std::uint8_t group, std::uint8_t slot, std::uint32_t cost);
    void sendRepairRequest(std::uint8_t group, std::uint8_t slot);
    // The item menu's Repair: asks prompt kind 18 with the item's price; false when the item
    // cannot be repaired (nothing asked).
    bool askItemRepair(std::uint8_t group, std::uint8_t slot);
    // The announcement.
    void openAnnouncementWindow();
    void saveAnnouncementShown();
    // The announcement as the window manager carries it: whether it shows, its box (x, y, width,
    // height), whether a press at a point of it (relative to its corner) grips it (a bare part, not
    // its close button, its box or its scroll bar), and its corner moved there, where it also
    // opens next time (kept inside the interface).
    bool announcementOpen() const { return notice_.open; }
    std::array<std::int32_t, 4> announcementBox() const;
    bool announcementGrips(std::int32_t rx, std::int32_t ry) const;
    void placeAnnouncement(std::int32_t x, std::int32_t y);

    // The quest marker over each NPC in view: (NPC id, type, number) to (NPC id, kind), kind 0
    // none, 1 a quest to hand in, 2 a new quest, 3 one in progress, 5 ready but items missing.
    // An NPC without a quest record (or a type outside 1..13) shows none.
    struct MarkedNpc
    {
        std::uint32_t id = 0;
        std::uint8_t type = 0;
        std::uint16_t number = 0;
    };
    std::vector<std::pair<std::uint32_t, std::uint8_t>> npcQuestMarkers(const std::vector<MarkedNpc>& npcs);
    // For the map radar: each NPC's record (null without one), its quest mark and, for a quest
    // it offers, that quest's least level.
    struct RadarNpc
    {
        const NpcRecord* record = nullptr;
        std::uint8_t mark = 0;
        std::uint16_t questLevel = 0;
    };
    std::vector<RadarNpc> npcRadarStates(const std::vector<MarkedNpc>& npcs);
    // Whether an accepted quest still asks for kills of the monster.
    bool questWantsMonster(std::uint32_t monsterIndex) const;

    const QuestLog& questLog() const { return log_; }
    QuestWindowsView view(std::int32_t mouseX, std::int32_t mouseY) const;
    const QuestServiceCounters& counters() const { return counters_; }
    std::vector<std::string> openWindows() const;

  private:
    struct QuestWindowState
    {
        bool open = false;
        QuestWindowRecord record;
        std::uint32_t npc = 0;
        std::optional<NpcRecord> npcCopy;
        std::int32_t originX = 0, originY = 0;
        std::vector<std::u16string> body;
        float scroll = 0;
        std::u16string title, npcName;
        std::int32_t pressed = 0;
        bool dragging = false;
        std::int32_t dragX = 0, dragY = 0;
    };
    struct JournalState
    {
        bool open = false;
        std::int32_t originX = 0, originY = 0;
        std::uint16_t selected = 0;
        float listScroll = 0, summaryScroll = 0, textScroll = 0;
        std::vector<std::u16string> summary, text;
        bool closePressed = false, abandonPressed = false;
    };
    struct GatekeeperState
    {
        std::int32_t originX = 0, originY = 0;
        std::u16string title, npcName;
        std::array<std::u16string, 3> names, prices;
        std::array<bool, 3> enabled{};
        std::vector<std::u16string> text;
        float scroll = 0;
        bool confirmOpen = false;
        std::int32_t selected = 0;
        std::int32_t confirmX = 0, confirmY = 0;
        std::vector<std::u16string> confirmLines;
    };
    struct StoreState
    {
        std::int32_t originX = 0, originY = 0;
        std::int32_t tab = 1;
        bool picking = false;
        std::uint32_t pickedCell = 0;
        std::array<std::uint8_t, 4> pending{};
        std::u16string title, npcName;
    };
    struct GuildStorageState
    {
        std::int32_t originX = 0, originY = 0;
        std::int32_t page = 1;
        bool holding = false;
        std::uint32_t heldCell = 0;
        std::array<std::uint8_t, 4> pending{};
        std::u16string title, npcName;
    };
    struct GuildRegistryForm
    {
        bool active = false;
        std::uint32_t selectedGuildId = 0;
        std::int32_t mode = 0; // 0 list, 1-3 an action waiting for its answer, 4 the founding form
        bool promptPending = false;
        std::int32_t activeField = 0; // 1 name, 2 description
        std::string nameField, descriptionField, editBuffer;
        bool tabLatch = false;
        bool detailsShown = false;
        std::array<bool, 13> enabled{};
        std::int32_t originX = 0, originY = 0;
        std::vector<std::u16string> helpLines;
        float listScroll = 0, helpScroll = 0;
        std::int32_t pressedButton = -1;
        std::int32_t pressedScroll = 0; // list: 1 up, 2 down, 3 thumb; help: 4 up, 5 down, 6 thumb
        std::int32_t thumbGrab = 0;     // the cursor's offset into the thumb it drags
        float caretPhase = 0;
        bool caretVisible = false;
        std::u16string title, npcName;
    };
    struct BlacksmithState
    {
        std::int32_t originX = 0, originY = 0;
        std::u16string title, subtitle;
        std::vector<std::u16string> body;
        std::uint8_t pendingGroup = 0, pendingSlot = 0;
        bool asking = false; // the repair's yes/no prompt is up
        std::optional<std::uint32_t> value;
    };
    struct AnnouncementState
    {
        bool open = false;
        bool dontShow = false;
        std::int32_t pressed = 0;
        std::int32_t thumbGrab = 0;
        std::int32_t originX = 0, originY = 0;
        std::vector<std::u16string> lines;
        float scroll = 0;
        std::uint8_t closeKey = 1;
    };

    std::u16string message(std::uint32_t number) { return host_.messageText(number); }
    void refuse(std::uint32_t number);
    // A vault move the client refuses itself: the text on the refusal channel with the error sound.
    void refuseStoreMove(const std::u16string& text);
    void queue(const WorldPacket& packet);
    QuestPlayerFacts facts();
    std::optional<AuthoritativeInventory> bags();
    void handleQuestReply(const WorldPacket& packet);
    void handleRepairResult(const WorldPacket& packet);
    std::u16string serviceTitle(const NpcRecord& npc);
    // The reward rows of a result window (none for an offer or with the rewards hidden).
    std::vector<std::u16string> rewardLines(const QuestRecord& quest, const QuestWindowRecord& record) const;

    bool questWindowDown(std::int32_t x, std::int32_t y);
    bool questWindowUp(std::int32_t x, std::int32_t y);
    bool journalDown(std::int32_t x, std::int32_t y);
    bool journalUp(std::int32_t x, std::int32_t y);
    bool journalWheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    bool gatekeeperDown(std::int32_t x, std::int32_t y);
    bool gatekeeperUp(std::int32_t x, std::int32_t y);
    bool storeDown(std::int32_t x, std::int32_t y);
    bool storeUp(std::int32_t x, std::int32_t y);
    bool depositIntoStore(std::int32_t x, std::int32_t y);
    void moveStoreItem(std::uint32_t from, std::uint32_t to);
    // The own member entry's guild role, none when the player is not a member.
    std::optional<std::uint8_t> ownGuildRole();
    bool guildStorageDown(std::int32_t x, std::int32_t y);
    bool guildStorageUp(std::int32_t x, std::int32_t y);
    bool depositIntoGuildStorage(std::int32_t x, std::int32_t y);
    void moveGuildStorageItem(std::uint32_t from, std::uint32_t to);
    void refreshRegistryButtons();
    std::int32_t registryButtonAt(std::int32_t rx, std::int32_t ry) const;
    void askGuildRegistryAction(std::int32_t action);
    void answerGuildRegistryPrompt(bool yes);
    void submitRegistryForm();
    void storeRegistryBuffer();
    bool guildRegistryDown(std::int32_t x, std::int32_t y);
    bool guildRegistryUp(std::int32_t x, std::int32_t y);
    bool guildRegistryWheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    void dragGuildRegistryThumb(std::int32_t y);
    void addGuildRegistryView(QuestWindowsView& out, std::int32_t mouseX, std::int32_t mouseY) const;
  public:
    // The guild registry as the guild list window draws it (closed while the registry is).
    GuildListView guildListView(std::int32_t mouseX, std::int32_t mouseY) const;

  private:
    bool repairDown(std::int32_t x, std::int32_t y);
    bool repairUp(std::int32_t x, std::int32_t y);
    std::optional<std::pair<InventoryAddress, std::int32_t>> repairCostAt(std::int32_t x, std::int32_t y) const;
    FramedPieceList repairPriceTooltip(std::int32_t mouseX, std::int32_t mouseY) const;
    bool announcementDown(std::int32_t x, std::int32_t y);
    bool announcementUp(std::int32_t x, std::int32_t y);
    bool announcementWheel(std::int32_t x, std::int32_t y, std::int32_t delta);

    NpcTrade& trade_;
    NpcTradeHost& host_;
    QuestServicesHost& services_;
    QuestLog log_;
    QuestWindowState quest_;
    JournalState journal_;
    GatekeeperState gate_;
    StoreState store_;
    GuildStorageState guildStore_;
    GuildRegistryForm registry_;
    BlacksmithState smith_;
    // The repair of one item asked from its menu (prompt kind 18).
    bool itemRepairPending_ = false;
    std::uint8_t itemRepairGroup_ = 0, itemRepairSlot_ = 0;
    AnnouncementState notice_;
    // Where the announcement was last carried (it opens there), none while it keeps its default.
    std::optional<std::pair<std::int32_t, std::int32_t>> noticePlace_;
    std::int32_t pressed_ = 0; // the service window's pressed part (14: dragging it)
    std::int32_t dragX_ = 0, dragY_ = 0;
    QuestServiceCounters counters_;
};

} // namespace native
