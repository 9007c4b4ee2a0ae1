// The guild step against the test realm: the guild scene reaches the guild model, the
// invitation waits for no other prompt and is answered, and a long stream of guild frames
// leaves the world running.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/audio/audio_engine.h"
#include "client/audio/audio_test_support.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/entity_effect_events.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

WorldPacket GuildMemberFrame(std::uint16_t opcode, std::uint32_t id)
{
    WorldPacket packet{opcode, {}};
    if (opcode == 0x0D14)
        packet.payload.push_back(1);
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    if (opcode == 0x0D14)
        packet.payload.insert(packet.payload.end(), {3, 20, 0, 1, 'Z', 'e', 'd', 0});
    return packet;
}

// A host whose weather loop plays on an audio engine over the null sink: the engine records
// the voices it starts.
class RainRecordingHost final : public FrontEndHost
{
  public:
    RainRecordingHost() { AudioEngine::create(engine, platform::AudioSink::Null); }
    testing::QuietFrontEndHost quiet;
    std::unique_ptr<AudioEngine> engine;
    std::vector<std::string> loopsAsked;

    bool queueAmbient(std::string_view soundName) override
    {
        loopsAsked.emplace_back(soundName);
        return engine->queueAmbient(testing::TestToneSound());
    }
    void promoteAmbient() override { engine->promoteAmbient(); }
    std::vector<std::pair<std::uint32_t, std::string>> npcSounds;
    bool playNpcSound(std::uint32_t key, std::string_view soundName, float) override
    {
        npcSounds.emplace_back(key, soundName);
        return true;
    }
    std::vector<std::int32_t> uiSounds;
    void playUiSound(std::int32_t slot, float) override { uiSounds.push_back(slot); }
    void rampQueuedAmbient(float seconds) override { engine->rampQueuedAmbient(seconds); }
    bool setWindowTitle(std::u16string_view title) override { return quiet.setWindowTitle(title); }
    void focusMainWindow() override {}
    void releaseWindowCapture() override {}
    void requestQuit(const char*) override {}
    bool quitRequested() const override { return false; }
    bool windowMinimised() const override { return false; }
    bool sessionDisconnected() const override { return false; }
    void showNoticeBox(std::u16string_view, std::u16string_view, std::uint32_t) override {}
    std::filesystem::path playerSettingsFolder() override { return {}; }
    void setAuthorityLevel(std::uint8_t) override {}
    std::int64_t now() override { return quiet.clock; }
    bool splashRunning() const override { return false; }
    std::int32_t viewportWidth() const override { return 1024; }
    std::int32_t viewportHeight() const override { return 768; }
};

