/*
 * Runs the loop that joins the world connection to the shared WorldState. Each pass takes pending
 * requests out under the state's mutex, sends them with the mutex released, then polls for one
 * frame and routes it. The loop ends through a last pass that sends a stop, through a routed frame
 * that ends the worker, or through an exception whose text is returned and kept in the state. The
 * traffic counters and that failure are copied to the run report separately.
 */
#include "client/world/world_receive_worker.h"

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/login_session.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <mutex>
#include <span>

namespace native
{
namespace
{

using Lock = std::lock_guard<std::mutex>;

constexpr std::uint64_t kRoundTripSampleIntervalMs = 1000;

// The two types name the same values differently, for example height becomes y and moving becomes
// overrideFlag, so a field added to either needs its pairing here.
MovementSnapshot ToSnapshot(const MovementRecord& r)
{
    MovementSnapshot s;
    s.stopped = r.stopped;
    s.gait = r.walking;
    s.heading = r.heading;
    s.x = r.x;
    s.y = r.height;
    s.z = r.z;
    s.variant = r.movementFlag;
    s.modeBits = r.airborneBits;
    s.overrideFlag = r.moving;
    return s;
}

// Adapts a LoginSession to the port the loop uses, adding the same request deadline to the sends.
// Once releaseSession has moved the session out, further calls throw from live() rather than
// follow a null pointer.
class LoginSessionPort final : public WorldSessionPort
{
  public:
    explicit LoginSessionPort(std::unique_ptr<LoginSession> session) : session_(std::move(session)) {}

    std::uint32_t worldIdentity() override { return live().worldIdentity(); }
    void sendWalkRun() override { live().sendWalkRun(kWorldRequestDeadlineMs); }
    void sendSitStand(std::uint8_t value) override { live().sendSitStand(value, kWorldRequestDeadlineMs); }
    void sendWorldRequest(const WorldPacket& packet) override
    {
        live().sendWorldRequest(packet, kWorldRequestDeadlineMs);
    }
    void selectMonster(std::uint32_t id) override { live().selectMonster(id, kWorldRequestDeadlineMs); }
    void sendJump(const MovementSnapshot& s) override { live().sendJump(s, kWorldRequestDeadlineMs); }
    void sendMovement(const MovementSnapshot& s) override { live().sendMovement(s, kWorldRequestDeadlineMs); }
    bool sendKeepAlive() override { return live().sendKeepAlive(kWorldRequestDeadlineMs); }
    std::optional<std::uint32_t> roundTripMicroseconds() override { return live().roundTripMicroseconds(); }
    std::optional<WorldPacket> pollWorld(std::uint32_t waitMs) override { return live().pollWorld(waitMs); }
    void applyRosterFrame(const WorldPacket& packet) override { live().applyRosterFrame(packet); }
    bool answerSocialRequest(const WorldPacket& packet, const SocialRequestSettings& settings,
                             bool marketFlag) override
    {
        return live().answerSocialRequest(packet, settings, marketFlag, kWorldRequestDeadlineMs);
    }
    std::optional<std::uint8_t> parseOwnSpeedUpdate(const WorldPacket& packet) override
    {
        return live().parseOwnSpeedUpdate(packet);
    }
    void requestNearbyAppearance(std::uint32_t id) override
    {
        live().requestNearbyAppearance(id, kWorldRequestDeadlineMs);
    }
    std::unique_ptr<LoginSession> releaseSession() override { return std::move(session_); }

  private:
    LoginSession& live()
    {
        if (!session_)
        {
            throw std::runtime_error("World receive worker has no session");
        }
        return *session_;
    }

