/*
 * Drives the quest, journal, gatekeeper, store, guild storage, guild registry, blacksmith and
 * announcement windows against a host kept in memory. Tests fill the host with NPC records, items,
 * messages and settings, and most then open a window through NpcTrade, which passes presses,
 * server replies and prompt answers on to QuestServices. Results are read back as packets queued
 * in the world state, chat lines, sounds, the message box, stored settings and the view. The order
 * matters: the packets of the opening talk are taken out before counting, and a box must be
 * answered before the next question can appear.
 */
#include "client/features/quests/quest_services.h"

#include "client/features/trade/npc_requests.h"
#include "client/features/trade/npc_window_frame.h"
#include "client/foundation/client_notices.h"
#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace native
{
namespace
{

// In the hand-written server replies this id stands as little-endian bytes: 9100 is 0x238C, so it
// is written 0x8C, 0x23, 0, 0.
constexpr std::uint32_t kKeeperId = 9100;

// One object implements both host interfaces, so NpcTrade and QuestServices act on the same world,
// chat, settings and message box. Its data members are public because the tests seed them before
// an action and read them after it.
class ServicesTestHost final : public NpcTradeHost, public QuestServicesHost
{
  public:
    ServicesTestHost()
    {
        // The starting money of 1000 is part of the gatekeeper test: a fee of 1000 can just be
        // paid and one of 1001 cannot. Tests that need another balance write ownStatus.money
        // themselves.
        PlayerStatus status;
        status.characterId = 1;
        status.level = 10;
        status.money = 1000;
        world_ = MakeWorldState(1, status, AuthoritativeInventory{});
    }
    void placeNpc(std::uint32_t id, std::uint8_t type, std::uint16_t number)
    {
        // The entity carries the NPC's type in spawnFlags and its number in type. The map is keyed
        // by kind and id, so placing another NPC under the same id replaces the earlier one, which
        // lets talk() be called repeatedly in one test.
        NearbyEntity npc;
        npc.kind = kEntityNpc;
        npc.id = id;
        npc.spawnFlags = type;
        npc.type = number;
        world_->nearbyEntities.entities[{kEntityNpc, id}] = npc;
    }
    std::vector<WorldPacket> sent()
    {
        // The queue is copied and then emptied, so each call returns just the packets queued since
        // the last one. A call whose result is dropped clears the traffic of the set-up.
        std::vector<WorldPacket> out(world_->outgoingPackets.begin(), world_->outgoingPackets.end());
        world_->outgoingPackets.clear();
        return out;
    }
    WorldState& state() { return *world_; }

    WorldState* world() override { return world_.get(); }
    void markBagCellBusy(std::uint8_t, std::uint8_t, bool) override {}
    void resetChatInput() override {}
    const NpcQuestData* npcQuestData() override { return &data; }
    const ItemDefinitionMap* itemDefinitions() override { return &items; }
    std::u16string messageText(std::uint32_t number) override
    {
        // A number without a seeded text comes back as its own digits, so a test can check which
        // message was chosen, for example u"5174", without supplying its wording.
        const auto found = messages.find(number);
        if (found != messages.end())
            return found->second;
        const std::string digits = std::to_string(number);
        return std::u16string(digits.begin(), digits.end());
    }
    void chatLine(std::int32_t channel, const std::u16string& text) override { chat.push_back({channel, text}); }
    void playUiSound(std::int32_t slot) override { sounds.push_back(slot); }
    // The width is ignored and the text stays one line, so the row counts in the tests depend on
    // the text's own line breaks and not on font widths.
    std::vector<std::u16string> wrapText(const std::u16string& text, std::int32_t) override { return {text}; }
    std::array<float, 3> playerPosition() override { return position; }
    std::uint16_t currentMap() override { return map; }
    std::uint8_t playerSide() override { return 0; }
    std::uint8_t playerFamily() override { return 0; }
    // The clamping tests work from this size: a window of width w and height h can be pushed to
    // the corner (1024 - w, 768 - h) at most.
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    bool sheetOpen() override { return sheet; }
    void openSheet() override { sheet = true; }
    std::array<std::int32_t, 2> sheetOrigin() override { return {556, 48}; }
    // The whole strip from the sheet's left edge to the right counts as item area, whatever the
    // height. A drop that should reach a bag cell must therefore have x of at least 556.
    bool sheetItemArea(std::int32_t x, std::int32_t) override { return x >= 556; }
    std::optional<InventoryAddress> sheetCarriedItem() override { return carried; }
    // Ending the carry empties the slot, so the tests set carried again before each new drop.
    void endSheetCarry() override { carried.reset(); }
    bool showMessageBox(std::int32_t kind, const std::u16string& text) override
    {
        // One box at a time: a second question is turned down and the first one's kind and text
        // stay. Tests take the box down with answerBox() before a step that asks again.
        if (boxKind != 0)
            return false;
        boxKind = kind;
        boxText = text;
        return true;
    }
    // Nothing is closed here, so a box stays up until the test calls answerBox().
    void closeMessageBoxOfKinds(const std::vector<std::int32_t>&) override {}
    bool messageBoxUp() override { return boxKind != 0; }
    std::optional<std::array<float, 3>> drawnNpcPosition(std::uint32_t) override { return std::nullopt; }
    bool drawnNpcBusy(std::uint32_t) override { return false; }
    bool wideValues() override { return false; }
    bool portableStoreInUse() override { return portable; }
    void storeOpened() override { ++storesOpened; }

    std::uint8_t playerClassIndex() override { return 0; }
    std::uint8_t playerSex() override { return 0; }
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override
    {
        // Section and key are joined with a slash, as in INTERFACE/SHOW_MESSAGE_STORE. An absent
        // entry gives no value at all, which the callers can tell apart from an empty string.
        const auto found = settings.find(std::u16string(section) + u"/" + std::u16string(key));
        return found == settings.end() ? std::nullopt : std::optional<std::u16string>(found->second);
    }
    void writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override
    {
        settings[std::u16string(section) + u"/" + std::u16string(key)] = value;
    }
    std::uint8_t sheetCurrentBag() override { return 1; }
    GuildModel* guildModel() override { return &guild; }

    std::int32_t answerBox()
    {
        // The kind is cleared before it is returned. In answerYesNoPrompt(host.answerBox(), true)
        // the argument is evaluated first, so the box is already down when the answer runs and a
        // follow-up question can be shown. The text stays readable afterwards.
        const std::int32_t kind = boxKind;
        boxKind = 0;
        return kind;
    }

    // NPC records are keyed by type in the high half and number in the low half, as in 5u << 16 |
    // 1. Quest numbers count from one, so quest 1 is quests[0].
    NpcQuestData data;
    ItemDefinitionMap items;
    std::map<std::uint32_t, std::u16string> messages;
    std::map<std::u16string, std::u16string> settings;
    std::vector<std::pair<std::int32_t, std::u16string>> chat;
    std::vector<std::int32_t> sounds;
    // Any map but 51 would do for the full gatekeeper fee; the gatekeeper test switches to 51 to
    // get the reduced one.
    std::uint16_t map = 3;
    std::array<float, 3> position{};
    bool sheet = false;
    std::optional<InventoryAddress> carried;
    // Zero stands for no box. messageBoxUp() and the refusal in showMessageBox() both rest on it,
    // so a prompt kind of 0 could not be represented here.
    std::int32_t boxKind = 0;
    std::u16string boxText;
    bool portable = false;
    int storesOpened = 0;
    GuildModel guild;

  private:
    std::shared_ptr<WorldState> world_;
};

void ExpectPacket(const WorldPacket& sent, const WorldPacket& expected)
{
    // EXPECT is used for both parts, so a packet with the wrong opcode still reports whether its
    // payload matched.
    EXPECT_EQ(sent.opcode, expected.opcode);
    EXPECT_EQ(sent.payload, expected.payload);
}

QuestRecord TakeableQuest(std::uint16_t npcNumber)
{
    // Builds a quest that the host's level 10 character can take: the upper level is 99, both
    // sexes and all jobs are allowed. It starts and ends at the same type 5 NPC and sets no goals,
    // so once accepted it is ready to hand in at the next talk.
    QuestRecord quest;
    quest.maxLevel = 99;
    quest.audienceRule = 9;
    quest.sexAllowed0 = quest.sexAllowed1 = 1;
    quest.jobs.fill(1);
    // With a start kind of 1, walking away from the offer does not accept the quest; the
    // walking-away test changes this to 0 for the cases where it matters.
    quest.startKind = 1;
    quest.startNpcType = 5;
    quest.startNpcNumber = npcNumber;
    quest.endNpcType = 5;
    quest.endNpcNumber = npcNumber;
    return quest;
}

// The members are built in the order written and destroyed in reverse. The host must come first
// because the trade state and the services are constructed with references to it, and the services
// also take the trade state.
struct ServicesFixture : ::testing::Test
{
    ServicesTestHost host;
    NpcTrade trade{host};
    QuestServices services{trade, host, host};

    // Without this registration the trade state would not know the services, and presses, replies
    // and answers given to it would not reach them. Derived fixtures call this SetUp first for
    // that reason.
    void SetUp() override { trade.setServiceExtension(&services); }

    // Talks to an NPC of the type and number and presses the dialog's main or quest button.
    void talk(std::uint8_t type, std::uint16_t number, std::int32_t button)
    {
        host.placeNpc(kKeeperId, type, number);
        trade.startNpcInteraction(kKeeperId);
        // ASSERT inside a helper returns from the helper alone. The test goes on after a failed
        // talk, so later checks in it may fail as a consequence.
        ASSERT_TRUE(trade.dialogOpen());
        // The packets of opening the dialog are dropped here, so a test's first sent() holds just
        // what the button and later steps queued.
        host.sent();
        // Button 2 is the dialog's main action and button 3 its quest button.
        trade.runNpcDialogButton(button);
    }
    // The top-left corner of a shown window of the view, by its drawn name.
    static std::optional<std::pair<std::int32_t, std::int32_t>> corner(const QuestWindowsView& view,
                                                                       const std::string& name)
    {
        if (name == "gatekeeper" && view.gatekeeper.open)
            return std::pair{view.gatekeeper.x, view.gatekeeper.y};
        // The confirmation counts as shown only while its parent window is open too, so a stale
        // confirmOpen flag would not be taken for a visible box.
        if (name == "gatekeeper-confirm" && view.gatekeeper.open && view.gatekeeper.confirmOpen)
            return std::pair{view.gatekeeper.confirmX, view.gatekeeper.confirmY};
        if (name == "blacksmith" && view.repair.open)
            return std::pair{view.repair.x, view.repair.y};
        if (name == "journal" && view.journal.open)
            return std::pair{view.journal.x, view.journal.y};
        if (name == "quest" && view.offer.open)
            return std::pair{view.offer.x, view.offer.y};
        if (name == "store" && view.vault.open)
            return std::pair{view.vault.x, view.vault.y};
        if (name == "guild storage" && view.warehouse.open)
            return std::pair{view.warehouse.x, view.warehouse.y};
        // Windows without a view structure of their own, here the announcement and the guild
        // registry, are looked up among the generic panels by name.
        for (const QuestPanelView& panel : view.panels)
            if (panel.name == name)
                return std::pair{panel.x, panel.y};
        return std::nullopt;
    }
    // A click (press and release) at a point relative to a window of the view.
    void click(const std::string& panelName, std::int32_t x, std::int32_t y)
    {
        // The corner is read anew for each click, so the offset stays right after a window was
        // moved or reopened. The press and the release go through the trade state, which also
        // exercises its routing to the services.
        const auto at = corner(services.view(0, 0), panelName);
        if (!at)
        {
            // Failing and returning here keeps the empty corner from being dereferenced below.
            ADD_FAILURE() << "no " << panelName << " window";
            return;
        }
        trade.npcWindowsMouseDown(at->first + x, at->second + y);
        trade.npcWindowsMouseUp(at->first + x, at->second + y);
    }
    bool shows(const std::string& panelName) { return corner(services.view(0, 0), panelName).has_value(); }
};

// Each reset takes two questions of the same prompt kind: the first yes brings up the second
// question, and the second yes sends the request. The counts come from the ticket reply {2, 7}, 2
// for stats and 7 for skills, and must not be swapped in either question.
TEST_F(ServicesFixture, TheResetQuestionsCountTheirOwnResets)
{
    NpcRecord resetter;
    resetter.type = 13;
    resetter.number = 5;
    host.data.npcs[13u << 16 | 5] = resetter;
    host.messages[5172] = u"stat <v>";
    host.messages[5169] = u"sure <v>";
    host.messages[5173] = u"skill <v>";
    host.messages[5170] = u"sure skill <v>";
    trade.handleNpcReply(WorldPacket{kOpcodeResetTickets, {2, 7}});
    talk(13, 5, 2);
    EXPECT_EQ(host.boxText, u"stat 2");
    // The first question has to be taken down, otherwise the host would refuse the second one and
    // boxText would still read "stat 2".
    host.answerBox();
    trade.answerYesNoPrompt(kPromptReset, true);
    EXPECT_EQ(host.boxText, u"sure 2"); // the stat count, not the skill count
    host.answerBox();
    trade.answerYesNoPrompt(kPromptReset, true);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeStatReset);
    host.data.npcs[13u << 16 | 5].offeredQuests = {}; // the quest button leads to the skill questions
    // The offered number 1 refers to this entry, as quest numbers count from one.
    host.data.quests.push_back(TakeableQuest(5));
    host.data.npcs[13u << 16 | 5].offeredQuests = {1};
    talk(13, 5, 3);
    EXPECT_EQ(host.boxText, u"skill 7");
    host.answerBox();
    trade.answerYesNoPrompt(kPromptReset, true);
    EXPECT_EQ(host.boxText, u"sure skill 7");
}

// Follows one quest through its whole life: offer, accept request, server's confirmation, hand-in
// request, completion reply, result window and the offer of the next quest. The client's log
// changes on the server's replies, which is why the test feeds one after each request.
TEST_F(ServicesFixture, AQuestIsOfferedAcceptedHandedInAndLeadsOn)
{
    NpcRecord keeper;
    keeper.type = 5;
    keeper.number = 1;
    keeper.name = u"Quest Keeper";
    // The same NPC both offers and ends quest 1, so a second talk with it can hand the quest in.
    keeper.offeredQuests = {1};
    keeper.finishedQuests = {1};
    host.data.npcs[5u << 16 | 1] = keeper;
    host.data.quests = {TakeableQuest(1), TakeableQuest(1)};
    host.data.quests[0].title = u"First";
    // The reward row shows ten times the stored value: 1234 here becomes "Experience 12,340" in
    // the result window.
    host.data.quests[0].results[0].experience = 1234;
    // Two is the quest's number, not an index, so the follow-up is quests[1], titled "Second".
    host.data.quests[0].results[0].nextQuest = 2;
    host.data.quests[1].title = u"Second";
    host.messages[435] = u"Experience <b>";

    talk(5, 1, 3);
    EXPECT_TRUE(trade.dialogWindow().questEnabled);
    ASSERT_TRUE(shows("quest"));
    click("quest", 60, 470); // accept
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildQuestAcceptRequest(kKeeperId, 1));
    EXPECT_FALSE(trade.dialogOpen());
    // The reply holds the NPC id in four little-endian bytes and the quest number in two: 9100 and
    // 1. The quest becomes active in the log with this reply.
    trade.handleNpcReply(WorldPacket{kOpcodeQuestAccept, {0x8C, 0x23, 0, 0, 1, 0}});
    ASSERT_TRUE(services.questLog().findActive(1));

    talk(5, 1, 3); // ready at the same NPC: handed in at once
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildQuestCompleteRequest(kKeeperId, 1));
    // The vector starts as 31 zero bytes and only the fields that matter are set: the NPC id from
    // byte 0, the quest number at byte 4 and the success flag at byte 6. The result number stays
    // 0, which selects results[0].
    std::vector<std::uint8_t> completion(31, 0);
    completion[0] = 0x8C;
    completion[1] = 0x23;
    completion[4] = 1;
    completion[6] = 1; // success, result 0
    trade.handleNpcReply(WorldPacket{kOpcodeQuestComplete, completion});
    EXPECT_EQ(services.questLog().findFinished(1)->success, 1);
    const QuestWindowsView view = services.view(0, 0);
    ASSERT_TRUE(view.offer.open);
    EXPECT_FALSE(view.offer.isOffer);
    EXPECT_TRUE(view.offer.okShown);
    // A result window has OK alone; an offer has the accept and cancel buttons instead. The same
    // window serves both, so the two sets must not overlap.
    EXPECT_FALSE(view.offer.takeShown || view.offer.cancelShown);
    // Reward lines are told apart from the quest text by their colour.
    bool rewardShown = false;
    // Both text and colour are compared, because reward rows share one text list with the quest's
    // own wording.
    for (const DialogTextItem& text : view.offer.texts)
        rewardShown = rewardShown || (text.text == u"Experience 12,340" && text.colour == 0xFFFFFF00);
    EXPECT_TRUE(rewardShown);
    click("quest", 95, 470); // OK of the completion leads to the follow-up's offer
    ASSERT_TRUE(shows("quest"));
    const QuestOfferView offer = services.view(0, 0).offer;
    EXPECT_TRUE(offer.isOffer && offer.takeShown && offer.cancelShown && !offer.okShown);
    // The quest name lies where the drawing looks for it.
    EXPECT_EQ(offer.texts[1].text, u"Second");
    EXPECT_EQ(offer.texts[1].x, offer.x + 26);
    EXPECT_EQ(offer.texts[1].y, offer.y + 94);
}

