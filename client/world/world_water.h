#pragma once
// The animated water of a world: its file (original or cooked), the flat sheet the scene draws
// and the frame animation the renderer steps.

#include "client/data/cooked/environment_records.h"
#include "client/world/world_scene.h"

#include <cstdint>
#include <span>

namespace native
{

// The cooked NWTR table or the original water file. Throws std::runtime_error.
WaterFile ReadWaterFile(std::span<const std::uint8_t> bytes);

// The sheet over a world of `extent` units, overhanging it by 2048 on every side, with the
// texture repeated extent / tile size times; every vertex carries the water colour.
ScenePart BuildWaterMesh(const WaterFile& water, float extent);

// A time step in 1/2000 second units, truncated toward zero.
std::uint32_t WaterTimeUnits(float seconds);

struct WaterAnimation
{
    std::uint32_t elapsedUnits = 0;
    std::uint32_t frame = 0;
};

// Adds the units; once the duration is reached the next frame shows and the extra is dropped.
void AdvanceWaterFrame(WaterAnimation& state, std::uint32_t units, std::uint32_t duration, std::uint32_t frameCount);

} // namespace native
