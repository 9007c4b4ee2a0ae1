// A stay in the test realm's world as the run report and the session log tell it: the
// peer's queues that no subsystem reads yet are emptied every frame, so a long steady stream
// of every family keeps the player in the world, and so does a burst within one frame;
// the report's player, combat and nearby fields carry what the realm's world scene sent; the
// debuffs of the world entry are logged.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_test_hosts.h"
#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/ui/front_end_flow.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_state.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

constexpr std::uint32_t kOwnId = 101;

// The realm's character screen with the flow behind its Start, on a field map of the
// fixture writers; frames go 50 ms apart on the flow's clock.
struct RealmWorld
{
    explicit RealmWorld(realm::TestRealmConfig config) : realm(std::move(config)), frontEnd(host, report, {})
    {
        flow = std::make_unique<WorldEntryFlow>(frontEnd, host, scenes, report, testing::FieldMapFlowConfig());

        LoginSession session = testing::SignInToCharacterScreen(realm);
        const CharacterRoster roster = session.roster();
        frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);
    }

    template <typename F> bool pump(F&& condition, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            host.clock += 50'000'000;
            flow->update();
            std::this_thread::yield();
        }
        return true;
    }
    bool enter()
    {
        flow->EnterWorld();
        return pump([&] { return flow->inWorld(); });
    }

    realm::TestRealm realm;
    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd;
    testing::NullSceneHost scenes;
    std::unique_ptr<WorldEntryFlow> flow;
};

// One frame of each family whose reader is not built yet.
std::vector<WorldPacket> OneFrameOfEachFamily()
{
    std::vector<std::uint8_t> chat(24, 0);
    std::memcpy(chat.data() + 4, "hello", 5);
    return {
        {0x1101, chat},                                      // chat
        {0x0C04, std::vector<std::uint8_t>(8, 1)},           // union party effect (read by the party step)
        {0x2301, std::vector<std::uint8_t>(16, 2)},          // player market (applied by the worker)
        {0x1C02, std::vector<std::uint8_t>(40, 3)},          // auction (read by the market desk)
        {0x0513, std::vector<std::uint8_t>(12, 0)},          // skill result on a character (unread)
        {0x0801, std::vector<std::uint8_t>(16, 4)},          // NPC service
        {0x0223, std::vector<std::uint8_t>(8, 1)},           // HUD notice
        {0x0D01, std::vector<std::uint8_t>(8, 5)},           // game hub
        {0xF901, std::vector<std::uint8_t>(8, 6)},           // GM query
        {0x2111, {7, 0}},                                    // invasion event
        {0x2103, {8, 0, 1, 2}},                              // relic event
        {0x0401, std::vector<std::uint8_t>(20, 9)},          // ground drop added (read by the frame)
        {0x2405, std::vector<std::uint8_t>(8, 10)},          // duel notice (read by the duel step)
        {0x020F, {1, 2, 0, 0, 0}},                           // blessing
        {0x2601, std::vector<std::uint8_t>(8, 11)},          // item mall
        {0xFE61, {1, 1}},                                    // speed mode reply
    };
}

// How many times slower the realm streams in a build under the address sanitizer: there a
// frame of ours (two cores shared with other suites) took up to 3.5 s, longer than the 25
// batches (0.5 s) a queue's bound holds at the full rate, and the game left the world as it
// is built to.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kSanitizedStreamSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint32_t kSanitizedStreamSlowdown = 10;
#else
constexpr std::uint32_t kSanitizedStreamSlowdown = 1;
#endif
#else
constexpr std::uint32_t kSanitizedStreamSlowdown = 1;
#endif

