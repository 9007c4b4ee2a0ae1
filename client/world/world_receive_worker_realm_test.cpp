// The world receive worker against the test realm on loopback: a burst of world frames lands
// in its queues in order, keep-alives go out on time by a test clock, each fault of the world
// service ends the worker with its failure kind and text, and the counters reach the run
// report. The tick count is a test clock that moves only when a test moves it.

#include "client/foundation/run_report.h"
#include "client/net/login_session.h"
#include "client/world/world_actors.h"
#include "client/world/world_payloads.h"
#include "client/world/world_receive_worker.h"
#include "client/world/world_state.h"
#include "platform/clock.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{

using native::LoginNetworkError;
using native::LoginSession;
using native::WorldPacket;

std::atomic<std::uint64_t> g_ticks{0};
std::uint64_t FrozenTicks()
{
    return g_ticks.load();
}

// Starts far past every keep-alive stamp an earlier test may have left and never goes back.
class TestClock
{
  public:
    TestClock()
    {
        g_ticks = std::max(g_ticks.load(), platform::TickCount64()) + 10 * native::kKeepAliveIntervalMs;
        platform::SetTickSourceForTesting(&FrozenTicks);
    }
    ~TestClock() { platform::SetTickSourceForTesting(nullptr); }
    void advance(std::uint64_t ms) { g_ticks += ms; }
};

// Waits (bounded, in real time) for a condition another thread makes true.
template <typename F> bool WaitUntil(F&& condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

realm::TestRealmConfig WorldConfig()
{
    realm::TestRealmConfig config;
    config.lifetimeMs = 30000;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("0:101:Aria:0:2:7")};
    config.admissionMode = 2;
    config.worldLeaveReplies = true;
    return config;
}

// A session of the realm, in a ready world.
std::unique_ptr<LoginSession> InWorld(const realm::TestRealm& realm)
{
    LoginSession login =
        native::CreateLoginSession(realm.address(), realm.port(), 5000,
                                   native::AdmissionSetting::SessionTicket, {realm.modulusDigest()});
    login.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    std::optional<std::vector<native::ServerListEntry>> list;
    EXPECT_TRUE(WaitUntil([&] { return (list = login.pollServerList()).has_value(); }));
    login.selectServer(1, 5000);
    auto session =
        std::make_unique<LoginSession>(login.handOffToCharacterService(realm.characterPort(), 5000));
    session->awaitAdmission(5000);
    session->readRoster(5000);
    session->enterWorld(0, 5000);
    session->initializeWorld(5000);
    session->sendWorldReady(5000);
    return session;
}

struct RunningWorker
{
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(101, native::PlayerStatus{}, native::AuthoritativeInventory{});
    std::future<std::string> result;

    explicit RunningWorker(std::unique_ptr<LoginSession> session)
    {
        native::WorldWorkerContext context{std::move(session), state, {}};
        result = std::async(std::launch::async, native::RunWorldReceiveWorker, std::move(context));
    }
    ~RunningWorker()
    {
        state->leaving = true;
        if (result.valid())
            result.wait();
    }
    template <typename F> auto locked(F&& f)
    {
        std::lock_guard lock(state->mutex);
        return f(*state);
    }
    std::string finish()
    {
        EXPECT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return result.get();
    }
    // The kind of the failure kept in the state; -1 for a protocol failure without one.
    int failureKind()
    {
        std::exception_ptr failure = locked([](native::WorldState& s) { return s.workerFailure; });
        try
        {
            if (failure)
                std::rethrow_exception(failure);
        }
        catch (const LoginNetworkError& e)
        {
            return e.kind();
        }
        catch (...)
        {
        }
        return -1;
    }
};

// Before the configured frames: the frame the first burst left for the worker, and the
// realm's own speed frame.
constexpr std::uint64_t kFirstFrames = 2;

