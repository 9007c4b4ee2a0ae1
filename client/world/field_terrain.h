#pragma once
// The height field of an open-field world: read from the start of its world file, and turned
// into render patches of 1024 x 1024 world units with their group bounds and layer masks.

#include "client/data/cooked/world_asset_records.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace native
{

using FieldMaterialSlot = WorldLayerRecord; // texture, tiling, second reference

struct FieldTerrain
{
    std::uint32_t extent = 0; // side length in world units
    std::uint32_t side = 0;   // samples per row: extent / 2 + 1
    std::vector<std::uint16_t> heights;
    std::vector<std::uint8_t> layers; // one material slot index per sample
    std::vector<FieldMaterialSlot> slots;
    std::string finalReference;
    std::uint64_t endOffset = 0; // where the world file's model groups begin

    bool operator==(const FieldTerrain&) const = default;
};

inline constexpr std::uint32_t kFieldPatchVertices = 513 * 513;
inline constexpr std::uint32_t kFieldPatchIndices = 512 * 512 * 6;

// Reads the field terrain section from offset 0 of a world file.
FieldTerrain ReadFieldTerrain(std::span<const std::uint8_t> bytes);

// Patch (px, pz) of a field whose extent is a multiple of 1024: 513 x 513 vertices row by row,
// indices grouped by 8 x 8 groups of 4 x 4 blocks of 16 x 16 quads.
ScenePart BuildFieldGeometry(const FieldTerrain& terrain, std::uint32_t px, std::uint32_t pz);
// The same patch's vertices alone: its indices are FieldPatchIndices().
ScenePart BuildFieldVertices(const FieldTerrain& terrain, std::uint32_t px, std::uint32_t pz);
// Room for a patch's vertices: a list a scene let go through KeepFieldVertexList where one is
// kept, else a new one; empty either way, with room for kFieldPatchVertices.
std::vector<SceneVertex> TakeFieldVertexList();
// A patch's vertices as a scene keeps them. When the last copy goes, the list's room is kept
// for the patches of the next map load, at most kKeptFieldVertexLists lists (25 MB), else
// freed: written in fresh pages, a list costs the kernel a fault and a zeroed page for every
// 4 KB of it.
inline constexpr std::size_t kKeptFieldVertexLists = 4;
SceneArray<SceneVertex> KeepFieldVertexList(std::vector<SceneVertex> vertices);
// The index list of every field patch, which is the same for each: made once, on first use, and
// shared by the patches of every map.
const std::shared_ptr<const std::vector<std::uint32_t>>& FieldPatchIndices();

// The 64 group spheres of a patch built by BuildFieldGeometry or BuildFieldVertices, in group order.
std::vector<BoundingSphere> ComputeFieldGroupBounds(const ScenePart& patch);
// The same, widening low and high by every vertex of the patch on the way (the groups share
// their edges and together hold every vertex), so a caller needs no pass of its own for the
// patch's box.
std::vector<BoundingSphere> ComputeFieldGroupBounds(const ScenePart& patch, std::array<float, 3>& low,
                                                    std::array<float, 3>& high);

// One byte per block (1024, block order): bit L when terrain layer L (0..7) occurs in or near it.
std::vector<std::uint8_t> ComputeFieldLayerMasks(const FieldTerrain& terrain, std::uint32_t px,
                                                 std::uint32_t pz);

// What the scene build works out of a patch beyond its geometry: the patch's box, its 64 group
// spheres and its 1024 block layer masks. A converted world stores them, so a map loaded from
// it takes them as they are rather than working them out of every vertex and sample again.
struct FieldPatchSummary
{
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    std::vector<BoundingSphere> groupSpheres;
    std::vector<std::uint8_t> layerMasks;
};

// Every patch of a field whose extent is a multiple of 1024, row by row, as the scene build
// works them out.
std::vector<FieldPatchSummary> SummarizeFieldPatches(const FieldTerrain& terrain);

} // namespace native
