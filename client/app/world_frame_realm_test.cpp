// The world frame against the test realm, on the flow's test clock: a monster the realm shows
// gets its model from a model job, clicking it twice selects and attacks it, the realm's
// answers land with the attackers' swings as hit numbers and sounds.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_test_hosts.h"
#include "client/audio/audio_test_support.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/combat_test_support.h"
#include "client/world/memory_game_data_test_support.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

class Sink final : public EntityModelSink
{
  public:
    void uploadEntityModel(const EntityKey& key, const LoadedEntityModel&) override { uploads.push_back(key); }
    void removeEntityModel(const EntityKey&) override {}
    std::vector<EntityKey> uploads;
};

constexpr std::uint32_t kMonster = 7000;

WorldPacket MonsterSpawn(float x, float z)
{
    WorldPacket spawn{0x0601, std::vector<std::uint8_t>(15)};
    for (int i = 0; i < 4; ++i)
        spawn.payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kMonster >> (8 * i));
    spawn.payload[5] = 1;
    std::memcpy(spawn.payload.data() + 7, &x, 4);
    std::memcpy(spawn.payload.data() + 11, &z, 4);
    return spawn;
}

TEST(WorldFrameRealm, AClickedMonsterIsAttackedAndTheHitsLandAsNumbersAndSounds)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldAttackDamage = 12;
    // Two units east of where the character appears.
    config.worldFrames = {MonsterSpawn(122.5f, 340.25f)};
    realm::TestRealm realm(config);

    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    testing::NullSceneHost scenes;
    WorldEntryFlow flow(frontEnd, host, scenes, report, testing::FieldMapFlowConfig());

    LoginSession session = testing::SignInToCharacterScreen(realm);
    const CharacterRoster roster = session.roster();
    frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);

    combat_test::FakeDrawn drawn;
    std::unique_ptr<AudioEngine> audio = testing::NullSinkEngineWithSlots();
    const DecodedSound hitSound = testing::TestToneSound();
    Sink sink;
    std::vector<PlacedHitNumber> numbers;
    // Frames 50 ms apart on the test clock; every drawn motion ends each frame, so an attack
    // lands in the frame after it was reported.
    const auto pump = [&](auto&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            host.clock += 50'000'000;
            ++drawn.players[101];
            ++drawn.entities[{kEntityMonster, kMonster}].counter;
            drawn.entities[{kEntityMonster, kMonster}].placement = {{122.5f, 5.0f, 340.25f}, {-1.0f, 0.0f, 0.0f}, 2.0f};
            flow.update();
            if (flow.inWorld())
            {
                const auto& shown = flow.frame().combat.presentation.hitNumbers;
                numbers.insert(numbers.end(), shown.begin(), shown.end());
            }
            std::this_thread::yield();
        }
        return true;
    };

    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    WorldFrame& frame = flow.frame();
    frame.drawn = &drawn;
    frame.modelSink = &sink;
    frame.combat.feedback.setAudio(audio.get());
    frame.combat.feedback.loadSound = [&](const std::string&) { return &hitSound; };
    frame.voiceIdentity = [](std::uint32_t) -> std::optional<VoiceIdentity> { return VoiceIdentity{1, 1}; };
    frame.models.setLoader([](const EntityModelRequest& request, std::string& asset)
    {
        asset = "monster\\" + std::to_string(request.type) + ".nif";
        LoadedEntityModel loaded;
        loaded.model = std::make_shared<int>(request.type);
        return loaded;
    });

    // The monster comes into view and its model job loads its model.
    WorldState& state = *flow.worldState();
    const auto serial = [&]
    {
        std::lock_guard lock(state.mutex);
        const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, kMonster);
        return monster != nullptr ? monster->serial : 0;
    };
    ASSERT_TRUE(pump([&] { return serial() != 0 && !sink.uploads.empty(); }));
    EXPECT_EQ(sink.uploads, (std::vector<EntityKey>{{kEntityMonster, kMonster}}));
    EXPECT_FALSE(frame.models.drawnWithStandIn({kEntityMonster, kMonster}));

    // Two clicks: select, then attack; the character walks up and the realm answers.
    const WorldTarget monster{1, kMonster, serial()};
    frame.HandleWorldClick(state, monster);
    int frames = 0;
    ASSERT_TRUE(pump([&] { return frames++ == 1; })); // one frame
    frame.HandleWorldClick(state, monster);
    EXPECT_EQ(frame.attackingTarget(), monster);
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("attack 7000", 1); }));

    const auto landed = [&](bool onMonster)
    {
        for (const PlacedHitNumber& n : numbers)
            if (n.number == 12 && n.isMonster == onMonster)
                return true;
        return false;
    };
    const auto played = [&](const std::string& what, std::int64_t value)
    {
        return what == "group" ? !audio->groupPlayingVolumes(static_cast<std::uint32_t>(value)).empty()
                               : !audio->uiSlotPlayingVolumes(static_cast<std::int32_t>(value)).empty();
    };
    ASSERT_TRUE(pump([&] { return landed(true) && landed(false); }));
    // The monster's blow (kind 1): its hit sound from a new pool, and the hit cry of an elf woman.
    EXPECT_TRUE(pump([&] { return played("group", 15 * 65536 + 16) && played("ui", kHitVoiceBase + 3); }));
    EXPECT_TRUE(audio->hasGroupSound(15 * 65536 + 16));
    EXPECT_GE(report.player.combat_attack_requests, 1u);
    EXPECT_GE(report.player.combat_attack_results, 1u);
    EXPECT_TRUE(report.world.world_error.empty()) << report.world.world_error;
    flow.endWorld();
}

} // namespace
} // namespace native
