/*
 * Reads a field's height and layer grids with its material slots, and turns square patches of 1024
 * units into render data. ReadFieldTerrain throws on bad data; the builders then check that the
 * patch asked for is complete in the parsed grid. Vertices, indices, group spheres and layer masks
 * share one layout: 513 x 513 samples, cut into 8 x 8 groups of 4 x 4 blocks and numbered group by
 * group. Vertex buffers are recycled through a process-wide pool behind a mutex, which
 * KeepFieldVertexList refills when the last owner lets go.
 */
#include "client/world/field_terrain.h"

#include "client/data/cooked/world_asset_checks.h"
#include "client/world/asset_cursor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::uint32_t kFieldMagic = 0x00444C46; // "FLD\0"
// Quads are 2 units wide, so 512 of them span 1024 units. Neighbouring patches share their border
// samples, hence the extra one in kPatchRow.
constexpr std::uint32_t kPatchQuads = 512;
constexpr std::uint32_t kPatchRow = kPatchQuads + 1;

// Stricter than the reader, which accepts any even extent: a field of 1000 units loads but has no
// complete patch. Layer masks need no heights, so their caller passes false for withHeights.
bool CompletePatch(const FieldTerrain& terrain, std::uint32_t px, std::uint32_t pz, bool withHeights)
{
    const std::uint32_t extent = terrain.extent;
    if (extent == 0 || extent % 1024 != 0 || terrain.side != extent / 2 + 1 || px >= extent / 1024 ||
        pz >= extent / 1024)
    {
        return false;
    }
    const std::size_t samples = std::size_t{terrain.side} * terrain.side;
    return terrain.layers.size() == samples && (!withHeights || terrain.heights.size() == samples);
}

} // namespace

FieldTerrain ReadFieldTerrain(std::span<const std::uint8_t> bytes)
{
    CheckLoginAssetSize(bytes.size());
    AssetCursor cursor(bytes);
    if (cursor.readU32() != kFieldMagic)
    {
        throw std::runtime_error("Selection terrain requires an original FLD world");
    }
    FieldTerrain terrain;
    terrain.extent = cursor.readU32();
    // Samples lie 2 units apart, so the extent must be even. The largest, 2048, gives a side of
    // 1025.
    if (terrain.extent == 0 || terrain.extent > 2048 || terrain.extent % 2 != 0)
    {
        throw std::runtime_error("Unsupported field terrain extent (even, 2..2048 required)");
    }
    terrain.side = terrain.extent / 2 + 1;
    const std::size_t samples = std::size_t{terrain.side} * terrain.side;
    // Each sample takes two height bytes and one layer byte. Checking both grids together comes
    // before the resize, so a short file fails without a large allocation.
    cursor.require(3 * samples);
    terrain.heights.resize(samples);
    for (std::uint16_t& height : terrain.heights)
    {
        height = cursor.readU16();
    }
    // The layer bytes are copied straight from the input, which the check above covers. The cursor
    // does not move by itself, so the skip afterwards must match.
    const auto layerStart = bytes.begin() + static_cast<std::ptrdiff_t>(cursor.offset());
    terrain.layers.assign(layerStart, layerStart + static_cast<std::ptrdiff_t>(samples));
    cursor.skip(samples);

    const std::uint32_t slotCount = cursor.readCount(255, 516);
    if (slotCount == 0)
    {
        throw std::runtime_error("Selection terrain has no material layers");
    }
    bool anyActive = false;
    terrain.slots.reserve(slotCount);
    for (std::uint32_t i = 0; i < slotCount; ++i)
    {
        FieldMaterialSlot slot;
        slot.texture = cursor.readReference();
        if (!slot.texture.empty())
        {
            CheckTerrainAssetPath(slot.texture);
        }
        slot.tiling = cursor.readScalar();
        // Only a slot with a texture needs a positive tiling; in an empty slot the value is read
        // and kept unchecked.
        if (!slot.texture.empty() && slot.tiling <= 0)
        {
            throw std::runtime_error("Field terrain material tiling does not match its active slot");
        }
        slot.reference = cursor.readReference();
        if (slot.texture.empty() && !slot.reference.empty())
        {
            throw std::runtime_error("Empty field material slot has an associated reference");
        }
        if (!slot.texture.empty() && !slot.reference.empty())
        {
            CheckTerrainAssetPath(slot.reference);
        }
        anyActive = anyActive || !slot.texture.empty();
        // Empty slots are stored too, so each slot keeps its position from the file.
        terrain.slots.push_back(std::move(slot));
    }
    if (!anyActive)
    {
        throw std::runtime_error("Field terrain has no active materials");
    }
    terrain.finalReference = cursor.readReference();
    if (!terrain.finalReference.empty())
    {
        CheckTerrainAssetPath(terrain.finalReference);
    }
    // Records where reading stopped; bytes after this point are not treated as an error.
    terrain.endOffset = cursor.offset();
    return terrain;
}