TEST(WorldSessionReport, ASteadyStreamOfEveryFamilyKeepsThePlayerInTheWorld)
{
    // 10,000 frames of each family, 40 of each every 20 ms: far below any queue's bound per frame.
    const std::vector<WorldPacket> families = OneFrameOfEachFamily();
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    config.worldStreamFrames = families;
    config.worldStreamCount = static_cast<std::uint32_t>(families.size()) * 10000;
    config.worldStreamBatch = static_cast<std::uint32_t>(families.size()) * 40;
    config.worldStreamIntervalMs = 20 * kSanitizedStreamSlowdown;
    config.lifetimeMs *= kSanitizedStreamSlowdown; // the realm outlives the slower stream
    RealmWorld w(config);
    ASSERT_TRUE(w.enter());

    const UnreadWorldQueues& emptied = w.report.world.world_unread_queue_entries;
    const auto allEmptied = [&]
    {
        // The GM query replies are no longer left unread: the chat turns each into its report.
        // The duel notices are read by the duel step and the union party's effects by the party
        // step, so the social and party queues are left with none; the market desk reads the
        // stall notices and the auction answers.
        for (std::uint64_t count : {emptied.skills, emptied.character, emptied.shop})
            if (count < 10000)
                return false;
        // The guild step reads the game hub's frames, the notice step the HUD notices and the
        // fast-movement answers, the relic step the relic and map notices.
        return w.flow->relicNoticesTaken() >= 20000 && w.flow->guild().framesApplied >= 10000;
    };
    ASSERT_TRUE(w.pump([&] { return allEmptied() || !w.flow->inWorld(); }, 60 * kSanitizedStreamSlowdown))
        << w.report.world.world_error;
    EXPECT_TRUE(w.flow->inWorld()) << w.report.world.world_error;
    EXPECT_TRUE(w.report.world.world_error.empty()) << w.report.world.world_error;
    EXPECT_TRUE(w.realm.waitForEvent("world-stream", 5000));
    // Each frame lands in its family once.
    EXPECT_EQ(emptied.chat, 0u); // the chat reads its frames each frame, none is left unread
    EXPECT_EQ(emptied.auction, 0u);
    EXPECT_EQ(emptied.market, 0u);
    EXPECT_EQ(emptied.world_events, 0u);
    EXPECT_EQ(w.flow->relicNoticesTaken(), 20000u);
    w.flow->endWorld();
    EXPECT_TRUE(w.report.world.world_connected_at_exit);
}

TEST(WorldSessionReport, ABurstWithinOneFrameKeepsTheWorldAndDropsOnlyTheOldestChatLines)
{
    // While no frame runs: 12,288 invasion events (state changes, never dropped) and 20,000 chat
    // lines of 200 bytes (several MB of lines the player only reads).
    constexpr std::size_t kEvents = 12288, kLines = 20000;
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    config.worldFrames.assign(kEvents, WorldPacket{0x2111, {7, 0}});
    WorldPacket line{0x1101, {9, 0, 0, 0, 200}};
    line.payload.resize(line.payload.size() + 200, 'a');
    config.worldFrames.insert(config.worldFrames.end(), kLines, line);
    RealmWorld w(config);
    ASSERT_TRUE(w.enter());
    WorldState& state = *w.flow->worldState();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t events = 0, lines = 0;
    std::uint64_t dropped = 0;
    while (lines + dropped < kLines && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::yield();
        std::lock_guard lock(state.mutex);
        ASSERT_FALSE(state.workerFailure);
        events = state.invasionEvents.size();
        lines = state.chatMessages.size();
        dropped = state.displayEntriesDropped;
    }
    EXPECT_EQ(events, kEvents);
    EXPECT_EQ(lines + dropped, kLines);
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(lines * (sizeof(ChatRecord) + 200), kDisplayQueueBound);
    {
        // The newest lines stay.
        std::lock_guard lock(state.mutex);
        ASSERT_FALSE(state.chatMessages.empty());
        EXPECT_EQ(state.chatMessages.back().text, std::string(200, 'a'));
    }
    int frames = 0;
    ASSERT_TRUE(w.pump([&] { return ++frames > 5 || !w.flow->inWorld(); }));
    EXPECT_TRUE(w.flow->inWorld()) << w.report.world.world_error;
    EXPECT_TRUE(w.report.world.world_error.empty()) << w.report.world.world_error;
    EXPECT_EQ(w.flow->displayEntriesDropped(), dropped);
    w.flow->endWorld();
}

