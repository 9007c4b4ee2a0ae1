#pragma once
// The ANI skeletal clip of a character, monster, NPC or mount: up to 256 bones with their
// reference poses and keyed rotations and positions. Its cooked twin ("NANI") gives the same
// record.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

// A clip ends at frame 1,000,000 at the latest, and a file holds at most 1,000,000 keys.
inline constexpr std::uint32_t kMaxAnimationFrame = 1000000;
inline constexpr std::uint32_t kMaxAnimationKeys = 1000000;

// Throws std::runtime_error: the reading rules' own texts, "Excessive ANI frame range",
// "Invalid ANI skeleton size", "ANI bone parent is not an earlier bone", "ANI key frames must
// increase", or the cooked reader's.
CharacterAnimation ReadCharacterAnimation(std::span<const std::uint8_t> bytes);

} // namespace native
