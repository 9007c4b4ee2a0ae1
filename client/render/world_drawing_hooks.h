#pragma once
// What the scene recording asks of the world drawing code while a world frame is recorded: the
// ground heights, the animated entity visuals and the overlays it draws itself. Every call does
// nothing until the world drawing code implements it.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace native
{

struct UiFrameSnapshot;

// The world's original terrain and navigation heights.
class GroundHeightSource
{
  public:
    virtual ~GroundHeightSource() = default;
    virtual bool ready() const { return false; }
    virtual float heightAt(float /*x*/, float /*z*/) const { return 0.0f; }
    // The grid the heights come from: side x side samples, row by row along z, one every 2
    // units, a sample s standing for s * 0.02 - 200 (samples: how many there are). Null: none.
    virtual const std::uint16_t* heightGrid(std::uint32_t& /*side*/, std::size_t& /*samples*/) const { return nullptr; }
};

// What the entity visual lists are advanced with in a frame.
struct EntityVisualStep
{
    float dt = 0;
    std::uint32_t clockMs = 0;
    std::array<float, 3> playerPosition{};
    std::array<float, 3> viewDirection{}; // normalised target - eye
    const std::array<float, 48>* lighting = nullptr;
    const GroundHeightSource* groundHeights = nullptr;
};

class WorldDrawingHooks
{
  public:
    virtual ~WorldDrawingHooks() = default;

    // The renderer's entity visual list from the snapshot's visual source (rebuilt when the
    // source changes, options applied when they change), then advanced.
    virtual void advanceEntityVisuals(const UiFrameSnapshot&, const EntityVisualStep&) {}
    // The visual lists of the NPCs that carry one, advanced likewise.
    virtual void advanceNpcVisuals(const UiFrameSnapshot&, const EntityVisualStep&) {}
    // Pending floating texts (gold) then the timed ones, which expire by the clock.
    virtual void drawFloatingTexts(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                   std::uint32_t /*clockMs*/)
    {
    }
    // The staged presentation's picture and text items (interface units).
    virtual void drawStagedOverlay(platform::gpu::CommandList&, const UiFrameSnapshot&,
                                   std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }
};

} // namespace native
