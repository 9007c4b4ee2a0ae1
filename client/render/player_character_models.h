#pragma once
// Assembled player characters on the GPU: the drawable form of one character of a character
// scene (its parts as skinned meshes, the scene textures they use, its motions by action) and
// its upload into the renderer's heap, placed where the caller says.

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

// Uploads it (UploadDynamicWorldModel's texts) with the character's body size, id and placement.
std::unique_ptr<UploadedEntityModel> UploadPlayerCharacter(SceneRenderer& renderer, const CharacterScene& scene,
                                                           std::size_t slot, const Matrix4& placement);

} // namespace native
