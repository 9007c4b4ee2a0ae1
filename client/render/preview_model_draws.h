#pragma once
// The model drawing of the point-shop preview: the character and vehicle callbacks that the
// preview drawing invokes once its target, viewport and the model's heap are bound.

#include "client/render/bone_palette.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>

namespace native
{

// The model draws the callbacks are made of (the character drawing of the renderer); the
// callbacks only order them.
class PreviewModelDrawing
{
  public:
    virtual ~PreviewModelDrawing() = default;
    // pass 0: parts with the pass flag clear, 1: parts with it set. factor 1 draws opaque,
    // below 1 translucent.
    virtual void drawCharacterModel(platform::gpu::CommandList& list, const Pose& pose,
                                    std::uint32_t frameSlot, int pass, float factor,
                                    bool weaponReflection) = 0;
    virtual void drawCharacterAttachments(platform::gpu::CommandList& list, std::uint32_t frameSlot,
                                          float factor, float dt, bool advanceMotion) = 0;
    // Without a scene environment: the cloak is placed by the view-projection alone.
    virtual void drawCharacterEquipment(platform::gpu::CommandList& list, std::uint32_t frameSlot,
                                        const std::array<float, 16>& viewProjection) = 0;
};

struct PreviewCharacterContext
{
    platform::gpu::CommandList& list;
    const std::array<float, 16>& transform; // world transform times the view-projection
    PreviewModelDrawing& model;
    const Pose& pose;
    std::uint32_t frameSlot;
    float dt;
    const std::array<float, 16>& viewProjection;
};

struct PreviewVehicleContext
{
    platform::gpu::CommandList& list;
    const std::array<float, 16>& transform;
    PreviewModelDrawing& model;
    const Pose& pose;
    std::uint32_t frameSlot;
    float factor; // (0, 1]
};

// Callbacks that refer to the context; they live only while the preview drawing runs.
std::function<void()> DrawPointShopCharacter(const PreviewCharacterContext& context);
std::function<void()> DrawPointShopVehicle(const PreviewVehicleContext& context);

} // namespace native