TEST_F(ServicesFixture, StartItemsThatDoNotFitRefuseTheAcceptance)
{
    NpcRecord keeper;
    keeper.type = 5;
    keeper.number = 1;
    keeper.offeredQuests = {1};
    host.data.npcs[5u << 16 | 1] = keeper;
    host.data.quests = {TakeableQuest(1)};
    host.data.quests[0].startItems[0] = {9, 1, 1};
    // Bags 1 and 2 are filled in every slot while group 0, the worn equipment, is left alone. The
    // start item then has no free cell to go to.
    for (std::uint8_t bag = 1; bag <= 2; ++bag)
        for (InventoryItem& item : host.state().inventory.groups[bag])
        {
            item.type = 4;
            item.occupied = true;
        }
    talk(5, 1, 3);
    click("quest", 60, 470);
    // The room for start items is checked before anything is queued, so a refused acceptance
    // leaves no packet, just the chat line and the refusal sound.
    EXPECT_TRUE(host.sent().empty());
    ASSERT_FALSE(host.chat.empty());
    EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{kRefusalChannel, u"5174"}));
    EXPECT_EQ(host.sounds.back(), kRefusalSound);
}

TEST_F(ServicesFixture, WalkingAwayFromAQuestOfferLetsTheQuestDecide)
{
    // Each row fixes the start kind, the NPC type that ends the quest and whether the bags are
    // full, then states whether the dialog stays and whether an accept request goes out.
    struct Case
    {
        const char* what;
        std::uint8_t startKind;
        std::uint8_t endNpcType;
        bool bagsFull;
        bool staysOpen;
        bool accepts;
    };
    const Case cases[] = {
        {"handed in anywhere: the dialog and the window stay", 0, 0, false, true, false},
        {"started by talking: leaving accepts it", 0, 5, false, false, true},
        {"started by talking, start items do not fit: refused", 0, 5, true, false, false},
        {"started otherwise: leaving only ends the talk", 1, 5, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Record, quest and bags are rebuilt for each case, since the previous round changed the
        // quest's fields and may have filled the bags.
        NpcRecord keeper;
        keeper.type = 5;
        keeper.number = 1;
        keeper.offeredQuests = {1};
        host.data.npcs[5u << 16 | 1] = keeper;
        host.data.quests = {TakeableQuest(1)};
        host.data.quests[0].startItems[0] = {9, 1, 1};
        for (std::uint8_t bag = 1; bag <= 2; ++bag)
            for (InventoryItem& item : host.state().inventory.groups[bag])
                item = InventoryItem{};
        if (c.bagsFull)
            for (std::uint8_t bag = 1; bag <= 2; ++bag)
                for (InventoryItem& item : host.state().inventory.groups[bag])
                {
                    item.type = 4;
                    item.occupied = true;
                }
        host.chat.clear();
        // The player goes back to the NPC's position, because the previous case ended beyond the
        // talking distance.
        host.position = {};
        talk(5, 1, 3);
        ASSERT_TRUE(shows("quest"));
        // The offer window's quest changes under it as the data says.
        host.data.quests[0].startKind = c.startKind;
        // The offer is opened with a takeable quest and edited afterwards, so all cases start from
        // the same open window and differ just in what happens on leaving.
        host.data.quests[0].endNpcType = c.endNpcType;
        host.position = {3.0f, 0.0f, 0.0f}; // at the edge: nothing happens yet
        trade.updateNpcDialogDistance();
        ASSERT_TRUE(trade.dialogOpen());
        // A distance of exactly 3.0 still counts as near; 3.01 is the first step that triggers the
        // decision.
        host.position = {3.01f, 0.0f, 0.0f};
        trade.updateNpcDialogDistance();
        EXPECT_EQ(trade.dialogOpen(), c.staysOpen);
        EXPECT_EQ(shows("quest"), c.staysOpen) << "the quest window closes with the interaction";
        const std::vector<WorldPacket> sent = host.sent();
        if (c.accepts)
        {
            ASSERT_EQ(sent.size(), 1u);
            ExpectPacket(sent[0], BuildQuestAcceptRequest(kKeeperId, 1));
        }
        else
            EXPECT_TRUE(sent.empty());
        // The refusal text must appear in the full-bag case and in no other, so both directions
        // are checked with one comparison.
        EXPECT_EQ(!host.chat.empty() && host.chat.back().second == u"5174", c.bagsFull);
        // The first case leaves the dialog open, so it is closed here before the next round starts
        // a new talk.
        trade.closeNpcDialog();
    }
}

TEST_F(ServicesFixture, TheJournalAsksBeforeAbandoning)
{
    host.data.quests = {TakeableQuest(1)};
    // The quest list is a count byte followed by seven bytes for each quest, starting with its
    // little-endian number. Here that is one quest, number 1, with the rest zero.
    trade.handleNpcReply(WorldPacket{0x0901, {1, 1, 0, 0, 0, 0, 0, 0}});
    services.toggleQuestJournal();
    ASSERT_TRUE(shows("journal"));
    click("journal", 420, 460); // nothing selected: nothing asked
    EXPECT_EQ(host.boxKind, 0);
    click("journal", 30, 60); // the first row
    click("journal", 420, 460);
    EXPECT_EQ(host.boxKind, kPromptQuestAbandon);
    EXPECT_EQ(host.boxText, u"10085");
    // The abandon request goes out on the yes answer, not on the button press; the press just
    // raises the question for the selected row.
    trade.answerYesNoPrompt(host.answerBox(), true);
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildQuestAbandonRequest(1));
}