WorldPacket OwnCombatFrame(std::uint16_t opcode, std::uint8_t kind, std::uint32_t attacker, std::uint32_t target)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(21, 0)};
    packet.payload[0] = kind;
    std::memcpy(packet.payload.data() + 1, &attacker, 4);
    std::memcpy(packet.payload.data() + 5, &target, 4);
    packet.payload[9] = 9;
    return packet;
}

TEST(WorldSessionReport, AnOwnDeathHoldsEveryResultBackUntilTheResurrection)
{
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    const std::uint32_t own = kOwnId;
    const WorldPacket ownId{0, {static_cast<std::uint8_t>(own), 0, 0, 0}};
    // Dead: the own blow and the monster's go uncounted. Raised: the parried blow counts.
    config.worldFrames = {WorldPacket{0x0504, ownId.payload}, OwnCombatFrame(0x0503, 0, own, 7000),
                          OwnCombatFrame(0x0605, 1, 7000, own), WorldPacket{0x0551, ownId.payload},
                          OwnCombatFrame(0x0503, 6, own, 7000)};
    RealmWorld w(config);
    ASSERT_TRUE(w.enter());
    WorldState& state = *w.flow->worldState();
    ASSERT_TRUE(w.pump(
        [&]
        {
            std::lock_guard lock(state.mutex);
            return state.ownCombat.ownOutcomesAbove4 == 1;
        }));
    {
        std::lock_guard lock(state.mutex);
        const LocalCombatState& combat = state.ownCombat;
        EXPECT_FALSE(combat.dead);
        EXPECT_EQ(combat.deaths, 1u);
        EXPECT_EQ(combat.ownAttacks, 1u);
        EXPECT_EQ(combat.attacksOnSelf, 0u);
        EXPECT_EQ(combat.heldMotionsDone, 1u);
        EXPECT_EQ(combat.motion.motionId, 0u);
    }
    w.flow->endWorld();
    EXPECT_TRUE(w.report.world.world_error.empty()) << w.report.world.world_error;
}