std::size_t WorldReceiveWorkerRealmCount(const realm::TestRealm& realm, const std::string& event)
{
    std::vector<std::string> events = realm.events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

std::vector<std::uint8_t> WorldReceiveWorkerRealmU32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The realm's companion messages reach their queues through the readers: each well-formed one
// is kept, its malformed twin dropped; a status request is answered, and using the ability
// brings a flight of the own companion.
TEST(WorldReceiveWorkerRealm, CompanionMessagesPassTheirReaders)
{
    realm::TestRealmConfig config = WorldConfig();
    config.worldCompanions = true;
    realm::TestRealm realm(config);
    TestClock clock;
    RunningWorker worker(InWorld(realm));
    constexpr std::uint64_t kCompanionFrames = 11; // the features, then five pairs
    ASSERT_TRUE(WaitUntil([&] { return worker.state->framesReceived.load() >= kFirstFrames + kCompanionFrames; }));
    worker.locked(
        [](native::WorldState& s)
        {
            ASSERT_EQ(s.companionResults.size(), 1u);
            EXPECT_EQ(s.companionResults[0].restTotal, 300000u);
            EXPECT_EQ(s.ownCompanionKind, 4002); // the answer names the character's companion
            ASSERT_EQ(s.companionFlights.size(), 1u);
            EXPECT_EQ(s.companionFlights[0].ownerId, 101u);
            EXPECT_EQ(s.companionFlights[0].companion, 4002);
            ASSERT_EQ(s.companionMarks.size(), 1u);
            EXPECT_EQ(s.companionMarks[0].ids, std::vector<std::uint32_t>{7001});
            ASSERT_EQ(s.companionAppraisals.size(), 1u);
            EXPECT_EQ(s.companionAppraisals[0].slot, 3);
            EXPECT_EQ(s.companionFetches.size(), 1u);
            s.outgoingPackets.push_back({native::kCompanionRequestOpcode, native::CompanionRequestPayload(1, std::nullopt)});
        });
    ASSERT_TRUE(WaitUntil([&] { return worker.locked([](native::WorldState& s) { return s.companionFlights.size(); }) == 2; }));
    worker.locked(
        [](native::WorldState& s)
        {
            EXPECT_EQ(s.companionFlights[1].reportId, 101u);
            EXPECT_EQ(s.companionFlights[1].targetId, 0u); // the bosses nearby: no item to fly to
            ASSERT_EQ(s.companionResults.size(), 2u);
            EXPECT_EQ(s.companionResults[1].restRemaining, 300000u);
        });
    EXPECT_EQ(WorldReceiveWorkerRealmCount(realm, "companion-request 1"), 1u);
}

TEST(WorldReceiveWorkerRealm, ABurstLandsInOrderKeepAlivesGoOutOnTimeAndTheSessionComesBack)
{
    realm::TestRealmConfig config = WorldConfig();
    // Frames the routes refuse come first; none of them may end the session or change state.
    config.worldFrames = {{0xFE1B, {2, 1}}, {0xFE61, {9, 1}},   {0xFE27, {1, 2, 3}}, {0x2103, {1, 2}},
                          {0x2111, {1}},    {0x020B, WorldReceiveWorkerRealmU32(101)}, {0xFE2A, {1, 2, 3}}};
    config.worldBurstCount = 280; // 20 frames of each of its 14 kinds
    realm::TestRealm realm(config);
    TestClock clock;
    RunningWorker worker(InWorld(realm));
    const std::uint64_t total = kFirstFrames + config.worldFrames.size() + config.worldBurstCount;
    ASSERT_TRUE(WaitUntil([&] { return worker.state->framesReceived.load() >= total; }));

    worker.locked(
        [&](native::WorldState& s)
        {
            EXPECT_TRUE(s.ownSpeed.known);
            EXPECT_EQ(s.ownSpeed.level, 11);
            ASSERT_EQ(s.chatMessages.size(), 20u);
            ASSERT_EQ(s.levelChanges.size(), 20u);
            ASSERT_EQ(s.groundDropsRemoved.size(), 20u);
            for (std::uint32_t i = 0; i < 20; ++i)
            {
                EXPECT_EQ(s.chatMessages[i].senderId, 500 + 14 * i);
                EXPECT_EQ(s.levelChanges[i].level, 14 * i + 2);
                EXPECT_EQ(s.groundDropsRemoved[i], 14 * i + 1);
            }
            for (std::size_t count :
                 {s.weatherChanges.size(), s.skillPackets.size(), s.npcServicePackets.size(),
                  s.auctionPackets.size(), s.hudNoticePackets.size(), s.teleportResults.size(),
                  s.noticePromptPackets.size(), s.raraVivPackets.size()})
                EXPECT_EQ(count, 20u);
            EXPECT_EQ(s.chatNoticeCount, 20u);
            EXPECT_EQ(s.ownStatus.money, 0u); // teleport code 2 does not stamp
            // The refused frames changed nothing.
            EXPECT_TRUE(s.battlefieldEntries.empty());
            EXPECT_TRUE(s.speedModeReplies.empty());
            EXPECT_FALSE(s.claimValue);
            EXPECT_TRUE(s.relicEvents.empty());
            EXPECT_TRUE(s.invasionEvents.empty());
            EXPECT_FALSE(s.statBreakdown.has_value());
            EXPECT_EQ(s.serverMapId, 0); // the own position set without coordinates was 0, 0, 0: usable
            EXPECT_EQ(s.positionSets.size(), 1u);
        });

    // Every raid check was answered in a later pass.
    ASSERT_TRUE(WaitUntil([&] { return WorldReceiveWorkerRealmCount(realm, "request 0B1B") == 20; }));

    // Keep-alives: the clock stands far past the last one, so one goes out at once; the next
    // only after a whole interval and one millisecond more.
    ASSERT_TRUE(realm.waitForEvent("keep-alive", 5000));
    clock.advance(native::kKeepAliveIntervalMs);
    for (std::uint16_t marker : {0x0E21, 0x0E22}) // two later passes, each after the one before
    {
        worker.locked([&](native::WorldState& s) { s.outgoingPackets.push_back({marker, {}}); });
        char name[32];
        std::snprintf(name, sizeof name, "request %04X", marker);
        ASSERT_TRUE(realm.waitForEvent(name, 5000));
    }
    EXPECT_EQ(WorldReceiveWorkerRealmCount(realm, "keep-alive"), 1u);
    clock.advance(1);
    ASSERT_TRUE(WaitUntil([&] { return worker.state->keepAlivesSent.load() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return WorldReceiveWorkerRealmCount(realm, "keep-alive") == 2; }));

    // Movement, then the way back: the leave reply hands the session back to the main thread.
    worker.locked([](native::WorldState& s) { native::PushMovement(s, {0, 0, 45, 1, 2, 3}); });
    ASSERT_TRUE(realm.waitForEvent("move 01 45 1 2 3", 5000));
    worker.locked([](native::WorldState& s) { s.outgoingPackets.push_back({0x0107, {}}); });
    EXPECT_EQ(worker.finish(), "");
    std::unique_ptr<LoginSession> back = worker.locked(
        [](native::WorldState& s)
        {
            EXPECT_EQ(s.leaveReplyOpcode, 0x0107);
            return std::move(s.returnedSession);
        });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->returnToCharacterScreen(5000).slots[0].name(), "Aria");

    native::RunReport report;
    native::CaptureWorldTraffic(*worker.state, report);
    EXPECT_EQ(report.world.world_received_packets, total + 1); // and the leave reply
    EXPECT_EQ(report.world.world_keepalives_sent, 2u);
    EXPECT_EQ(report.world.world_movement_packets_sent, 1u);
    EXPECT_EQ(report.world.world_error, "");
}

