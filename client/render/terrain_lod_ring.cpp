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
    lod_.emitBlock(patch, column, row, indices);
}

void UpdateTerrainLodRing(TerrainLodRing& ring, OriginalTerrainLod& lod, platform::gpu::Device& device,
                          const Matrix4& viewProjection, const std::array<float, 3>& eye, std::uint32_t frameSlot)
{
    if (frameSlot > 2)
        throw std::runtime_error("Terrain LOD frame slot outside its ring");
    const std::array<float, 16> flat = FlattenMatrix4(viewProjection);
    const bool unchanged = ring.viewValid &&
                           std::memcmp(flat.data(), ring.savedViewProjection.data(), sizeof(flat)) == 0 &&
                           std::memcmp(eye.data(), ring.savedEye.data(), sizeof(eye)) == 0;
    if (!(unchanged && ring.settled))
    {
        FrustumPlanes frustum;
        ExtractFrustumPlanes(frustum, flat);
        CullAndRefineTerrainLod(lod, frustum, eye[0], eye[2]);
        BuildTerrainCellIndexList(OriginalTerrainLodCells(lod), ring.list);
        ++ring.generation;
        ++ring.rebuilds;
        // Settled when a second look at the same view finds the same tessellation.
        ring.scratch.clear();
        if (unchanged)
            lod.emitAll(ring.scratch);
        ring.settled = unchanged && ring.scratch == ring.snapshot;
        std::swap(ring.snapshot, ring.scratch);
        ring.savedViewProjection = flat;
        ring.savedEye = eye;
        ring.viewValid = true;
    }

    TerrainLodRingSlot& slot = ring.slots[frameSlot];
    const std::uint64_t needed = 4 * std::max<std::uint64_t>(1, ring.list.indices.size());
    if (!slot.buffer || slot.capacity < needed)
    {
        const std::uint64_t capacity = std::max(needed, 2 * slot.capacity);
        if (capacity > 4'294'967'295ull)
            throw std::runtime_error("Terrain LOD index buffer too large");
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
    if (slot.copiedGeneration != ring.generation)
    {
        if (!ring.list.indices.empty())
            std::memcpy(slot.mapped, ring.list.indices.data(), ring.list.indices.size() * 4);
        slot.copiedGeneration = ring.generation;
        ++ring.copies;
    }

    const std::size_t patches = lod.patches.size();
    ring.entries.resize(patches);
    const platform::gpu::GpuVirtualAddress base = slot.buffer->gpuVirtualAddress();
    for (std::size_t p = 0; p < patches; ++p)
    {
        const std::uint64_t start = ring.list.patchStart[p];
        const std::uint64_t count = ring.list.patchStart[p + 1] - start;
        TerrainLodRingEntry& entry = ring.entries[p];
        entry.indexView = {count > 0 ? base + 4 * start : base,
                           static_cast<std::uint32_t>(count > 0 ? 4 * count : 4), platform::gpu::Format::R32Uint};
        entry.runs.resize(kTerrainCellsPerPatch);
        for (std::uint32_t k = 0; k < kTerrainCellsPerPatch; ++k)
        {
            const auto [offset, indexCount] = ring.list.cellRanges[p][k];
            entry.runs[k] = std::uint64_t{indexCount} << 32 | offset;
        }
    }
}

} // namespace native
