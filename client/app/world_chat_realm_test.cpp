// The chat input line against the test realm: Enter opens it, typed lines leave on their
// prefix's channel and come back from the realm, keys stay with the input while it is open,
// and a GM's fast-movement command reaches the server.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

constexpr std::uint32_t kChatTestEnter = 0x0D;

using testing::ChatLogHolds;

TEST(WorldChatRealm, TypedLinesLeaveOnTheirChannelsAndComeBack)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldGuildScene = true;
    config.worldGuildInvitation = false;
    config.worldChatEcho = true;
    realm::TestRealm realm(config);

    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    const MessageTable messages{{5114, u"/bow"}, {5115, u"/wave"}};
    frontEnd.setMessages(&messages);
    testing::NullSceneHost scenes;
    WorldEntryFlow flow(frontEnd, host, scenes, report, testing::FieldMapFlowConfig());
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
    const auto key = [&](std::uint32_t virtualKey, ChatKeyModifiers modifiers = {})
    { return flow.chatLine().chatKey(ChatKeyKind::Down, virtualKey, false, modifiers); };
    const auto say = [&](std::u16string_view text)
    {
        EXPECT_TRUE(key(kChatTestEnter));
        EXPECT_TRUE(flow.chatInputOpen());
        // The input opens with the last channel's prefix; the lines here type their own.
        while (!flow.chatLine().chatInput().text.empty())
            key(0x08);
        for (char16_t unit : text)
            flow.chatLine().chatCharacter(unit);
        EXPECT_TRUE(key(kChatTestEnter));
        EXPECT_FALSE(flow.chatInputOpen());
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    EXPECT_TRUE(flow.gmPlayer()); // the login's authority 0 at entry
    EXPECT_FALSE(flow.chatInputOpen());
    EXPECT_FALSE(key('W')); // the world's while the input is closed

    // A GM's plain line goes out in the GM form and comes back tagged.
    EXPECT_TRUE(key(kChatTestEnter));
    EXPECT_TRUE(key('W')); // taken by the open input, so the character does not walk
    EXPECT_TRUE(flow.chatLine().chatKey(ChatKeyKind::Up, 'W', false, {}));
    for (char16_t unit : std::u16string_view(u"hello realm"))
        flow.chatLine().chatCharacter(unit);
    EXPECT_EQ(flow.chatLine().chatInput().text, "hello realm");
    EXPECT_TRUE(key(kChatTestEnter));
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat F101 hello realm", 0); }));
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "[GM] ") && ChatLogHolds(flow, "Aria : hello realm"); }));

    // A player's lines: the prefix picks the channel, which the next Enter opens on.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->authorityLevel = 255;
    }
    flow.setGmPlayer(false);
    say(u"@ to the party");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat 1105 to the party", 0); }));
    EXPECT_TRUE(key(kChatTestEnter));
    EXPECT_EQ(flow.chatLine().chatInput().text, "@ ");
    EXPECT_TRUE(key(0x1B));
    EXPECT_FALSE(flow.chatInputOpen());
    say(u"! Bob psst");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat 1102 psst", 0); })) << [&]
    {
        std::string all;
        for (const std::string& event : realm.events())
            all += event + "\n";
        return all;
    }();
    EXPECT_EQ(flow.chatLine().chatChannels().whisperTarget, "Bob");
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "psst"); }));
    // A Trade line within five seconds of the last is dropped.
    say(u"$ apples");
    say(u"$ pears");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat 1103 apples", 0); }));
    say(u"/town");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("request 0556", 0); }));
    say(u"/wave"); // the second emote word: action 117
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("sit-stand 117", 0); }));
    EXPECT_FALSE(realm.waitForEvent("chat 1103 pears", 0));

    // The commands read the character and its parties from the world: a dead character goes
    // nowhere and plays no emote, a plain member of a union party invites no one, and its
    // leader invites into the union.
    const auto events = [&](std::string_view event)
    {
        const std::vector<std::string> all = realm.events();
        return std::count(all.begin(), all.end(), std::string(event));
    };
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->ownStatus.dead = true;
        flow.worldState()->raidRoster.active = 1;
        flow.worldState()->raidRoster.ownRole = 2;
    }
    say(u"/town");
    say(u"/bow");
    say(u"/party Bob");
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "GetMsg Error 6540"); }));
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->ownStatus.dead = false;
        flow.worldState()->raidRoster.ownRole = 0;
    }
    say(u"/party Bob");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("request 0B18", 0); }));
    say(u"/bow");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("sit-stand 116", 0); }));
    EXPECT_EQ(events("request 0556"), 1);
    EXPECT_EQ(events("sit-stand 116"), 1);
    EXPECT_EQ(events("sit-stand 117"), 1);
    EXPECT_EQ(events("request 0B09"), 0);

    // The fast-movement command is a GM's.
    say(u"/extremespeed on");
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->authorityLevel = 0;
    }
    flow.setGmPlayer(true);
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return (flow.worldState()->serverFeatureMask & kFastMoveFeatureBit) != 0;
        }));
    say(u"/extremespeed on");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("fast-move on", 0); }));
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "EXTREMELY FAST Enabled"); }));

    // A GM command that hands its line on shows its own lines first; no other command takes
    // the line then, so the unknown-command message follows.
    say(u"/itemlist");
    EXPECT_TRUE(ChatLogHolds(flow, "===='' ")); // the listing's head, for the empty pattern
    EXPECT_TRUE(ChatLogHolds(flow, "GetMsg Error 253"));
    EXPECT_TRUE(report.world.world_error.empty()) << report.world.world_error;
    flow.endWorld();
}