// The journal opens where it was left, and the window manager drags it by its bare parts only.
TEST_F(ServicesFixture, TheJournalKeepsItsCornerAndIsGrippedByItsBareParts)
{
    // The corner can be set while the journal is closed; opening it then uses that place instead
    // of choosing a new one.
    services.placeJournal(40, 30);
    EXPECT_FALSE(services.journalGripsAt(260, 20)) << "closed";
    services.toggleQuestJournal();
    ASSERT_TRUE(shows("journal"));
    EXPECT_EQ(services.view(0, 0).journal.x, 40);
    EXPECT_EQ(services.view(0, 0).journal.y, 30);
    struct Case
    {
        // Points are relative to the journal's corner. The rows cover bare parts, which grip, and
        // controls, scroll bars, the list area and a point past the right edge, which do not.
        std::int32_t x, y;
        bool grips;
        const char* what;
    };
    const Case cases[] = {
        {260, 20, true, "the header"},       {100, 300, true, "between the list and the summary"},
        {30, 60, false, "a list row"},       {100, 280, false, "the list area below the rows"},
        {228, 100, false, "the list's bar"}, {228, 400, false, "the summary's bar"},
        {480, 100, false, "the text's bar"}, {480, 10, false, "the close button"},
        {420, 460, false, "abandon"},        {507, 20, false, "outside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services.journalGripsAt(c.x, c.y), c.grips) << c.what;
    // A press on a bare part is the manager's: the journal itself does not move.
    click("journal", 260, 20);
    // The pointer moves after a complete click on the header. The unchanged corner shows that the
    // journal starts no drag of its own, which would otherwise compete with the window manager's.
    services.mouseMove(400, 300);
    EXPECT_EQ(services.view(0, 0).journal.x, 40);
    services.toggleQuestJournal();
    services.toggleQuestJournal();
    EXPECT_EQ(services.view(0, 0).journal.x, 40);
}

// A timed quest's row shows the time it has left; a quest without a limit shows none. The
// row's mark follows the quest's goal: two kills asked, one made, then both.
TEST_F(ServicesFixture, TheJournalShowsTimersAndProgressMarks)
{
    host.messages[440] = u" min";
    host.data.quests = {TakeableQuest(1), TakeableQuest(1)};
    host.data.quests[0].questId = 1;
    host.data.quests[0].dword30 = 0x0001003C;
    host.data.quests[0].trackItems = 1;
    host.data.quests[0].killTarget1 = 7;
    host.data.quests[0].killCount1 = 2;
    host.data.quests[1].questId = 2;
    // Quest 1 has 45 in its time field and one kill made; quest 2 is all zero after its number.
    // Each entry takes seven bytes after the count of 2.
    trade.handleNpcReply(WorldPacket{0x0901, {2, 1, 0, 45, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0}});
    services.toggleQuestJournal();
    QuestJournalView journal = services.view(0, 0).journal;
    ASSERT_EQ(journal.rows.size(), 2u);
    EXPECT_FALSE(journal.rows[0].marked);
    // Quest 2 asks for nothing, so it is marked from the start, whereas quest 1 still lacks a
    // kill.
    EXPECT_TRUE(journal.rows[1].marked);
    std::vector<std::u16string> timers;
    // The timers are picked out by their colour, as the view keeps all the journal's texts in one
    // list. Position is checked too: quest 1 is the first row, so its timer lies 65 pixels below
    // the corner.
    for (const DialogTextItem& text : journal.texts)
        if (text.colour == 0xFFF29FA3u)
        {
            timers.push_back(text.text);
            EXPECT_EQ(text.x, journal.x + 174);
            EXPECT_EQ(text.y, journal.y + 65);
        }
    EXPECT_EQ(timers, std::vector<std::u16string>{u"   45 min"});
    trade.handleNpcReply(WorldPacket{0x0905, {1, 0, 0, 2}}); // the second kill
    journal = services.view(0, 0).journal;
    ASSERT_EQ(journal.rows.size(), 2u);
    EXPECT_TRUE(journal.rows[0].marked);
}

// Ten quests under way: the list's bar scrolls a row by its arrows and a page by its track.
TEST_F(ServicesFixture, TheJournalsBarsScrollByTheirArrowsAndTrack)
{
    // Braces make this a vector with one element of value 10, the list's count byte. Parentheses
    // would make ten zero bytes and break the packet.
    std::vector<std::uint8_t> list{10};
    for (std::uint16_t quest = 1; quest <= 10; ++quest)
    {
        host.data.quests.push_back(TakeableQuest(1));
        host.data.quests.back().questId = quest;
        list.insert(list.end(), {static_cast<std::uint8_t>(quest), 0, 0, 0, 0, 0, 0});
    }
    trade.handleNpcReply(WorldPacket{0x0901, list});
    services.toggleQuestJournal();
    ASSERT_TRUE(shows("journal"));
    // The offset is read from a fresh view each time, since a stored view would not follow the
    // scrolling.
    const auto thumb = [&] { return services.view(0, 0).journal.scrollBars[0].thumbOffset; };
    const std::int32_t top = thumb();
    click("journal", 228, 60); // the up arrow at the top: nothing to scroll
    EXPECT_EQ(thumb(), top);
    // The bar begins 52 pixels below the corner and is 236 long, so this is y 283, five pixels
    // above its lower end and inside the arrow. The next press, 20 pixels higher, falls on the
    // track.
    click("journal", 228, 52 + 236 - 5); // the down arrow: one row
    const std::int32_t oneRow = thumb();
    EXPECT_GT(oneRow, top);
    click("journal", 228, 52 + 236 - 25); // the track below the thumb: to the last page
    EXPECT_GT(thumb(), oneRow);
    click("journal", 228, 52 + 25); // the track above it: back to the top
    EXPECT_EQ(thumb(), top);
}

TEST_F(ServicesFixture, TheGatekeeperDisablesWhatThePlayerCannotPayAndSendsTheChoice)
{
    NpcRecord gate;
    gate.type = 2;
    gate.number = 1;
    // The three rows cover the limits against 1000 in money: a fee that can just be paid, one that
    // is 1 too high and a destination without a name.
    gate.destinations = {{4, 0, 0, 0, u"Harbour", 1000}, {5, 0, 0, 0, u"Hills", 1001}, {6, 0, 0, 0, u"", 0}};
    host.data.npcs[2u << 16 | 1] = gate;
    talk(2, 1, 2);
    ASSERT_EQ(trade.serviceKind(), kServiceGatekeeper);
    const QuestWindowsView view = services.view(0, 0);
    ASSERT_TRUE(view.gatekeeper.open);
    EXPECT_EQ(view.gatekeeper.destinationStates, (std::array<std::int32_t, 3>{0, 3, 3})); // exactly the price; one more; no name
    // Each destination's name and fee lie in the rectangles the drawing finds them by.
    const auto inRect = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        // Collects each text whose corner lies in the rectangle and joins them with bars. An extra
        // or misplaced text would therefore change the result, which a search for one string would
        // not notice.
        std::u16string found;
        for (const DialogTextItem& text : view.gatekeeper.texts)
            if (text.x >= view.gatekeeper.x + x && text.x < view.gatekeeper.x + x + w && text.y >= view.gatekeeper.y + y &&
                text.y < view.gatekeeper.y + y + h)
                found += text.text + u"|";
        return found;
    };
    EXPECT_EQ(inRect(266, 76 + 113, 200, 18), u"Hills|");
    // Only the first six characters are compared, because the word after the fee falls into the
    // same rectangle.
    EXPECT_EQ(inRect(282, 101 + 114, 140, 18).substr(0, 6), u"1,001|");
    // The name of a destination out of reach stays white, and the fee's word follows its
    // amount 5 pixels on.
    for (std::size_t i = 0; i + 1 < view.gatekeeper.texts.size(); ++i)
    {
        const DialogTextItem& text = view.gatekeeper.texts[i];
        if (text.text == u"Hills")
        {
            EXPECT_EQ(text.colour, 0xFFFFFFFFu);
        }
        if (text.text == u"1,001")
        {
            // The word's place depends on the width of the amount before it, so it is computed
            // with the same width function and not written as a fixed number.
            EXPECT_EQ(view.gatekeeper.texts[i + 1].x, text.x + NpcTextWidth(text.text) + 5);
        }
    }
    click("gatekeeper", 440, 200); // disabled: nothing
    EXPECT_FALSE(shows("gatekeeper-confirm"));
    // A press on the first destination opens just the confirmation. The request goes out on its
    // OK, and the 0 in it is the destination's index.
    click("gatekeeper", 440, 80);
    ASSERT_TRUE(shows("gatekeeper-confirm"));
    click("gatekeeper-confirm", 150, 180); // Cancel
    EXPECT_FALSE(shows("gatekeeper-confirm"));
    click("gatekeeper", 440, 80);
    click("gatekeeper-confirm", 50, 180); // OK
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildGatekeeperRequest(kKeeperId, 0));
    EXPECT_FALSE(trade.dialogOpen());

    // On map 51 a tenth comes off: 1999 costs 1800.
    host.map = 51;
    host.data.npcs[2u << 16 | 1].destinations[0].price = 1999;
    // The money equals the reduced fee exactly. Were the reduction left out, or rounded to a fee
    // of 1801, the destination would be disabled and not 0.
    host.state().ownStatus.money = 1800;
    talk(2, 1, 2);
    EXPECT_EQ(services.view(0, 0).gatekeeper.destinationStates[0], 0);
}

