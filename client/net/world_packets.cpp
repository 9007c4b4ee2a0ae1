/*
 * Reads the player state in either of two layouts and writes the 15-byte movement frame. A state
 * payload first goes through the layout test, whose result is stored in a process-wide flag; the
 * parser then shifts its offsets by 0 or 4 according to that flag. An undecided test leaves the
 * flag as it was. Both directions share one coordinate limit, but reading repairs bad values while
 * writing refuses them.
 */
#include "client/net/world_packets.h"
#include "client/net/padded_reads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

std::atomic<std::uint8_t> g_extendedProtocol{1};

float F32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t raw = PaddedU32(bytes, offset);
    float value = 0;
    std::memcpy(&value, &raw, 4);
    return value;
}

// NaN fails both comparisons, so it counts as implausible, as does a zeroed field.
bool Plausible(float value)
{
    return value >= 1.0f && value <= 100000.0f;
}

// True when the triple at a, b, c reads as current <= maximum (b) in the order the layout
// test expects: u32 at a <= u32 at c <= u32 at b.
bool Ordered(const std::vector<std::uint8_t>& p, std::size_t a, std::size_t b, std::size_t c)
{
    return PaddedU32(p, a) <= PaddedU32(p, c) && PaddedU32(p, c) <= PaddedU32(p, b);
}

// Tests x and z in each layout, then the ordered triple; a test counts only if exactly one layout
// passes. With 120.5 at 34 and 340.25 at 42 but 0 at 46, basic wins and the result is false.
std::optional<bool> LayoutDecision(const std::vector<std::uint8_t>& p)
{
    bool extendedA = p.size() >= 50 && Plausible(F32(p, 38)) && Plausible(F32(p, 46));
    bool basicA = p.size() >= 46 && Plausible(F32(p, 34)) && Plausible(F32(p, 42));
    if (extendedA != basicA)
    {
        return extendedA;
    }
    bool extendedB = p.size() >= 34 && Ordered(p, 22, 26, 30);
    bool basicB = p.size() >= 30 && Ordered(p, 18, 22, 26);
    if (extendedB != basicB)
    {
        return extendedB;
    }
    return std::nullopt;
}

// Infinity becomes 0 as NaN does, not the limit; 2000000 becomes 1000000.
float Repair(float value)
{
    if (!std::isfinite(value))
    {
        return 0.0f;
    }
    return std::clamp(value, -kMaxWorldCoordinate, kMaxWorldCoordinate);
}

bool ValidCoordinate(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxWorldCoordinate;
}

} // namespace

std::uint8_t ExtendedProtocolFlag()
{
    return g_extendedProtocol.load(std::memory_order_relaxed);
}

void SetExtendedProtocolFlag(std::uint8_t value)
{
    g_extendedProtocol.exchange(value);
}

void ApplyPlayerStateLayoutTest(const std::vector<std::uint8_t>& payload)
{
    if (std::optional<bool> extended = LayoutDecision(payload))
    {
        SetExtendedProtocolFlag(*extended ? 1 : 0);
    }
}

PlayerState ParsePlayerState(const WorldPacket& packet, std::uint16_t mapId)
{
    if (packet.opcode != kOpcodePlayerState)
    {
        throw std::runtime_error("Expected original 0105 player state");
    }
    // Has to run before the flag is read, or the shift would come from an earlier frame.
    ApplyPlayerStateLayoutTest(packet.payload);
    std::size_t shift = ExtendedProtocolFlag() != 0 ? 4 : 0;
    PlayerState state;
    state.mapId = mapId;
    state.x = F32(packet.payload, 34 + shift);
    state.y = F32(packet.payload, 38 + shift);
    state.z = F32(packet.payload, 42 + shift);
    if (!ValidCoordinate(state.x) || !ValidCoordinate(state.y) || !ValidCoordinate(state.z))
    {
        state.x = Repair(state.x);
        state.y = Repair(state.y);
        state.z = Repair(state.z);
    }
    // The name ends at a zero byte, after 25 bytes or with the payload, whichever comes first.
    for (std::size_t i = 62 + shift; i < 62 + shift + 25 && i < packet.payload.size(); ++i)
    {
        if (packet.payload[i] == 0)
        {
            break;
        }
        state.name.push_back(static_cast<char>(packet.payload[i]));
    }
    return state;
}

WorldPacket BuildMovementPacket(const MovementSnapshot& s)
{
    if (s.heading >= 360 || !ValidCoordinate(s.x) || !ValidCoordinate(s.y) || !ValidCoordinate(s.z) ||
        s.variant > 3 || (s.modeBits & 0x3F) != 0)
    {
        throw std::runtime_error("Invalid outgoing world movement");
    }
    // The first match wins: override beats stopped, and stopped beats gait.
    std::uint8_t code = s.overrideFlag != 0 ? 0x83 : s.stopped != 0 ? 0x84 : s.gait == 0 ? 1 : 0;
    WorldPacket packet{kOpcodeMovement, std::vector<std::uint8_t>(15)};
    packet.payload[0] = static_cast<std::uint8_t>(code | s.modeBits);
    packet.payload[1] = static_cast<std::uint8_t>(s.heading);
    packet.payload[2] = static_cast<std::uint8_t>(s.heading >> 8);
    std::memcpy(packet.payload.data() + 3, &s.x, 4);
    std::memcpy(packet.payload.data() + 7, &s.y, 4);
    std::memcpy(packet.payload.data() + 11, &s.z, 4);
    return packet;
}

} // namespace native