TEST(WorldReceiveWorkerRealm, EachFaultEndsTheWorkerWithItsKindAndText)
{
    using realm::FaultAction;
    struct Case
    {
        FaultAction action;
        std::uint64_t advance; // test clock moved once the burst has arrived
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {FaultAction::Close, 0, "Login peer closed before the expected frame",
         LoginNetworkError::kPeerClosed},
        {FaultAction::CloseMidFrame, 0, "Truncated login stream frame", -1},
        {FaultAction::Stall, native::kPartialFrameLimitMs + 1, "Login network operation timed out",
         LoginNetworkError::kTimedOut},
        {FaultAction::BadLength, 0, "Login frame length is outside 4..16384", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        realm::TestRealmConfig config = WorldConfig();
        config.worldBurstCount = 20;
        config.faults = {{realm::FaultStage::World, c.action}};
        realm::TestRealm realm(config);
        TestClock clock;
        RunningWorker worker(InWorld(realm));
        // A stall sends its half frame in place of the realm's speed frame.
        const std::uint64_t frames =
            kFirstFrames - (c.action == FaultAction::Stall ? 1 : 0) + config.worldBurstCount;
        ASSERT_TRUE(WaitUntil([&] { return worker.state->framesReceived.load() >= frames; }));
        if (c.advance != 0)
        {
            // The half frame is held: the worker lives on while the test clock stands still,
            // and ends once it moves past the watchdog's limit after the half frame arrived.
            EXPECT_EQ(worker.result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
            ASSERT_TRUE(WaitUntil(
                [&]
                {
                    clock.advance(c.advance);
                    return worker.result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
                }));
        }
        EXPECT_EQ(worker.finish(), c.text);
        EXPECT_EQ(worker.failureKind(), c.kind);
        EXPECT_EQ(worker.state->framesReceived.load(), frames); // nothing after the fault
        native::RunReport report;
        native::CaptureWorldTraffic(*worker.state, report);
        EXPECT_EQ(report.world.world_error, c.text);
    }
}

TEST(WorldReceiveWorkerRealm, SilenceKeepsTheSessionAndAFloodEndsIt)
{
    {
        realm::TestRealmConfig config = WorldConfig();
        config.faults = {{realm::FaultStage::World, realm::FaultAction::Silence}};
        realm::TestRealm realm(config);
        TestClock clock;
        RunningWorker worker(InWorld(realm));
        // Nothing arrives; the worker keeps the connection alive and ends when asked to.
        ASSERT_TRUE(realm.waitForEvent("keep-alive", 5000));
        worker.locked([](native::WorldState& s) { native::PushMovement(s, {0, 0, 10, 4, 5, 6}); });
        ASSERT_TRUE(realm.waitForEvent("move 01 10 4 5 6", 5000));
        worker.state->leaving = true;
        EXPECT_EQ(worker.finish(), "");
        EXPECT_TRUE(realm.waitForEvent("move 84 10 4 5 6", 5000));        // the final stop
        EXPECT_EQ(worker.state->framesReceived.load(), kFirstFrames - 1); // only the first burst's
        EXPECT_EQ(worker.state->stopRecordsSent.load(), 1u);
    }
    {
        // A peer that floods one queue past its bound ends the session with a clear text.
        realm::TestRealmConfig config = WorldConfig();
        // The longest frames the world's masked stream carries (the mask's extent, less the
        // opcode), as many as pass the bound.
        constexpr std::size_t kPayload = native::kWorldMaskFrameExtent - 2;
        config.worldFrames.assign(native::kPeerPacketQueueBound / kPayload + 200,
                                  WorldPacket{0x1C01, std::vector<std::uint8_t>(kPayload)});
        realm::TestRealm realm(config);
        TestClock clock;
        RunningWorker worker(InWorld(realm));
        EXPECT_EQ(worker.finish(),
                  "World frame 0x1C01 rejected: queue auctionPackets passed its bound (16777216 bytes)");
        EXPECT_GE(
            worker.locked([](native::WorldState& s) { return native::PeerQueueBytes(s.auctionPackets); }),
            native::kPeerPacketQueueBound);
    }
}

// Monsters and NPCs spawn, move, take damage, die and leave; the own hit points and level
// follow the status frames.
TEST(WorldReceiveWorkerRealm, ActorsSpawnMoveTakeDamageAndDie)
{
    realm::TestRealmConfig config = WorldConfig();
    config.worldActorCount = 30;
    realm::TestRealm realm(config);
    TestClock clock;
    RunningWorker worker(InWorld(realm));
    ASSERT_TRUE(WaitUntil(
        [&] { return worker.locked([](native::WorldState& s) { return s.ownStatus.level == 2; }); }));
    worker.locked(
        [](native::WorldState& s)
        {
            const native::NearbyEntityTable& t = s.nearbyEntities;
            EXPECT_EQ(t.spawns, 60u);
            EXPECT_EQ(t.removals, 18u); // every third monster, every fourth NPC
            EXPECT_EQ(t.ignored, 0u);
            std::size_t monsters = 0, npcs = 0, dead = 0;
            for (const auto& [key, e] : t.entities)
            {
                ++(e.kind == native::kEntityNpc ? npcs : monsters);
                EXPECT_TRUE(e.hasDestination);
                if (e.kind == native::kEntityMonster)
                {
                    EXPECT_EQ(e.destinationX, 25.0f + static_cast<float>(e.id - 7000));
                    EXPECT_EQ(e.hitPoints, e.dead ? 0u : 60u);
                    EXPECT_EQ(e.dead, e.id % 2 == 0);
                    dead += e.dead ? 1 : 0;
                }
                else
                {
                    EXPECT_EQ(e.destinationY, 1.0f);
                }
            }
            EXPECT_EQ(monsters, 20u);
            EXPECT_EQ(npcs, 22u);
            EXPECT_EQ(dead, 10u);
            ASSERT_EQ(t.deathEvents.size(), 15u); // every even monster, removed or not
            EXPECT_EQ(t.deathEvents[0], (native::EntityDeathEvent{7000, 1, 1, 101}));
            EXPECT_EQ(native::KillMessageKind(t.deathEvents[0], 101, false), 3);

            const native::NearbyPlayerTable& players = s.nearbyCharacters;
            EXPECT_EQ(players.characters.size(), 22u);
            EXPECT_EQ(players.movementUpdates, 30u);
            EXPECT_EQ(players.ignored, 0u);
            for (const auto& [id, p] : players.characters)
            {
                EXPECT_EQ(native::NearbyCharacterName(players, id), "Player" + std::to_string(id - 9000));
                EXPECT_EQ(p.target.z, 40.0f);
                EXPECT_EQ(p.dead, id % 2 == 1);
                EXPECT_EQ(p.health, p.dead ? 0u : 300u);
            }

            EXPECT_EQ(s.ownStatus.maxHp, 500u);
            EXPECT_EQ(s.ownStatus.hp, 400u); // 450 after the current values, then a hit of 50
            EXPECT_EQ(s.ownStatus.level, 2);
            EXPECT_EQ(s.ownStatus.experience, 100u); // raised to the new level's floor
            EXPECT_FALSE(s.ownStatus.dead);
            s.outgoingPackets.push_back({0x010D, {}});
        });
    EXPECT_EQ(worker.finish(), "");
}

} // namespace

namespace
{

// The main thread's actor pass over a world the realm filled: the actors walk to their
// destinations and the dead ones fall, the own character's death opens the dialog after its
// delay, and the weather that started and stopped in the burst ends clear.
TEST(WorldReceiveWorkerRealm, ActorPassFollowsTheRealmsWorld)
{
    realm::TestRealmConfig config = WorldConfig();
    config.worldActorCount = 8;
    std::vector<std::uint8_t> own(4, 0);
    for (int i = 0; i < 4; ++i)
        own[i] = static_cast<std::uint8_t>(101u >> (8 * i));
    config.worldFrames = {{0x0451, {0, 2, 3}}, {0x0504, own}, {0x0451, {0, 0, 0}}};
    realm::TestRealm realm(config);
    TestClock clock;
    RunningWorker worker(InWorld(realm));
    ASSERT_TRUE(WaitUntil(
        [&] { return worker.locked([](native::WorldState& s) { return s.ownStatus.level == 2; }); }));
    // Monsters walk at their definitions' gaits, NPCs at their models' rates, on flat ground.
    native::WorldActors actors;
    native::MonsterRecord gaits;
    gaits.walkStride = gaits.runStride = 5;
    gaits.walkPeriod = gaits.runPeriod = 1000;
    actors.setMonsterDefinitions(std::make_shared<const std::vector<native::MonsterRecord>>(2, gaits));
    native::EntityModelRecords models;
    actors.useModels(&models);
    worker.locked(
        [&](native::WorldState& s)
        {
            for (const auto& [key, entity] : s.nearbyEntities.entities)
            {
                auto facts = std::make_shared<native::EntityMotionFacts>();
                facts->clipFrames.fill(30.0f);
                facts->npcActor = native::NpcActor{8, 2, 0, 0, 2, 1000, {}};
                models[key] = {entity.serial, {}, {}, true, 0, facts};
            }
        });
    const native::TerrainHeight flat = [](float, float) { return 0.0f; };
    std::uint32_t now = 5000;
    for (int frame = 0; frame < 30; ++frame, now += 100)
    {
        actors.tick(*worker.state, 0.1f, now, flat);
        EXPECT_FALSE(actors.deathDialog().open) << "frame " << frame;
    }
    actors.tick(*worker.state, 0.1f, now, flat);
    EXPECT_TRUE(actors.deathDialog().open);
    // The world simulation update hands the weather and the own level changes over.
    std::vector<std::uint16_t> ownLevels;
    worker.locked(
        [&](native::WorldState& s)
        {
            for (const native::WeatherChange& frame : s.weatherChanges)
                actors.applyWeather(frame);
            for (const native::LevelChange& change : s.levelChanges)
                if (change.value == s.ownCharacterId)
                    ownLevels.push_back(change.level);
            s.weatherChanges.clear();
            s.levelChanges.clear();
        });
    EXPECT_EQ(actors.weatherChanges(), 2u);
    EXPECT_EQ(actors.weather().kind, 0);
    EXPECT_EQ(ownLevels, (std::vector<std::uint16_t>{2}));
    for (int frame = 0; frame < 40; ++frame, now += 100)
        actors.tick(*worker.state, 0.1f, now, flat);
    worker.locked(
        [&](native::WorldState& s)
        {
            ASSERT_EQ(actors.actors().size(), s.nearbyEntities.entities.size());
            for (const auto& [key, view] : actors.actors())
            {
                const native::NearbyEntity& e = s.nearbyEntities.entities.at(key);
                EXPECT_TRUE(view.failure.empty()) << view.failure;
                if (e.dead)
                {
                    EXPECT_EQ(view.motion.mode, native::kMotionModeDead);
                    EXPECT_GT(view.sunk, 0.0f);
                }
                else
                {
                    EXPECT_FALSE(view.moving) << "arrived";
                    EXPECT_EQ(view.position()[0], e.destinationX);
                    EXPECT_EQ(view.position()[2], e.destinationZ);
                }
            }
            s.outgoingPackets.push_back({0x010D, {}});
        });
    EXPECT_EQ(worker.finish(), "");
}

} // namespace
