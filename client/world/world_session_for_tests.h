#pragma once
// A scripted world session for the worker and routing tests: it records every request in
// order, hands out the frames of its script one per poll, and, once the script is used up,
// runs a hook (tests set the leaving flag there) so that a worker run ends by itself.

#include "client/net/frames.h"
#include "client/net/login_session.h"
#include "client/world/world_routing.h"
#include "client/world/world_state.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace native::testing
{

// Fills a queue with whole frames of the largest size past its memory bound, `room` frames short
// of the length at which the queue is next measured: the next `room` frames still go in, the one
// after them passes the bound.
inline void FillPastPeerBound(std::deque<WorldPacket>& queue, std::size_t room)
{
    const WorldPacket largest{0x0000, std::vector<std::uint8_t>(kMaxFramePayload)};
    std::size_t bytes = PeerQueueBytes(queue);
    while (bytes < kPeerPacketQueueBound || !PeerQueueCheckDue(queue.size() + room))
    {
        queue.push_back(largest);
        bytes += PeerEntryBytes(queue.back());
    }
}

class ScriptedWorldSession final : public WorldSessionPort
{
  public:
    std::uint32_t ownId = 77;
    std::deque<WorldPacket> script;
    std::vector<std::string> calls;
    std::function<void()> whenIdle;
    bool keepAliveDue = false;
    std::optional<std::uint32_t> roundTrip = 1500;
    int roundTripReads = 0;
    std::string failOn; // a call name whose send throws
    int polls = 0;

    std::uint32_t worldIdentity() override { return ownId; }
    void sendWalkRun() override { note("walk-run"); }
    void sendSitStand(std::uint8_t value) override { note("sit-stand " + std::to_string(value)); }
    void sendWorldRequest(const WorldPacket& packet) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "request %04X", packet.opcode);
        note(text);
    }
    void selectMonster(std::uint32_t id) override { note("select " + std::to_string(id)); }
    void sendJump(const MovementSnapshot& s) override { note("jump " + describe(s)); }
    void sendMovement(const MovementSnapshot& s) override { note("move " + describe(s)); }
    bool sendKeepAlive() override
    {
        if (!keepAliveDue)
            return false;
        note("keep-alive");
        keepAliveDue = false;
        return true;
    }
    std::optional<std::uint32_t> roundTripMicroseconds() override
    {
        ++roundTripReads;
        return roundTrip;
    }
    std::optional<WorldPacket> pollWorld(std::uint32_t) override
    {
        ++polls;
        if (script.empty())
        {
            if (whenIdle)
                whenIdle();
            return std::nullopt;
        }
        WorldPacket packet = std::move(script.front());
        script.pop_front();
        return packet;
    }
    void applyRosterFrame(const WorldPacket&) override { note("roster"); }
    bool answerSocialRequest(const WorldPacket&, const SocialRequestSettings&, bool) override
    {
        return false;
    }
    std::optional<std::uint8_t> parseOwnSpeedUpdate(const WorldPacket& packet) override
    {
        if (packet.payload.size() >= 6 && packet.payload[0] == static_cast<std::uint8_t>(ownId))
            return packet.payload[5];
        return std::nullopt;
    }
    void requestNearbyAppearance(std::uint32_t id) override { note("appearance " + std::to_string(id)); }
    std::unique_ptr<LoginSession> releaseSession() override { return std::make_unique<LoginSession>(); }

  private:
    void note(std::string call)
    {
        if (!failOn.empty() && call.rfind(failOn, 0) == 0)
            throw std::runtime_error("Login network operation timed out");
        calls.push_back(std::move(call));
    }
    static std::string describe(const MovementSnapshot& s)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%u %u %g", s.stopped, s.heading, s.x);
        return text;
    }
};

} // namespace native::testing
