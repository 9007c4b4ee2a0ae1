#pragma once
// The world session's records and builders that the character and world requests of a
// session use: the character summary of a roster slot, the player status built from it at
// world entry, the actor speed frames, and two request builders. Only what the session needs
// is here; the world session grows the player status with its own fields.

#include "client/net/character_roster.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

inline constexpr std::uint16_t kOpcodeActorSpeed = 0x0301;
inline constexpr std::uint16_t kOpcodeActorSpeedShort = 0x051C;
inline constexpr std::uint16_t kOpcodeMonsterSelect = 0x0305;
inline constexpr std::uint16_t kOpcodeNearbyAppearance = 0x0303;

struct CharacterSummary
{
    std::uint16_t level = 0;
    std::uint8_t classId = 0;
    std::uint8_t mode = 0;
    std::array<std::uint32_t, 9> values{};
    // 1 in the default form that stands for "no character"; 0 in a built summary.
    std::uint8_t placeholder = 1;

    bool operator==(const CharacterSummary&) const = default;
};

struct PlayerStatus
{
    std::uint32_t characterId = 0;
    CharacterSummary summary;
};

// Throws "Player status requires an occupied valid roster character" unless the slot has a
// character id, a non-zero level and a class of at most 5.
CharacterSummary BuildSlotSummary(const CharacterSlot& slot);
// Throws "Player status requires the selected character identity" for id 0.
PlayerStatus BuildPlayerStatus(std::uint32_t characterId, const CharacterSummary& summary);
// Whether the world's state frame was used for the player status.
bool ApplyPlayerStatusPacket(PlayerStatus& status, const WorldPacket& packet, std::uint8_t extendedLayout);
// The speed byte of a 0x0301 (byte 13) or 0x051C (byte 5) frame about the own character.
std::optional<std::uint8_t> ParseActorSpeedPacket(const WorldPacket& packet, std::uint32_t ownCharacterId);
WorldPacket BuildMonsterSelectionRequest(std::uint32_t monsterId);
// Throws "Zero nearby player identity" for id 0.
WorldPacket BuildNearbyAppearanceRequest(std::uint32_t characterId);

} // namespace native