TEST_F(ServicesFixture, StoreWithdrawalsAskOnlyWhenTheSettingSaysTrue)
{
    NpcRecord keeper;
    keeper.type = 6;
    keeper.number = 1;
    host.data.npcs[6u << 16 | 1] = keeper;
    ItemRecord potion;
    potion.rawRecord.assign(134, 0);
    // The store's fee is a twentieth of the price: 100 / 20 = 5.
    potion.rawRecord[70] = 100; // worth 100: the fee is 5
    // The item key has the type in its high byte and the type id in the low one: type 25 is 0x19,
    // so id 1 gives 0x1901.
    host.items[0x1901] = potion;
    InventoryItem& stored = host.state().warehouse.items[0];
    stored.type = 25;
    stored.typeId = 1;
    stored.count = 3;
    stored.occupied = true;
    talk(6, 1, 2);
    ASSERT_EQ(trade.serviceKind(), kServiceStore);
    // The stored potion under the pointer is what Left Ctrl and a right press describe; the
    // empty cell beside it gives nothing.
    {
        const VaultView vault = services.view(0, 0).vault;
        // Cells are 39 pixels apart and the first begins at (20, 154), so this point lies just
        // inside cell 0 and the one 39 further right in cell 1.
        const std::optional<InventoryItem> pointed = services.storedItemAt(vault.x + 21, vault.y + 155);
        ASSERT_TRUE(pointed);
        EXPECT_EQ(pointed->key(), 0x1901);
        EXPECT_EQ(pointed->count, 3);
        EXPECT_FALSE(services.storedItemAt(vault.x + 21 + 39, vault.y + 155));
    }
    // The four bytes name the source and then the target. 100 marks the store, so this is store
    // cell 0 to bag 1, slot 2; a deposit has the pairs the other way round.
    const std::array<std::uint8_t, 4> request{100, 0, 1, 2};
    struct Case
    {
        std::optional<std::u16string> setting;
        bool asks;
    };
    // The comparison is exact: an absent setting and a lower-case "true" both send at once. The
    // order also matters, as the third case overwrites the "TRUE" of the second.
    for (const Case& c : {Case{std::nullopt, false}, Case{u"TRUE", true}, Case{u"true", false}})
    {
        if (c.setting)
            host.settings[u"INTERFACE/SHOW_MESSAGE_STORE"] = *c.setting;
        // The request leaves the stored item where it is until the server answers, so the same
        // cell can be withdrawn in each round.
        services.withdrawFromStore(0, 1, 2);
        EXPECT_EQ(host.boxKind == kPromptStoreWithdrawal, c.asks);
        if (c.asks)
            trade.answerYesNoPrompt(host.answerBox(), true);
        const std::vector<WorldPacket> sent = host.sent();
        ASSERT_EQ(sent.size(), 1u);
        ExpectPacket(sent[0], BuildNpcInteractionRequest(request, kKeeperId));
    }
    // Too little money for the fee; an occupied bag cell: nothing goes out.
    host.settings.clear();
    // One less than the fee of 5. The money is put back afterwards, so that the second attempt can
    // fail on the occupied bag cell alone.
    host.state().ownStatus.money = 4;
    services.withdrawFromStore(0, 1, 2);
    EXPECT_EQ(host.chat.back().second, u"303");
    host.state().ownStatus.money = 1000;
    host.state().inventory.groups[1][2].occupied = true;
    services.withdrawFromStore(0, 1, 2);
    EXPECT_TRUE(host.sent().empty());
}

// Without an NPC the store opens only through the store skill's cue; its requests then name
// NPC 0. A locked store refuses deposits until a window opens it again.
TEST_F(ServicesFixture, ThePortableStoreWorksWithoutAnNpcAndALockedStoreRefusesDeposits)
{
    host.messages[kPortableStoreName] = u"Portable store";
    // With neither an NPC nor the portable store in use, opening does nothing: the service kind
    // stays unset and the host is not told of a store.
    services.openNpcStoreWindow();
    EXPECT_NE(trade.serviceKind(), kServiceStore);
    EXPECT_EQ(host.storesOpened, 0);
    host.portable = true;
    services.openNpcStoreWindow();
    ASSERT_EQ(trade.serviceKind(), kServiceStore);
    EXPECT_EQ(host.storesOpened, 1); // the item mall is told to close
    EXPECT_TRUE(host.sheet);
    const QuestWindowsView view = services.view(0, 0);
    ASSERT_TRUE(view.vault.open);
    EXPECT_EQ(view.vault.name, u"Portable store");
    EXPECT_EQ(view.vault.npcId, 55); // no NPC: the store's own face
    const std::int32_t cellX = view.vault.x + 21, cellY = view.vault.y + 155;

    // A deposit into the first cell goes out with NPC 0.
    host.carried = MakeInventoryAddress(1, 4);
    // A release without an earlier press in the store is how an item carried from the inventory
    // sheet is dropped, so mouseUp alone makes the deposit.
    EXPECT_TRUE(services.mouseUp(cellX, cellY));
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildNpcInteractionRequest({1, 4, 100, 0}, 0));

    host.state().warehouse.state = kWarehouseLocked;
    host.carried = MakeInventoryAddress(1, 5);
    EXPECT_TRUE(services.mouseUp(cellX, cellY));
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{kRefusalChannel, u"230"}));
    // Opening the window again resets the warehouse state to 0, which lifts the lock.
    services.openNpcStoreWindow();
    EXPECT_EQ(host.state().warehouse.state, 0);

    // Once the cue is gone the requests stop.
    host.portable = false;
    host.carried = MakeInventoryAddress(1, 5);
    // The window was opened earlier and the drop is valid, so the host's portable flag is
    // evidently checked at the time of each request and not just on opening.
    services.mouseUp(cellX, cellY);
    EXPECT_TRUE(host.sent().empty());
}

