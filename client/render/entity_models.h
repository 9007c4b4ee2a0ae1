#pragma once
// The scene renderer's table of entity models keyed by entity id: monster, NPC and item models
// the world hands over whole. Entry 0 is the arrow that a drawn bow carries on its string; the
// world stores it from the drop model "arrow" with its vertex animation at its first frame.
// Assembled monster and NPC models go up through UploadDynamicWorldModel: their textures take a
// 64-descriptor block of the renderer's heap, their vertices and indices reach default-heap
// buffers through the renderer's pending copies, and every model is counted against the
// resident budget before anything is created, so a refused model leaves no trace.

#include "client/render/effects/attached_effects.h"
#include "client/render/descriptor_pool.h"
#include "client/render/world_rendering_hooks.h"
#include "client/world/character_assembly.h"
#include "client/world/texture_image.h"
#include "client/world/vertex_animation.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class SceneRenderer;
struct NearbyActorPassState;
struct EntityModel;
struct CharacterCloak;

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
    // Skinned meshes: model space to each bone's space; empty for a rigid mesh on bone 0.
    std::vector<Matrix4> skeleton;
    std::optional<std::uint32_t> attachJoint; // every palette matrix on this one bone
    std::optional<std::uint32_t> dyeMask;     // texture index of the dye mask
    std::uint8_t dyeChannels = 0;
    std::uint8_t equipmentIndex = 0xFF; // dye slot, 255 none
    std::optional<std::uint32_t> reflection;
    bool cloak = false;
    // The part's effects: its effect number (the model type; 0 none), its item effect, the
    // part-effect library it draws from and its swing trail.
    std::uint8_t effectKind = 0;
    std::uint16_t itemEffect = 0;
    std::uint32_t effectLibrary = 0;
    SwingTrail trail;
    // A held item's resting place on the body (bone and mesh-to-bone matrix), if it has one.
    std::optional<std::uint32_t> sheathJoint;
    Matrix4 sheathMatrix{};
};

struct EntityModelData
{
    std::vector<TextureImage> textures;
    std::vector<EntityMeshData> meshes;
    float material = 1.0f; // brightness
    // The clips by action (the entity model's nine clip slots are its actions); none: unposed.
    std::shared_ptr<const CharacterActionTable> actions;
    std::uint8_t kind = 0xFF;
    // A player character's cloth cloak, its texture numbers those of `textures`.
    std::shared_ptr<const CharacterCloak> cloak;
    // The meshes drawn with helmets shown and without (a bit per mesh); empty: every mesh.
    std::vector<bool> visibleWithHelmet;
    std::vector<bool> visibleWithoutHelmet;
    // The effects the model carries on its bones (a monster's or mount's events).
    std::vector<EffectAttachment> boneEffects;
};

// The drawable form of an assembled monster or NPC: its parts as skinned meshes and its clips
// as actions 0..8 (walk and run loop, the idle loops, the others hold their last frame).
EntityModelData EntityModelDataOf(const EntityModel& model);

inline constexpr std::uint64_t kDynamicModelByteBudget = 67108864;     // 64 MiB for one model
inline constexpr std::uint64_t kDynamicResidentByteBudget = 268435456; // 256 MiB for all of them
inline constexpr std::uint64_t kDynamicTextureStagingLimit = 33554432; // 32 MiB for one texture
inline constexpr std::size_t kDynamicModelTextureLimit = 64;           // one descriptor block

// The GPU bytes the model will hold: per texture its texels (its upload memory is given back
// once the queue has copied them), per
// mesh its palette, vertex and index bytes and the palette ring, per clip bone its keys (16
// bytes per position key, 20 per rotation key, 184 more), vertex, index and texture memory
// raised to whole 64 KiB and each of the ring's palette buffers (one allocation of its own size
// on the device) to whole 256 bytes. The sum of the three parts below.
// Throws "Invalid nearby player texture allocation" for a texture of more than 32 MiB.
std::uint64_t DynamicWorldModelBytes(const EntityModelData& data);
// The bytes that models of the same meshes and textures share: textures, vertices and indices.
std::uint64_t DynamicWorldPartsBytes(const EntityModelData& data);
// The clips' keys, shared by models whose action tables are the same.
std::uint64_t DynamicWorldClipBytes(const EntityModelData& data);
// Each model's own: its meshes' palettes and palette rings.
std::uint64_t DynamicWorldPaletteBytes(const EntityModelData& data);
// Whether two action tables play the same clips the same way (rows, endings and every key).
bool SameActions(const CharacterActionTable& a, const CharacterActionTable& b);
// The resident bytes the renderer's dynamic models hold together: the entity and player totals
// (each model's own bytes) and the shared parts alive, each set counted once.
std::uint64_t DynamicWorldResidentBytes(SceneRenderer& renderer);

// The renderer's entity map key of a monster or an NPC: its id with the kind above the low 32
// bits, apart from each other and from the item models stored under their plain numbers (the
// nocked arrow 0, the thrown weapons 1..256), which an NPC's id may equal.
std::uint64_t DynamicEntityModelKey(bool monster, std::uint32_t id);

// The skin vertices' positions, bones and weights as the projected shadow measures them, each
// distinct point once.
std::shared_ptr<const std::vector<ShadowSkinPoint>> ShadowSkinPointsOf(const std::vector<SkinnedMeshVertex>& vertices);

// The mesh of an item record (.3DO) with the model's texture index.
EntityMeshData EntityMeshDataOf(const SkinnedMeshRecord& record, std::uint32_t texture);

