#pragma once
// The terrain's level of detail turned into GPU index data each frame: the visible blocks are
// refined for the view and their leaves listed patch after patch, and the list is copied into one
// of three persistently mapped upload buffers (one per frame in flight). Each patch gets an index
// view onto its share and a run (first index, count) per block for the static pass. A camera that
// stands still over a settled tessellation costs no rebuild and no copy.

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
    std::array<float, 16> savedViewProjection{};
    std::array<float, 3> savedEye{};
    bool viewValid = false;
    bool settled = false;
    std::vector<std::uint32_t> snapshot; // the whole tessellation at the last unchanged view
    std::vector<std::uint32_t> scratch;
    std::array<TerrainLodRingSlot, 3> slots;
    // This frame's views, one per patch; empty until the first update.
    std::vector<TerrainLodRingEntry> entries;
    std::uint64_t rebuilds = 0; // rebuilds of the list, for tests and statistics
    std::uint64_t copies = 0;   // copies into a slot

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
