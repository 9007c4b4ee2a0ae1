/*
 * Steps the fog and the cloud scroll by elapsed time within the limits of a view distance level.
 * UpdateViewDistance drives the rest: it turns the clock into a step, takes new limits when level
 * or scale changed, moves clouds and fog colour where a sky is seen, and steps the fog range last,
 * because on a field the range starts at the distance the fade has just reached. DistanceFogFade
 * keeps its channels as floats so that small steps add up, and cuts bytes from them when packing
 * or comparing.
 */
#include "client/render/view_distance.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

// 0.2f widened to double; at this rate blend crosses 0..1 in five seconds.
constexpr double kFogFadeRate = 0.20000000298023224;
constexpr float kCloseFogChannel = 75;

// Truncated towards zero, low 8 bits; 0 when not finite or outside the signed 32-bit range.
std::uint32_t FogChannelByte(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The range is checked before the cast because converting an out-of-range float to an integer
    // is undefined. A negative value wraps: -1 gives 255.
    const double whole = std::trunc(value);
    if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) & 0xFF;
}

// Moves a channel by the step's size towards the goal unless its whole number is already the
// goal's; a step that would carry it past the goal lands on the goal. The goal follows the
// environment's colour, so a channel may lie on either side of it.
void StepFogChannel(float& channel, float goal, double step)
{
    // Compared as bytes, 75.1 has already reached a goal of 75 and keeps its fraction.
    const std::uint32_t now = FogChannelByte(channel);
    const std::uint32_t wanted = FogChannelByte(goal);
    if (now == wanted)
        return;
    // The callers' sign is dropped; the direction comes from comparing the channel with its goal.
    const double size = std::abs(step);
    const double next = now < wanted ? static_cast<double>(channel) + size : static_cast<double>(channel) - size;
    const bool passed = now < wanted ? next >= goal : next <= goal;
    channel = passed ? goal : static_cast<float>(next);
}

} // namespace

ViewDistanceLimits ViewDistanceLimitsForLevel(std::int32_t level)
{
    switch (level)
    {
    case 0:
        return {200, 150, 200, 60};
    case 1:
        return {300, 200, 300, 80};
    case 2:
        return {400, 200, 400, 100};
    default:
        throw std::out_of_range("Original view distance level must be 0, 1 or 2");
    }
}

float CharacterDrawDistance(const ViewDistanceLimits& limits, bool inDungeon, bool dungeonHasSky)
{
    return inDungeon && !dungeonHasSky ? 50.0f : limits.characterRange;
}

bool SkyAnimationEnabled(bool inDungeon, bool dungeonHasSky)
{
    return inDungeon ? dungeonHasSky : true;
}

void StepFogRange(std::pair<float, float>& range, float dt, const ViewDistanceLimits& limits, bool inDungeon,
                  float fadeDistance)
{
    range.first += dt * 20;
    range.second += dt * 20;
    if (range.first > limits.fogStart)
        range.first = limits.fogStart;
    if (range.second > limits.fogEnd)
        range.second = limits.fogEnd;
    // This replaces the start grown above, so on a field only the end ramps.
    if (!inDungeon)
        range.first = fadeDistance;
}

void DistanceFogFade::reset(const std::array<float, 3>& colour, float fogDistance)
{
    for (std::size_t c = 0; c < 3; ++c)
    {
        target[c] = static_cast<float>(FogChannelByte(colour[c]));
        current[c] = target[c];
    }
    blend = 0;
    distance = fogDistance;
}

std::uint32_t DistanceFogFade::stepOpen(float dt, float openDistance)
{
    if (blend >= 0)
    {
        blend = static_cast<float>(blend - dt * kFogFadeRate);
        if (blend < 0)
            blend = 0;
    }
    if (openDistance > distance)
    {
        distance = static_cast<float>(distance + static_cast<double>(dt) * 10);
        if (distance >= openDistance)
            distance = openDistance;
    }
    else
        distance = openDistance; // a distance beyond the open one drops to it at once
    for (std::size_t c = 0; c < 3; ++c)
    {
        // The rate follows the gap between the map's colour and the grey: a target of 175 with dt
        // 0.1 gives (175 - 75) x 0.1 x 0.2 = 2 a call, so the full way takes 50 calls.
        const double step = dt > 1 ? 0.1 : (static_cast<double>(target[c]) - kCloseFogChannel) * dt * kFogFadeRate;
        StepFogChannel(current[c], target[c], step);
    }
    return packedColour();
}

