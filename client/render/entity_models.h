#pragma once
// The scene renderer's table of entity models keyed by entity id: monster, NPC and item models
// the world hands over whole. Entry 0 is the arrow that a drawn bow carries on its string; the
// world stores it from the drop model "arrow" with its vertex animation at its first frame.

#include "client/render/world_rendering_hooks.h"
#include "client/world/texture_image.h"
#include "client/world/vertex_animation.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace native
{

class SceneRenderer;
struct NearbyActorPassState;

inline constexpr std::uint32_t kNockedArrowEntityId = 0;

// A vertex-animated mesh's own vertices (48 bytes each, as uploaded) and their animation.
struct AnimatedMeshVertices
{
    std::vector<SkinnedMeshVertex> vertices;
    VertexAnimation animation;
};

// One rigid mesh of an item or drop model as the asset loaders give it: every vertex on bone 0.
struct EntityMeshData
{
    std::vector<SkinnedMeshVertex> vertices;
    std::vector<std::uint16_t> indices; // three per triangle
    VertexAnimation animation;          // empty: none
    std::uint32_t texture = 0;          // index into the model's textures
    std::int32_t materialIndex = 0;     // the alpha-test value
};

struct EntityModelData
{
    std::vector<TextureImage> textures;
    std::vector<EntityMeshData> meshes;
    float material = 1.0f; // brightness
};

// The mesh of an item record (.3DO) with the model's texture index.
EntityMeshData EntityMeshDataOf(const SkinnedMeshRecord& record, std::uint32_t texture);

// An entity model on the GPU: it owns its buffers and the descriptor heap of its textures.
class UploadedEntityModel final : public UploadedCharacterModel
{
  public:
    std::unique_ptr<platform::gpu::DescriptorHeap> ownHeap;
    std::vector<std::unique_ptr<platform::gpu::Resource>> buffers;
    std::uint64_t byteSize = 0; // buffers and texture bytes
};

// Uploads the model: one vertex and one index buffer per mesh, the textures waiting for their
// copies (UploadPendingTexture) in a heap of the model's own. Throws "Unsupported entity
// model/action/material upload" for a model without meshes, a mesh without whole triangles, an
// index outside its vertices, a texture index outside the textures or an animation that does
// not fit its mesh; device failures throw their step texts.
std::unique_ptr<UploadedEntityModel> UploadEntityModel(platform::gpu::Device& device,
                                                       const EntityModelData& data);

// Records the copies of the model's pending textures once, before its first draw.
void UploadPendingTexture(platform::gpu::CommandList& list, UploadedCharacterModel& model);

// Stores the model under the id; a model it replaces is retired with its resident bytes.
void StoreEntityModel(SceneRenderer& renderer, std::uint32_t id, std::unique_ptr<UploadedEntityModel> model);
const UploadedCharacterModel* FindEntityModel(const NearbyActorPassState& actors, std::uint32_t id);

// The world's nocked arrow: the drop model "arrow" (only its first mesh is drawn), shown at its
// animation's first frame wherever it is drawn without the animation, stored under id 0.
void StoreNockedArrowModel(SceneRenderer& renderer, EntityModelData arrow);

} // namespace native