// A vault item carried onto another cell moves there when that cell is free; onto a stored item,
// or onto the tab of a full page, the client refuses it with the error sound and sends nothing.
TEST_F(ServicesFixture, VaultMovesOntoATakenCellOrAFullPageAreRefused)
{
    host.portable = true;
    services.openNpcStoreWindow();
    ASSERT_EQ(trade.serviceKind(), kServiceStore);
    std::array<InventoryItem, Warehouse::kSlotCount>& items = host.state().warehouse.items;
    // Cells 0 and 1 hold items: the first is the one carried, the second the taken target.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}})
    {
        items[i].type = 25;
        items[i].typeId = 1;
        items[i].occupied = true;
    }
    // A page has 8 columns and 5 rows, 40 cells, so the second page is cells 40 to 79. Filling all
    // of them leaves no free cell for a drop on its tab.
    for (std::size_t i = 40; i < 80; ++i) // page II
        items[i].occupied = true;
    const QuestWindowsView view = services.view(0, 0);
    ASSERT_TRUE(view.vault.open);
    // Gives a point 8 pixels inside cell i of the first page. For i = 2 that is (20 + 78 + 8, 154
    // + 8), or (106, 162) from the corner.
    const auto cell = [&](std::int32_t i)
    { return std::pair{view.vault.x + 20 + 39 * (i % 8) + 8, view.vault.y + 154 + 39 * (i / 8) + 8}; };
    const std::pair secondTab{view.vault.x + 16 + 52 + 10, view.vault.y + 120};
    const auto carry = [&](std::pair<std::int32_t, std::int32_t> from, std::pair<std::int32_t, std::int32_t> to)
    {
        EXPECT_TRUE(services.mouseDown(from.first, from.second));
        EXPECT_TRUE(services.mouseUp(to.first, to.second));
    };

    carry(cell(0), cell(1));
    EXPECT_TRUE(host.sent().empty());
    ASSERT_EQ(host.sounds.size(), 1u);
    EXPECT_EQ(host.chat.back().first, kRefusalChannel);
    const std::u16string taken = host.chat.back().second;
    carry(cell(0), secondTab);
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(host.sounds.size(), 2u);
    EXPECT_NE(host.chat.back().second, taken); // the full page has its own text

    carry(cell(0), cell(2));
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildNpcInteractionRequest({100, 0, 100, 2}, 0));
    // With one cell free again, a drop on the tab goes to that cell: the request names 45, found
    // by the client, and not the tab or the page.
    items[45].occupied = false;
    carry(cell(0), secondTab);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildNpcInteractionRequest({100, 0, 100, 45}, 0));
    // The count is still 2, so neither accepted move played a sound.
    EXPECT_EQ(host.sounds.size(), 2u);
}

struct GuildStorageFixture : ServicesFixture
{
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ItemRecord cheap, dear;
        cheap.rawRecord.assign(134, 0);
        // The fee is a whole-number division by 20, so 19 gives 0 and 100 gives 5. The two items
        // cover a free and a paid withdrawal.
        cheap.rawRecord[70] = 19; // a fee of 0
        dear.rawRecord.assign(134, 0);
        dear.rawRecord[70] = 100; // a fee of 5
        host.items[0x1901] = dear;
        host.items[0x1902] = cheap;
        NpcRecord keeper;
        keeper.type = 6;
        keeper.number = 1;
        host.data.npcs[6u << 16 | 1] = keeper;
        host.guild.storage[0].type = 25;
        host.guild.storage[0].typeId = 1;
        host.guild.storage[1].type = 25;
        host.guild.storage[1].typeId = 2;
        InventoryItem& bagItem = host.state().inventory.groups[1][4];
        bagItem.type = 25;
        bagItem.typeId = 1;
        bagItem.occupied = true;
        host.placeNpc(kKeeperId, 6, 1);
        // The talk supplies the NPC id that the storage's requests carry. The action letter is
        // then run directly, so these tests do not depend on which dialog button leads to it.
        trade.startNpcInteraction(kKeeperId);
        host.sent();
        ASSERT_TRUE(services.runNpcAction('r'));
        ASSERT_EQ(trade.serviceKind(), kServiceGuildStorage);
    }
    // Replaces the member list with a single entry for the player. In these tests roles 1 and 2
    // may pick items up, role 3 may just put them in, and without an entry the storage allows
    // neither.
    void join(std::uint8_t role) { host.guild.members = {{1, role, 40, 0, "Aria", 1}}; }
    std::pair<std::int32_t, std::int32_t> at(std::int32_t x, std::int32_t y)
    {
        // The corner is used without a check, so this may be called only while the guild storage
        // is shown.
        const auto c = corner(services.view(0, 0), "guild storage");
        return {c->first + x, c->second + y};
    }
    // Storage cell 0 is at (15, 146) of page 1; page button n at (11 + 52 (n - 1), 105).
    void drag(std::pair<std::int32_t, std::int32_t> from, std::pair<std::int32_t, std::int32_t> to)
    {
        // With the same point for both ends this is a plain click, which is how the tests press
        // the page buttons.
        services.mouseDown(from.first, from.second);
        services.mouseUp(to.first, to.second);
    }
};

TEST_F(GuildStorageFixture, TakingOutCostsAFeeAndAsksOnlyWhenTheSettingSaysTrue)
{
    join(1);
    host.settings[u"INTERFACE/SHOW_MESSAGE_STORE"] = u"TRUE";
    services.withdrawFromGuildStorage(0, 1, 2);
    EXPECT_EQ(host.boxKind, kPromptGuildStorageTakeOut);
    EXPECT_EQ(host.boxText, u"362");
    EXPECT_TRUE(host.sent().empty());
    trade.answerYesNoPrompt(host.answerBox(), true);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    // 255 marks the guild storage as 100 marks the store: storage cell 0 to bag 1, slot 2.
    ExpectPacket(sent[0], BuildNpcInteractionRequest({255, 0, 1, 2}, kKeeperId));

    // Without the setting it goes at once; a fee above the money is refused; a price of 19
    // costs nothing.
    host.settings.clear();
    host.state().ownStatus.money = 4;
    services.withdrawFromGuildStorage(0, 1, 2);
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{kRefusalChannel, u"303"}));
    // Without money, cell 1 can still be taken out because its price of 19 gives a fee of 0.
    host.state().ownStatus.money = 0;
    services.withdrawFromGuildStorage(1, 1, 2);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildNpcInteractionRequest({255, 1, 1, 2}, kKeeperId));

    // A dragged cell released on the inventory sheet's bag cell takes it out too.
    host.state().ownStatus.money = 1000;
    // The drop point is (60, 365) inside the sheet, whose corner is (556, 48). The checks look at
    // the source bytes alone, since the bag cell follows from the sheet's layout.
    drag(at(20, 150), {556 + 60, 48 + 365});
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], 255);
    EXPECT_EQ(sent[0].payload[1], 0);
}

TEST_F(GuildStorageFixture, RolesPagesAndTheStorageLevelDecideWhatMoves)
{
    // Not a member: no page change, no pick-up, no deposit.
    drag(at(11 + 52 + 5, 110), at(11 + 52 + 5, 110));
    EXPECT_EQ(services.guildStoragePage(), 1);
    drag(at(20, 150), at(20 + 39, 150));
    host.carried = MakeInventoryAddress(1, 4);
    services.mouseUp(at(20 + 39 * 2, 150).first, at(20 + 39 * 2, 150).second);
    EXPECT_TRUE(host.sent().empty());

    // A member of role 3 puts in but cannot pick up.
    join(3);
    // The carried item is set again, whatever the refused drop before it did with the carry.
    host.carried = MakeInventoryAddress(1, 4);
    services.mouseUp(at(20 + 39 * 2, 150).first, at(20 + 39 * 2, 150).second);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildNpcInteractionRequest({1, 4, 255, 2}, kKeeperId));
    drag(at(20, 150), at(20 + 39 * 3, 150));
    EXPECT_TRUE(host.sent().empty());

    // A manager moves a cell within the page; a move onto its own page does nothing.
    join(2);
    drag(at(20, 150), at(20 + 39 * 3, 150));
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildNpcInteractionRequest({255, 0, 255, 3}, kKeeperId));
    // This is the button of the page being shown. The drop is ignored, where a button of another
    // page would ask for a move.
    drag(at(20, 150), at(11 + 5, 110));
    EXPECT_TRUE(host.sent().empty());

    // At storage level 0 page 2 is not usable: a move there and a deposit there are refused.
    drag(at(20, 150), at(11 + 52 + 5, 110));
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(host.sounds.back(), kRefusalSound);
    EXPECT_EQ(host.chat.back().second, u"8024");
    // The page can be looked at even though nothing can be stored on it, so the refusals are tied
    // to the move and the deposit and not to the page button.
    drag(at(11 + 52 + 5, 110), at(11 + 52 + 5, 110));
    EXPECT_EQ(services.guildStoragePage(), 2);
    // The earlier move was refused with the same text, so the chat is emptied to make sure the
    // 8024 below comes from the deposit.
    host.chat.clear();
    host.carried = MakeInventoryAddress(1, 4);
    services.mouseUp(at(20, 150).first, at(20, 150).second);
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(host.chat.back().second, u"8024");

    // A locked storage refuses deposits until the window opens again.
    host.guild.storageState = kWarehouseLocked;
    // Back to page 1 first: on page 2 the deposit would be refused for the storage level, and the
    // lock's own text, 230, would not be tested.
    drag(at(11 + 5, 110), at(11 + 5, 110));
    host.carried = MakeInventoryAddress(1, 4);
    services.mouseUp(at(20 + 39 * 5, 150).first, at(20 + 39 * 5, 150).second);
    EXPECT_EQ(host.chat.back().second, u"230");
    // Running the action again opens the window afresh, which clears the lock and returns to page
    // 1.
    ASSERT_TRUE(services.runNpcAction('r'));
    EXPECT_EQ(host.guild.storageState, 0);
    EXPECT_EQ(services.guildStoragePage(), 1);
}

