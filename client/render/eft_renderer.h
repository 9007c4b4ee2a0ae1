#pragma once
// The effect renderer as the scene recording sees it: the frame's effect lists handed over once
// per frame with the camera, the fog and the ground heights that projected effects need. The
// effect subsystem implements the renderer; by default it draws nothing.

#include "client/render/gpu_utilities.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace native
{

class GroundHeightSource;

// One effect emitter attached to a drawn character part (filled by the character passes).
struct CharacterEffect
{
    std::uint32_t characterId = 0;
    std::uint32_t emitter = 0;
    std::array<float, 16> transform{};
};

// One effect record of a monster or player (from the renderer's entity effect map).
struct EntityEffectRecord
{
    std::uint32_t effect = 0;
    std::array<float, 3> position{};
};

// The two record lists of one entity in the renderer's entity effect map.
struct EntityEffectEntry
{
    std::vector<EntityEffectRecord> first;
    std::vector<EntityEffectRecord> second;
};

// Keyed by entity id; monsters carry bit 31, so their keys are negative.
using EntityEffectMap = std::map<std::int32_t, EntityEffectEntry>;

struct EffectDrawParameters
{
    std::array<float, 16> viewProjection{};
};

// What projected effects need of the world scene.
struct EffectProjectionScene
{
    std::function<void(platform::gpu::CommandList&)> restoreMainTarget; // empty: none
    const GroundHeightSource* groundHeights = nullptr;
    RendererFog fog;
    std::array<float, 16> view{};
    float nearPlane = 0.1f;
    float farPlane = 0.0f;
};

class EftRenderer
{
  public:
    virtual ~EftRenderer() = default;

    // Writes (or, both null, clears) the two scene textures of the effect heap.
    virtual void bindSceneTextures(platform::gpu::Resource* /*surfaceLight*/,
                                   platform::gpu::Resource* /*inScatter*/)
    {
    }
    // Draws every effect of the frame; projection is null outside the world.
    virtual void draw(platform::gpu::CommandList&, std::uint32_t /*frameSlot*/,
                      const std::vector<CharacterEffect>&, const std::vector<EntityEffectRecord>&,
                      const EffectDrawParameters&, std::uint32_t /*pipelineKey*/,
                      const EffectProjectionScene* /*projection*/)
    {
    }
};

} // namespace native