ScenePart BuildFieldVertices(const FieldTerrain& terrain, std::uint32_t px, std::uint32_t pz)
{
    if (!CompletePatch(terrain, px, pz, true))
    {
        throw std::runtime_error("Field rendering requires complete 1024-unit source patches");
    }
    ScenePart part;
    // Reserved and appended, not sized: each vertex is written once, with no zeroing pass first.
    part.vertices = TakeFieldVertexList();
    // CompletePatch proved every sample of the patch inside the grid.
    const std::uint16_t* heights = terrain.heights.data();
    for (std::uint32_t r = 0; r <= kPatchQuads; ++r)
    {
        const std::uint32_t row = kPatchQuads * pz + r;
        // Points at the patch's first sample in this grid row. With side 1025 and px = 1, row 3
        // starts at 3 * 1025 + 512 = 3587.
        const std::uint16_t* sample =
            heights + std::size_t{row} * terrain.side + std::size_t{kPatchQuads} * px;
        const float z = 2.0f * static_cast<float>(row);
        const float v = static_cast<float>(r) / 512.0f;
        for (std::uint32_t c = 0; c <= kPatchQuads; ++c)
        {
            const std::uint32_t column = kPatchQuads * px + c;
            // Positions are in field units, while the texture coordinates run from 0 to 1 across
            // each patch. A raw height of 10000 becomes 10000 * 0.02 - 200 = 0, and a raw 0
            // becomes -200.
            part.vertices.push_back({2.0f * static_cast<float>(column),
                                     static_cast<float>(sample[c]) * 0.02f - 200.0f, z, 0xFFFFFFFF,
                                     static_cast<float>(c) / 512.0f, v});
        }
    }
    return part;
}

namespace
{

struct KeptVertexLists
{
    std::mutex mutex;
    std::vector<std::vector<SceneVertex>> lists;
};

KeptVertexLists& KeptLists()
{
    // Never destroyed: a scene may let its lists go while the process ends.
    static KeptVertexLists* const kept = new KeptVertexLists;
    return *kept;
}

} // namespace

// Hands out an empty list with room for a whole patch. The lock covers only the removal from the
// pool; a new allocation happens outside it. A recycled list keeps its capacity through clear, so
// its reserve does nothing.
std::vector<SceneVertex> TakeFieldVertexList()
{
    std::vector<SceneVertex> list;
    {
        KeptVertexLists& kept = KeptLists();
        const std::lock_guard lock(kept.mutex);
        if (!kept.lists.empty())
        {
            list = std::move(kept.lists.back());
            kept.lists.pop_back();
        }
    }
    list.clear();
    list.reserve(kFieldPatchVertices);
    return list;
}

SceneArray<SceneVertex> KeepFieldVertexList(std::vector<SceneVertex> vertices)
{
    // The vector moves to the heap before the view is taken, so the view stays valid for as long
    // as the keeper lives.
    auto* const owned = new std::vector<SceneVertex>(std::move(vertices));
    const std::span<const SceneVertex> view(*owned);
    std::shared_ptr<const void> keeper(owned,
                                       [](std::vector<SceneVertex>* list)
                                       {
                                           // Only lists of exactly the patch capacity go back, so
                                           // the pool never holds odd sizes, and its length is
                                           // capped. The delete below then frees either the full
                                           // list or the emptied shell.
                                           if (list->capacity() == kFieldPatchVertices)
                                           {
                                               KeptVertexLists& kept = KeptLists();
                                               const std::lock_guard lock(kept.mutex);
                                               if (kept.lists.size() < kKeptFieldVertexLists)
                                                   kept.lists.push_back(std::move(*list));
                                           }
                                           delete list;
                                       });
    return SceneArray<SceneVertex>(std::move(keeper), view);
}

