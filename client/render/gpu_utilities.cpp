/*
 * Fills upload buffers from CPU memory, records the scene's root bindings, packs the fog settings
 * for the shader and rewrites pixels in place. Both mesh buffers go through CreateLoginBuffer, so
 * its size limits and exceptions apply to meshes too. The pixel conversion has a four-pixel path
 * and a single-pixel path, which must give the same result for the same pixel, because the
 * position alone decides which one handles it.
 */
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
    // The old buffer is released before the new one exists, so the GPU must be done with it, and a
    // failed creation does not bring it back.
    out.reset();
    ThrowIfFailed(device.createCommittedResource(HeapType::Upload, MakeBufferDesc(size), kStateGenericRead,
                                                 nullptr, out),
                  "Create login vertex/index buffer");
    void* mapped = nullptr;
    // The empty range declares that the CPU will not read the mapped memory; the null range at
    // unmap means that all of it may have been written.
    const Range nothingRead{};
    ThrowIfFailed(out->map(0, &nothingRead, &mapped), "Map login buffer");
    std::memcpy(mapped, source, static_cast<std::size_t>(size));
    out->unmap(0, nullptr);
}

StaticMeshBuffers CreateStaticMeshBuffers(Device& device, const std::vector<std::uint8_t>& vertices,
                                          const std::vector<std::uint8_t>& indices)
{
    StaticMeshBuffers mesh;
    // A partial vertex at the end is dropped: 50 bytes become 48. Fewer than 24 bytes leave a size
    // of 0, which CreateLoginBuffer rejects with an exception.
    const std::uint64_t vertexBytes = vertices.size() / kStaticVertexBytes * kStaticVertexBytes;
    const std::uint64_t indexBytes = indices.size() / 4 * 4;
    CreateLoginBuffer(device, mesh.vertexBuffer, vertices.data(), vertexBytes);
    CreateLoginBuffer(device, mesh.indexBuffer, indices.data(), indexBytes);
    // The narrowing casts lose nothing, as CreateLoginBuffer has already refused sizes beyond 32
    // bits.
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
    // The heap is set before the tables, whose handles point into it.
    list.setDescriptorHeaps(1, heaps);
    state.lastBoundHeap = &heap;
    for (std::uint32_t table : {1u, 2u, 3u})
        list.setGraphicsRootDescriptorTable(table, heap.gpuStart());
    const std::uint32_t zeros[4] = {};
    list.setGraphicsRoot32BitConstants(5, 4, zeros, 0);
}

std::array<float, 8> RendererSettingsConstants(const RendererFog& fog)
{
    // A negative selector turns the world fog off even when it is enabled. The fourth constant
    // does not depend on this switch.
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

namespace
{

// Four pixels at a time (the compiler keeps these in one vector register each): the loops run
// over a whole 512 x 512 surface whenever its texts change.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// Copying with memcpy lets the pixels start at an address that is not a multiple of 16.
Pixels4 LoadPixels4(const std::uint32_t* from)
{
    Pixels4 p;
    std::memcpy(&p, from, sizeof p);
    return p;
}

void StorePixels4(std::uint32_t* to, Pixels4 p)
{
    std::memcpy(to, &p, sizeof p);
}

// The pixel 0x00204060 has 0x60 as its largest channel and becomes 0x60FFFFFF.
std::uint32_t TextPixel(std::uint32_t p)
{
    const std::uint32_t alpha = std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF});
    return 0x00FFFFFFu | (alpha << 24);
}

std::uint32_t ImagePixel(std::uint32_t p)
{
    // The top byte is dropped first, so black stays transparent whatever that byte held.
    // 0x00112233 becomes 0xFF332211.
    p &= 0x00FFFFFFu;
    const std::uint32_t swapped = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    return swapped | (p != 0 ? 0xFF000000u : 0u);
}

} // namespace

void ConvertGdiPixels(std::uint32_t* pixels, std::size_t count, std::size_t textPixels)
{
    const std::size_t text = std::min(count, textPixels);
    std::size_t i = 0;
    for (; i + 4 <= text; i += 4)
    {
        const Pixels4 p = LoadPixels4(pixels + i);
        // The largest channel is the largest low byte of the pixel and of it moved down by one
        // and two bytes (bytewise maxima, which the vector unit has).
        const Bytes16 r = reinterpret_cast<Bytes16>(p), g = reinterpret_cast<Bytes16>(p >> 8),
                      b = reinterpret_cast<Bytes16>(p >> 16);
        // The maxima are taken for all 16 bytes, but only the lowest byte of each pixel counts:
        // the shift by 24 pushes the others out.
        Bytes16 largest = r > g ? r : g;
        largest = largest > b ? largest : b;
        StorePixels4(pixels + i, (reinterpret_cast<Pixels4>(largest) << 24) | 0x00FFFFFFu);
    }
    for (; i < text; ++i)
        pixels[i] = TextPixel(pixels[i]);
    // Single pixels up to the next index divisible by four: with 6 text pixels, 6 and 7 are done
    // here and the vector loop starts at 8.
    for (; i < count && i % 4 != 0; ++i)
        pixels[i] = ImagePixel(pixels[i]);
    for (; i + 4 <= count; i += 4)
    {
        const Pixels4 p = LoadPixels4(pixels + i) & 0x00FFFFFFu;
        const Pixels4 swapped = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        // A vector comparison yields all ones or all zeros per pixel, so the mask leaves an alpha
        // of 255 or 0.
        const Pixels4 opaque = reinterpret_cast<Pixels4>(p != 0) & 0xFF000000u;
        StorePixels4(pixels + i, swapped | opaque);
    }
    for (; i < count; ++i)
        pixels[i] = ImagePixel(pixels[i]);
}

} // namespace native