TEST_F(GuildStorageFixture, TheViewIsTheStorageLayoutOfThePage)
{
    join(1);
    host.items[0x1901].displayName = u"Dear Blade";
    const auto [ox, oy] = at(0, 0);
    // The pointer's position is given to the view, which works out the tooltip from it; no mouse
    // event is needed. Here it is over cell 1.
    WarehouseView v = services.view(ox + 15 + 39 + 4, oy + 146 + 4).warehouse;
    ASSERT_TRUE(v.open);
    EXPECT_FALSE(v.isBank);
    EXPECT_TRUE(v.tabs[0].current);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(std::pair(v.items[1].x - ox, v.items[1].y - oy), std::pair(15 + 39, 146));
    EXPECT_EQ(v.tooltipName, u""); // the pointer is on the second cell, whose item has no name
    v = services.view(ox + 15 + 4, oy + 146 + 4).warehouse;
    EXPECT_EQ(v.tooltipName, u"Dear Blade");
    EXPECT_FALSE(v.carriedItem.shown);
    // The cells' items are what Left Ctrl and a right press describe, an empty cell none.
    EXPECT_EQ(services.storedItemAt(ox + 15 + 4, oy + 146 + 4).value_or(InventoryItem{}).key(), 0x1901);
    // A blank item stands in when nothing is found, so a failed lookup shows up as a wrong key and
    // does not end the test with an exception.
    EXPECT_EQ(services.storedItemAt(ox + 15 + 39 + 4, oy + 146 + 4).value_or(InventoryItem{}).key(), 0x1902);
    EXPECT_FALSE(services.storedItemAt(ox + 15 + 78 + 4, oy + 146 + 4));

    // A held cell follows the pointer and gives no name; page 2 shows nothing.
    services.mouseDown(ox + 20, oy + 150);
    v = services.view(ox + 200, oy + 200).warehouse;
    ASSERT_TRUE(v.carriedItem.shown);
    // The icon is drawn 16 pixels left of and above the pointer: (200, 200) gives (184, 184).
    EXPECT_EQ(std::pair(v.carriedItem.icon.x, v.carriedItem.icon.y), std::pair(ox + 184, oy + 184));
    EXPECT_FALSE(services.storedItemAt(ox + 15 + 39 + 4, oy + 146 + 4)) << "nothing while a cell is carried";
    EXPECT_EQ(v.tooltipName, u"");
    services.mouseUp(ox + 20, oy + 150);
    // The two stored items are in cells 0 and 1, both on page 1, so page 2 has to be empty.
    drag(at(11 + 52 + 5, 110), at(11 + 52 + 5, 110));
    v = services.view(0, 0).warehouse;
    EXPECT_TRUE(v.items.empty());
    EXPECT_TRUE(v.tabs[1].current);
}

// The guild storage is dragged by its bare parts and stays inside the client area (1024 x 768).
TEST_F(GuildStorageFixture, DraggingTheStorageKeepsItInsideTheClientArea)
{
    join(1);
    const auto [ox, oy] = at(0, 0);
    services.mouseDown(ox + 100, oy + 60);
    services.mouseMove(ox + 100 + 2000, oy + 60 + 2000);
    // The storage window is 333 by 380, so its corner stops at (691, 388) however far the pointer
    // goes.
    EXPECT_EQ(at(0, 0), std::pair(1024 - 333, 768 - 380));
    // The drag is still held, so the same press also tests the opposite limit before the release.
    services.mouseMove(-500, -500);
    EXPECT_EQ(at(0, 0), std::pair(0, 0));
    services.mouseUp(0, 0);
}

struct GuildRegistryFixture : ServicesFixture
{
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Two guilds with different numbers and names give the list more than one row, so a join
        // request must carry the number of the row chosen.
        for (const auto& [number, name] : {std::pair{77u, "Dawnguard"}, std::pair{78u, "Emberhold"}})
        {
            GuildProfile profile;
            profile.number = number;
            profile.guildName = name;
            profile.masterName = "Dorn";
            profile.notice = "We hold the pass";
            host.guild.addProfile(profile);
        }
        NpcRecord registrar;
        registrar.type = 11;
        registrar.number = 1;
        host.data.npcs[11u << 16 | 1] = registrar;
        host.placeNpc(kKeeperId, 11, 1);
        trade.startNpcInteraction(kKeeperId);
        host.sent();
        ASSERT_TRUE(services.runNpcAction('o'));
        ASSERT_TRUE(services.guildRegistryActive());
    }
    void at(std::int32_t x, std::int32_t y)
    {
        // The corner is read again for each click, as with click(), but here ASSERT ends the
        // helper when the registry is closed.
        const auto c = corner(services.view(0, 0), "guild registry");
        ASSERT_TRUE(c);
        trade.npcWindowsMouseDown(c->first + x, c->second + y);
        trade.npcWindowsMouseUp(c->first + x, c->second + y);
    }
    void type(const std::u16string& text)
    {
        for (const char16_t c : text)
            services.guildRegistryChar(c);
    }
    void tab()
    {
        // A press followed by a release counts as one Tab: the form remembers that the key is
        // down, and the second call lets the next Tab register. Zero seconds keep the caret's
        // blink from advancing.
        services.updateGuildRegistry(0.0f, true);
        services.updateGuildRegistry(0.0f, false);
    }
};

TEST_F(GuildRegistryFixture, DraggingTheRegistryKeepsItInsideTheClientArea)
{
    const auto c = corner(services.view(0, 0), "guild registry");
    ASSERT_TRUE(c);
    // The right edge of the frame holds no control.
    trade.npcWindowsMouseDown(c->first + 580, c->second + 250);
    trade.npcWindowsMouseMove(c->first + 580 + 2000, c->second + 250);
    // The registry is 586 wide, so the corner stops at x 438. The pointer moved sideways only,
    // hence no check of y.
    EXPECT_EQ(corner(services.view(0, 0), "guild registry")->first, 1024 - 586);
    trade.npcWindowsMouseMove(-900, -900);
    EXPECT_EQ(corner(services.view(0, 0), "guild registry"), std::pair(0, 0));
    trade.npcWindowsMouseUp(0, 0);
}

TEST_F(GuildRegistryFixture, TheListsThumbIsDraggedAndTheTrackPagesAwayFromIt)
{
    // These 36 guilds join the fixture's two, which makes 38 rows, more than the list can show at
    // once, so its thumb has somewhere to move.
    for (std::uint32_t number = 100; number < 136; ++number)
    {
        GuildProfile profile;
        profile.number = number;
        profile.guildName = "Guild";
        host.guild.addProfile(profile);
    }
    const auto c = corner(services.view(0, 0), "guild registry");
    ASSERT_TRUE(c);
    const auto bar = [&] { return services.guildListView(0, 0).rankingScrollBar; };
    // The bar is 365 long with a 19 pixel arrow at each end, so the thumb's offset runs from 19 at
    // the top to the place where its lower end reaches 346.
    ASSERT_EQ(bar().thumbOffset, 19);
    const std::int32_t length = bar().thumbLength;
    // The grip is the middle of the thumb, measured from the bar's top at 86. Taking it from the
    // current length keeps the press on the thumb when the number of rows changes.
    const std::int32_t x = c->first + 569, grip = c->second + 86 + 19 + length / 2;
    // The arrows light up under the pointer.
    EXPECT_EQ(services.guildListView(x, c->second + 86 + 5).rankingScrollBar.upState, 1);
    EXPECT_EQ(services.guildListView(x, c->second + 86 + 365 - 5).rankingScrollBar.downState, 1);
    EXPECT_EQ(services.guildListView(x, grip).rankingScrollBar.upState, 0);

    // The thumb follows the cursor down to the end of its track and back, held at its grip.
    trade.npcWindowsMouseDown(x, grip);
    // The list moves by whole rows, 224 / 26 pixels of thumb each.
    trade.npcWindowsMouseMove(x, grip + 100);
    // One row moves the thumb about 224 / 26 = 8.6 pixels, so after rounding to a whole row it can
    // be off by up to that much; 9 is the smallest whole tolerance that covers it.
    EXPECT_NEAR(bar().thumbOffset, 19 + 100, 9);
    trade.npcWindowsMouseMove(x, grip + 1000);
    EXPECT_EQ(bar().thumbOffset + bar().thumbLength, 365 - 19);
    trade.npcWindowsMouseMove(x, grip - 1000);
    EXPECT_EQ(bar().thumbOffset, 19);
    trade.npcWindowsMouseUp(x, grip - 1000);
    trade.npcWindowsMouseMove(x, grip + 100); // let go: the thumb stays
    EXPECT_EQ(bar().thumbOffset, 19);

    // A press on the track below the thumb pages one view down; one above it pages back.
    trade.npcWindowsMouseDown(x, c->second + 86 + 365 - 25);
    trade.npcWindowsMouseUp(x, c->second + 86 + 365 - 25);
    const std::int32_t paged = bar().thumbOffset;
    EXPECT_GT(paged, 19);
    // This is two pixels below the up arrow, a spot the thumb has left after paging down, so the
    // press falls on the track above it.
    trade.npcWindowsMouseDown(x, c->second + 86 + 21);
    trade.npcWindowsMouseUp(x, c->second + 86 + 21);
    EXPECT_EQ(bar().thumbOffset, 19);
}