std::uint32_t DistanceFogFade::stepClose(float dt)
{
    if (blend < 1)
        blend = static_cast<float>(blend + dt * kFogFadeRate);
    if (blend >= 1)
        blend = 1;
    if (distance > 20)
        distance = static_cast<float>(distance - static_cast<double>(dt) * 10);
    // Also lifts a distance that was already under 20.
    if (distance <= 20)
        distance = 20;
    for (std::size_t c = 0; c < 3; ++c)
    {
        const double step =
            dt > 1 ? 0.1 : -(static_cast<double>(target[c]) - kCloseFogChannel) * dt * kFogFadeRate;
        StepFogChannel(current[c], kCloseFogChannel, step);
    }
    return packedColour();
}

std::uint32_t DistanceFogFade::packedColour() const
{
    return 0xFF000000u | FogChannelByte(current[0]) << 16 | FogChannelByte(current[1]) << 8 |
           FogChannelByte(current[2]);
}

float QuantizeToByteStep(float x)
{
    // 0.5 x 255 = 127.5 is cut to 127, giving 127/255.
    const double q = std::trunc(static_cast<double>(x) * 255);
    if (!std::isfinite(q) || q < std::numeric_limits<std::int32_t>::min() || q > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(q)) & 0xFF) / 255.0f;
}

float AdvanceWrappedOffset(float offset, float dt, float rate)
{
    const float product = dt * rate;
    const auto sum = static_cast<float>(static_cast<double>(offset) + static_cast<double>(product));
    // 3.99 + 0.02 wraps to 0.01, while exactly 4 stays 4.
    return sum > 4 ? sum - 4 : sum;
}

void UpdateViewDistance(ViewDistanceState& state, const ViewDistanceFrameInput& input)
{
    // The clocks are unsigned, so a clock that went back would wrap to a huge step; it counts as
    // no time instead.
    double dt = input.clock >= state.lastClock ? static_cast<double>(input.clock - state.lastClock) / 1e9 : 0.0;
    // Stored before anything can throw, so the time of a refused frame is not made up later.
    state.lastClock = input.clock;
    // Written as a negated equality so that a NaN scale counts as changed and reaches the check
    // below, which is negated for the same reason.
    if (input.level != state.level || !(input.scale == state.scale))
    {
        ViewDistanceLimits limits = ViewDistanceLimitsForLevel(input.level);
        if (!(input.scale >= 1 && input.scale <= 4))
        {
            state.limits = limits; // the unscaled level until a valid scale comes
            throw std::runtime_error("Invalid world view distance scale");
        }
        limits.farClip *= input.scale;
        limits.fogStart *= input.scale;
        limits.fogEnd *= input.scale;
        // Read before the level is overwritten below; a negative level marks the first
        // application.
        const bool first = state.level < 0;
        state.limits = limits;
        state.level = input.level;
        state.scale = input.scale;
        // A new level or scale sets the range at once; the ramp in StepFogRange starts from
        // wherever this leaves it.
        state.fogRange = limits.fogRange();
        if (first)
        {
            const std::uint32_t colour = input.fogColour;
            state.fade.reset({static_cast<float>((colour >> 16) & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                              static_cast<float>(colour & 0xFF)},
                             limits.fogStart);
            // Opaque black remains the colour while no sky is seen; otherwise the fade below
            // replaces it in this same call. The step is zeroed because the first clock difference
            // is not a frame's length.
            state.packedFogColour = 0xFF000000u;
            dt = 0;
        }
    }
    const auto step = static_cast<float>(dt);
    if (SkyAnimationEnabled(input.inDungeon, input.dungeonHasSky))
    {
        if (input.cloudScrolls != nullptr)
        {
            (*input.cloudScrolls)[0] = AdvanceWrappedOffset((*input.cloudScrolls)[0], step, 0.01f);
            (*input.cloudScrolls)[1] = AdvanceWrappedOffset((*input.cloudScrolls)[1], step, 0.005f);
        }
        // The map's fog colour follows the environment (the timeline's period colour), so the
        // fade's goal is taken afresh each frame.
        const std::uint32_t colour = input.fogColour;
        // Only the goal moves here; the current channels catch up through the fade's steps.
        state.fade.target = {static_cast<float>((colour >> 16) & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                             static_cast<float>(colour & 0xFF)};
        state.packedFogColour =
            input.closeFog ? state.fade.stepClose(step) : state.fade.stepOpen(step, state.limits.fogStart);
    }
    StepFogRange(state.fogRange, step, state.limits, input.inDungeon, state.fade.distance);
}

} // namespace native
