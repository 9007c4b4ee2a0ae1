#pragma once
// The arrow on the string of a drawn bow. It is the renderer's entity model 0, a vertex-animated
// mesh whose animation runs in step with the bow's: each frame it is posed at the bow's
// animation time into a vertex buffer of the bow's frame slot and drawn with the bow's pipeline
// and palette, so it follows the hand; once the time passes the end of its animation it has been
// loosed and is no longer drawn. Each frame slot has its own buffer, so a buffer a pending frame
// still reads is never rewritten.

#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/world/key_ordered_table.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace native
{

struct ResidentModel;

// What the arrow uses of the scene renderer.
struct NockedArrowRenderer
{
    platform::gpu::Device* device = nullptr;
    SceneDescriptorState* descriptors = nullptr;
    const KeyOrderedTable<std::uint64_t, ResidentModel>* entityModels = nullptr;
    // Takes a bow's arrow buffer that is too small for a replaced arrow model; empty: released.
    std::function<void(std::unique_ptr<platform::gpu::Resource>)> retire;
};

// Records the arrow on the bow part at the time, or nothing: without entity model 0 or its first
// mesh, and when the time lies past the end of the arrow's animation. The caller has drawn the
// bow just before, so its pipeline, transform, palette and opacity stay set. Throws
// std::out_of_range for a frame slot of 3 or more, "Map nocked arrow vertices failed;
// HRESULT=..." when the slot's buffer cannot be mapped and "Vertex animation does not match its
// mesh" for an animation that does not fit the arrow.
void DrawNockedArrow(NockedArrowRenderer& renderer, platform::gpu::CommandList& list, CharacterMesh& bow,
                     float time, std::uint32_t frameSlot);

class SceneRenderer;
void DrawNockedArrow(SceneRenderer& renderer, platform::gpu::CommandList& list, CharacterMesh& bow,
                     float time, std::uint32_t frameSlot);

} // namespace native
