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

#include <chrono>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

constexpr std::uint32_t kChatTestEnter = 0x0D;

bool ChatLogHolds(const WorldEntryFlow& flow, std::string_view text)
{
    for (const auto* lines : {&flow.chat().log.systemLines(), &flow.chat().log.chatLines()})
        for (const ChatLine& line : *lines)
            if (line.text.find(text) != std::string::npos)
                return true;
    return false;
}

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
    { return flow.chatKey(ChatKeyKind::Down, virtualKey, false, modifiers); };
    const auto say = [&](std::u16string_view text)
    {
        EXPECT_TRUE(key(kChatTestEnter));
        EXPECT_TRUE(flow.chatInputOpen());
        // The input opens with the last channel's prefix; the lines here type their own.
        while (!flow.chatInput().text.empty())
            key(0x08);
        for (char16_t unit : text)
            flow.chatCharacter(unit);
        EXPECT_TRUE(key(kChatTestEnter));
        EXPECT_FALSE(flow.chatInputOpen());
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    EXPECT_FALSE(flow.chatInputOpen());
    EXPECT_FALSE(key('W')); // the world's while the input is closed

    // A GM's plain line goes out in the GM form and comes back tagged.
    EXPECT_TRUE(key(kChatTestEnter));
    EXPECT_TRUE(key('W')); // taken by the open input, so the character does not walk
    EXPECT_TRUE(flow.chatKey(ChatKeyKind::Up, 'W', false, {}));
    for (char16_t unit : std::u16string_view(u"hello realm"))
        flow.chatCharacter(unit);
    EXPECT_EQ(flow.chatInput().text, "hello realm");
    EXPECT_TRUE(key(kChatTestEnter));
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat F101 hello realm", 0); }));
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "[GM] ") && ChatLogHolds(flow, "Aria : hello realm"); }));

    // A player's lines: the prefix picks the channel, which the next Enter opens on.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->authorityLevel = 255;
    }
    say(u"@ to the party");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat 1105 to the party", 0); }));
    EXPECT_TRUE(key(kChatTestEnter));
    EXPECT_EQ(flow.chatInput().text, "@ ");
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
    EXPECT_EQ(flow.chatChannels().whisperTarget, "Bob");
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "psst"); }));
    // A Trade line within five seconds of the last is dropped.
    say(u"$ apples");
    say(u"$ pears");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("chat 1103 apples", 0); }));
    say(u"/town");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("request 0556", 0); }));
    EXPECT_FALSE(realm.waitForEvent("chat 1103 pears", 0));

    // The fast-movement command is a GM's.
    say(u"/extremespeed on");
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->authorityLevel = 0;
    }
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return (flow.worldState()->serverFeatureMask & kFastMoveFeatureBit) != 0;
        }));
    say(u"/extremespeed on");
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("fast-move on", 0); }));
    ASSERT_TRUE(pump([&] { return ChatLogHolds(flow, "EXTREMELY FAST Enabled"); }));
    EXPECT_TRUE(report.world.world_error.empty()) << report.world.world_error;
    flow.endWorld();
}

} // namespace
} // namespace native
