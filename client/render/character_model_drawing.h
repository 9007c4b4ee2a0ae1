#pragma once
// Drawing one skinned model (a character, NPC, monster, mount, companion or preview) with the
// skin entry points of the scene shader. Every mesh owns one bone-palette buffer per frame
// slot; a slot's buffer is written only while that frame slot is recorded, after the frame loop
// has waited for the slot's fence, so no palette that a pending frame reads is overwritten.

#include "client/foundation/unset_room_allocator.h"
#include "client/render/bone_palette.h"
#include "client/render/gpu_utilities.h"
#include "client/render/instance_data_ring.h"
#include "client/render/textured_quad.h"
#include "client/world/character_attachments.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::uint32_t kPaletteFrameSlots = 3;
inline constexpr std::size_t kDyeSlotCount = 17;
inline constexpr std::uint8_t kBowMeshKind = 13;
inline constexpr std::uint32_t kWorldViewColumnsOffset = 36;

struct AnimatedMeshVertices; // entity_models.h
class EntityVisualList;       // effects/entity_visuals.h
struct ItemEffectInstance;    // effects/effect_file_cache.h

// One skinned vertex as the projected shadow measures it: the model-space position and up to
// three bones with their weights.
struct ShadowSkinPoint
{
    std::array<float, 3> position{};
    std::array<std::uint8_t, 3> bones{};
    std::array<float, 3> weights{};
};

struct CharacterMesh
{
    platform::gpu::VertexBufferView vertexView;
    platform::gpu::IndexBufferView indexView;
    std::uint32_t indexCount = 0;
    std::uint32_t texture = 0; // descriptor index
    // Upload-heap buffers, one per frame slot, each big enough for the mesh's palette.
    std::array<std::unique_ptr<platform::gpu::Resource>, kPaletteFrameSlots> paletteBuffers;
    std::int32_t materialIndex = 0;
    std::uint8_t pass = 0; // 0 opaque parts, 1 blended parts
    std::uint32_t reflectionTexture = 0;
    bool reflective = false;
    std::uint32_t maskTexture = 0;
    bool hasMask = false;
    std::uint8_t dyeChannels = 0; // the dye mask's channels (bit 0 red, 1 green, 2 blue)
    std::uint8_t dyeSlot = 0xFF;
    std::uint8_t kind = 0;
    bool cloak = false;
    // Its effects (model_part_effects.h): effect number, item effect, library and swing trail,
    // with what was resolved for which enchant level.
    std::uint8_t effectKind = 0;
    std::uint16_t itemEffect = 0;
    std::uint32_t effectLibrary = 0;
    SwingTrail trail;
    bool effectsResolved = false;
    std::uint8_t resolvedEnchant = 0;
    // What it resolved to: the emitters of its item effect and of its enchantment glow, and the
    // effect of its part-effect library (each none when it has none).
    std::shared_ptr<EntityVisualList> itemEmitters, glowEmitters;
    std::shared_ptr<ItemEffectInstance> partEffect;
    BoneModel bones; // what the palette writer reads
    // The vertices the projected shadow measures its caster by; none: the model casts a blob.
    std::shared_ptr<const std::vector<ShadowSkinPoint>> shadowPoints;
    // A vertex-animated mesh keeps its vertices and their animation (the nocked arrow's).
    std::shared_ptr<const AnimatedMeshVertices> animatedVertices;
    // A bow's arrow vertices, one buffer per frame slot, made when an arrow is first drawn on it.
    std::array<std::unique_ptr<platform::gpu::Resource>, kPaletteFrameSlots> nockedArrowVertices;
    // The instance batch the mesh joined last (SkinnedInstanceBatches): looked at first, since the
    // batches keep their places from frame to frame.
    std::size_t instanceBatchHint = 0;
};

struct DyeEntry
{
    std::array<std::uint32_t, 3> words{};
    bool present() const { return (words[0] | words[1]) != 0 || words[2] != 0; }
    bool operator==(const DyeEntry&) const = default;
};

// The colours of a model's 17 dye slots (all zero: not dyed).
using DyeRecord = std::array<DyeEntry, kDyeSlotCount>;

struct CharacterModel
{
    Matrix4 world{};
    std::vector<CharacterMesh> meshes;
    std::vector<bool> visibleWithHelmet; // one bit per mesh; a missing bit hides the mesh
    std::vector<bool> visibleWithoutHelmet;
    float material = 0;
    DyeRecord dyes{};
    std::uint8_t paletteFlag = 0; // lets a mesh bound to one bone hang on its attachment
    // Set by the pass before each draw while the character's weapons rest on its body: a held
    // part with a sheath placement is drawn there instead of in its hand.
    bool weaponsSheathed = false;
};

