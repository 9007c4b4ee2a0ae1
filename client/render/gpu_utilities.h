#pragma once
// Small GPU services the scene renderer, the frame loop and the drawing code share: upload
// buffers with their contents, static mesh buffers, texture uploads, binding the scene's
// descriptor tables, the renderer-settings constants and the text-layer pixel conversion.

#include "client/render/scene_textures.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <memory>
#include <vector>

namespace native
{

platform::gpu::ResourceDesc MakeBufferDesc(std::uint64_t size);

// A mapped-once upload-heap buffer of 1..4294967295 bytes filled from source; it replaces
// what out held.
void CreateLoginBuffer(platform::gpu::Device& device, std::unique_ptr<platform::gpu::Resource>& out,
                       const void* source, std::uint64_t size);

struct StaticMeshBuffers
{
    std::unique_ptr<platform::gpu::Resource> vertexBuffer;
    std::unique_ptr<platform::gpu::Resource> indexBuffer;
    platform::gpu::VertexBufferView vertexView;
    platform::gpu::IndexBufferView indexView;
    std::uint32_t indexCount = 0;
};

inline constexpr std::uint32_t kStaticVertexBytes = 24;

// vertices: 24-byte vertices; indices: bytes of u32 indices (a trailing partial index is dropped).
StaticMeshBuffers CreateStaticMeshBuffers(platform::gpu::Device& device,
                                          const std::vector<std::uint8_t>& vertices,
                                          const std::vector<std::uint8_t>& indices);

inline void RecordTextureUpload(platform::gpu::CommandList& list, const PendingTextureUpload& upload)
{
    RecordTextureCopies(list, upload);
}

// The descriptor-heap state the scene renderer keeps for binding.
struct SceneDescriptorState
{
    platform::gpu::DescriptorHeap* sceneHeap = nullptr;
    std::uint32_t descriptorIncrement = 0;
    platform::gpu::DescriptorHeap* lastBoundHeap = nullptr;
};

// Sets the heap, remembers it as bound, points root tables 1, 2 and 3 at its start and sets
// four zero constants into root parameter 5.
void BindSceneDescriptors(SceneDescriptorState& state, platform::gpu::CommandList& list,
                          platform::gpu::DescriptorHeap& heap);

struct RendererFog
{
    float start = 0;
    float end = 0;
    bool enabled = false;
    std::int32_t selector = 0;
    bool suppressedThisFrame = false;
    bool modernLightingThisFrame = false;
    bool modernFog = false;
    std::uint32_t colour = 0; // blue in the lowest byte
};

// The 8 constants written at offset 28 of root parameter 0.
std::array<float, 8> RendererSettingsConstants(const RendererFog& fog);

// Pixels 0..n-1 (text) become white with alpha = their largest channel; the rest swap red
// and blue and become opaque unless pure black. In place.
void ConvertGdiPixels(std::uint32_t* pixels, std::size_t count, std::size_t textPixels);
inline void ConvertTextLayerPixels(std::uint32_t* pixels, std::size_t count, std::size_t textPixels)
{
    ConvertGdiPixels(pixels, count, textPixels);
}

} // namespace native
