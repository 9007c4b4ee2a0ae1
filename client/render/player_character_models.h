#pragma once
// Assembled player characters on the GPU: the drawable form of one character of a character
// scene (its parts as skinned meshes, the scene textures they use, its motions by action) and
// its upload into the renderer's heap, placed where the caller says.

#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/world/character_assembly.h"

#include <cstddef>
#include <memory>

namespace native
{

class SceneRenderer;

// The character of `slot` (which must hold one; "Character scene slot holds no character"
// otherwise). Its textures are the ones its parts use, in first-use order; every motion becomes
// an action row with its ending.
EntityModelData PlayerCharacterModelData(const CharacterScene& scene, std::size_t slot);

// The drawable form of the character's wings: their parts with the scene textures they use and
// their idle clip as action 6 (looping). Throws "Character scene slot holds no character wings"
// without wings.
EntityModelData WingModelData(const CharacterScene& scene, std::size_t slot);

// Uploads it (UploadDynamicWorldModel's texts) with the character's body size, id and placement,
// and its wings as its attachment on their bone.
std::unique_ptr<UploadedEntityModel> UploadPlayerCharacter(SceneRenderer& renderer, const CharacterScene& scene,
                                                           std::size_t slot, const Matrix4& placement);

// Dyes the loaded character-selection model of `position` (0..4) and keeps the slot's value;
// other positions and empty slots: nothing.
void SetSelectionSlotDye(SceneRenderer& renderer, std::size_t position, const DyeRecord& dye, std::uint32_t value);

// Draws the model's wings after the model itself: their idle clip at their own time (moved on
// by dt, starting again past its end, only with `advance`), every wing bone carried by the
// attachment offset and the host bone of `pose`, in the model's world transform, opaque parts
// at min(factor, 1). Nothing without wings, with the host bone outside the pose or a factor
// not above 0; wings without action 6 throw std::out_of_range. The caller has set the model's
// transform.
void DrawCharacterAttachments(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                              UploadedCharacterModel& model, const Pose& pose, std::uint32_t frameSlot,
                              platform::gpu::DescriptorHeap& heap, float factor, float dt, bool advance);

} // namespace native
