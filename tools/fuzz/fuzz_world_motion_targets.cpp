// Fuzz targets for the world files that move: water, the environment timeline and the
// animated models (VANI, MANI), original and cooked forms alike through their entry points.
#include "tools/fuzz/fuzz_targets.h"

#include "client/world/animated_models.h"
#include "client/world/environment_timeline.h"
#include "client/world/world_water.h"
#include "tools/fixtures/world_motion_writers.h"

namespace fuzz
{

void FuzzWaterFile(std::span<const std::uint8_t> input)
{
    (void)native::ReadWaterFile(input);
}

// After reading, the state is stepped through a day so the selection rules run on what was read.
void FuzzEnvironmentTimeline(std::span<const std::uint8_t> input)
{
    const native::EnvironmentTimeline periods = native::ReadEnvironmentTimeline(input);
    native::EnvironmentTimelineState state;
    for (std::uint32_t minute = 0; minute < 1440; minute += 97)
        state.update(periods, minute, (minute & 1) != 0, 0.25f, {1, 2, 3});
    (void)state.lightColours();
}

void FuzzVaniModel(std::span<const std::uint8_t> input)
{
    (void)native::ReadVaniModel(input);
}

void FuzzManiAnimation(std::span<const std::uint8_t> input)
{
    (void)native::ReadManiAnimation(input);
}

std::vector<Bytes> WorldMotionSeeds(std::string_view target)
{
    if (target == "water_file")
    {
        native::WaterFile water;
        water.textureNames = {"water\\w01.tga", "water\\w02.tga"};
        return {fixtures::WriteWaterFile(water)};
    }
    if (target == "environment_timeline")
        return {fixtures::WriteEnvironmentTimeline(fixtures::SampleTimeline())};
    if (target == "vani_model")
        return {fixtures::WriteVaniModel(fixtures::SampleVaniModel(3), 2, 1),
                fixtures::WriteVaniModel(native::VaniModel{})};
    if (target == "mani_animation")
        return {fixtures::WriteManiAnimation(native::ManiAnimation{})};
    return {};
}

} // namespace fuzz