TEST(WorldGuildRealm, TheGuildSceneLandsAndTheInvitationIsAnsweredWhileGuildFramesStream)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldGuildScene = true;
    config.worldGuildRegistrar = true;
    // 5,000 guild frames, far more than one queue holds, streamed while the world runs: 80 every
    // 20 ms, so that only a world step stalled for a quarter of a second would see the queue full.
    config.worldStreamFrames = {GuildMemberFrame(0x0D14, 9100), GuildMemberFrame(0x0D15, 9100)};
    config.worldStreamCount = 5000;
    config.worldStreamBatch = 80;
    config.worldStreamIntervalMs = 20;
    realm::TestRealm realm(config);

    RainRecordingHost host;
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
            host.quiet.clock += 20'000'000;
            flow.update();
            std::this_thread::yield();
        }
        return true;
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));

    // The invitation opens the guild prompt once nothing else is open.
    ASSERT_TRUE(pump([&] { return flow.confirmPromptKind() == kGuildPromptKind; })) << report.world.world_error;
    const GuildModel& guild = flow.guild().model;
    EXPECT_EQ(guild.ownGuildName, "Dawnguard");
    EXPECT_EQ(guild.ownRank, 1);
    ASSERT_GE(guild.members.size(), 3u);
    EXPECT_EQ(guild.invitingGuildName, "Emberhold");
    EXPECT_EQ(guild.rankedGuildCount, 1);
    EXPECT_EQ(guild.storage[41].type, 1);
    ASSERT_TRUE(pump([&] { return guild.applicants.size() == 1; }));
    EXPECT_EQ(guild.applicants[0].name, "Dara");
    // A member promoted from the community window: the realm tells his new rank back.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->outgoingPackets.push_back(BuildMemberRankRequest(0, 9001));
    }
    ASSERT_TRUE(pump(
        [&]
        {
            for (const GuildMember& m : guild.members)
                if (m.id == 9001)
                    return m.rank == 2;
            return false;
        }));
    ASSERT_TRUE(pump([&] { return flow.community().friends.size() == 2 && flow.community().blocked.size() == 1; }));
    EXPECT_EQ(flow.community().friends[0].name, "Fenn");
    EXPECT_EQ(flow.community().blocked.size(), 1u);
    // The warehouse: two items in, one taken out to bag slot 20.
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return flow.worldState()->warehouse.occupiedCount() == 1 && flow.worldState()->inventory.groups[1][20].occupied;
        }));
    // The clock starts from the realm's hour and runs on.
    ASSERT_TRUE(pump([&] { return flow.gameClock().seconds >= 3601; }));
    // Rain told twice starts its loop once; it rises from -5000 with the frames.
    ASSERT_GE(host.loopsAsked.size(), 2u);
    EXPECT_EQ(host.loopsAsked[0], "Rain.wav");
    EXPECT_EQ(host.engine->voicesStarted(), 1u);
    EXPECT_TRUE(host.engine->hasQueuedAmbient());
    EXPECT_GT(host.engine->queuedAmbientAttenuation(), -5000);
    // An announced level-up of the own character writes its line and its banner.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        flow.worldState()->levelChanges.push_back(LevelChange{flow.worldState()->ownCharacterId, 41, true});
        flow.worldState()->levelChanges.push_back(LevelChange{flow.worldState()->ownCharacterId + 1, 42, true});
    }
    ASSERT_TRUE(pump(
        [&]
        {
            for (const ChatAnnouncement& banner : flow.chat().log.announcements())
                if (banner.text == "LEVEL UP - Lv 41")
                    return true;
            return false;
        }));
    EXPECT_EQ(std::count_if(flow.chat().log.announcements().begin(), flow.chat().log.announcements().end(),
                            [](const ChatAnnouncement& banner) { return banner.text.starts_with("LEVEL UP"); }),
              1);
    EXPECT_TRUE(std::any_of(flow.chat().log.systemLines().begin(), flow.chat().log.systemLines().end(),
                            [](const ChatLine& line) { return line.channel == 18; }) ||
                std::any_of(flow.chat().log.chatLines().begin(), flow.chat().log.chatLines().end(),
                            [](const ChatLine& line) { return line.channel == 18; }));
    // The announced level-up rises around the own character only: the other is not in the world.
    {
        std::lock_guard lock(flow.worldState()->mutex);
        WorldState& state = *flow.worldState();
        EXPECT_EQ(std::count(state.effectEvents.begin(), state.effectEvents.end(),
                             MakeLevelUpEffectEvent(state.ownCharacterId)),
                  1);
        EXPECT_EQ(std::count(state.effectEvents.begin(), state.effectEvents.end(),
                             MakeLevelUpEffectEvent(state.ownCharacterId + 1)),
                  0);
        // An unannounced one marks the character; its next refresh shows it with the sound.
        state.levelChanges.push_back(LevelChange{state.ownCharacterId, 43, false});
        state.effectEvents.clear();
        // A party member asks for the prompt (0x0223) and another answers (0x0224); a
        // stranger's frames show nothing.
        PartyMember brin;
        brin.id = 9301;
        brin.name = "Brin";
        state.party.members.push_back(brin);
        state.hudNoticePackets.push_back({0x0223, {0x55, 0x24, 0, 0}});
        state.hudNoticePackets.push_back({0x0223, {0x56, 0x24, 0, 0}});
        state.hudNoticePackets.push_back({0x0224, {0x55, 0x24, 0, 0, 1}});
    }
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return flow.worldState()->levelMarks.count(flow.worldState()->ownCharacterId) == 1;
        }));
    const auto soundsBefore = std::count(host.uiSounds.begin(), host.uiSounds.end(), 7);
    {
        std::lock_guard lock(flow.worldState()->mutex);
        EXPECT_TRUE(flow.worldState()->effectEvents.empty()) << "an unannounced change shows nothing at once";
        QueueEntityRefresh(*flow.worldState(), flow.worldState()->ownCharacterId + 5); // not marked
        QueueEntityRefresh(*flow.worldState(), flow.worldState()->ownCharacterId);
        EXPECT_EQ(flow.worldState()->effectEvents.size(), 1u);
    }
    ASSERT_TRUE(pump([&] { return std::count(host.uiSounds.begin(), host.uiSounds.end(), 7) > soundsBefore; }));
    EXPECT_TRUE(std::any_of(flow.chat().log.systemLines().begin(), flow.chat().log.systemLines().end(),
                            [](const ChatLine& line) { return line.channel == 19; }) ||
                std::any_of(flow.chat().log.chatLines().begin(), flow.chat().log.chatLines().end(),
                            [](const ChatLine& line) { return line.channel == 19; }));
    // The registrar's call got a group key of its own.
    ASSERT_TRUE(pump([&] { return !host.npcSounds.empty(); }));
    EXPECT_EQ(host.npcSounds[0], (std::pair<std::uint32_t, std::string>{0x80000000u, "amb_bird01.wav"}));

    // The member prompt waits behind the guild's and opens once it is answered.
    EXPECT_EQ(flow.confirmPromptKind(), kGuildPromptKind);
    flow.answerConfirmPrompt(true);
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("request 0D22", 0); }));
    ASSERT_TRUE(pump([&] { return flow.confirmPromptKind() == kConfirmNearbyRequest; }));
    flow.answerConfirmPrompt(false);
    EXPECT_EQ(flow.confirmPromptKind(), kConfirmNone);
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("request 0224", 0); }));

    // Fast movement on a server that offers it (the feature frame's bit 0x100).
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return (flow.worldState()->serverFeatureMask & kFastMoveFeatureBit) != 0;
        }));
    EXPECT_FALSE(flow.runFastMoveCommand("/extremespeed maybe"));
    EXPECT_TRUE(flow.runFastMoveCommand("/extremespeed on"));
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("fast-move on", 0); }));
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return flow.worldState()->ownFastMove.speed == 12.0f;
        }));
    const auto shown = [&]
    {
        for (const auto* lines : {&flow.chat().log.systemLines(), &flow.chat().log.chatLines()})
            for (const auto& line : *lines)
                if (line.text.find("EXTREMELY FAST Enabled") != std::string::npos)
                    return true;
        return false;
    };
    ASSERT_TRUE(pump(shown));

    ASSERT_TRUE(pump([&] { return realm.waitForEvent("world-stream 5000", 0) && flow.guild().framesApplied >= 5000; }))
        << report.world.world_error;
    EXPECT_TRUE(flow.inWorld());
    EXPECT_TRUE(report.world.world_error.empty()) << report.world.world_error;
    flow.endWorld();
}

} // namespace
} // namespace native
