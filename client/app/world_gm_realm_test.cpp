// The GM console against the test realm: a GM's typed commands leave as GM requests, their
// echo waits for the server's confirmation, a refused request drops its echo, and a player
// who types a GM command is told it is not theirs.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_test_hosts.h"
#include "client/features/items/item_kinds.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_state.h"
#include "tools/fixtures/original_table_writers.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

constexpr std::uint32_t kGmTestEnter = 0x0D;

std::optional<int> GmLogChannelOf(const WorldEntryFlow& flow, std::string_view text)
{
    for (const auto* lines : {&flow.chat().log.systemLines(), &flow.chat().log.chatLines()})
        for (const ChatLine& line : *lines)
            if (line.text.find(text) != std::string::npos)
                return line.channel;
    return std::nullopt;
}

TEST(WorldGmRealm, CommandsLeaveAsRequestsAndTheirEchoWaitsForTheServer)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldGmConsole = true;
    config.worldInventory = true;
    realm::TestRealm realm(config);

    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    const MessageTable messages{{254, u"Not for you."},       {289, u"<p> was kicked."},
                                {294, u"<p>: <b> is set."},   {295, u"<b> was made."},
                                {342, u"Authority changed."}, {2029, u"The server refused."},
                                {2039, u"Item"},               {2040, u"Craft"},
                                {2041, u"Dur"},
                                {2042, u"Grade"},              {290, u"<p> was banned."},
                                {279, u"<p> is on the way."}, {256, u"No such faction."}};
    frontEnd.setMessages(&messages);
    testing::NullSceneHost scenes;
    WorldEntryFlowConfig flowConfig = testing::FieldMapFlowConfig();
    auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld");
    ItemDefinitionMap items;
    items[0x0101].nameText = "Sword";
    items[0x0101].displayName = u"Sword";
    files[u"Item\\item.KData"] = fixtures::WriteItemDefinitionFile(items, 1);
    flowConfig.gameData = test::MakeGameData(std::move(files));
    WorldEntryFlow flow(frontEnd, host, scenes, report, flowConfig);
    LoginSession session = testing::SignInToCharacterScreen(realm);
    const CharacterRoster roster = session.roster();
    frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);

    const auto pump = [&](auto&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end || !report.world.world_error.empty())
                return false;
            host.clock += 20'000'000;
            flow.update();
            std::this_thread::yield();
        }
        return true;
    };
    const auto say = [&](std::u16string_view text)
    {
        EXPECT_TRUE(flow.chatLine().chatKey(ChatKeyKind::Down, kGmTestEnter, false, {}));
        while (!flow.chatLine().chatInput().text.empty())
            flow.chatLine().chatKey(ChatKeyKind::Down, 0x08, false, {});
        for (char16_t unit : text)
            flow.chatLine().chatCharacter(unit);
        EXPECT_TRUE(flow.chatLine().chatKey(ChatKeyKind::Down, kGmTestEnter, false, {}));
    };
    const auto authority = [&]
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->authorityLevel;
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    flow.setGmPlayer(true);
    ASSERT_TRUE(pump([&] { return authority() == 2; })); // the realm's authority update

    say(u"/getitem 1 1");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("gm-request F702 010101", 0); })) << [&]
    {
        std::string all;
        for (const std::string& event : realm.events())
            all += event + "\n";
        for (const ChatLine& line : flow.chat().log.systemLines())
            all += "log " + line.text + "\n";
        return all;
    }();
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "Sword was made.").has_value(); }));
    EXPECT_EQ(GmLogChannelOf(flow, "Sword was made."), 44);

    say(u"/set Bob level 10");
    ASSERT_TRUE(pump([&] {
        return realm.waitForEvent("gm-request F701 010a000000426f62" + std::string(36, '0'), 0);
    }));
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "Bob: level is set.").has_value(); }));
    // A value set on the GM's own character comes back and changes the own record.
    say(u"/set Aria money 1234");
    ASSERT_TRUE(pump([&] {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->ownStatus.money == 1234;
    }));

    // The query's report: the values at the realm's width, then the item the table names.
    say(u"/quiry Bob");
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "[Type:NORMAL, Level:10, Exp:70000").has_value(); }));
    EXPECT_EQ(GmLogChannelOf(flow, "[Type:NORMAL, Level:10, Exp:70000"), 43);
    EXPECT_TRUE(GmLogChannelOf(flow, "[Item1:Sword, Craft:AB, Dur:500/"));

    // Clearing the own bags empties the mirror's bags and leaves the equipment.
    const auto bagItems = [&]
    {
        std::lock_guard lock(flow.worldState()->mutex);
        std::size_t count = 0;
        for (std::size_t group = 1; group < AuthoritativeInventory::kGroupCount; ++group)
            for (const InventoryItem& item : flow.worldState()->inventory.groups[group])
                count += item.occupied ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(pump([&] { return bagItems() > 0; }));
    say(u"/iclear");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("gm-request F802 41726961", 0); }));
    ASSERT_TRUE(pump([&] { return bagItems() == 0; }));
    // The worker empties the bags as the frame comes, but the clear's result (sent before it)
    // waits for the chat's next tick; were the kick typed first, that result would take the
    // kick's pending text, as results take pending texts in order.
    flow.update();

    // The refusal takes the echo with it: the kick is never said to have happened.
    say(u"/kick Nobody");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("gm-request F804 4e6f626f6479", 0); }));
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "The server refused.").has_value(); }));
    EXPECT_FALSE(GmLogChannelOf(flow, "Nobody was kicked."));
    EXPECT_TRUE(flow.chat().gmPendingTexts.empty());

    // A ban's text waits for the server's result and then shows.
    say(u"/ban Bob");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("gm-request F805 0000426f62", 0); }));
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "Bob was banned.").has_value(); }));
    EXPECT_EQ(GmLogChannelOf(flow, "Bob was banned."), 44);

    // Moving a character: the watch request, then the move with its position as floats and no
    // map; the faction notice carries its faction, number and text.
    say(u"/bsummon Bob 100 200");
    ASSERT_TRUE(pump([&] {
        return realm.waitForEvent("gm-request F905 426f62" + std::string(36, '0') + "0000c84200004843ffff", 0);
    }));
    EXPECT_TRUE(realm.waitForEvent("gm-request FA08 426f62" + std::string(36, '0'), 0));
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "Bob is on the way.").has_value(); }));
    const std::uint32_t codePage = GameCodePage();
    SetGameCodePage(949); // the faction words are typed in the game's Korean code page
    say(u"/bnotice \uBE5B 5 \"hello\"");
    SetGameCodePage(codePage);
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("gm-request F90A 0005000668656c6c6f00", 0); }));
    say(u"/bnotice sun \"hello\"");
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "No such faction.").has_value(); }));

    // The client's own GM actions: the camera reaches out to 40, the fog distances stand in the
    // frame's snapshot for the world renderer, and the kept item level shows while the weapon
    // stays equipped.
    say(u"/camlimit on");
    EXPECT_TRUE(flow.frame().camera.farCamera);
    EXPECT_GE(CameraZoomLimit(768, flow.frame().camera.farCamera), 40.0f);
    say(u"/fogstart 12");
    say(u"/fogend 90");
    say(u"/itemlv 7");
    UiFrameSnapshot snapshot;
    flow.fillSnapshot(snapshot);
    EXPECT_EQ(snapshot.gmFogStart, 12.0f);
    EXPECT_EQ(snapshot.gmFogEnd, 90.0f);
    EXPECT_EQ(snapshot.shownItemLevel, std::optional<std::uint8_t>(7));
    EXPECT_EQ(snapshot.localPlayer.enchantLevel, 7); // the own weapon's glow shows it
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->inventory.at(0, kWeaponSlot).typeId ^= 1; // another weapon
    }
    flow.fillSnapshot(snapshot);
    EXPECT_FALSE(snapshot.shownItemLevel);
    say(u"/camlimit off");
    EXPECT_FALSE(flow.frame().camera.farCamera);

    // A GM whose authority an update took away is refused by the client itself and the command
    // never leaves.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->authorityLevel = 255;
    }
    say(u"/cure");
    ASSERT_TRUE(pump([&] { return GmLogChannelOf(flow, "Not for you.").has_value(); }));
    EXPECT_EQ(GmLogChannelOf(flow, "Not for you."), 31);
    EXPECT_FALSE(realm.waitForEvent("gm-request F801", 0));
    EXPECT_TRUE(report.world.world_error.empty()) << report.world.world_error;
    flow.endWorld();
}

} // namespace
} // namespace native
