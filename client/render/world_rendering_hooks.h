#pragma once
// What the scene renderer asks of the world drawing code while it is built: the modern terrain
// and object renderers, the original terrain level of detail, the world's shadow, water and
// preview targets, its object resources and the roster's model uploads. The world drawing code
// implements these hooks; by default each does nothing, so a renderer is built without them.

#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/original_terrain_lod.h"
#include "client/world/companion_follow.h"
#include "client/world/world_scene.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace native
{

class SceneRenderer;
struct CloakState;
struct WorldScene;
struct ModernTerrain;
struct WorldObjects;
struct CharacterModelData;

class ModernTerrainRenderer
{
  public:
    virtual ~ModernTerrainRenderer() = default;
    // Records the terrain and, near it, the grass into the bound modern surface targets.
    virtual void draw(platform::gpu::CommandList&, const Matrix4& /*view*/, const Matrix4& /*projection*/) {}
    // Whether (x, z) lies on the terrain's area.
    virtual bool contains(float /*x*/, float /*z*/) const { return false; }
};

class ModernObjectRenderer
{
  public:
    virtual ~ModernObjectRenderer() = default;
    // Records the objects in view into the bound modern surface targets.
    virtual void draw(platform::gpu::CommandList&, const Matrix4& /*view*/, const Matrix4& /*projection*/) {}
    // Records every object into the bound shadow cascade.
    virtual void drawShadows(platform::gpu::CommandList&, const Matrix4& /*lightViewProjection*/) {}
};

// A character model whose buffers and textures live on the GPU.
class UploadedCharacterModel
{
  public:
    virtual ~UploadedCharacterModel() = default;

    // What the character passes read of it.
    CharacterModel model;                          // meshes, palette ring, visible sets, dyes
    platform::gpu::DescriptorHeap* heap = nullptr; // null: the renderer's main heap
    std::uint8_t bodySize = 2;                     // 0..4
    bool highlight = false;
    std::uint32_t attachmentCount = 0;
    std::uint32_t characterId = 0;
    std::array<std::uint32_t, 16> equipment{}; // the appearance map's record in the world
    std::shared_ptr<CloakState> cloak;          // its cloth cloak (character_cloak.h); none: no cloak
    float drawAlpha = 1.0f;                    // static models (ground drops, props)
    // The model's clips by action with how each action ends; none for the stand-in figures,
    // which are drawn unposed.
    std::shared_ptr<const CharacterActionTable> actions;
    // Textures whose copies are recorded before the model's first draw (UploadPendingTexture).
    std::vector<PendingTextureUpload> pendingTextures;
    bool texturesUploaded = false;
    // Wings: a model of their own playing their idle clip (action 6), hung on a bone of this
    // one by the offset; retired with this model.
    std::unique_ptr<UploadedCharacterModel> attachment;
    std::uint32_t attachmentBone = 0;
    Matrix4 attachmentOffset{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    float attachmentTime = 0;
    // The creature kept beside the character: a model of its own playing its idle clip (action
    // 6) at the side of this one; retired with this model.
    std::unique_ptr<UploadedCharacterModel> creature;
    float creatureTime = 0;
    // In the world the creature walks after the character instead (companion_follow.h), drawn
    // at the scale of its size class and never sunk below half its name height.
    CompanionFollowState creatureFollow;
    float creatureScale = 1.0f;
    float creatureNameHeight = 0.0f;
};

// One shadow cascade the modern scene prepared for casters: valid when casters may draw into it.
struct ModernShadowResult
{
    bool valid = false;
    Matrix4 viewProjection{};
};

// Render targets with depth, one per frame slot, and the first heap slot of their views.
struct PreviewTargets
{
    std::unique_ptr<platform::gpu::DescriptorHeap> targetViews;
    std::unique_ptr<platform::gpu::DescriptorHeap> depthViews;
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> targets;
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> depth;
    std::uint32_t firstSlot = 0;
    std::shared_ptr<UploadedCharacterModel> model;
};

inline constexpr std::uint32_t kShadowSilhouetteCount = 32;

struct ShadowSilhouetteTargets
{
    std::unique_ptr<platform::gpu::DescriptorHeap> targetViews;
    std::array<std::unique_ptr<platform::gpu::Resource>, kShadowSilhouetteCount> targets;
    StaticMeshBuffers projectedShadowMesh; // a patch at the origin: its indices are drawn
    std::uint32_t firstSlot = 0;           // the silhouettes' shader views in the scene heap
    // The patch vertices of the casters, one ring per frame slot, kept mapped; the capacity is
    // in patches of 600 bytes and only grows.
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> patchRings;
    std::array<std::uint8_t*, 3> patchMapped{};
    std::uint32_t patchCapacity = 0;
};

class WorldRenderingHooks
{
  public:
    virtual ~WorldRenderingHooks() = default;

    // May throw std::exception; the renderer then goes on without that part.
    virtual std::unique_ptr<ModernTerrainRenderer> buildModernTerrain(SceneRenderer&,
                                                                      const ModernTerrain&)
    {
        return nullptr;
    }
    virtual std::unique_ptr<ModernObjectRenderer> buildModernObjects(SceneRenderer&, const WorldObjects&)
    {
        return nullptr;
    }
    // The model of one roster slot, its textures numbered from firstSlot.
    virtual std::unique_ptr<UploadedCharacterModel> uploadCharacterModel(SceneRenderer&,
                                                                         const CharacterModelData&,
                                                                         std::uint32_t /*firstSlot*/,
                                                                         std::uint32_t /*textureCount*/)
    {
        return nullptr;
    }
    // The shadow silhouettes (views at the renderer's silhouette slots) and the water targets.
    virtual void createShadowAndWaterTargets(SceneRenderer&) {}
    virtual void createPointShopPreviewTargets(SceneRenderer&) {}
    virtual void createEmblemPreviewTargets(SceneRenderer&) {}
    virtual void buildWorldObjectResources(SceneRenderer&, const WorldScene&) {}
};

// The ripple bump map of the water: 256 x 256 signed byte pairs (cos t * 64, sin t * 64),
// t = ((column / 256 - 0.5) + (row / 256 - 0.5)) * 4 pi.
std::vector<std::uint8_t> BuildWaterBumpMap();

// The water plane: a square from -2048 to 2048 around the offset, vertex colour 0x723F9E66.
SceneMesh BuildWaterPlaneMesh(float offset);

// The unit water quad the water drawing scales and places: four white corners at (+-1, 0, +-1)
// in the plane y = 0, texture coordinates 0..1, indices 0 1 2 2 1 3.
SceneMesh BuildWaterQuadMesh();

} // namespace native
