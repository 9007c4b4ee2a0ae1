#pragma once
// The character screen's roster models as the renderer holds them until the character models
// are assembled from the game data: each occupied slot's parts go up as one rigid skinned mesh
// each (every vertex on bone 0, whose palette stays the identity, so no motion clip is needed),
// standing on the selection world's one spot where every roster character is placed.

#include "client/render/world_rendering_hooks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace native
{

// The placement of a character on the selection spot (272.10208, ground, 179.5853), turned to
// the spot's fixed facing atan2(-1.301, -0.233) and scaled by its body size (0..4: 0.96 to 1.04;
// throws std::invalid_argument "Invalid character body size" above 4). Rows: right, up,
// forward, position.
Matrix4 SelectionSpotTransform(float groundHeight, std::uint8_t bodySize);

// The height of a square height field (two world units between samples, height value x 0.02 -
// 200) under (x, z), interpolated between the four samples around it; nothing when the field
// has four samples a side or fewer, or the point lies outside it.
std::optional<float> FieldGroundHeight(std::span<const std::uint16_t> heights, std::uint32_t size, float x,
                                       float z);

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