// A skinned mesh as the modern shadow pass draws it again.
struct SkinnedShadowCaster
{
    platform::gpu::VertexBufferView vertexView;
    platform::gpu::IndexBufferView indexView;
    std::uint32_t indexCount = 0;
    std::uint32_t texture = 0;
    platform::gpu::GpuVirtualAddress palette = 0;
    platform::gpu::DescriptorHeap* heap = nullptr;
    Matrix4 world{};
};

struct NockedArrow
{
    float time = 0;
    bool present = false;
};

// Draws the arrow nocked on a bow (list, bow mesh, animation time, frame slot).
using NockedArrowDrawer =
    std::function<void(platform::gpu::CommandList&, CharacterMesh&, float, std::uint32_t)>;

// Opaque parts of many models collected for instanced drawing: parts that share their mesh
// buffers, texture, material and dye are drawn together by one draw of the instanced skin
// pipeline (kCharacterSkinInstancedPipeline), each copy with its transform and palette, in the
// order their first copy came. A translucent model drawn while parts are collected has those
// parts drawn first (where `instances` is set), so it blends over them as it would over their
// separate draws.
struct SkinnedInstanceBatches
{
    struct Batch
    {
        platform::gpu::VertexBufferView vertexView;
        platform::gpu::IndexBufferView indexView;
        std::uint32_t indexCount = 0;
        platform::gpu::DescriptorHeap* heap = nullptr;
        std::uint32_t texture = 0;
        std::int32_t materialIndex = 0;
        float material = 0;
        std::uint32_t paletteBones = 0;
        std::array<std::uint32_t, 4> dye{}; // the dye constants; dye[3] 0: not dyed
        std::uint32_t maskTexture = 0;
        std::vector<Matrix4> transforms;
        // The palettes built at collection, paletteBones each, for copies whose pose may not last
        // until the flush.
        std::vector<Matrix4, UnsetRoomAllocator<Matrix4>> palettes;
        std::vector<Matrix4> worlds; // for the shadow casters
        bool castsShadows = false;
        // Where each copy's palette comes from. Built at collection, it lies in `palettes`; with
        // `sharedPoses` it is built at the flush straight where the GPU reads it, from a pose
        // that lasts until then, or repeats the palette of an earlier copy posed alike (the same
        // pose, bones and placement).
        struct CopyPalette
        {
            const Matrix4* pose = nullptr; // null: built at `at` in `palettes`
            std::size_t poseSize = 0;
            const BoneModel* bones = nullptr;
            std::uint8_t attachFlag = 0;
            bool sheathed = false;
            std::size_t at = 0; // with a pose: the copy it repeats (itself where it builds)
        };
        std::vector<CopyPalette> copyPalettes;
        std::vector<std::size_t> builders; // the copies that build from their pose
    };
    // The collected batches are the first `live`; those after keep their room for the next
    // collection (a flush empties the live ones in place instead of freeing them).
    std::vector<Batch> batches;
    std::size_t live = 0;
    // The frame's view-projection: a copy's transform is its world times this.
    Matrix4 viewProjection{};
    // Where the collected parts are written when a translucent model comes; null: they wait for
    // the caller's flush.
    const InstanceDataTarget* instances = nullptr;
    // Set by a caller whose poses and models stay alive and unchanged until the flush (the entity
    // pass shares one pose among entities on the same clip frame): a pose at the same address is
    // then the same pose, and copies posed alike share one palette build.
    bool sharedPoses = false;
    // The copies drawn so far and the draws they took (flushes only).
    std::uint64_t copies = 0;
    std::uint64_t draws = 0;
};

// The characters the reflective water mirrors this frame, each drawn again in the reflection
// with the pose it was drawn with. Entries past `count` keep their room for the next frame.
struct ReflectionModel
{
    CharacterModel* model = nullptr;
    platform::gpu::DescriptorHeap* heap = nullptr;
    Matrix4 world{}; // where it stood: a model several figures share moves between their draws
    Pose bones;
    float opacity = 1.0f;
    bool secondPass = false; // drawn in pass 1 too, and with the weapon reflection
    bool hideCloak = false;  // another player whose cape the player chose not to see
};
struct ReflectionModelQueue
{
    bool accepting = false; // the frame draws reflective water: the world, its option on, no dungeon
    std::vector<ReflectionModel> models;
    std::size_t count = 0;

