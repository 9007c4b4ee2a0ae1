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

// The own character's numbers for the running world. Every change made here increments the
// revision, which the windows compare with the one they last drew.
struct PlayerStatus
{
    std::uint32_t characterId = 0;
    CharacterSummary summary; // the roster's summary it was built from
    std::uint16_t level = 0;
    std::uint16_t levelWord = 0;
    std::uint32_t freeStatPoints = 0;
    std::uint32_t freeSkillPoints = 0;
    std::uint8_t classId = 0;
    std::uint8_t identity = 0;
    std::array<std::uint8_t, 2> spareBytes{};
    std::array<std::uint32_t, 4> extraValues{};
    std::uint32_t extraCurrent = 0;
    std::uint8_t extraByte = 0;
    std::optional<std::uint8_t> actionSpeed;
    std::optional<std::uint8_t> moveSpeed;
    std::array<std::uint32_t, 6> baseStats{};
    std::uint32_t hp = 0, mp = 0, sp = 0;
    std::uint32_t maxHp = 0, maxMp = 0, maxSp = 0;
    std::uint32_t experience = 0, experienceFloor = 0, experienceCeiling = 0;
    std::uint32_t money = 0;
    std::uint32_t kills = 0, deaths = 0; // set only by a GM
    bool initialised = false;
    bool accumulate = false; // deltas are applied only while set
    bool dead = false;
    bool extraFlag = true; // running rather than walking: 0x0210, the answer to the walk/run toggle
    std::array<std::uint32_t, 12> valueBlock{};
    bool valueBlockPresent = false;
    std::array<std::uint16_t, 21> valueTable{};
    bool valueTablePresent = false;
    std::uint64_t revision = 0;
    std::uint64_t resets = 0;

    // True when the frame changed the record; a frame for another character, an opcode not
    // handled here or a kind out of range leave it untouched.
    bool applyPacket(const WorldPacket& packet, bool wide);
    // A finished map transfer puts the extra values back.
    void restoreAfterTransfer();

    bool operator==(const PlayerStatus&) const = default;
};

// Throws "Player status requires an occupied valid roster character" unless the slot has a
// character id, a non-zero level and a class of at most 5.
CharacterSummary BuildSlotSummary(const CharacterSlot& slot);
// Throws "Player status requires the selected character identity" for id 0.
PlayerStatus BuildPlayerStatus(std::uint32_t characterId, const CharacterSummary& summary);
// Whether the frame changed the player status (PlayerStatus::applyPacket).
bool ApplyPlayerStatusPacket(PlayerStatus& status, const WorldPacket& packet, std::uint8_t extendedLayout);
// The speed byte of a 0x0301 (byte 13) or 0x051C (byte 5) frame about the own character.
std::optional<std::uint8_t> ParseActorSpeedPacket(const WorldPacket& packet, std::uint32_t ownCharacterId);
// Replaces the whole block (level through the value table); the id and counters stay.
void StoreCharacterStats(PlayerStatus& status, const PlayerStatus& block);
// Money changes reported by other features.
void StampRevision(PlayerStatus& status, std::uint32_t money);
void AccumulateStatDelta(PlayerStatus& status, std::int32_t hp, std::int32_t mp, std::int32_t sp);
void SubtractStatDelta(PlayerStatus& status, std::uint32_t hp, std::uint32_t mp, std::uint32_t sp);
WorldPacket BuildMonsterSelectionRequest(std::uint32_t monsterId);
// Throws "Zero nearby player identity" for id 0.
WorldPacket BuildNearbyAppearanceRequest(std::uint32_t characterId);

} // namespace native
