#pragma once
// The world frames the session itself reads or writes: the player state of the first burst
// with the layout test that decides the process-wide ExtendedProtocolFlag, the state handed
// to the world session, and the movement frame.

#include "client/net/frames.h"
#include "client/net/inventory_updates.h"
#include "client/net/player_status.h"
#include "client/net/skill_social.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodePlayerState = 0x0105;
inline constexpr std::uint16_t kOpcodeWorldReady = 0x0201;
inline constexpr std::uint16_t kOpcodeBagLevel = 0x0209;
inline constexpr std::uint16_t kOpcodeMovement = 0x0501;
inline constexpr std::uint16_t kOpcodeSitStandJump = 0x0506;
inline constexpr std::uint16_t kOpcodeWalkRun = 0x0210;
inline constexpr std::uint16_t kOpcodeKeepAlive = 0x0003;
inline constexpr float kMaxWorldCoordinate = 1000000.0f;

// 1 (extended layout: four more bytes before the position) at start, 0 for the basic layout.
// Written with an atomic exchange, read with plain loads by the parsers whose layout differs.
std::uint8_t ExtendedProtocolFlag();
void SetExtendedProtocolFlag(std::uint8_t value);

// Runs the layout test on a 0x0105 payload and stores a conclusive result in the flag.
void ApplyPlayerStateLayoutTest(const std::vector<std::uint8_t>& payload);

struct PlayerState
{
    std::uint16_t mapId = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    std::string name;
};

// Throws "Expected original 0105 player state" for another opcode.
PlayerState ParsePlayerState(const WorldPacket& packet, std::uint16_t mapId);

struct InitialWorldState
{
    std::uint16_t mapId = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint32_t otherFrameCount = 0;
    std::uint32_t otherFrameBytes = 0;
    std::optional<std::uint8_t> ownSpeed;
    CharacterSummary summary;
    PlayerStatus status; // with the world-initialisation frames applied
    AuthoritativeInventory inventory;
    std::optional<std::vector<std::uint8_t>> list0108;
    std::vector<LoginDebuffRecord> list010A;
    std::vector<QuickSlotEntry> list010B;
    std::vector<std::uint8_t> quickSlots010B; // the quick-slot list as it came
    std::string name;
};

struct MovementSnapshot
{
    std::uint8_t stopped = 0;
    std::uint8_t gait = 0;
    std::uint16_t heading = 0; // below 360
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint8_t variant = 0;  // 0 to 3, checked but not sent
    std::uint8_t modeBits = 0; // only bits 6 and 7
    std::uint8_t overrideFlag = 0;
};

// Throws "Invalid outgoing world movement" when a rule is broken.
WorldPacket BuildMovementPacket(const MovementSnapshot& snapshot);

} // namespace native
