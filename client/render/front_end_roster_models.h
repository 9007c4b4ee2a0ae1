#pragma once
// The character screen's roster models as the renderer holds them until the character models
// are assembled from the game data: each occupied slot's parts go up as one rigid skinned mesh
// each (every vertex on bone 0, whose palette stays the identity, so no motion clip is needed),
// standing on the selection world's one spot where every roster character is placed.

#include "client/render/world_rendering_hooks.h"

#include <cstdint>
#include <memory>

namespace native
{

// Uploads roster parts as rigid skinned meshes placed on the selection spot at the given ground
// height. A part's texture is a roster texture number; one outside the roster's table throws
// "Character interface outside texture table".
class RosterStandInModels final : public WorldRenderingHooks
{
  public:
    explicit RosterStandInModels(float groundHeight) : groundHeight_(groundHeight) {}
    std::unique_ptr<UploadedCharacterModel> uploadCharacterModel(SceneRenderer& renderer,
                                                                 const CharacterModelData& model,
                                                                 std::uint32_t firstSlot,
                                                                 std::uint32_t textureCount) override;

  private:
    float groundHeight_ = 0;
};

} // namespace native
