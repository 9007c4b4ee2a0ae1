// The world side of a character-service session: the first burst, world ready, the world
// requests, polling with the partial-frame watchdog, the keep-alive and the way back to the
// character screen.

#include "client/net/login_session.h"
#include "client/net/login_session_state.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace native
{
namespace
{

// Shared by every session of the process: the login screen's and the world's.
std::atomic<std::uint64_t> g_keepAliveStamp{platform::TickCount64()};

void WipeQueue(std::deque<WorldPacket>& queue)
{
    for (WorldPacket& packet : queue)
    {
        WipeBytes(packet.payload);
    }
    queue.clear();
}

// Lets a malformed burst frame be skipped instead of ending the session. Only runtime_error and
// its subclasses are swallowed; anything else, such as bad_alloc, still reaches the caller.
template <typename F> void IgnoringFailures(F&& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error&)
    {
    }
}

} // namespace

bool LoginSession::worldReady() const
{
    return state_ && state_->worldReady;
}

// Collects the first burst into one result and ends at the 010B list that follows a player state.
// Frames without a use here are kept in leftoverQueue for pollWorld. It runs once per world entry:
// worldInitialized is set at the end, and returnToCharacterScreen clears it.
InitialWorldState LoginSession::initializeWorld(std::uint32_t budgetMs)
{
    // A broken precondition throws outside the try block, so it doesn't call fail(); errors during
    // the burst do.
    if (!state_ || state_->failed || !state_->enteredWorld || state_->worldInitialized)
    {
        throw std::runtime_error("World initialization requires a newly selected existing character");
    }
    LoginSessionState& state = *state_;
    try
    {
        // One deadline for the whole burst, so many small frames can't stretch the budget.
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        PlayerStatus status = BuildPlayerStatus(state.ownCharacterId, state.selectedSummary);
        InitialWorldState result;
        bool playerStateArrived = false;
        std::size_t leftoverBytes = 0;
        for (const WorldPacket& packet : state.leftoverQueue)
        {
            leftoverBytes += packet.payload.size();
        }
        for (;;)
        {
            WorldPacket packet;
            // Frames queued before this call came first, so they are handled before new ones are
            // read from the socket.
            if (!state.entryQueue.empty())
            {
                packet = std::move(state.entryQueue.front());
                state.entryQueue.pop_front();
            }
            else
            {
                packet = ReceiveLoginFrame(state.socket, *state.reassembler, deadline);
            }
            // The status parser below takes the flag, so the layout must be known before it runs;
            // the test inside ParsePlayerState would come too late for it.
            if (packet.opcode == kOpcodePlayerState)
            {
                ApplyPlayerStateLayoutTest(packet.payload);
            }
            bool used = false;
            // If the parser throws, used stays false and the frame can still end up among the
            // leftovers.
            IgnoringFailures([&] { used = ApplyPlayerStatusPacket(status, packet, ExtendedProtocolFlag()); });
            // The call stands left of the ||, so the inventory update runs even when the status
            // already used the frame.
            IgnoringFailures([&] { used = ApplyInventoryUpdate(result.inventory, packet) || used; });
            IgnoringFailures([&] { ApplyBagLevelPacket(result.inventory, packet); });
            // This opcode has no case below, so the frame is also counted as an other frame and
            // kept unless a parser used it.
            if (packet.opcode == kOpcodeBurstList0108)
            {
                IgnoringFailures([&] { result.list0108 = ParseBurstList0108(packet); });
            }
            switch (packet.opcode)
            {
            case kOpcodePlayerState:
            {
                PlayerState player = ParsePlayerState(packet, state.selectedMapId);
                result.mapId = player.mapId;
                result.x = player.x;
                result.y = player.y;
                result.z = player.z;
                result.name = player.name;
                playerStateArrived = true;
                break;
            }
            case kOpcodeBurstList010A:
            {
                std::vector<LoginDebuffRecord> entries = ParseBurstList010A(packet);
                // Compares with the room that is left: with 3 entries kept, a new list may hold at
                // most kMaxBurstListEntries - 3. The kept size never exceeds the maximum, so the
                // subtraction can't wrap.
                if (entries.size() > kMaxBurstListEntries - result.list010A.size())
                {
                    throw std::runtime_error("World entry sent more list entries than the session keeps");
                }
                result.list010A.insert(result.list010A.end(), entries.begin(), entries.end());
                break;
            }
            case kOpcodeBurstList010B:
                if (!playerStateArrived)
                {
                    break; // a list without its player state is stale: dropped
                }
                result.list010B = ParseBurstList010B(packet);
                result.quickSlots010B = packet.payload;
                WipeBytes(packet.payload);
                // The receive mode changes only after the closing list, so the burst itself is
                // read in the previous mode and later frames in the new one.
                state.reassembler->setReceiveMode(state.admissionMode, state.worldMaskSeed);
                state.worldInitialized = true;
                result.summary = status.summary;
                result.status = status;
                return result;
            case kOpcodeActorSpeed:
            case kOpcodeActorSpeedShort:
                // Speed frames of other actors give no value here; they are counted but not kept
                // for pollWorld.
                if (std::optional<std::uint8_t> speed = ParseActorSpeedPacket(packet, state.ownCharacterId))
                {
                    result.ownSpeed = speed;
                }
                result.otherFrameCount += 1;
                result.otherFrameBytes += static_cast<std::uint32_t>(packet.payload.size());
                break;
            default:
                result.otherFrameCount += 1;
                result.otherFrameBytes += static_cast<std::uint32_t>(packet.payload.size());
                if (!used && packet.opcode != kOpcodeBagLevel)
                {
                    // Added before the move, which empties the payload. The limits are checked
                    // after the push, so the frame just added counts too.
                    leftoverBytes += packet.payload.size();
                    state.leftoverQueue.push_back(std::move(packet));
                    if (state.leftoverQueue.size() > kMaxKeptWorldFrames || leftoverBytes > kMaxKeptWorldBytes)
                    {
                        throw std::runtime_error("World entry sent more frames than the session keeps");
                    }
                }
                break;
            }
            WipeBytes(packet.payload);
        }
    }
    catch (...)
    {
        // A burst broken off halfway can't be resumed, so the session fails and the original
        // exception goes on.
        state.fail();
        throw;
    }
}