TEST_F(GuildRegistryFixture, JoiningAsksWithTheGuildsNameAndSendsItsNumber)
{
    // Without a selected guild, join does nothing.
    at(145, 292);
    EXPECT_EQ(host.boxKind, 0);
    at(300, 100); // the first row
    // The test asks just for some guild, and the prefix check on the box text below likewise
    // leaves open which guild the list puts first.
    ASSERT_NE(services.selectedGuild(), 0u);
    host.messages[8034] = u"Join <b>?";
    at(145, 292);
    ASSERT_EQ(host.boxKind, kPromptGuildRegistry);
    EXPECT_EQ(host.boxText.substr(0, 5), u"Join ");
    // The number is read before the answer, so the expected packet does not depend on what the
    // answer does to the selection.
    const std::uint32_t chosen = services.selectedGuild();
    trade.answerYesNoPrompt(host.answerBox(), true);
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildGuildJoinRequest(chosen));
    EXPECT_EQ(services.guildRegistryMode(), 0);

    // In a guild the member actions ask 10005 and 10018; found and join are off.
    host.guild.ownRank = 1;
    // One per-frame step follows the change of rank, so the buttons are brought up to date before
    // they are pressed.
    services.updateGuildRegistry(0.0f, false);
    at(30, 292);
    EXPECT_NE(services.guildRegistryMode(), 4);
    at(30, 330);
    ASSERT_EQ(host.boxText, u"10005");
    trade.answerYesNoPrompt(host.answerBox(), true);
    // at(0) throws when nothing was sent, which fails the test and avoids reading an empty vector.
    ExpectPacket(host.sent().at(0), BuildGuildDisbandRequest());
    at(145, 330);
    ASSERT_EQ(host.boxText, u"10018");
    trade.answerYesNoPrompt(host.answerBox(), false);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(GuildRegistryFixture, TheFoundingFormChecksItsTextsAndClosesEitherWay)
{
    // The form's OK: its row (45, 216) is relative to the box's corner (160, 140).
    const std::pair<std::int32_t, std::int32_t> ok{160 + 45 + 5, 140 + 216 + 5};
    // The first three rows each break one rule: an apostrophe in the name, an empty name and a
    // description that starts with a space. The last one passes with a space, an underscore, a
    // hyphen and a full stop in its description.
    struct Case
    {
        std::u16string name, description;
        std::u16string refusal; // empty: sent
    };
    for (const Case& c : {Case{u"Dawn's", u"A guild", u"5040"}, Case{u"", u"A guild", u"5039"},
                          Case{u"Dawnwatch", u" spaced", u"5039"}, Case{u"Dawnwatch", u"We hold_the-pass.", u""}})
    {
        // The chat is emptied for each case, since the second and third expect the same text and
        // an old line could pass for a new one.
        host.chat.clear();
        at(30, 292); // found
        ASSERT_EQ(services.guildRegistryMode(), 4);
        type(c.name);
        // Tab stores the typed name and moves on to the description. No Tab follows the
        // description, so OK has to take over the field still being typed.
        tab();
        type(c.description);
        at(ok.first, ok.second);
        EXPECT_EQ(services.guildRegistryMode(), 0);
        const std::vector<WorldPacket> sent = host.sent();
        if (c.refusal.empty())
        {
            ASSERT_EQ(sent.size(), 1u);
            ExpectPacket(sent[0], BuildGuildCreateRequest("Dawnwatch", "We hold_the-pass."));
            // The payload has a fixed size, so both texts lie in padded fields and its length does
            // not follow what was typed.
            EXPECT_EQ(sent[0].payload.size(), 90u);
        }
        else
        {
            EXPECT_TRUE(sent.empty());
            ASSERT_FALSE(host.chat.empty());
            EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{kRefusalChannel, c.refusal}));
        }
    }

    // A name of 25 bytes takes no 26th; Tab twice comes back to the name with an empty buffer
    // and the typed name kept.
    at(30, 292);
    // Twenty-six letters are typed into a field of 25 bytes: the Z is dropped and the earlier ones
    // stay.
    type(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    tab();
    EXPECT_EQ(services.registryNameField(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    tab();
    type(u"Q");
    tab();
    EXPECT_EQ(services.registryNameField(), "Q");

    // The field being typed shows its caret for the first half of every second.
    const auto caret = [&](float seconds)
    {
        // The seconds add up over the calls: 0.2 shows the caret, 0.6 and 0.9 hide it, and 1.1
        // wraps to 0.1 and shows it again.
        services.updateGuildRegistry(seconds, false);
        const GuildListView v = services.guildListView(0, 0);
        // The caret is an underscore at the end of the text. The words typed here contain none, so
        // a trailing one can come from nothing else.
        return std::any_of(v.createTexts.begin(), v.createTexts.end(),
                           [](const DialogTextItem& text) { return text.text.ends_with(u"_"); });
    };
    type(u"Dawn");
    EXPECT_TRUE(caret(0.2f));
    EXPECT_FALSE(caret(0.4f));
    EXPECT_FALSE(caret(0.3f));
    EXPECT_TRUE(caret(0.2f)); // past the second: a new blink
}

TEST(RegistryTexts, OnlyPlainCharactersPassWithoutACodePage)
{
    // The second argument is the code page, 0 for none configured. In that case an apostrophe, a
    // slash, a byte above ASCII and a tab are all turned down.
    EXPECT_TRUE(IsAllowedRegistryText("Dawn guard-1._", 0));
    for (const char* text : {"Dawn's", "a/b", "caf\xE9", "x\ty"})
        EXPECT_FALSE(IsAllowedRegistryText(text, 0)) << text;
    // Replaces the chat's word filter: kind 1 is a banned word and kind 4 a name word, which also
    // returns the word matched. The two kinds must lead to different messages, and the second
    // passes its word on.
    const auto filter = [](std::string_view text) -> std::pair<int, std::string>
    {
        if (text == "Orc")
            return {4, "Orc"};
        return {text == "bad" ? 1 : 0, {}};
    };
    EXPECT_EQ(ValidateGuildRegistryTexts("bad", "fine", 0, filter).message, 5042u);
    const RegistryTextCheck named = ValidateGuildRegistryTexts("Guild", "Orc", 0, filter);
    EXPECT_EQ(named.message, 5043u);
    EXPECT_EQ(named.word, "Orc");
    EXPECT_EQ(ValidateGuildRegistryTexts("Guild", "fine", 0, filter).message, 0u);
}

TEST_F(ServicesFixture, TheFirstRepairAsksAndRepairAllSendsTheWholeEquipment)
{
    NpcRecord smith;
    smith.type = 3;
    smith.number = 1;
    host.data.npcs[3u << 16 | 1] = smith;
    ItemRecord sword;
    sword.rawRecord.assign(134, 0);
    // Two-byte values in the raw record are little-endian: 0x90, 0x01 is 0x0190 = 400, and 0xB8,
    // 0x0B below is 0x0BB8 = 3000.
    sword.rawRecord[40] = 0x90;
    sword.rawRecord[41] = 0x01; // full durability 400
    sword.rawRecord[74] = 0xB8;
    sword.rawRecord[75] = 0x0B; // repair value 3000
    host.items[0x0101] = sword;
    // Group 0 is the worn equipment. With durability 0 of 400 the whole repair is due, which comes
    // to 200 here.
    InventoryItem& worn = host.state().inventory.groups[0][3];
    worn.type = 1;
    worn.typeId = 1;
    worn.durability = 0;
    worn.occupied = true;
    talk(3, 1, 2);
    ASSERT_EQ(trade.serviceKind(), kServiceBlacksmith);
    EXPECT_EQ(host.sent().size(), 1u); // the blacksmith's value request
    click("blacksmith", 40, 300);     // repair all
    // The setting was absent before the click; the first repair writes "TRUE" and asks.
    EXPECT_EQ(host.settings[u"INTERFACE/SHOW_MESSAGE_REPAIR"], u"TRUE");
    EXPECT_EQ(host.boxKind, kPromptRepair);
    // The cost 200 is followed directly by message 5248, which has no seeded text and so appears
    // as its digits.
    EXPECT_EQ(host.boxText, u"2005248");
    trade.answerYesNoPrompt(host.answerBox(), true);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    // 255 for both group and slot means the whole equipment and not a single item.
    ExpectPacket(sent[0], BuildRepairRequest(255, 255, kKeeperId));
    // The reply restores the sword and the money; "FALSE" repairs without asking.
    trade.handleNpcReply(WorldPacket{kOpcodeRepair, {255, 255, 100, 0, 0, 0}});
    // The reply carries no durability: the client restores it to the item's full value itself. The
    // four bytes after the two 255s are the new money, 100.
    EXPECT_EQ(worn.durability, 400);
    EXPECT_EQ(host.state().ownStatus.money, 100u);
    EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{kRepairDoneChannel, u"65"}));
    worn.durability = 0;
    host.settings[u"INTERFACE/SHOW_MESSAGE_REPAIR"] = u"FALSE";
    click("blacksmith", 40, 300);
    EXPECT_EQ(host.boxKind, 0);
    EXPECT_EQ(host.sent().size(), 0u); // 100 is less than the 200 it costs
    EXPECT_EQ(host.chat.back().second, u"7102");
    // Now the 200 can be paid, and with the setting at "FALSE" the request goes out without a box.
    host.state().ownStatus.money = 500;
    click("blacksmith", 40, 300);
    EXPECT_EQ(host.sent().size(), 1u);
    EXPECT_EQ(host.sounds.back(), 0);
}

