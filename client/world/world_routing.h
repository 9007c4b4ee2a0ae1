#pragma once
// Routing of every frame the world receive worker takes from the session: answered or
// consumed by the session, applied to the WorldState at once, or copied into one of its
// per-topic queues for the main thread, in one fixed order of stages.

#include "client/net/frames.h"
#include "client/net/skill_social.h"
#include "client/net/world_packets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace native
{

class LoginSession;
struct WorldState;

inline constexpr std::uint32_t kWorldRequestDeadlineMs = 5000;
inline constexpr std::uint32_t kWorldPollWaitMs = 20;
inline constexpr std::uint16_t kOpcodeReturnToCharacterScreen = 0x0107;
inline constexpr std::uint16_t kOpcodeLeaveGame = 0x010D;

// What the worker and routing use of the world connection. The live form wraps the
// LoginSession (every request with the 5000 ms deadline); tests put a scripted one in.
class WorldSessionPort
{
  public:
    virtual ~WorldSessionPort() = default;
    virtual std::uint32_t worldIdentity() = 0;
    virtual void sendWalkRun() = 0;
    virtual void sendSitStand(std::uint8_t value) = 0;
    virtual void sendWorldRequest(const WorldPacket& packet) = 0;
    virtual void selectMonster(std::uint32_t monsterId) = 0;
    virtual void sendJump(const MovementSnapshot& snapshot) = 0;
    virtual void sendMovement(const MovementSnapshot& snapshot) = 0;
    virtual bool sendKeepAlive() = 0;
    virtual std::optional<std::uint32_t> roundTripMicroseconds() = 0;
    virtual std::optional<WorldPacket> pollWorld(std::uint32_t waitMs) = 0;
    virtual void applyRosterFrame(const WorldPacket& packet) = 0;
    // Asked only for the trade, party and duel requests: true when it answered one itself.
    virtual bool answerSocialRequest(const WorldPacket& packet, const SocialRequestSettings& settings,
                                     bool marketFlag) = 0;
    virtual std::optional<std::uint8_t> parseOwnSpeedUpdate(const WorldPacket& packet) = 0;
    virtual void requestNearbyAppearance(std::uint32_t characterId) = 0;
    // Gives the connection up (the way back to the character screen); may be empty.
    virtual std::unique_ptr<LoginSession> releaseSession() = 0;
};

// A frame that routing could not take ends the world session; the text names the opcode
// and the reason ("World frame 0x1101 rejected: queue chatMessages is full (1024 entries)").
class WorldFrameError : public std::runtime_error
{
  public:
    WorldFrameError(std::uint16_t opcode, const std::string& reason);
    std::uint16_t opcode() const { return opcode_; }

  private:
    std::uint16_t opcode_;
};

struct WorldRoutingContext
{
    WorldSessionPort& session;
    WorldState& state;
    const SocialRequestSettings& socialSettings;
    std::uint32_t ownId = 0;
    std::uint32_t debuffTarget = 0; // the target of the last debuff frame aimed at own
};

enum class RouteOutcome
{
    Continue,
    EndWorker, // a leave reply arrived
};

// Throws WorldFrameError for a frame a handler rejects; network failures of the session's
// own sends pass through unchanged (they keep their failure kind). The second form lets the
// last queue the frame goes to take its payload instead of a copy; the payload may be left
// empty or whole, and the caller wipes what is left as before.
RouteOutcome RouteWorldPacket(const WorldPacket& packet, WorldRoutingContext& context);
RouteOutcome RouteWorldPacket(WorldPacket&& packet, WorldRoutingContext& context);

// The same route without the opcode table that spares a frame the stages that cannot concern
// it: every stage and step tests the frame itself. What the table must agree with, for tests.
RouteOutcome RouteWorldPacketThroughEveryStep(const WorldPacket& packet, WorldRoutingContext& context);

} // namespace native