// Indices count from the patch's own first vertex, so one list built on first use serves every
// patch.
const std::shared_ptr<const std::vector<std::uint32_t>>& FieldPatchIndices()
{
    // Block order lets the renderer draw any block or group as one contiguous index range.
    static const std::shared_ptr<const std::vector<std::uint32_t>> list = []
    {
        auto indices = std::make_shared<std::vector<std::uint32_t>>(kFieldPatchIndices);
        std::uint32_t* out = indices->data();
        for (std::uint32_t block = 0; block < 1024; ++block)
        {
            // Sixteen blocks in a row form one group. Block 150 is group 9 and place 6 in it, so
            // its row is 4 * 1 + 1 = 5 and its column 4 * 1 + 2 = 6. ComputeFieldLayerMasks
            // repeats this numbering, and the two must stay in step.
            const std::uint32_t group = block / 16;
            const std::uint32_t inGroup = block % 16;
            const std::uint32_t blockRow = 4 * (group / 8) + inGroup / 4;
            const std::uint32_t blockColumn = 4 * (group % 8) + inGroup % 4;
            for (std::uint32_t qr = 0; qr < 16; ++qr)
            {
                for (std::uint32_t qc = 0; qc < 16; ++qc)
                {
                    const std::uint32_t r = 16 * blockRow + qr;
                    const std::uint32_t c = 16 * blockColumn + qc;
                    const std::uint32_t a = r * kPatchRow + c;
                    const std::uint32_t below = (r + 1) * kPatchRow + c;
                    // Two triangles share the diagonal from below to a + 1 and wind the same way.
                    // A block takes 16 * 16 * 6 = 1536 indices, so block n starts at 1536 * n.
                    out[0] = a;
                    out[1] = below;
                    out[2] = a + 1;
                    out[3] = a + 1;
                    out[4] = below;
                    out[5] = below + 1;
                    out += 6;
                }
            }
        }
        return std::shared_ptr<const std::vector<std::uint32_t>>(std::move(indices));
    }();
    return list;
}

ScenePart BuildFieldGeometry(const FieldTerrain& terrain, std::uint32_t px, std::uint32_t pz)
{
    ScenePart part = BuildFieldVertices(terrain, px, pz);
    part.indices = *FieldPatchIndices();
    return part;
}

std::vector<BoundingSphere> ComputeFieldGroupBounds(const ScenePart& patch)
{
    // Only the spheres are wanted here; the patch limits are collected and dropped.
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    return ComputeFieldGroupBounds(patch, low, high);
}

// Widens patchLow and patchHigh instead of resetting them, so the caller must seed them, as
// SummarizeFieldPatches does with opposite extremes. Starting from zeros would pull the origin
// into the box.
std::vector<BoundingSphere> ComputeFieldGroupBounds(const ScenePart& patch, std::array<float, 3>& patchLow,
                                                    std::array<float, 3>& patchHigh)
{
    // The index list may be empty, because the bounds come from the vertices alone.
    if (patch.vertices.size() != kFieldPatchVertices ||
        (!patch.indices.empty() && patch.indices.size() != kFieldPatchIndices))
    {
        throw std::runtime_error("Field block bounds require a BuildFieldGeometry patch");
    }
    std::vector<BoundingSphere> spheres;
    spheres.reserve(64);
    for (std::uint32_t gr = 0; gr < 8; ++gr)
    {
        for (std::uint32_t gc = 0; gc < 8; ++gc)
        {
            constexpr float kBig = std::numeric_limits<float>::max();
            std::array<float, 3> low{kBig, kBig, kBig};
            std::array<float, 3> high{-kBig, -kBig, -kBig};
            // The upper limit is included: a group of 64 quads has 65 vertices a side and shares
            // its edges with its neighbours.
            for (std::uint32_t r = 64 * gr; r <= 64 * gr + 64; ++r)
            {
                for (std::uint32_t c = 64 * gc; c <= 64 * gc + 64; ++c)
                {
                    const SceneVertex& v = patch.vertices[r * kPatchRow + c];
                    const std::array<float, 3> p{v.x, v.y, v.z};
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        low[axis] = std::min(low[axis], p[axis]);
                        high[axis] = std::max(high[axis], p[axis]);
                    }
                }
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                patchLow[axis] = std::min(patchLow[axis], low[axis]);
                patchHigh[axis] = std::max(patchHigh[axis], high[axis]);
            }
            BoundingSphere sphere;
            sphere.x = (low[0] + high[0]) * 0.5f;
            sphere.y = (low[1] + high[1]) * 0.5f;
            sphere.z = (low[2] + high[2]) * 0.5f;
            const float dx = high[0] - sphere.x;
            const float dy = high[1] - sphere.y;
            const float dz = high[2] - sphere.z;
            // Half the box diagonal plus a margin of 1. A flat group is 128 units square, so its
            // radius is about 90.5 + 1.
            sphere.radius = std::sqrt(dx * dx + dy * dy + dz * dz) + 1.0f;
            spheres.push_back(sphere);
        }
    }
    return spheres;
}

