#pragma once
// The character service's requests and replies: name check, create, delete, rename,
// restore, faction choice and world entry.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace native
{

inline constexpr std::uint16_t kOpcodeNameCheck = 0x0119;
inline constexpr std::uint16_t kOpcodeCreateCharacter = 0x0102;
inline constexpr std::uint16_t kOpcodeDeleteCharacter = 0x0103;
inline constexpr std::uint16_t kOpcodeRenameCharacter = 0x010E;
inline constexpr std::uint16_t kOpcodeRestoreCharacter = 0x010F;
inline constexpr std::uint16_t kOpcodeChooseFaction = 0x0109;
inline constexpr std::uint16_t kOpcodeEnterWorld = 0x0104;
inline constexpr std::size_t kMaxCharacterNameBytes = 20;

struct CharacterCreation
{
    std::uint8_t slot = 0;
    std::uint8_t family = 0;
    std::uint8_t mode = 0;
    std::array<std::uint8_t, 3> appearance{};
    std::uint8_t classId = 0;
    std::uint8_t sex = 0;
    std::string name; // game text bytes
};

struct MutationReply
{
    std::uint8_t status = 0;
    std::uint32_t characterId = 0;
};

// The name (1 to 20 bytes, no zero byte) and its terminator; throws "Character name must
// contain 1-20 encoded bytes without embedded terminators".
WorldPacket MakeNameCheckRequest(std::string_view name);
// Throws "Invalid original character creation slot, family, mode, class or sex", then the
// name rule.
WorldPacket MakeCreateCharacterRequest(const CharacterCreation& creation);
// Throws "Character mutation requires a nonzero character identity".
WorldPacket MakeMutationRequest(std::uint16_t opcode, std::uint32_t characterId);
// Character id, then the name (at most 20 bytes) zero-filled to 21 bytes.
WorldPacket MakeRenameRequest(std::uint32_t characterId, std::string_view name);

bool ParseNameAvailability(const WorldPacket& packet);
std::uint8_t ParseCreateStatus(const WorldPacket& packet);
// For 0x0103, 0x010F and 0x0104 replies.
MutationReply ParseMutationReply(const WorldPacket& packet);

} // namespace native
