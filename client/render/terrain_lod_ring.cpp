/*
 * Keeps a terrain's index list and its GPU copies current for a view. An update culls, refines the
 * trees and rebuilds the list under a new generation, skipping the stages whose inputs did not
 * change; the slot then copies the list if it holds another generation. The patch views are
 * rewritten on each update because they point into that slot's buffer, which the GPU must have
 * finished reading.
 */
#include "client/render/terrain_lod_ring.h"

#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/view_culling.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{

bool OriginalTerrainLodCells::cellVisible(std::size_t patch, std::uint32_t row, std::uint32_t column) const
{
    return lod_.patches[patch][row * kTerrainCellsPerRow + column].visible;
}

void OriginalTerrainLodCells::appendCellTriangles(std::size_t patch, std::uint32_t row, std::uint32_t column,
                                                  std::vector<std::uint32_t>& indices) const
{
    // emitBlock takes the column before the row, the reverse of this interface.
    lod_.emitBlock(patch, column, row, indices);
}

void UpdateTerrainLodRing(TerrainLodRing& ring, OriginalTerrainLod& lod, platform::gpu::Device& device,
                          const Matrix4& viewProjection, const std::array<float, 3>& eye, std::uint32_t frameSlot)
{
    if (frameSlot > 2)
        throw std::runtime_error("Terrain LOD frame slot outside its ring");
    // The culling reads the view and the blocks' height ranges, which are the terrain's own: the
    // same view of the same terrain (its identity) sees what the saved visibility holds.
    const bool sameView = ring.viewCulled && ring.terrain == &lod && ring.terrainIdentity == lod.identity &&
                          std::memcmp(&viewProjection, &ring.culledViewProjection, sizeof(Matrix4)) == 0;
    if (!sameView)
    {
        FrustumPlanes frustum;
        ExtractFrustumPlanes(frustum, FlattenMatrix4(viewProjection));
        CullTerrainLod(lod, frustum, ring.visible);
        ++ring.culls;
    }
    const std::vector<std::uint8_t>& visible = sameView ? ring.savedVisible : ring.visible;
    const std::array<float, 2> ground{eye[0], eye[2]};
    const bool sameTerrain = ring.terrain == &lod && ring.terrainIdentity == lod.identity &&
                             ring.terrainRevision == lod.revision;
    // A new matrix may still see exactly the same blocks, and then the list can stay.
    const bool sameVisible = sameTerrain && (sameView || ring.visible == ring.savedVisible);
    const bool sameInputs =
        sameVisible && std::memcmp(ground.data(), ring.savedEye.data(), sizeof(ground)) == 0;
    if (!(sameInputs && ring.settled))
    {
        const std::uint64_t before = lod.revision;
        RefineTerrainLod(lod, visible, eye[0], eye[2]);
        ++ring.refinements;
        const bool treesChanged = lod.revision != before;
        // A refinement that changed nothing would change nothing again at the same inputs. Near
        // the viewer one may split and merge again the same triangles every time: settled too
        // when a second refinement at the same inputs leaves the same leaves as the first.
        bool sameLeaves = false;
        ring.scratch.clear();
        // Leaves are listed only at repeated inputs; otherwise the empty scratch becomes the
        // snapshot. A terrain that keeps splitting and merging the same triangles thus settles at
        // the third refinement at the earliest: the first empties the snapshot, the second fills
        // it, the third finds it equal.
        if (treesChanged && sameInputs)
        {
            lod.emitAll(ring.scratch);
            sameLeaves = ring.scratch == ring.snapshot;
        }
        std::swap(ring.snapshot, ring.scratch);
        ring.settled = !treesChanged || sameLeaves;
        // Equal leaves keep the list although the revision moved. On the first update no terrain
        // is saved, so sameVisible is false and the list becomes generation 1, which a new slot's
        // 0 cannot match.
        if ((treesChanged && !sameLeaves) || !sameVisible)
        {
            BuildTerrainCellIndexList(OriginalTerrainLodCells(lod), ring.list);
            ++ring.generation;
            ++ring.rebuilds;
        }
        ring.terrain = &lod;
        ring.terrainIdentity = lod.identity;
        // Taken after the refinement, so that its own changes do not look like someone else's on
        // the next update.
        ring.terrainRevision = lod.revision;
        ring.savedEye = ground;
        // Under the same view ring.visible was not refilled and may be older than savedVisible.
        if (!sameView)
            std::swap(ring.savedVisible, ring.visible);
    }
    // Saved even when the refinement was skipped: the saved visibility then equals what this
    // matrix sees.
    ring.culledViewProjection = viewProjection;
    ring.viewCulled = true;

    TerrainLodRingSlot& slot = ring.slots[frameSlot];
    const std::uint64_t needed = 4 * std::max<std::uint64_t>(1, ring.list.indices.size());
    if (!slot.buffer || slot.capacity < needed)
    {
        // Doubling spares a growing list frequent new buffers: with 4000 bytes held and 4400
        // needed, 8000 are made.
        const std::uint64_t capacity = std::max(needed, 2 * slot.capacity);
        if (capacity > 4'294'967'295ull)
            throw std::runtime_error("Terrain LOD index buffer too large");
        // Held here until mapping succeeds, so a failure leaves the slot's buffer, pointer and
        // capacity as they were.
        std::unique_ptr<platform::gpu::Resource> buffer;
        ThrowIfFailed(device.createCommittedResource(platform::gpu::HeapType::Upload,
                                                     MakeBufferDesc(capacity),
                                                     platform::gpu::kStateGenericRead, nullptr, buffer),
                      "Create terrain LOD index buffer");
        void* mapped = nullptr;
        const platform::gpu::Range nothingRead{};
        ThrowIfFailed(buffer->map(0, &nothingRead, &mapped), "Map terrain LOD index buffer");
        // The slot's frame has completed: its old buffer is no longer read.
        slot.buffer = std::move(buffer);
        slot.mapped = mapped;
        slot.capacity = capacity;
        slot.copiedGeneration = 0;
    }
    // Each slot catches up on its own turn, so one rebuild can lead to three copies.
    if (slot.copiedGeneration != ring.generation)
    {
        if (!ring.list.indices.empty())
            std::memcpy(slot.mapped, ring.list.indices.data(), ring.list.indices.size() * 4);
        slot.copiedGeneration = ring.generation;
        ++ring.copies;
    }

    const std::size_t patches = lod.patches.size();
    // Runs count from the patch's start and so fit any slot; they change only with the list,
    // unlike the views.
    const bool newRuns = ring.entries.size() != patches || ring.entriesGeneration != ring.generation;
    ring.entries.resize(patches);
    ring.entriesGeneration = ring.generation;
    const platform::gpu::GpuVirtualAddress base = slot.buffer->gpuVirtualAddress();
    for (std::size_t p = 0; p < patches; ++p)
    {
        const std::uint64_t start = ring.list.patchStart[p];
        const std::uint64_t count = ring.list.patchStart[p + 1] - start;
        TerrainLodRingEntry& entry = ring.entries[p];
        // A start of 6 and a count of 3 give base + 24 and 12 bytes. A patch without indices gets
        // 4 bytes at the base, which exist because the capacity is at least one index.
        entry.indexView = {count > 0 ? base + 4 * start : base,
                           static_cast<std::uint32_t>(count > 0 ? 4 * count : 4), platform::gpu::Format::R32Uint};
        if (!newRuns && entry.runs.size() == kTerrainCellsPerPatch)
            continue;
        entry.runs.resize(kTerrainCellsPerPatch);
        for (std::uint32_t k = 0; k < kTerrainCellsPerPatch; ++k)
        {
            const auto [offset, indexCount] = ring.list.cellRanges[p][k];
            entry.runs[k] = std::uint64_t{indexCount} << 32 | offset;
        }
    }
}

} // namespace native