std::vector<std::uint8_t> ComputeFieldLayerMasks(const FieldTerrain& terrain, std::uint32_t px,
                                                 std::uint32_t pz)
{
    if (!CompletePatch(terrain, px, pz, false))
    {
        throw std::runtime_error("Field layer blocks require complete 1024-unit source patches");
    }
    std::vector<std::uint8_t> masks;
    masks.reserve(1024);
    for (std::uint32_t block = 0; block < 1024; ++block)
    {
        const std::uint32_t group = block / 16;
        const std::uint32_t inGroup = block % 16;
        const int blockRow = static_cast<int>(4 * (group / 8) + inGroup / 4);
        const int blockColumn = static_cast<int>(4 * (group % 8) + inGroup % 4);
        std::uint8_t mask = 0;
        // Probes reach a little beyond the block so a layer at its edge still blends in; they
        // stay inside the patch's own samples.
        for (int row = 16 * blockRow - 4; row <= 16 * blockRow + 18; row += 2)
        {
            // Twelve probes per axis, two samples apart: block column 1 looks at columns 12 to 34,
            // though its own quads start at 16 and end at 32.
            for (int column = 16 * blockColumn - 4; column <= 16 * blockColumn + 18; column += 2)
            {
                // Probes outside the patch are dropped, not taken from the neighbour, so a corner
                // block is probed 10 x 10 times.
                if (row < 0 || row > 511 || column < 0 || column > 511)
                {
                    continue;
                }
                const std::size_t gridRow = std::size_t{512} * pz + static_cast<std::size_t>(row);
                const std::size_t gridColumn = std::size_t{512} * px + static_cast<std::size_t>(column);
                const std::uint8_t layer = terrain.layers[gridRow * terrain.side + gridColumn];
                // The mask has one bit for each of layers 0 to 7; higher layer numbers leave no
                // trace in it.
                if (layer < 8)
                {
                    mask = static_cast<std::uint8_t>(mask | 1u << layer);
                }
            }
        }
        masks.push_back(mask);
    }
    return masks;
}

std::vector<FieldPatchSummary> SummarizeFieldPatches(const FieldTerrain& terrain)
{
    std::vector<FieldPatchSummary> summaries;
    // Summaries run row by row, so patch (column, row) is at row * patchesPerRow + column. An
    // extent below 1024 gives an empty list, while 1536 counts as one patch and then throws as
    // incomplete.
    const std::uint32_t patchesPerRow = terrain.extent / 1024;
    for (std::uint32_t row = 0; row < patchesPerRow; ++row)
    {
        for (std::uint32_t column = 0; column < patchesPerRow; ++column)
        {
            // The geometry lives for one pass of the loop; only its bounds and masks are kept.
            const ScenePart part = BuildFieldGeometry(terrain, column, row);
            FieldPatchSummary summary;
            constexpr float kBig = std::numeric_limits<float>::max();
            summary.low = {kBig, kBig, kBig};
            summary.high = {-kBig, -kBig, -kBig};
            summary.groupSpheres = ComputeFieldGroupBounds(part, summary.low, summary.high);
            summary.layerMasks = ComputeFieldLayerMasks(terrain, column, row);
            summaries.push_back(std::move(summary));
        }
    }
    return summaries;
}

} // namespace native
