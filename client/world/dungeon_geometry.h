#pragma once
// Dungeon geometry files (DG): an octree of textured meshes with optional collision meshes,
// and QMOD static models: named meshes with collision meshes and bounds. The original files
// and their cooked twins fill the same records (world_asset_records.h).

#include "client/data/cooked/world_asset_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace native
{

class AssetCursor;

DungeonGeometry ReadDungeonGeometry(std::span<const std::uint8_t> bytes);

// Appends one node at `depth` and reads its subtree (children right after their flag).
void ReadDungeonNode(AssetCursor& cursor, DungeonGeometry& geometry, std::size_t depth);

// Three scalars; a failure becomes "Render vertex <i> of <n>: <reason>" ("Collision ..." for a
// collision vertex).
CookedVec3 ReadVertexPosition(AssetCursor& cursor, bool collision, std::size_t index, std::size_t count);

// The lightmap texture of a DG file: "<folder>\<base>\<base>_L<index>.dds", where base is the
// file name without its last three characters.
std::u16string DungeonLightmapPath(std::u16string_view dgPath, std::int32_t index);

QmodModel ReadQmodModel(std::span<const std::uint8_t> bytes);

// A DG or QMOD file as the scene reads it: its cooked twin when the bytes carry the tag "NMSH",
// the original file otherwise.
DungeonGeometry ReadDungeonGeometryAsset(std::span<const std::uint8_t> bytes);
QmodModel ReadStaticModelAsset(std::span<const std::uint8_t> bytes);

struct QmodModelSummary
{
    std::uint32_t collisionPositions = 0;
    std::uint32_t renderVertices = 0;
    CookedVec3 collisionBoxMin;
    CookedVec3 collisionBoxMax;

    bool operator==(const QmodModelSummary&) const = default;
};

QmodModelSummary SummarizeQmodModel(const QmodModel& model);

} // namespace native