std::size_t ChatLogCount(const WorldEntryFlow& flow, std::string_view text)
{
    std::size_t count = 0;
    for (const auto* lines : {&flow.chat().log.systemLines(), &flow.chat().log.chatLines()})
        for (const ChatLine& line : *lines)
            count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The realm's chat scene: players in view reach the log with label and name, the unseen are
// dropped, GM-form lines carry "[GM] ", three refusals give three lines, GM results, the
// authority and the GM server messages have theirs, and the speakers' words stand in bubbles.
TEST(WorldChatRealm, ReceivedChatOfEveryKind)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldActorCount = 4;
    realm::TestRealm realm(config);

    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    const MessageTable messages{{331, u"Your message was not delivered."}, {341, u"<v> players are online."},
                                {342, u"Your authority has changed."},     {356, u"[Notice] <b>"},
                                {481, u"[Notice] <p> : <b>"},               {2012, u"The GM move request failed."},
                                {2029, u"The GM request failed."},          {6606, u"[Realm] <b>"}};
    frontEnd.setMessages(&messages);
    testing::NullSceneHost scenes;
    // A player's account: a GM would read the other faction's speech as said.
    WorldEntryFlowConfig flowConfig = testing::FieldMapFlowConfig();
    flowConfig.authorityLevel = [] { return std::uint8_t{255}; };
    WorldEntryFlow flow(frontEnd, host, scenes, report, flowConfig);
    LoginSession session = testing::SignInToCharacterScreen(realm);
    const CharacterRoster roster = session.roster();
    frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);
    flow.EnterWorld();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(flow.inWorld() && ChatLogHolds(flow, "30 players are online.")))
    {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << report.world.world_error;
        host.clock += 20'000'000;
        flow.update();
        std::this_thread::yield();
    }
    // Player2 is of the other faction (its race), so its normal line is garbled byte by byte;
    // Player1 wears a GM tag, which heads its GM-form line in place of "[GM] ".
    for (std::string_view line : {"[Normal]Player2 : ~~~~~~~~~~~~~~~~~~", "[GM] [Normal]Player2 : Welcome, traveller",
                                  "[Warden] [Normal]Player1 : Mind the gate",
                                  "[Whisper]Player1 : A word in your ear", "[Trade]Player3 : Selling apples",
                                  "[Notice] Realm : The market opens at dusk", "[Realm] Double rewards today",
                                  "[Party]Player2 : Party up?", "[Yell]Player1 : Over here!",
                                  "[Guild]Player2 : Guild meeting at noon", "[Area]Player1 : Wolves in the east",
                                  "[Notice] Server restarts soon", "[Map:3, 100, -5]", "Your authority has changed.",
                                  "The GM move request failed.", "The GM request failed."})
        EXPECT_TRUE(ChatLogHolds(flow, line)) << line;
    // Player1 (9001) wears its upper body dyed as the realm's equipment looks say.
    {
        WorldState* state = flow.worldState();
        ASSERT_NE(state, nullptr);
        std::lock_guard<std::mutex> lock(state->mutex);
        EXPECT_EQ(state->nearbyCharacters.characters.at(9001).equipmentLooks[1],
                  (std::array<std::uint32_t, 3>{0x01283CB4u, 0, 0}));
    }
    EXPECT_FALSE(ChatLogHolds(flow, "Nobody sees me"));
    EXPECT_FALSE(ChatLogHolds(flow, "Hello from Player2"));
    EXPECT_FALSE(ChatLogHolds(flow, "Nobody hears me"));
    EXPECT_EQ(ChatLogCount(flow, "Your message was not delivered."), 3u);
    // The speakers in view stand under their newest words; the unseen have none.
    std::map<std::uint32_t, std::u16string> bubbles;
    for (const ActorBubble& bubble : flow.chatLine().speechBubbles())
        bubbles[bubble.actorId] = bubble.text;
    EXPECT_EQ(bubbles[9002], u"Welcome, traveller");
    EXPECT_EQ(bubbles[9001], u"Mind the gate");
    EXPECT_EQ(bubbles.count(9999), 0u);
    EXPECT_EQ(flow.chatLine().actorNameById(9002), "Player2");
    EXPECT_TRUE(report.world.world_error.empty()) << report.world.world_error;
    flow.endWorld();
}

} // namespace
} // namespace native
