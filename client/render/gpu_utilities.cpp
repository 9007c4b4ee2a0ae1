#include "client/render/gpu_utilities.h"

#include "client/render/gpu_failure.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

ResourceDesc MakeBufferDesc(std::uint64_t size)
{
    return ResourceDesc::Buffer(size);
}

void CreateLoginBuffer(Device& device, std::unique_ptr<Resource>& out, const void* source, std::uint64_t size)
{
    if (size == 0 || size > 4294967295ull)
        throw std::runtime_error("Invalid login GPU buffer size");
    out.reset();
    ThrowIfFailed(device.createCommittedResource(HeapType::Upload, MakeBufferDesc(size), kStateGenericRead,
                                                 nullptr, out),
                  "Create login vertex/index buffer");
    void* mapped = nullptr;
    const Range nothingRead{};
    ThrowIfFailed(out->map(0, &nothingRead, &mapped), "Map login buffer");
    std::memcpy(mapped, source, static_cast<std::size_t>(size));
    out->unmap(0, nullptr);
}

StaticMeshBuffers CreateStaticMeshBuffers(Device& device, const std::vector<std::uint8_t>& vertices,
                                          const std::vector<std::uint8_t>& indices)
{
    StaticMeshBuffers mesh;
    const std::uint64_t vertexBytes = vertices.size() / kStaticVertexBytes * kStaticVertexBytes;
    const std::uint64_t indexBytes = indices.size() / 4 * 4;
    CreateLoginBuffer(device, mesh.vertexBuffer, vertices.data(), vertexBytes);
    CreateLoginBuffer(device, mesh.indexBuffer, indices.data(), indexBytes);
    mesh.vertexView = {mesh.vertexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(vertexBytes),
                       kStaticVertexBytes};
    mesh.indexView = {mesh.indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(indexBytes),
                      Format::R32Uint};
    mesh.indexCount = static_cast<std::uint32_t>(indexBytes / 4);
    return mesh;
}

void BindSceneDescriptors(SceneDescriptorState& state, CommandList& list, DescriptorHeap& heap)
{
    DescriptorHeap* heaps[] = {&heap};
    list.setDescriptorHeaps(1, heaps);
    state.lastBoundHeap = &heap;
    for (std::uint32_t table : {1u, 2u, 3u})
        list.setGraphicsRootDescriptorTable(table, heap.gpuStart());
    const std::uint32_t zeros[4] = {};
    list.setGraphicsRoot32BitConstants(5, 4, zeros, 0);
}

std::array<float, 8> RendererSettingsConstants(const RendererFog& fog)
{
    const bool worldFog = fog.enabled && fog.selector >= 0 && !fog.suppressedThisFrame;
    return {fog.start,
            fog.end,
            worldFog ? 1.0f : 0.0f,
            fog.modernLightingThisFrame && fog.modernFog ? 2.0f : 0.0f,
            static_cast<float>((fog.colour >> 16) & 0xFF) / 255.0f,
            static_cast<float>((fog.colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>(fog.colour & 0xFF) / 255.0f,
            1.0f};
}

void ConvertGdiPixels(std::uint32_t* pixels, std::size_t count, std::size_t textPixels)
{
    const std::size_t text = std::min(count, textPixels);
    for (std::size_t i = 0; i < text; ++i)
    {
        const std::uint32_t p = pixels[i];
        const std::uint32_t alpha = std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF});
        pixels[i] = 0x00FFFFFFu | (alpha << 24);
    }
    for (std::size_t i = text; i < count; ++i)
    {
        const std::uint32_t p = pixels[i] & 0x00FFFFFFu;
        const std::uint32_t swapped = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        pixels[i] = swapped | (p != 0 ? 0xFF000000u : 0u);
    }
}

} // namespace native
