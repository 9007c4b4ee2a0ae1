#pragma once
// The GPU resources of a converted world's modern terrain and modern objects: meshes, layer
// texture arrays, weight and height maps, one shader-visible heap each and the pipelines that
// write the modern lighting's two surface targets (and the objects' depth-only sun shadow).
// Both are built once with the scene renderer through a one-shot upload context that returns
// only after every copy has completed; a failure leaves nothing behind and the world is drawn
// without that part.

#include "client/render/world_rendering_hooks.h"
#include "client/world/compiled_assets.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace native
{

struct ModernTerrain;
struct WorldObjects;
struct WorldObjectInstance;

// The image form the uploads take: width, height and the mips, level 0 first, each holding
// tightly packed rows (the compiled world's texture record has that shape).
using ModernTextureImage = CompiledTexture;

// A size x size image of one level holding a copy of the bytes (weight maps, height fields).
// The byte count is not compared with the size: the upload checks each level's bytes.
ModernTextureImage MakeSquareImage(std::span<const std::uint8_t> bytes, std::uint32_t size);

// One-shot uploads on a command queue, allocator and list of their own, never the frame's:
// resources in the default heap filled from upload-heap staging buffers that stay alive until
// the context goes; submitAndWait sends the recording and waits on a fence of its own.
// Failures throw "Modern terrain: " followed by the step.
class ModernUploadContext
{
  public:
    explicit ModernUploadContext(platform::gpu::Device& device);
    ModernUploadContext(const ModernUploadContext&) = delete;
    ModernUploadContext& operator=(const ModernUploadContext&) = delete;

    // A committed default-heap resource in the copy-destination state.
    std::unique_ptr<platform::gpu::Resource> createResource(const platform::gpu::ResourceDesc& desc);
    // An upload-heap buffer of that size, kept with the context.
    platform::gpu::Resource& createStaging(std::uint64_t size);
    // A default-heap buffer of the bytes, left readable as vertices, constants and indices.
    std::unique_ptr<platform::gpu::Resource> uploadBuffer(const void* bytes, std::uint64_t size);
    // A 2D texture array of one slice per image, the first image's size and mip count, left
    // readable by pixel shaders. Throws std::out_of_range for no image or a slice missing one of
    // the first image's levels, and "Modern terrain: texture image size" for a level whose bytes
    // do not fill its rows.
    std::unique_ptr<platform::gpu::Resource> uploadTextureArray(const std::vector<const ModernTextureImage*>& images,
                                                                platform::gpu::Format format);
    // Ends the recording, runs it and waits for every copy; a device lost meanwhile throws.
    void submitAndWait();

  private:
    platform::gpu::Device& device_;
    std::unique_ptr<platform::gpu::CommandQueue> queue_;
    std::unique_ptr<platform::gpu::CommandAllocator> allocator_;
    std::unique_ptr<platform::gpu::CommandList> list_;
    // Destroyed first, after the copies that read them have completed.
    std::vector<std::unique_ptr<platform::gpu::Resource>> staging_;
};

struct ModernMesh
{
    std::unique_ptr<platform::gpu::Resource> vertexBuffer;
    std::unique_ptr<platform::gpu::Resource> indexBuffer;
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> textures; // colour, normal, packed
    platform::gpu::VertexBufferView vertexView{};
    platform::gpu::IndexBufferView indexView{};
    std::uint32_t indexCount = 0;
    float radius = 0;       // half the bounds' diagonal
    float centreHeight = 0; // the middle of the bounds in y
    float grime = 0;
    float moss = 0;
    // A spinning part (sails, a wheel): turned about the axis through the pivot in model space.
    bool animated = false;
    std::array<float, 3> pivot{};
    std::array<float, 3> axis{0, 0, 1};
    float spinSpeed = 0; // radians per second
};

class ModernObjectResources final : public ModernObjectRenderer
{
  public:
    std::unique_ptr<platform::gpu::RootSignature> objectRoot;
    std::unique_ptr<platform::gpu::RootSignature> shadowRoot;
    std::unique_ptr<platform::gpu::PipelineState> objectPipeline;
    std::unique_ptr<platform::gpu::PipelineState> shadowPipeline;
    std::unique_ptr<platform::gpu::DescriptorHeap> heap; // three views per mesh
    std::vector<ModernMesh> meshes;
    std::vector<WorldObjectInstance> instances;
    std::uint32_t descriptorIncrement = 0;
    std::uint32_t drawnObjects = 0; // of the last camera draw
    bool firstDrawLogged = false;

    void draw(platform::gpu::CommandList& list, const Matrix4& view, const Matrix4& projection) override;
    void drawShadows(platform::gpu::CommandList& list, const Matrix4& lightViewProjection) override;
};

// Throws std::runtime_error "Modern objects: invalid object data" without meshes, "Modern
// objects: incomplete mesh <name>", "Modern objects: instance names an unknown mesh" (checked
// after every mesh was uploaded) and the "Modern terrain: " step failures.
std::unique_ptr<ModernObjectResources> CreateModernObjectRenderer(platform::gpu::Device& device,
                                                                  const WorldObjects& objects);

struct ModernTerrainChunk
{
    std::array<float, 3> minimum{};
    std::array<float, 3> maximum{};
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

// The terrain's CPU side: vertices with normals (24 bytes each), indices by chunks of at most
// 64 x 64 quads, and the 256 bytes of layer constants (eight slots, the last layer repeated).
struct ModernTerrainGeometry
{
    std::vector<float> vertices; // x, y, z, normal x, y, z per sample
    std::vector<std::uint32_t> indices;
    std::vector<ModernTerrainChunk> chunks;
    std::array<float, 64> layerConstants{};
};

// Throws "Modern terrain: invalid terrain data" and "Modern terrain: layer textures differ in
// size" (every image of a used layer must match layer 0's colour image in width, height and mip
// count, or the array upload would read past an image).
ModernTerrainGeometry BuildModernTerrainGeometry(const ModernTerrain& terrain);

class ModernTerrainResources final : public ModernTerrainRenderer
{
  public:
    std::unique_ptr<platform::gpu::RootSignature> root;
    std::unique_ptr<platform::gpu::PipelineState> terrainPipeline;
    std::unique_ptr<platform::gpu::PipelineState> grassPipeline;
    std::unique_ptr<platform::gpu::DescriptorHeap> heap; // colour, normal, packed, weights 0, 1, heights
    std::unique_ptr<platform::gpu::Resource> vertexBuffer;
    std::unique_ptr<platform::gpu::Resource> indexBuffer;
    std::unique_ptr<platform::gpu::Resource> layerConstants;
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> layerArrays;
    std::array<std::unique_ptr<platform::gpu::Resource>, 2> weightTextures;
    std::unique_ptr<platform::gpu::Resource> heightTexture;
    platform::gpu::VertexBufferView vertexView{};
    platform::gpu::IndexBufferView indexView{};
    std::vector<ModernTerrainChunk> chunks;
    std::array<float, 4> region{}; // minimum x, minimum z, maximum x, maximum z
    float spacing = 1.0f;
    std::uint32_t side = 0;
    std::uint32_t drawnChunks = 0; // of the last draw
    bool firstDrawLogged = false;

    void draw(platform::gpu::CommandList& list, const Matrix4& view, const Matrix4& projection) override;
    bool contains(float x, float z) const override;
};

// Throws the texts of BuildModernTerrainGeometry and the "Modern terrain: " step failures.
std::unique_ptr<ModernTerrainResources> CreateModernTerrainRenderer(platform::gpu::Device& device,
                                                                    const ModernTerrain& terrain);

// ---- drawing ----------------------------------------------------------------------------------

// Left, right, bottom, top and near planes (a, b, c, d) of a view x projection, not normalised;
// there is no far plane, so what lies beyond the far clip is still drawn.
using ModernFrustumPlanes = std::array<std::array<float, 4>, 5>;
ModernFrustumPlanes ModernFrustumPlanesOf(const Matrix4& viewProjection);
// A chunk is drawn unless its corner furthest along some plane's normal lies behind that plane.
bool ModernChunkInView(const ModernFrustumPlanes& planes, const ModernTerrainChunk& chunk);
// A sphere is drawn unless it lies wholly behind some plane.
bool ModernSphereInView(const ModernFrustumPlanes& planes, const std::array<float, 3>& centre, float radius);
// The grass grows around the camera: it is drawn while the eye is nearer than its grid's reach
// (240 clumps 0.22 apart) to the region (minimum x, minimum z, maximum x, maximum z).
inline constexpr float kModernGrassReach = 240 * 0.22f;
bool ModernGrassInReach(const std::array<float, 4>& region, float eyeX, float eyeZ);
// The instance's world matrix (scale, turn about +y, placement) with, for an animated mesh, the
// spin by `seconds` x its speed about its axis through its pivot applied first in model space.
Matrix4 ModernObjectInstanceTransformAt(const WorldObjectInstance& instance, const ModernMesh& mesh, double seconds);
// The same on the process's spin clock, started by the first animated transform.
Matrix4 ModernObjectInstanceTransform(const WorldObjectInstance& instance, const ModernMesh& mesh);

// The world renderer's build hooks for the modern parts of a converted world (each is built on
// the renderer's device, and what was built or why it was left out goes to the session log) and
// for its preview and shadow targets.
class ModernWorldBuildHooks final : public WorldRenderingHooks
{
  public:
    std::unique_ptr<ModernTerrainRenderer> buildModernTerrain(SceneRenderer& renderer,
                                                              const ModernTerrain& terrain) override;
    std::unique_ptr<ModernObjectRenderer> buildModernObjects(SceneRenderer& renderer,
                                                             const WorldObjects& objects) override;
    // The point-shop and emblem previews' target sets (preview_targets.h).
    void createPointShopPreviewTargets(SceneRenderer& renderer) override;
    void createEmblemPreviewTargets(SceneRenderer& renderer) override;
    // The projected shadows' silhouettes and ground patch (projected_shadows.h).
    void createShadowAndWaterTargets(SceneRenderer& renderer) override;
};

} // namespace native
