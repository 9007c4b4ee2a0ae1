#pragma once
// Readers of cooked skinned meshes (NMSH "MESH": character meshes and item attachments) and
// cloth meshes (NMSH "CLTH"). The mesh and cloth loaders choose them when the file's bytes
// begin with the cooked tag.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <span>

namespace native
{

// expectAttachment is true when the loader reads an item attachment (.3DO), false for a
// character mesh (.3DC); a cooked mesh of the other kind is refused.
SkinnedMeshRecord ReadCookedSkinnedMesh(std::span<const std::uint8_t> bytes, bool expectAttachment);

ClothMeshRecord ReadCookedCloth(std::span<const std::uint8_t> bytes);

} // namespace native