// The blacksmith's price tooltip: the whole equipment's total over Repair All, gone while the
// repair is being asked; the item menu's Repair asks kind 18 with the item's price and sends it to
// the blacksmith being talked to, and nothing without one.
TEST_F(ServicesFixture, RepairPricesShowBesideTheButtonAndTheItemMenuRepairsOneItem)
{
    NpcRecord smith;
    smith.type = 3;
    smith.number = 1;
    host.data.npcs[3u << 16 | 1] = smith;
    ItemRecord sword;
    sword.rawRecord.assign(134, 0);
    sword.rawRecord[40] = 0x90;
    sword.rawRecord[41] = 0x01; // full durability 400
    sword.rawRecord[74] = 0xB8;
    sword.rawRecord[75] = 0x0B; // repair value 3000
    host.items[0x0101] = sword;
    InventoryItem& worn = host.state().inventory.groups[0][3];
    worn.type = 1;
    worn.typeId = 1;
    worn.durability = 0;
    worn.occupied = true;
    talk(3, 1, 2);
    host.sent();
    // The pointer at (0, 0) is off the button, so this view gives the window's corner and shows
    // that the price list is hidden by default.
    const NpcRepairView repair = services.view(0, 0).repair;
    ASSERT_TRUE(repair.open);
    EXPECT_FALSE(repair.repairList.shown);
    EXPECT_EQ(repair.buttonStates[2], 0); // Link/Extract and Enchant take presses
    const FramedPieceList tip = services.view(repair.x + 40, repair.y + 300).repair.repairList;
    ASSERT_TRUE(tip.shown);
    EXPECT_EQ(tip.x, repair.x + 32);
    EXPECT_EQ(tip.y, repair.y + 237);
    ASSERT_EQ(tip.pieces.size(), 2u);
    EXPECT_EQ(tip.pieces[0].text, u"5225");
    // The amount is followed by a space and message 5226, shown as digits because the test seeds
    // no text for it.
    EXPECT_EQ(tip.pieces[1].text, u"200 5226");
    click("blacksmith", 40, 300);
    ASSERT_EQ(host.boxKind, kPromptRepair);
    EXPECT_FALSE(services.view(repair.x + 40, repair.y + 300).repair.repairList.shown);
    trade.answerYesNoPrompt(host.answerBox(), false);
    // Answering No ends the asking state as well; otherwise the price list would stay hidden for
    // as long as the window is open.
    EXPECT_TRUE(services.view(repair.x + 40, repair.y + 300).repair.repairList.shown);

    EXPECT_FALSE(services.askItemRepair(1, 0)); // an empty cell asks nothing
    // Group 0, slot 3 is the worn sword. The question is asked for this one item, and the request
    // on yes names the same group and slot.
    ASSERT_TRUE(services.askItemRepair(0, 3));
    EXPECT_EQ(host.boxKind, kPromptItemRepair);
    EXPECT_EQ(host.boxText, u"Repair this item? About 200 gold.");
    trade.answerYesNoPrompt(host.answerBox(), true);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    ExpectPacket(sent[0], BuildRepairRequest(0, 3, kKeeperId));
    trade.closeNpcDialog();
    ASSERT_TRUE(services.askItemRepair(0, 3));
    trade.answerYesNoPrompt(host.answerBox(), true);
    EXPECT_TRUE(host.sent().empty());
}

TEST(RepairTooltip, StaysInsideTheViewport)
{
    // The tooltip normally starts 90 pixels left of and 57 above the given point: (400, 300) gives
    // (310, 243).
    EXPECT_EQ(CostTooltipOrigin(400, 300, 1024, 768), (std::pair<std::int32_t, std::int32_t>{310, 243}));
    // Forty minus 90 would be off the left edge, so the tooltip goes 16 pixels to the right of the
    // point, to 56. Its top, 20 minus 57, is raised to 0.
    EXPECT_EQ(CostTooltipOrigin(40, 20, 1024, 768), (std::pair<std::int32_t, std::int32_t>{56, 0}));
    EXPECT_EQ(CostTooltipOrigin(1020, 760, 1024, 768), (std::pair<std::int32_t, std::int32_t>{930, 703}));
    // In the lower viewport the top is held at 740 - 50 = 690, where the usual 703 still fitted a
    // height of 768.
    EXPECT_EQ(CostTooltipOrigin(1020, 760, 1024, 740), (std::pair<std::int32_t, std::int32_t>{930, 690}));
}

TEST_F(ServicesFixture, TheAnnouncementOpensAtEntryAndRemembersTheBox)
{
    services.enterWorld();
    ASSERT_TRUE(shows("announcement"));
    // Its rows are the build's release notice, line by line (the fixture wraps nothing).
    {
        const QuestWindowsView view = services.view(0, 0);
        const auto panel = std::find_if(view.panels.begin(), view.panels.end(),
                                        [](const QuestPanelView& p) { return p.name == "announcement"; });
        // The search result is dereferenced below, so the test has to stop here when the panel is
        // absent.
        ASSERT_NE(panel, view.panels.end());
        const std::string_view notice = ReleaseNoticeText();
        std::size_t row = 0;
        // The limit includes the text's length, so an empty line after a final line break is
        // counted as a row too. On the last line find() gives npos, which min() turns into the
        // length, and adding 2 then ends the loop.
        for (std::size_t start = 0; start <= notice.size(); ++row)
        {
            const std::size_t end = std::min(notice.find("\r\n", start), notice.size());
            ASSERT_LT(row, panel->texts.size());
            const std::string_view line = notice.substr(start, end - start);
            EXPECT_EQ(panel->texts[row].text, std::u16string(line.begin(), line.end())); // ASCII
            start = end + 2;
        }
        EXPECT_EQ(panel->texts[row].text, u"This window will not open from next time");
    }
    // Ticking the box stores nothing yet; closing the window writes the choice, "FALSE" for a
    // ticked box, and that keeps the next entry from opening it.
    click("announcement", 30, 470); // the box
    click("announcement", 310, 20); // close
    EXPECT_FALSE(shows("announcement"));
    EXPECT_EQ(host.settings[u"INTERFACE/SHOW_MESSAGE_NOTICE"], u"FALSE");
    services.enterWorld();
    EXPECT_FALSE(shows("announcement"));
    host.settings[u"INTERFACE/SHOW_MESSAGE_NOTICE"] = u"TRUE";
    // The key setting is placed before entering the world, and the open window then answers to 16
    // instead of its default of 1.
    host.settings[u"OPTION/KEY19"] = u"16"; // Q closes it
    services.enterWorld();
    ASSERT_TRUE(shows("announcement"));
    EXPECT_FALSE(services.keyDown(1)); // Escape is not the key now
    EXPECT_TRUE(services.keyDown(16));
    // The box was left unticked, so closing by key stores "TRUE" again, the same way as the close
    // button would.
    EXPECT_EQ(host.settings[u"INTERFACE/SHOW_MESSAGE_NOTICE"], u"TRUE");
    // The stored value has to match exactly: a lower-case "true" keeps the announcement closed.
    host.settings[u"INTERFACE/SHOW_MESSAGE_NOTICE"] = u"true";
    services.enterWorld();
    EXPECT_FALSE(shows("announcement"));
}

TEST_F(ServicesFixture, TheAnnouncementIsCarriedByItsBarePartsAndOpensWhereItWasLeft)
{
    services.enterWorld();
    ASSERT_TRUE(services.announcementOpen());
    const std::array<std::int32_t, 4> box = services.announcementBox();
    // The default corner comes to (512 - 165, 384 - 256) = (347, 128), with a box of 338 by 498.
    EXPECT_EQ(box, (std::array<std::int32_t, 4>{1024 / 2 - 165, 768 / 2 - 256, 338, 498}));
    struct Case
    {
        // Points are relative to the announcement's corner. The last two lie outside the box, one
        // pixel left of it and one past its height of 498.
        std::int32_t x, y;
        bool grips;
    };
    for (const Case& c : {Case{150, 25, true}, Case{100, 300, true}, Case{310, 20, false} /* close */,
                          Case{30, 470, false} /* the box */, Case{-1, 25, false}, Case{150, 499, false}})
        EXPECT_EQ(services.announcementGrips(c.x, c.y), c.grips) << c.x << "," << c.y;

    // A press on a bare part no longer moves it by itself: the window manager carries it.
    trade.npcWindowsMouseDown(box[0] + 150, box[1] + 25);
    trade.npcWindowsMouseMove(box[0] + 250, box[1] + 125);
    trade.npcWindowsMouseUp(box[0] + 250, box[1] + 125);
    EXPECT_EQ(services.announcementBox(), box);

    services.placeAnnouncement(40, 30);
    EXPECT_EQ(corner(services.view(0, 0), "announcement"), (std::pair<std::int32_t, std::int32_t>{40, 30}));
    // Closing and entering again checks that the place outlives the window; it is kept apart from
    // the state of the open announcement.
    click("announcement", 310, 20);
    services.enterWorld();
    EXPECT_EQ(corner(services.view(0, 0), "announcement"), (std::pair<std::int32_t, std::int32_t>{40, 30}));
    // A place past the interface's edge is pulled inside it.
    services.placeAnnouncement(900, 700);
    click("announcement", 310, 20);
    services.enterWorld();
    // The box is 338 by 498, so the corner asked for at (900, 700) becomes (686, 270), the
    // furthest place where the whole window still shows.
    EXPECT_EQ(corner(services.view(0, 0), "announcement"),
              (std::pair<std::int32_t, std::int32_t>{1024 - 338, 768 - 498}));
    click("announcement", 310, 20);
    EXPECT_FALSE(services.announcementOpen());
    // The point is the header's, which grips while the announcement is open; closed, it must not
    // catch a press meant for something else.
    EXPECT_FALSE(services.announcementGrips(150, 25));
}

} // namespace
} // namespace native