    // The queued entry; null while the frame draws no reflective water.
    ReflectionModel* queue(CharacterModel& model, platform::gpu::DescriptorHeap& heap, const Pose& bones,
                           float opacity, bool secondPass);
    void clear() { count = 0; }
};

// What the drawing uses of the scene renderer.
struct CharacterDrawRenderer
{
    SceneDescriptorState* descriptors = nullptr;
    LoginPipelineTable* pipelines = nullptr;
    const RendererFog* fog = nullptr;
    Matrix4 view{};
    bool helmetOption = false; // the frame's copies of the options
    bool cloakOption = false;
    bool recordShadowCasters = false; // modern shadows are available this frame
    std::vector<SkinnedShadowCaster>* shadowCasters = nullptr;
    NockedArrowDrawer drawNockedArrow;
    // The renderer's own fog constants; empty: the constants of `fog`.
    std::function<void(platform::gpu::CommandList&)> setRendererSettings;
    // Where set, opaque parts (full opacity, no reflection, no nocked arrow) are collected here
    // instead of drawn; FlushSkinnedInstances draws them.
    SkinnedInstanceBatches* instanceBatches = nullptr;
    // Where the world's characters are queued for the water's reflection; null: not mirrored.
    ReflectionModelQueue* reflections = nullptr;
};

// The renderer settings of the scene: fog range, switch and colour (constants 28..35).
void SetRendererSettings(platform::gpu::CommandList& list, const RendererFog& fog);

// The palette of the pose into a mapped palette buffer of `capacity` bytes: one matrix per bind
// matrix of the mesh. Throws std::out_of_range for a bone outside the pose or a palette larger
// than the buffer. Sheathed, a held mesh with a sheath bone inside the pose hangs on it.
void WriteBonePalette(void* destination, std::size_t capacity, const CharacterMesh& mesh, const Pose& pose,
                      std::uint8_t attachFlag, bool weaponsSheathed = false);

// The root shader view of the palette (register t3).
void SetPaletteView(platform::gpu::CommandList& list, platform::gpu::GpuVirtualAddress address);

// pass: 0 opaque parts, anything else the blended ones. The caller has set the transform.
// A frame slot of 3 or more throws std::out_of_range before any palette is mapped; a failed
// mapping throws "Map fenced character palette failed; HRESULT=...".
void DrawCharacterModel(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                        CharacterModel& model, const Pose& pose, std::uint32_t frameSlot, std::int32_t pass,
                        platform::gpu::DescriptorHeap& heap, float opacity, bool reflectionAllowed,
                        NockedArrow nockedArrow);

// The batch's instance data into room of 1 + copies x (1 + paletteBones) matrices: the header row
// (its [0][0] the number of copies, its [0][1] paletteBones), each copy's transform, then each
// copy's palette. Throws std::length_error for room of another size.
void WriteBatchInstanceData(std::span<Matrix4> room, const SkinnedInstanceBatches::Batch& batch);

// Draws every collected batch with one instanced draw each (their palettes and transforms through
// the instance data), records their shadow casters, and empties the batches. False when the
// instance data could not be written: nothing is drawn then.
bool FlushSkinnedInstances(CharacterDrawRenderer& renderer, platform::gpu::CommandList& list,
                           const InstanceDataTarget& instances);

// Three upload-heap palette buffers sized for the mesh's bind matrices (at least one matrix).
void CreateCharacterPaletteBuffers(platform::gpu::Device& device, CharacterMesh& mesh);

// ---- over the scene renderer ------------------------------------------------------------------

class SceneRenderer;
struct SceneDeviceResources;
struct SceneFrameState;

// The renderer's descriptor binding and pipelines with the frame's fog, view, options and
// shadow-caster list; no arrow is drawn on bows.
CharacterDrawRenderer CharacterDrawingOf(SceneDeviceResources& gpu, SceneFrameState& frame);
// The same with the renderer's own nocked arrow on every drawn bow.
CharacterDrawRenderer CharacterDrawingOf(SceneRenderer& renderer);

void DrawCharacterModel(SceneRenderer& renderer, platform::gpu::CommandList& list, CharacterModel& model,
                        const Pose& pose, std::uint32_t frameSlot, std::int32_t pass,
                        platform::gpu::DescriptorHeap& heap, float opacity, bool reflectionAllowed,
                        NockedArrow nockedArrow);

} // namespace native