void LoginSession::sendWorldReady(std::uint32_t budgetMs)
{
    if (!state_ || state_->failed || !state_->worldInitialized || state_->worldReady)
    {
        throw std::runtime_error("World ready requires successfully loaded initial map state");
    }
    LoginSessionState& state = *state_;
    try
    {
        sendCharacterFrame(WorldPacket{kOpcodeWorldReady, {}}, MakeLoginDeadline(budgetMs));
        // Set only once the send has succeeded; from here on the world requests and pollWorld are
        // allowed.
        state.worldReady = true;
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

// Drops the world state and reads frames on the same connection until the roster has counted two
// completions. It sends no request itself, and one deadline covers the whole wait.
CharacterRoster LoginSession::returnToCharacterScreen(std::uint32_t budgetMs)
{
    if (!state_ || state_->failed || !state_->worldReady)
    {
        throw std::runtime_error("Character screen return requires a ready live world session");
    }
    LoginSessionState& state = *state_;
    try
    {
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        state.worldReady = false;
        state.worldInitialized = false;
        state.enteredWorld = false;
        // Frames of the old world must not be delivered by pollWorld after the next entry.
        WipeQueue(state.leftoverQueue);
        // Must come before the loop below, whose frames are read outside the world receive mode.
        state.reassembler->leaveReceiveMode();
        state.ownCharacterId = 0;
        state.selectedMapId = 0;
        state.selectedSummary = CharacterSummary{};
        state.workingRoster.resetForReturn();
        publishRoster();
        state.characterScreen = true;
        while (state.workingRoster.completionCount < 2)
        {
            WorldPacket packet = ReceiveLoginFrame(state.socket, *state.reassembler, deadline);
            handleOutOfBandFrame(packet);
            WipeBytes(packet.payload);
        }
        publishRoster();
        return state.publishedRoster;
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

std::uint32_t LoginSession::characterIdentity() const
{
    if (!state_ || !state_->enteredWorld || state_->ownCharacterId == 0)
    {
        throw std::runtime_error("Character identity requires a selected character");
    }
    return state_->ownCharacterId;
}

std::uint32_t LoginSession::worldIdentity() const
{
    if (!state_ || !state_->worldReady || state_->ownCharacterId == 0)
    {
        throw std::runtime_error("World identity requires a ready character session");
    }
    return state_->ownCharacterId;
}

// Common gate of the world requests; the text names the caller's operation. It throws without
// failing the session.
LoginSessionState& LoginSession::readyWorld(const char* preconditionText) const
{
    if (!state_ || state_->failed || !state_->worldReady)
    {
        throw std::runtime_error(preconditionText);
    }
    return *state_;
}

void LoginSession::sendWorldPacket(const WorldPacket& packet, std::uint32_t budgetMs,
                                   const char* preconditionText)
{
    LoginSessionState& state = readyWorld(preconditionText);
    // A send that throws fails the session, since part of the frame may already be out.
    try
    {
        sendCharacterFrame(packet, MakeLoginDeadline(budgetMs));
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

void LoginSession::sendMovement(const MovementSnapshot& snapshot, std::uint32_t budgetMs)
{
    const char* text = "Movement requires a live, ready world session";
    // Checked here as well as in sendWorldPacket, so a session that isn't ready is reported before
    // a bad snapshot. A snapshot that BuildMovementPacket refuses leaves the session usable.
    readyWorld(text);
    sendWorldPacket(BuildMovementPacket(snapshot), budgetMs, text);
}

void LoginSession::sendJump(const MovementSnapshot& snapshot, std::uint32_t budgetMs)
{
    LoginSessionState& state = readyWorld("Jump requires a live, ready world session");
    if (snapshot.stopped == 0)
    {
        throw std::runtime_error("Jump requires the original stopped movement snapshot");
    }
    WorldPacket movement = BuildMovementPacket(snapshot);
    try
    {
        // Both frames share one deadline, and the stopped position goes out before the jump.
        std::uint64_t deadline = MakeLoginDeadline(budgetMs);
        sendCharacterFrame(movement, deadline);
        sendCharacterFrame(WorldPacket{kOpcodeSitStandJump, {2}}, deadline);
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

void LoginSession::sendSitStand(std::uint8_t action, std::uint32_t budgetMs)
{
    const char* text = "Sit/stand requires a live, ready world session";
    readyWorld(text);
    // 2 is the jump action of the same opcode, which sendJump sends after its movement frame.
    if (action > 1)
    {
        throw std::runtime_error("Original 0506 sit/stand action must be 0 or 1");
    }
    sendWorldPacket(WorldPacket{kOpcodeSitStandJump, {action}}, budgetMs, text);
}

void LoginSession::sendWalkRun(std::uint32_t budgetMs)
{
    sendWorldPacket(WorldPacket{kOpcodeWalkRun, {}}, budgetMs,
                    "Walk/run toggle requires a live, ready world session");
}

void LoginSession::selectMonster(std::uint32_t monsterId, std::uint32_t budgetMs)
{
    const char* text = "Monster selection requires a live, ready world session";
    readyWorld(text);
    sendWorldPacket(BuildMonsterSelectionRequest(monsterId), budgetMs, text);
}

void LoginSession::requestNearbyAppearance(std::uint32_t characterId, std::uint32_t budgetMs)
{
    const char* text = "Nearby player appearance requires a live, ready world session";
    readyWorld(text);
    sendWorldPacket(BuildNearbyAppearanceRequest(characterId), budgetMs, text);
}

void LoginSession::sendWorldRequest(const WorldPacket& packet, std::uint32_t budgetMs)
{
    sendWorldPacket(packet, budgetMs, "Original world request requires a live, ready world session");
}

// Returns true only after an answer was sent. False covers other opcodes, unreadable requests and
// requests that nothing refuses, so the caller can still handle the packet.
bool LoginSession::answerSocialRequest(const WorldPacket& packet, const SocialRequestSettings& settings,
                                       bool flag, std::uint32_t budgetMs)
{
    LoginSessionState& state = readyWorld("Social request handling requires a ready live world session");
    if (packet.opcode != kOpcodeTradeRequest && packet.opcode != kOpcodePartyRequest &&
        packet.opcode != kOpcodeDuelRequest)
    {
        return false;
    }
    SocialRequest request;
    try
    {
        request = ParseSocialRequest(packet);
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (state.ownCharacterId == 0)
    {
        throw std::runtime_error("World identity requires a ready character session");
    }
    std::optional<WorldPacket> answer = SocialAutoRefusal(request, settings, state.ownCharacterId, flag);
    if (!answer)
    {
        return false;
    }
    sendWorldRequest(*answer, budgetMs);
    return true;
}

std::optional<std::uint8_t> LoginSession::parseOwnSpeedUpdate(const WorldPacket& packet) const
{
    if (packet.opcode != kOpcodeActorSpeed && packet.opcode != kOpcodeActorSpeedShort)
    {
        throw std::runtime_error("Expected original 051C or 0301 actor speed update");
    }
    return ParseActorSpeedPacket(packet, state_ ? state_->ownCharacterId : 0);
}

void LoginSession::interrupt() const
{
    if (state_)
    {
        platform::ShutdownBoth(state_->socket);
    }
}

// Returns false when no keep-alive is due or the session can't send. It needs a send stream, but
// worldReady isn't required.
bool LoginSession::sendKeepAlive(std::uint32_t budgetMs)
{
    if (!state_ || state_->failed || !state_->sendStream)
    {
        return false;
    }
    std::uint64_t now = platform::TickCount64();
    // More than the interval must have passed: after a stamp of 1000 the next send is due at 1000
    // + kKeepAliveIntervalMs + 1 at the earliest. One session's send also delays the others.
    if (now < g_keepAliveStamp.load() + kKeepAliveIntervalMs + 1)
    {
        return false;
    }
    // Stamped before the send: a failed send also waits a whole interval for the next try.
    g_keepAliveStamp.exchange(now);
    LoginSessionState& state = *state_;
    try
    {
        sendCharacterFrame(WorldPacket{kOpcodeKeepAlive, {}}, MakeLoginDeadline(budgetMs));
    }
    catch (...)
    {
        state.fail();
        throw;
    }
    return true;
}

// Returns one frame, or nothing when the wait ends. Running out of time is normal and leaves the
// session alive, while a closed peer, a socket error or a stalled partial frame fails it.
std::optional<WorldPacket> LoginSession::pollWorld(std::uint32_t waitMs)
{
    if (!state_ || state_->failed || !state_->worldReady || waitMs > kMaxWorldPollWaitMs)
    {
        throw std::runtime_error("World polling requires a ready live session and bounded wait");
    }
    LoginSessionState& state = *state_;
    // Leftovers of the burst go first, in arrival order and without touching the socket; newer
    // frames wait until the queue is empty.
    if (!state.leftoverQueue.empty())
    {
        WorldPacket packet = std::move(state.leftoverQueue.front());
        state.leftoverQueue.pop_front();
        return packet;
    }
    // The start time lives in the session state, so a frame that arrives in pieces over several
    // short polls is still timed as one.
    auto checkWatchdog = [&]
    {
        if (state.partialFrameRunning &&
            platform::TickCount64() - state.partialFrameStart > kPartialFrameLimitMs)
        {
            throw LoginNetworkError(LoginNetworkError::kTimedOut, "Login network operation timed out", 0);
        }
    };
    try
    {
        std::uint64_t start = platform::TickCount64();
        for (;;)
        {
            std::uint64_t elapsed = platform::TickCount64() - start;
            // Computed anew on each pass: with waitMs 100 and 30 ms gone, 70 remain; from 100 ms
            // on it is 0, which only checks whether data is ready.
            int remaining = static_cast<int>(elapsed >= waitMs ? 0 : waitMs - elapsed);
            platform::SocketReadiness readiness;
            std::uint32_t code = 0;
            int result = platform::WaitSocket(state.socket, false, remaining, readiness, code);
            if (result < 0)
            {
                // An interrupted wait isn't an error; the next pass waits for the time left.
                if (code == platform::kWsaEintr)
                {
                    continue;
                }
                throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation, "World poll failed",
                                                  code);
            }
            if (result == 0 || !readiness.ready)
            {
                checkWatchdog();
                return std::nullopt;
            }
            bool closed = false;
            bool wouldBlock = false;
            std::optional<WorldPacket> packet =
                ReadLoginFrameOnce(state.socket, *state.reassembler, closed, wouldBlock);
            if (closed)
            {
                throw LoginNetworkError(LoginNetworkError::kPeerClosed,
                                        "Login peer closed before the expected frame", 0);
            }
            if (packet)
            {
                state.partialFrameRunning = false;
                return packet;
            }
            // The clock starts with the first incomplete read and later pieces don't restart it,
            // so a slow trickle can't extend the limit.
            if (!wouldBlock && !state.partialFrameRunning)
            {
                state.partialFrameRunning = true;
                state.partialFrameStart = platform::TickCount64();
            }
            checkWatchdog();
        }
    }
    catch (...)
    {
        state.fail();
        throw;
    }
}

} // namespace native