TEST(WorldSessionReport, TheReportCarriesThePlayerCombatAndNearbyFiguresOfTheRealmsScene)
{
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    // The own attack on monster 7000 is parried (outcome 6), the monster hits back, and the
    // character dies; then the realm's actor scene with four of each.
    const std::uint32_t own = kOwnId;
    // The monster's hit carries no damage: its damage lands when the hit is shown, which a
    // slow run reaches before the world ends and a quick one does not, and the vitals below are
    // the realm's status frames'.
    WorldPacket monsterHit = OwnCombatFrame(0x0605, 1, 7000, own);
    monsterHit.payload[9] = 0;
    config.worldFrames = {OwnCombatFrame(0x0503, 6, own, 7000), monsterHit,
                          WorldPacket{0x0504, {static_cast<std::uint8_t>(own), 0, 0, 0}}};
    config.worldActorCount = 4;
    RealmWorld w(config);
    // Monsters get their models; every NPC's model is missing.
    EntityModelJobs& models = w.flow->frame().models;
    models.setLoader([](const EntityModelRequest& request, std::string& asset)
    {
        asset = (request.key.first == kEntityNpc ? "npc\\" : "monster\\") + std::to_string(request.type) + ".nif";
        if (request.key.first == kEntityNpc)
            throw std::runtime_error("NPC model missing");
        LoadedEntityModel loaded;
        loaded.model = std::make_shared<int>(request.type);
        return loaded;
    });
    ASSERT_TRUE(w.enter());
    ASSERT_TRUE(w.realm.waitForEvent("world-burst", 5000));
    // The scene's last frame (the level change) has been routed and every entity's model job
    // has ended.
    ASSERT_TRUE(w.pump(
        [&]
        {
            std::lock_guard lock(w.flow->worldState()->mutex);
            const WorldState& s = *w.flow->worldState();
            if (s.ownStatus.level != 2 || models.running() != 0)
                return false;
            for (const auto& [key, entity] : s.nearbyEntities.entities)
                if (!models.records.contains(key) || models.records.at(key).modelKey != entity.serial)
                    return false;
            return true;
        }));
    w.flow->endWorld();

    const RunReport& r = w.report;
    EXPECT_TRUE(r.world.world_connected_at_exit);
    EXPECT_TRUE(r.world.world_error.empty()) << r.world.world_error;
    // The own character: 500 of 500, then 450, then a hit of 50; level 1 to 2.
    EXPECT_TRUE(r.player.player_status_initialized);
    EXPECT_TRUE(r.player.player_vitals_known);
    EXPECT_EQ(r.player.player_level, 2u);
    EXPECT_EQ(r.player.player_vitals_hp_sp_mp[0], 400u);
    EXPECT_EQ(r.player.player_maxima_hp_sp_mp[0], 500u);
    EXPECT_EQ(r.player.player_vital_snapshots, 1u);
    EXPECT_GE(r.player.player_status_updates, 4u);
    // Combat: one own result, refused; one hit taken; one death, still dead.
    EXPECT_EQ(r.player.combat_attack_results, 1u);
    EXPECT_EQ(r.player.combat_rejected_results, 1u);
    EXPECT_EQ(r.player.combat_hits_received, 1u);
    EXPECT_EQ(r.player.combat_player_deaths, 1u);
    EXPECT_TRUE(r.player.combat_player_dead);
    // Four monsters and four NPCs came and walked; monsters 7000 and 7003 and NPC 8000 left.
    EXPECT_EQ(r.nearby.nearby_entity_spawns, 8u);
    EXPECT_EQ(r.nearby.nearby_entity_movement_destinations, 8u);
    EXPECT_EQ(r.player.monster_health_snapshots, 4u);
    EXPECT_EQ(r.nearby.nearby_npcs_known_at_exit, 3u);
    EXPECT_EQ(r.nearby.nearby_entity_known_at_exit,
              r.nearby.nearby_npcs_known_at_exit + r.nearby.nearby_monsters_known_at_exit);
    // The monsters are drawn with their models, the NPCs with stand-ins for one missing asset.
    EXPECT_GE(r.nearby.nearby_monsters_known_at_exit, 1u);
    EXPECT_EQ(r.nearby.nearby_monsters_loaded_at_exit, r.nearby.nearby_monsters_known_at_exit);
    EXPECT_EQ(r.nearby.nearby_entity_loaded_at_exit, r.nearby.nearby_monsters_known_at_exit);
    EXPECT_EQ(r.nearby.nearby_npcs_loaded_at_exit, 0u);
    EXPECT_EQ(r.nearby.nearby_entity_unsupported_at_exit, 3u);
    EXPECT_EQ(r.nearby.nearby_entity_unsupported_reasons, "NPC model missing; ");
    EXPECT_EQ(r.nearby.nearby_entity_asset_errors_at_exit, 3u);
    EXPECT_EQ(r.nearby.nearby_entity_asset_error_details, "npc\\2.nif; ");
    // Four players came with their looks and walked; player 9000 left.
    EXPECT_EQ(r.nearby.nearby_player_spawns, 4u);
    EXPECT_EQ(r.nearby.nearby_player_appearances, 4u);
    EXPECT_EQ(r.nearby.nearby_player_movement_updates, 4u);
    EXPECT_EQ(r.nearby.nearby_player_despawns, 1u);
}

TEST(WorldSessionReport, TheDebuffsOfTheWorldEntryAreLogged)
{
    platform::TestTempFolder temp;
    const ChildResult child = RunInChild(
        [&]
        {
            OpenSessionLogFile(temp.path());
            RealmWorld w(testing::OneCharacterRealmConfig());
            const bool entered = w.enter();
            w.flow->endWorld();
            return std::string(entered ? "entered" : "not entered");
        });
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_EQ(child.output, "entered");
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
        log += platform::ReadWholeFileText(entry.path()).value_or("");
    // The realm's list: Demo Guard's debuff and one of an unknown skill; no skill definitions
    // are known at entry, so neither is applied.
    for (const std::string line : {"debuff login 010A key 0xA10001 skill 2 level 1 remaining 20 s (not applied)",
                                   "debuff login 010A key 0xA10002 skill 999 level 1 remaining 60 s (not applied)"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

} // namespace
} // namespace native