    std::unique_ptr<LoginSession> session_;
};

// Sends a final stop and then the requests still queued. The empty text it returns marks a normal
// end.
std::string LeavingPass(WorldSessionPort& session, WorldState& state,
                        std::optional<MovementRecord>& lastMovement)
{
    {
        Lock lock(state.mutex);
        if (!state.movementQueue.empty())
        {
            // The newest queued record wins and older ones are skipped, since only the final
            // position matters for the stop. With an empty queue the last record sent is used;
            // with neither, no stop goes out.
            lastMovement = state.movementQueue.back();
        }
    }
    if (lastMovement)
    {
        lastMovement->stopped = 1;
        session.sendMovement(ToSnapshot(*lastMovement));
        ++state.movementRecordsSent;
        ++state.stopRecordsSent;
    }
    std::deque<WorldPacket> outgoing;
    {
        // The queue is swapped out so that the lock is not held during the network sends.
        Lock lock(state.mutex);
        outgoing.swap(state.outgoingPackets);
    }
    for (const WorldPacket& packet : outgoing)
    {
        session.sendWorldRequest(packet);
    }
    return {};
}

// One normal pass; true when the worker is to end (a leave reply). `outgoing` is the worker's
// own empty queue, kept from pass to pass: it changes places with the state's queue only when
// that holds requests, so a pass allocates no queue of its own.
bool NormalPass(WorldSessionPort& session, WorldState& state, WorldRoutingContext& routing,
                std::optional<MovementRecord>& lastMovement, std::deque<WorldPacket>& outgoing)
{
    bool walkRun = false;
    SitStandRequest sitStand;
    std::optional<MovementRecord> movement;
    std::optional<MonsterSelection> selection;
    {
        // Everything this pass will send is taken under one lock; the sends come after it, so a
        // slow connection does not hold up other users of the state.
        Lock lock(state.mutex);
        if (!state.outgoingPackets.empty())
            outgoing.swap(state.outgoingPackets);
        // One toggle goes out per pass, so three pending toggles take three passes.
        if (state.walkRunTogglesPending != 0)
        {
            --state.walkRunTogglesPending;
            walkRun = true;
        }
        // The copy keeps the pending flag as it was, and that copy decides below whether to send.
        sitStand = state.sitStandRequest;
        state.sitStandRequest.pending = false;
        // Clearing comes before the front record is taken, so a dead character's queued movement
        // is not sent.
        if (state.ownStatus.dead)
        {
            state.movementQueue.clear();
        }
        if (!state.movementQueue.empty())
        {
            movement = state.movementQueue.front();
            state.movementQueue.pop_front();
        }
        // The chosen monster may no longer be valid by now, so the selection is checked again
        // here. It is dropped from the state either way and is not retried.
        if (state.pendingMonsterSelection)
        {
            if (state.nearbyMonsters.selectionStillValid(*state.pendingMonsterSelection))
            {
                selection = state.pendingMonsterSelection;
            }
            state.pendingMonsterSelection.reset();
        }
    }
    if (walkRun)
    {
        session.sendWalkRun();
    }
    if (sitStand.pending)
    {
        session.sendSitStand(sitStand.value);
    }
    for (const WorldPacket& packet : outgoing)
    {
        session.sendWorldRequest(packet);
    }
    // The next swap hands this queue to the state, so it must be empty or the requests just sent
    // would go out again.
    outgoing.clear();
    if (selection)
    {
        session.selectMonster(selection->monsterId);
        ++state.monsterSelectionsSent;
    }
    if (movement)
    {
        if (movement->kind == 1)
        {
            session.sendJump(ToSnapshot(*movement));
        }
        else
        {
            session.sendMovement(ToSnapshot(*movement));
        }
        if (movement->stopped != 0)
        {
            ++state.stopRecordsSent;
        }
        ++state.movementRecordsSent;
        // Kept for the leaving pass, which turns it into the stop if nothing newer is queued.
        lastMovement = movement;
    }
    // Called on every pass; the session decides whether one is due, and only a true result is
    // counted.
    if (session.sendKeepAlive())
    {
        ++state.keepAlivesSent;
    }
    std::uint64_t now = platform::TickCount64();
    // Zero means no sample yet, so the first pass takes one at once. After a sample at 5000 the
    // next comes at 6000 or later.
    if (state.lastRoundTripSample == 0 || now - state.lastRoundTripSample >= kRoundTripSampleIntervalMs)
    {
        state.lastRoundTripSample = now;
        // A round trip not yet measured is stored as 0.
        state.roundTripMicros.exchange(session.roundTripMicroseconds().value_or(0));
    }
    std::optional<WorldPacket> packet = session.pollWorld(kWorldPollWaitMs);
    if (!packet)
    {
        // No frame within the wait is normal; returning lets the loop look at the leaving flag
        // again.
        return false;
    }
    ++state.framesReceived;
    // Whatever route the frame takes, its bytes are wiped before the buffer goes; queued
    // copies keep theirs. (The data tables library has a WipeBytes of its own for vectors.)
    struct Wipe
    {
        WorldPacket& packet;
        ~Wipe() { WipeBytes(std::span<std::uint8_t>(packet.payload)); }
    } wipe{*packet};
    // The result is computed before wipe is destroyed, so routing has finished with the bytes by
    // then.
    return RouteWorldPacket(std::move(*packet), routing) == RouteOutcome::EndWorker;
}

} // namespace

std::unique_ptr<WorldSessionPort> MakeLoginSessionPort(std::unique_ptr<LoginSession> session)
{
    return std::make_unique<LoginSessionPort>(std::move(session));
}

std::string RunWorldReceiveLoop(WorldSessionPort& session, WorldState& state,
                                const SocialRequestSettings& socialSettings)
{
    try
    {
        // One routing context serves the whole loop, so what it holds carries over from frame to
        // frame.
        WorldRoutingContext routing{session, state, socialSettings, 0, 0};
        routing.ownId = session.worldIdentity();
        std::optional<MovementRecord> lastMovement;
        std::deque<WorldPacket> outgoing;
        for (;;)
        {
            // Tested between passes only, so a pass already under way finishes first.
            if (state.leaving.load())
            {
                return LeavingPass(session, state, lastMovement);
            }
            if (NormalPass(session, state, routing, lastMovement, outgoing))
            {
                return {};
            }
        }
    }
    catch (const std::exception& failure)
    {
        std::string text = failure.what();
        SessionLogPrintf("world receive worker ended: %s", text.c_str());
        Lock lock(state.mutex);
        // Keeping the exception itself, not just its text, lets a reader rethrow it and learn its
        // type and kind.
        state.workerFailure = std::current_exception();
        return text;
    }
}

std::string RunWorldReceiveWorker(WorldWorkerContext context)
{
    // Thrown to the caller, as there is no state to record it in. A null session instead fails
    // inside the loop, at its first use, and comes back as text.
    if (!context.worldState)
    {
        throw std::invalid_argument("World receive worker requires a world state");
    }
    std::unique_ptr<WorldSessionPort> port = MakeLoginSessionPort(std::move(context.session));
    return RunWorldReceiveLoop(*port, *context.worldState, context.socialSettings);
}

void CaptureWorldTraffic(WorldState& state, RunReport& report)
{
    // The counters are loaded one by one without the mutex, so while the worker runs they need not
    // belong to the same moment.
    report.world.world_received_packets = state.framesReceived.load();
    report.world.world_movement_packets_sent = state.movementRecordsSent.load();
    report.world.world_keepalives_sent = state.keepAlivesSent.load();
    report.world.world_stop_packets_sent = state.stopRecordsSent.load();
    report.player.monster_selection_requests = state.monsterSelectionsSent.load();
    Lock lock(state.mutex);
    // An error already in the report is kept. Rethrowing is how the text is got out of the stored
    // exception pointer.
    if (state.workerFailure && report.world.world_error.empty())
    {
        try
        {
            std::rethrow_exception(state.workerFailure);
        }
        catch (const std::exception& failure)
        {
            report.world.world_error = failure.what();
        }
    }
}

} // namespace native
