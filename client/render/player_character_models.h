#pragma once
// Assembled player characters on the GPU: the drawable form of one character of a character
// scene (its parts as skinned meshes, the scene textures they use, its motions by action) and
// its upload into the renderer's heap, placed where the caller says.

#include "client/render/bone_palette.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/world/character_assembly.h"
#include "client/world/companion_follow.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace native
{

class SceneRenderer;
struct NearbyActorPassState;
struct ProjectedShadow;

// The character of `slot` (which must hold one; "Character scene slot holds no character"
// otherwise). Its textures are the ones its parts use, in first-use order; every motion becomes
// an action row with its ending.
EntityModelData PlayerCharacterModelData(const CharacterScene& scene, std::size_t slot);

// The drawable form of the character's wings: their parts with the scene textures they use and
// their idle clip as action 6 (looping). Throws "Character scene slot holds no character wings"
// without wings.
EntityModelData WingModelData(const CharacterScene& scene, std::size_t slot);

// The dye slot the creature wears (its equipment place): it is dyed with its owner's colours of it.
inline constexpr std::uint8_t kCreatureDyeSlot = 14;

// The drawable form of the creature the character keeps beside it: its parts with the scene
// textures they use (all on dye slot 14) and its clips as actions, the idle one (6) looping. Throws
// "Character scene slot holds no character creature" without one.
EntityModelData CreatureModelData(const CharacterScene& scene, std::size_t slot);

// The gait level the world creature moves its motion at while it follows (30 frames a second).
inline constexpr std::uint8_t kCreatureGaitLevel = 2;
// Where the creature stands beside its character, in the character's model space.
inline constexpr std::array<float, 3> kCreatureSideOffset{1.1f, 0.0f, 0.2f};

// Uploads it (UploadDynamicWorldModel's texts) with the character's body size, id and placement,
// and its wings as its attachment on their bone.
std::unique_ptr<UploadedEntityModel> UploadPlayerCharacter(SceneRenderer& renderer, const CharacterScene& scene,
                                                           std::size_t slot, const Matrix4& placement);

// Dyes the loaded character-selection model of `position` (0..4) and keeps the slot's value;
// other positions and empty slots: nothing.
void SetSelectionSlotDye(SceneRenderer& renderer, std::size_t position, const DyeRecord& dye, std::uint32_t value);

// Stores the character's dye record (an all-zero one forgets it) and dyes the character's drawn
// player model (the entity map's other player of the id) and its mount with it.
void SetCharacterDye(SceneRenderer& renderer, std::uint32_t characterId, const DyeRecord& dye);
// Dyes a model of the character with its stored record (undyed without one).
void ApplyCharacterDye(const NearbyActorPassState& actors, std::uint32_t characterId, UploadedCharacterModel& model);
// Forgets the dye record of a character that left.
void ForgetCharacterDye(SceneRenderer& renderer, std::uint32_t characterId);

// The dye channels a character's model offers on a dye slot: for slot 13 its mount's model, for
// the others its drawn player model, or the own character's model when the id has no player
// model (none of them: 0). Slot 14 ORs over every part of the model's creature (none: 0), the
// others over the parts of that slot; a part with a dye mask gives its channels, one without 1.
std::uint8_t DyeChannelMask(SceneRenderer& renderer, std::uint32_t characterId, std::uint8_t slot);

// Draws the creature beside the model: its idle clip at its own time (moved on by dt, starting
// again past its end, only with `advance`), every bone carried to the model's side
// (kCreatureSideOffset) in the model's world transform, opaque parts at min(factor, 1). Nothing
// without a creature or a factor not above 0; a creature without action 6 throws
// std::out_of_range. The caller has set the model's transform.
void DrawPreviewCompanion(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                          UploadedCharacterModel& model, std::uint32_t frameSlot, platform::gpu::DescriptorHeap& heap,
                          float factor, float dt, bool advance);

// The round shadow a creature walking in the world stands on.
inline constexpr float kCreatureShadowRadius = 0.5f;

// The opacity a model is drawn with: a limit of 1..254 caps it at limit / 255, and it is
// rounded down to a step of 1/255 (1 at and above 1).
float QuantizeModelOpacity(float opacity, std::uint8_t limit);

// What the world creature follows this frame: its owner, the scene clock, the ground under it
// (none: the owner's height) and the frame's view-projection.
struct CreatureWorldFrame
{
    CompanionOwnerFrame owner;
    std::uint32_t clockMs = 0;
    std::function<std::optional<float>(float, float)> ground;
    Matrix4 viewProjection = kIdentityMatrix4;
    // Where the creature's round shadow goes; null: it casts none (its owner is hidden).
    std::vector<ProjectedShadow>* shadows = nullptr;
    // Set outside dungeons: the creature casts a projected silhouette (its model kept alive
    // through its owner's for the frame's shadow pass), else a round shadow.
    std::shared_ptr<UploadedCharacterModel> projectedOwner;
};

// The creature in the world: stepped after its owner (StepWorldCompanion) and drawn where it
// stands, playing its own motion (the idle clip where it lacks one), on its round shadow when
// the frame takes shadows. Leaves the transform constants at the model's world transform.
// Nothing without a creature.
void DrawWorldCompanion(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                        UploadedCharacterModel& model, const CreatureWorldFrame& follow, std::uint32_t frameSlot,
                        platform::gpu::DescriptorHeap& heap, float factor, float dt);

// Keeps the two hand transforms of an assembled character under its id (the bones HandBonePair
// picks by its kind, variant and alternate bytes, through the model's world matrix), for the
// hand effects of the next world update; nothing for other models or bones outside the pose.
void RecordHandTransforms(std::map<std::uint32_t, EntityAnchors>& hands, std::uint32_t entityId,
                          const UploadedCharacterModel& model, const Pose& pose);

// Draws the creature (DrawPreviewCompanion), then the model's wings after the model itself: their idle clip
// at their own time (moved on by dt, starting again past its end, only with `advance`), every wing bone
// carried by the attachment offset and the host bone of `pose`, in the model's world transform, opaque parts
// at min(factor, 1). Nothing without wings, with the host bone outside the pose or a factor
// not above 0; wings without action 6 throw std::out_of_range. The caller has set the model's
// transform.
// With `world`, the creature follows its owner (DrawWorldCompanion) instead. What `hidden` names
// is not drawn, though it keeps moving on (the creature follows, the wings' clip runs).
struct AttachmentsHidden
{
    bool wings = false;
    bool creature = false;
};
void DrawCharacterAttachments(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                              UploadedCharacterModel& model, const Pose& pose, std::uint32_t frameSlot,
                              platform::gpu::DescriptorHeap& heap, float factor, float dt, bool advance,
                              const CreatureWorldFrame* world = nullptr, AttachmentsHidden hidden = {});

} // namespace native
