#pragma once
// The original mesh files of characters and items. A 3DC file is a skinned mesh (inverse bind
// matrices, vertices weighted to up to three bones, triangles); a 3DO file is a rigid item
// attachment with an optional per-vertex animation. Both become one SkinnedMeshRecord with the
// 48-byte vertex the renderer uploads: a 3DO mesh has a one-bone identity skeleton and every
// vertex on bone 0 with full weight, its animation in `value` (duration) and `frames`
// (VertexAnimationOf turns them into the player). The cooked twin ("NMSH") gives the same record.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

inline constexpr std::uint32_t kMaxCharacterMeshVertices = 65536;
inline constexpr std::uint32_t kMaxCharacterMeshTriangles = 200000;
inline constexpr std::uint32_t kMaxVertexAnimationFrames = 65536;

// A 3DC mesh. Throws std::runtime_error: the reading rules' own texts, "Invalid 3DC prefix
// length", "Unsupported 3DC vertex layout", "Character mesh has no skeleton", "Character mesh has
// no vertices", "Invalid character vertex bone index", "Character mesh has no triangles",
// "Character triangle references a missing vertex", or the cooked reader's.
SkinnedMeshRecord ReadCharacterMesh(std::span<const std::uint8_t> bytes);

// A 3DO item attachment. Throws std::runtime_error: the reading rules' own texts, "Item
// attachment has no vertices", "Item attachment has no triangles", "Item triangle references a
// missing vertex", or the cooked reader's.
SkinnedMeshRecord ReadItemAttachmentMesh(std::span<const std::uint8_t> bytes);

} // namespace native
