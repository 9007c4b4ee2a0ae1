#pragma once
// The scene's static geometry in one vertex buffer and one index buffer (with an optional
// lightmap-coordinate stream), one draw record per part, and the CPU-side mesh of the fully
// opaque parts of a world.

#include "client/world/world_scene.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace native
{

// What the aggregate is built from: the scene's static parts and their side lists.
struct StaticSceneInput
{
    bool world = false; // login and faction scenes have lower limits
    std::vector<StaticScenePart> parts;
    std::vector<std::uint32_t> partTextures; // heap slot per part
    std::vector<StaticSceneLightmap> lightmaps;
    std::uint32_t terrainBlockCount = 0; // the first parts are terrain blocks
    std::vector<StaticSceneExclusion> exclusions;
    std::uint32_t sceneTextureCount = 0; // slots below this are scene textures
    // Whether a scene texture has a transparent texel; asked at most once per texture.
    std::function<bool(std::uint32_t slot)> textureIsTransparent;
};

struct StaticPartDraw
{
    platform::gpu::Resource* vertexBuffer = nullptr;
    platform::gpu::Resource* indexBuffer = nullptr;
    platform::gpu::VertexBufferView vertexView;
    platform::gpu::IndexBufferView indexView;
    std::uint32_t indexCount = 0;
    std::uint32_t texture = 0;
    std::uint32_t firstIndex = 0;
    std::int32_t baseVertex = 0;
    bool diffuseOnly = false;
    std::uint32_t lightmapTexture = 0;
    bool hasLightmap = false;
    bool hidden = false;
    // A part of a placed model: drawn through its object by the world object passes only.
    bool drawnAsObject = false;
    std::array<float, 3> boundsCentre{};
    float boundsRadius = 0;
    bool opaqueOccluder = false;
};

struct OpaqueStaticMesh
{
    std::vector<float> positions; // three per vertex
    std::vector<std::uint32_t> indices;
};

struct StaticSceneGeometry
{
    std::unique_ptr<platform::gpu::Resource> vertexBuffer;
    std::unique_ptr<platform::gpu::Resource> indexBuffer;
    std::unique_ptr<platform::gpu::Resource> lightmapBuffer; // null without a lightmap stream
    platform::gpu::VertexBufferView vertexView;
    platform::gpu::IndexBufferView indexView;
    platform::gpu::VertexBufferView lightmapView;
    std::vector<StaticPartDraw> draws;
    std::vector<std::vector<BoundingSphere>> terrainCellSpheres; // one list per terrain block
    std::shared_ptr<const OpaqueStaticMesh> opaqueMesh;          // worlds only
};

// Creates a GPU buffer from bytes; failures throw texts beginning "Create static scene buffer".
using StaticSceneBufferFactory =
    std::function<std::unique_ptr<platform::gpu::Resource>(const void* data, std::uint64_t size)>;

// An upload-heap buffer on the device.
StaticSceneBufferFactory DeviceStaticSceneBuffers(platform::gpu::Device& device);

// Throws std::runtime_error "Invalid aggregate scene GPU buffer size" when the sums are zero or
// over the scene's limits, "DG lightmap UVs do not match the part's vertices", or
// std::out_of_range "invalid vector subscript" when the texture list is short.
StaticSceneGeometry BuildStaticSceneGeometry(const StaticSceneInput& scene,
                                             const StaticSceneBufferFactory& buffers);

} // namespace native
