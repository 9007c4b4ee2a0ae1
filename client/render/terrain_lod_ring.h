#pragma once
// The terrain's level of detail turned into GPU index data each frame: the visible blocks are
// refined for the view and their leaves listed patch after patch, and the list is copied into one
// of three persistently mapped upload buffers (one per frame in flight). Each patch gets an index
// view onto its share and a run (first index, count) per block for the static pass. The terrain
// is refined only when what the refinement reads changes (the terrain, the eye's ground position
// or a block's visibility) or the last refinement still changed it, and the list is rebuilt only
// when the trees or the visibility changed: a camera whose matrix moves without moving the
// visibility over a settled tessellation costs no refinement, no rebuild and no copy, and a camera
// whose matrix stays the same over the same terrain costs no culling either.

#include "client/foundation/matrix_math.h"
#include "client/render/original_terrain_lod.h"
#include "client/render/terrain_cell_indices.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace native
{

// A patch's share of the ring this frame: its index view and 1024 runs (count << 32 | first
// index) over it, one per block in the static pass's visiting order.
struct TerrainLodRingEntry
{
    platform::gpu::IndexBufferView indexView;
    std::vector<std::uint64_t> runs;
};

struct TerrainLodRingSlot
{
    std::unique_ptr<platform::gpu::Resource> buffer;
    void* mapped = nullptr;
    std::uint64_t capacity = 0; // bytes
    std::uint64_t copiedGeneration = 0;
};

struct TerrainLodRing
{
    TerrainCellIndexList list;
    std::uint64_t generation = 0;
    // What the list was made from: the terrain (its address, identity and revision after the
    // refinement), the eye's ground position and the visibility of every block. The refinement
    // reads nothing else, so while these stay the same a settled terrain is not refined again.
    const OriginalTerrainLod* terrain = nullptr;
    std::uint64_t terrainIdentity = 0;
    std::uint64_t terrainRevision = 0;
    std::array<float, 2> savedEye{};
    std::vector<std::uint8_t> savedVisible;
    std::vector<std::uint8_t> visible; // this frame's (when it was culled)
    // The view-projection savedVisible was culled with, for the saved terrain; none before the
    // first update.
    Matrix4 culledViewProjection{};
    bool viewCulled = false;
    bool settled = false; // another refinement at the saved inputs would change nothing
    std::vector<std::uint32_t> snapshot; // every leaf after the last refinement at repeated inputs
    std::vector<std::uint32_t> scratch;
    std::array<TerrainLodRingSlot, 3> slots;
    // This frame's views, one per patch; empty until the first update.
    std::vector<TerrainLodRingEntry> entries;
    std::uint64_t entriesGeneration = 0; // the list the entries' runs were taken from
    std::uint64_t refinements = 0; // refinements of the terrain, for tests and statistics
    std::uint64_t rebuilds = 0;    // rebuilds of the list
    std::uint64_t copies = 0;   // copies into a slot
    std::uint64_t culls = 0;    // visibility tests of every block

    // The patch's entry of this frame, or none.
    const TerrainLodRingEntry* entry(std::uint32_t patch) const
    {
        return patch < entries.size() ? &entries[patch] : nullptr;
    }
};

// Cull, refine and list the terrain for the view (the world's view-projection, row vectors, and
// the eye), then copy the list into the slot's buffer when it holds an older one. Throws
// std::runtime_error "Terrain LOD frame slot outside its ring" for a slot above 2 (nothing
// changes), "Terrain LOD index buffer too large" when the slot would outgrow 4 GiB (the slot
// keeps its buffer), and the GPU failure of "Create terrain LOD index buffer" or "Map terrain LOD
// index buffer".
void UpdateTerrainLodRing(TerrainLodRing& ring, OriginalTerrainLod& lod, platform::gpu::Device& device,
                          const Matrix4& viewProjection, const std::array<float, 3>& eye, std::uint32_t frameSlot);

// The list of the terrain's visible blocks, in the static pass's visiting order, as the index
// list builder reads it.
class OriginalTerrainLodCells final : public TerrainCellSource
{
  public:
    explicit OriginalTerrainLodCells(const OriginalTerrainLod& lod) : lod_(lod) {}
    std::size_t patchCount() const override { return lod_.patches.size(); }
    bool cellVisible(std::size_t patch, std::uint32_t row, std::uint32_t column) const override;
    void appendCellTriangles(std::size_t patch, std::uint32_t row, std::uint32_t column,
                             std::vector<std::uint32_t>& indices) const override;

  private:
    const OriginalTerrainLod& lod_;
};

} // namespace native