// The GPU parts that models of the same meshes and textures share: their vertex and index
// buffers, their textures and the descriptor block of those (returned when the last model that
// shares them goes). Models that share them can be drawn together (SkinnedInstanceBatches).
struct SharedModelParts
{
    std::vector<std::unique_ptr<platform::gpu::Resource>> buffers; // vertices and indices per mesh
    std::vector<std::pair<platform::gpu::VertexBufferView, platform::gpu::IndexBufferView>> views;
    std::optional<DescriptorSlotHandle> block;
    std::uint32_t descriptorBase = 0;
    // Copied before the first draw of any model that shares them.
    std::vector<PendingTextureUpload> pendingTextures;
    bool texturesUploaded = false;
    // What the parts were made of (SharedPartsShape): a model whose key matches by chance but
    // whose shape differs makes parts of its own.
    std::vector<std::uint64_t> shape;
    // The clips of the model that made the parts: a model with the same actions plays these and
    // its own copy goes.
    std::shared_ptr<const CharacterActionTable> actions;
    // The bind matrices of each mesh, held once for the models whose meshes bind alike: a model
    // drawn with others of its parts compares their identity, not every matrix.
    std::vector<BindMatrices> bindMatrices;
    // Its bytes (parts and clips) in the renderer's shared total, given back when the last model
    // that uses them goes.
    std::uint64_t residentBytes = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> ledger;

    SharedModelParts() = default;
    SharedModelParts(const SharedModelParts&) = delete;
    SharedModelParts& operator=(const SharedModelParts&) = delete;
    ~SharedModelParts();
};

// What tells models of the same meshes and textures apart from others: a hash of their vertices,
// indices and texels with their sizes and formats. Models with vertex animations have none.
std::optional<std::uint64_t> SharedPartsKey(const EntityModelData& data);
// What a key's match is checked against before the parts are shared: the count and sizes of
// every texture and mesh, and a second hash of the same content made independently of the key.
std::vector<std::uint64_t> SharedPartsShape(const EntityModelData& data);

// An entity model on the GPU: it holds its share of the meshes' buffers and the textures'
// descriptor block in the renderer's heap.
class UploadedEntityModel final : public UploadedCharacterModel
{
  public:
    std::shared_ptr<SharedModelParts> shared;
    // Its own counted resident bytes: its palettes, and its clips when it plays clips of its own;
    // the parts and clips it shares count once in the renderer's shared total.
    std::uint64_t byteSize = 0;
    std::uint32_t descriptorBase = 0; // the base of its textures' descriptor block
    std::uint8_t kind = 0xFF;
    std::uint64_t serial = 0;
    // An assembled player character's shoulder perches (where its companion sits) and looks.
    std::array<ShoulderPerch, 2> perches{};
    bool perchUsable = false;
    std::uint8_t race = 0;
    std::uint8_t sex = 0;
    // An assembled character's kind, variant and alternate bytes (race, class and mode), which
    // choose the bones its hand effects hang on (HandBonePair); none for other models.
    std::optional<std::array<std::uint8_t, 3>> handBytes;
    // Its bone effects, built on the first frame the renderer has their library.
    BoneEffectList boneEffects;
};

// A model with the same meshes and textures as one the renderer still holds (SharedPartsKey)
// shares that one's buffers, textures and descriptor block and takes no block of its own, and
// with the same actions (SameActions) that one's clips too; what it shares counts once, in the
// renderer's shared total, however many models use it, and leaves it with the last of them.
// Uploads a model into the renderer's heap, in this order: checks ("Invalid dynamic world model
// upload" for a renderer without its heap or more than 64 textures; "Unsupported entity
// model/action/material upload" for a model without meshes or textures, a mesh without whole
// triangles, an index outside its vertices, a texture index outside the textures or an
// animation that does not fit its mesh), counts its bytes, refuses it with "Dynamic world resident budget
// exceeded (64 MiB/model, 256 MiB total)" when it is over 64 MiB in full or would lift the renderer's
// resident bytes (DynamicWorldResidentBytes) over 256 MiB with its own bytes and the parts it
// makes (equality passes; a model being replaced still counts), takes a
// descriptor block ("Dynamic world descriptor pool exhausted" when none is free), then creates
// its textures and buffers. Nothing is created or changed before the block is taken. The caller
// adds the bytes to a total when it stores the model (StoreEntityModel).
std::unique_ptr<UploadedEntityModel> UploadDynamicWorldModel(SceneRenderer& renderer, const EntityModelData& data);

// Records the copies of the model's pending textures once, before its first draw; of a model
// that shares its textures, once for all that share them.
void UploadPendingTexture(platform::gpu::CommandList& list, UploadedCharacterModel& model);
// Whether the model has texture copies still to record (its own or those it shares).
bool TexturesPending(const UploadedCharacterModel& model);

// Stores the model under the id; a model it replaces is retired with its resident bytes.
void StoreEntityModel(SceneRenderer& renderer, std::uint64_t id, std::unique_ptr<UploadedEntityModel> model);
const UploadedCharacterModel* FindEntityModel(const NearbyActorPassState& actors, std::uint64_t id);

// The four ground-drop models (slots 0..3: "drop_item001", "drop_item002", "drop_item003",
// "gold") replace the ones the renderer holds, which are retired with the frames that may
// still draw them; an empty slot draws nothing. A model the upload refuses leaves its slot
// empty and its text in the result (one per slot, empty when it went up).
std::array<std::string, 4> StoreDropModels(SceneRenderer& renderer,
                                           std::array<std::optional<EntityModelData>, 4> models);

// The world's nocked arrow: the drop model "arrow" (only its first mesh is drawn), shown at its
// animation's first frame wherever it is drawn without the animation, stored under id 0.
void StoreNockedArrowModel(SceneRenderer& renderer, EntityModelData arrow);

} // namespace native
