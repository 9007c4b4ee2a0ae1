/*
 * Runs the world receive loop against a scripted session and checks what it sends, counts and
 * stores. The worker tests fill a fresh WorldState, call RunWorldReceiveLoop directly, and then
 * compare the session's call log with the state's counters and queues. The loop ends through the
 * leaving flag, a leave reply or a failure; an empty returned string means it ended without a
 * failure, otherwise the string is the failure text. The last test checks a new state and its
 * movement queue without the loop.
 */
#include "client/world/world_receive_worker.h"

#include "client/foundation/run_report.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace
{

using native::MovementRecord;
using native::WorldPacket;
using native::testing::ScriptedWorldSession;

// Every instance owns its session and state, so a test that builds two of them keeps their call
// logs and counters apart.
struct Worker
{
    ScriptedWorldSession session;
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;

    // Ends by itself: the idle poll of the last pass sets the leaving flag.
    std::string run(int passes = 1)
    {
        // The callback holds this local by reference, so it is valid only while run() is
        // executing. Each run() installs a new one and replaces whatever whenIdle held before.
        int idle = 0;
        session.whenIdle = [this, &idle, passes]
        {
            if (++idle == passes)
                state->leaving = true;
        };
        return native::RunWorldReceiveLoop(session, *state, social);
    }
};

// Heading is fixed at 90 and x tells records apart. The log shows stop flag, heading, x, so
// Move(2) sent as a stop reads "move 1 90 2"; kind 1 is logged as "jump".
MovementRecord Move(float x, std::uint32_t kind = 0, std::uint8_t stopped = 0)
{
    MovementRecord r;
    r.x = x;
    r.heading = 90;
    r.kind = kind;
    r.stopped = stopped;
    return r;
}

TEST(WorldReceiveWorker, OnePassSendsInItsFixedOrder)
{
    Worker w;
    {
        native::WorldState& s = *w.state;
        // Two toggles and two movement records need two passes because a pass takes one of each,
        // while both raw packets go out in the first pass.
        s.walkRunTogglesPending = 2;
        s.sitStandRequest = {1, true};
        s.outgoingPackets = {{0x0B1B, {}}, {0x0A02, {}}};
        s.movementQueue = {Move(1), Move(2, 1)};
        // The selection below goes out because this record agrees with it: id 9 in the key and
        // instance 5 in the first field.
        s.nearbyMonsters.records[{0, 9}] = {5, false, 0, false, false, false};
        s.pendingMonsterSelection = native::MonsterSelection{1, 9, 5};
    }
    w.session.keepAliveDue = true;
    EXPECT_EQ(w.run(2), "");
    // Pass 1 sends everything taken in its order; pass 2 the second toggle and the jump;
    // the leaving pass repeats the last record sent with its stop flag.
    EXPECT_EQ(w.session.calls, (std::vector<std::string>{
                                   "walk-run", "sit-stand 1", "request 0B1B", "request 0A02", "select 9",
                                   "move 0 90 1", "keep-alive", "walk-run", "jump 0 90 2", "move 1 90 2"}));
    // The move, the jump and the final stop make 3, so a stop record raises both this counter and
    // stopRecordsSent.
    EXPECT_EQ(w.state->movementRecordsSent, 3u);
    EXPECT_EQ(w.state->stopRecordsSent, 1u);
    EXPECT_EQ(w.state->keepAlivesSent, 1u);
    EXPECT_EQ(w.state->monsterSelectionsSent, 1u);
    EXPECT_FALSE(w.state->sitStandRequest.pending);
}

TEST(WorldReceiveWorker, LeavingSendsOnlyTheNewestRecordAsAStop)
{
    Worker w;
    w.state->movementQueue = {Move(1), Move(2), Move(3)};
    w.state->outgoingPackets = {{0x0107, {}}};
    // Set before the loop starts, so no normal pass runs. Records 1 and 2 are dropped, and record
    // 3 goes out with its stop flag ahead of the raw packet.
    w.state->leaving = true;
    EXPECT_EQ(w.run(), "");
    EXPECT_EQ(w.session.calls, (std::vector<std::string>{"move 1 90 3", "request 0107"}));
    EXPECT_EQ(w.state->stopRecordsSent, 1u);

    // Nothing ever moved: no stop record, only the raw packets.
    Worker idle;
    idle.state->outgoingPackets = {{0x010D, {}}};
    idle.state->leaving = true;
    idle.run();
    EXPECT_EQ(idle.session.calls, (std::vector<std::string>{"request 010D"}));
}

TEST(WorldReceiveWorker, StaleSelectionsAndTheDeadSendNothing)
{
    struct Case
    {
        native::NearbyMonsterRecord record;
        bool present;
    };
    // Each row breaks the match with the selection {1, 9, 5} in its own way; the record {5, false,
    // 0, ...} under id 9 is the one that would be sent, as the first test shows.
    const Case cases[] = {
        {{5, false, 0, false, false, false}, false}, // the monster left
        {{6, false, 0, false, false, false}, true},  // a new instance with the same id
        {{5, true, 0, false, false, false}, true},   // removed
        {{5, false, 3, true, false, false}, true},   // not selectable
    };
    for (const Case& c : cases)
    {
        Worker w;
        if (c.present)
            w.state->nearbyMonsters.records[{0, 9}] = c.record;
        w.state->pendingMonsterSelection = native::MonsterSelection{1, 9, 5};
        w.run();
        EXPECT_TRUE(w.session.calls.empty());
        EXPECT_EQ(w.state->monsterSelectionsSent, 0u);
    }

    // The leaving pass is covered too: with two records queued, a dead character still sends no
    // stop record.
    Worker dead;
    dead.state->ownStatus.dead = true;
    dead.state->movementQueue = {Move(1), Move(2)};
    dead.run();
    EXPECT_TRUE(dead.session.calls.empty());
    EXPECT_EQ(dead.state->movementRecordsSent, 0u);
}

// The tick source is a plain function without state of its own, so the test moves time through
// this global.
std::uint64_t g_workerTicks = 0;
std::uint64_t Ticks()
{
    return g_workerTicks;
}

TEST(WorldReceiveWorker, RoundTripIsSampledAtOncePerSecond)
{
    g_workerTicks = 50000;
    platform::SetTickSourceForTesting(&Ticks);
    Worker w;
    int idlePolls = 0;
    // The loop is called directly here because run() would replace this callback.
    w.session.whenIdle = [&]
    {
        ++idlePolls;
        // Ticks go from 50000 to 50999, one short of a second, then to 51000, where the second
        // sample is due. The third poll gives 51001 and ends the loop without another read.
        g_workerTicks += idlePolls == 1 ? 999 : 1; // a second has passed after the second poll
        if (idlePolls == 3)
            w.state->leaving = true;
    };
    native::RunWorldReceiveLoop(w.session, *w.state, w.social);
    // Put back before the checks, so that later tests do not run on the frozen ticks.
    platform::SetTickSourceForTesting(nullptr);
    EXPECT_EQ(w.session.roundTripReads, 2); // the first pass and the one a second later
    EXPECT_EQ(w.state->roundTripMicros, 1500u);
}

TEST(WorldReceiveWorker, FramesAreCountedRoutedAndWiped)
{
    Worker w;
    // The sender id is little-endian: 1, 2, 3, 0 gives 0x00030201. The last frame has a single
    // byte, too short for an id, yet it still adds a message and does not end the worker.
    w.session.script = {{0x1101, {1, 2, 3, 0, 3, 'h', 'i', 0}}, {0x0402, {5, 0, 0, 0}}, {0x1101, {4}}};
    EXPECT_EQ(w.run(), "");
    EXPECT_EQ(w.state->framesReceived, 3u);
    ASSERT_EQ(w.state->chatMessages.size(), 2u);
    EXPECT_EQ(w.state->chatMessages[0].senderId, 0x030201u); // decoded on the worker
    EXPECT_EQ(w.state->chatMessages[0].text, "hi");
    EXPECT_EQ(w.state->groundDropsRemoved.front(), 5u);

    // A leave reply ends the worker without the leaving pass.
    Worker leave;
    leave.session.script = {{0x0107, {}}, {0x1101, {}}};
    leave.state->movementQueue = {Move(1)};
    // With no idle callback nothing sets the leaving flag, so only the leave reply can end this
    // loop.
    leave.session.whenIdle = nullptr;
    EXPECT_EQ(native::RunWorldReceiveLoop(leave.session, *leave.state, leave.social), "");
    EXPECT_EQ(leave.state->leaveReplyOpcode, 0x0107);
    EXPECT_TRUE(leave.state->returnedSession);
    EXPECT_TRUE(leave.state->chatMessages.empty()); // nothing after the reply is handled
}

TEST(WorldReceiveWorker, TheFirstFailureEndsTheWorkerAndReachesTheReport)
{
    Worker w;
    w.state->outgoingPackets = {{0x0A02, {}}, {0x0B03, {}}};
    // The call that fails is not logged, which is why only the first request shows up below.
    w.session.failOn = "request 0B03";
    EXPECT_EQ(w.run(), "Login network operation timed out");
    EXPECT_EQ(w.session.calls, (std::vector<std::string>{"request 0A02"}));
    EXPECT_TRUE(w.state->workerFailure);

    // A flood that passes a queue's memory bound ends the worker with the opcode and the reason.
    Worker flood;
    const WorldPacket largest{0x1C01, std::vector<std::uint8_t>(native::kMaxFramePayload)};
    // The division gives enough full frames to reach the bound, apart from rounding down; the 200
    // extra make sure the flood goes past it.
    const std::size_t floodLength = native::kPeerPacketQueueBound / native::kMaxFramePayload + 200;
    flood.session.script.assign(floodLength, largest);
    const char* const boundText =
        "World frame 0x1C01 rejected: queue auctionPackets passed its bound (16777216 bytes)";
    EXPECT_EQ(flood.run(), boundText);
    const std::size_t queued = flood.state->auctionPackets.size();
    // The queue had already reached its bound when the next frame was refused, and the length
    // check below shows that the script was not read to its end.
    EXPECT_GE(native::PeerQueueBytes(flood.state->auctionPackets), native::kPeerPacketQueueBound);
    EXPECT_LT(queued, floodLength);

    native::RunReport report;
    native::CaptureWorldTraffic(*flood.state, report);
    // The refused frame counts as received but was never queued, hence one more than the queue
    // holds.
    EXPECT_EQ(report.world.world_received_packets, queued + 1);
    EXPECT_EQ(report.world.world_error, boundText);
}

TEST(WorldState, RecordsStartFreshAndBoundTheirProducers)
{
    native::PlayerStatus stats{};
    stats.level = 7;
    native::AuthoritativeInventory inventory;
    inventory.bagLevel = 3;
    std::shared_ptr<native::WorldState> state = native::MakeWorldState(5, stats, inventory);
    EXPECT_EQ(state->ownCharacterId, 5u);
    EXPECT_EQ(state->authorityLevel, 255);
    EXPECT_EQ(state->ownStatus.level, 7);
    EXPECT_EQ(state->inventory.bagLevel, 3);
    EXPECT_EQ(state->combatReset, (std::pair<std::uint32_t, std::uint32_t>{1, 0}));
    // x runs from 0 to 69. With room for 64 records the six oldest, 0 to 5, are dropped, which
    // leaves 6 at the front.
    for (int i = 0; i < 70; ++i)
        native::PushMovement(*state, Move(static_cast<float>(i)));
    EXPECT_EQ(state->movementQueue.size(), 64u);
    EXPECT_EQ(state->movementQueue.front().x, 6.0f); // the oldest went first
    EXPECT_THROW(native::MakeWorldState(0, stats, inventory), std::runtime_error);
}

} // namespace
