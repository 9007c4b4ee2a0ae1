#pragma once
// The original world view's three view distance levels (far plane, fog range, character range)
// and the small per-frame steps of its distance fog and sky: the fog range growing towards its
// level, the fog colour and distance fading between the map's fog and a close grey fog, and the
// wrapping scroll of the cloud layers. UpdateViewDistance is the frame's step over all of it.

#include <array>
#include <cstdint>
#include <utility>

namespace native
{

struct ViewDistanceLimits
{
    float farClip = 0; // the world camera's far plane (its near plane is 0.1)
    float fogStart = 0;
    float fogEnd = 0;
    float characterRange = 0; // the far plane of the frustum that picks the characters drawn

    std::pair<float, float> fogRange() const { return {fogStart, fogEnd}; }
};

// Throws std::out_of_range "Original view distance level must be 0, 1 or 2".
ViewDistanceLimits ViewDistanceLimitsForLevel(std::int32_t level);

// 50 in a dungeon without a sky, else the level's character range.
float CharacterDrawDistance(const ViewDistanceLimits& limits, bool inDungeon, bool dungeonHasSky);
// The sky is seen on field maps and in dungeons that have one.
bool SkyAnimationEnabled(bool inDungeon, bool dungeonHasSky);

// Start and end grow by 20 units a second up to the level's; on a field map the start is the
// fog fade's distance.
void StepFogRange(std::pair<float, float>& range, float dt, const ViewDistanceLimits& limits, bool inDungeon,
                  float fadeDistance);

// The fading part of the fog: towards the map's own fog colour and distance (open) or towards
// a close grey fog (close). Channels hold whole numbers 0..255 as floats.
struct DistanceFogFade
{
    float blend = 0; // 0: the map's fog; 1: the close grey fog
    float distance = 0;
    std::array<float, 3> target{};
    std::array<float, 3> current{};

    void reset(const std::array<float, 3>& colour, float fogDistance);
    std::uint32_t stepOpen(float dt, float openDistance);
    std::uint32_t stepClose(float dt);
    // 0xFF000000 | red << 16 | green << 8 | blue.
    std::uint32_t packedColour() const;
};

// A 0..1 opacity rounded down to a multiple of 1/255 (0 for NaN).
float QuantizeToByteStep(float x);
// offset + dt x rate, less 4 when above 4.
float AdvanceWrappedOffset(float offset, float dt, float rate);

// The world view's distance state as the frame recording keeps it.
struct ViewDistanceState
{
    std::int32_t level = -1; // negative until the first application
    float scale = 0;
    ViewDistanceLimits limits; // scaled far plane and fog, unscaled character range
    std::pair<float, float> fogRange{};
    DistanceFogFade fade;
    std::uint32_t packedFogColour = 0;
    std::uint64_t lastClock = 0; // nanoseconds of the model clock
};

// What one frame's step needs of the renderer.
struct ViewDistanceFrameInput
{
    std::int32_t level = 0;
    float scale = 1;
    std::uint64_t clock = 0;                 // the model clock, nanoseconds
    bool inDungeon = false;                  // the scene is not a field map
    bool dungeonHasSky = false;
    bool closeFog = false;                   // the renderer's close-fog condition holds
    std::uint32_t fogColour = 0;             // the map's fog colour now, 0xRRGGBB
    std::array<float, 2>* cloudScrolls = nullptr; // the sky's two cloud layers; none without a sky
};

// Takes the level's limits again when the level or the scale changed (the first time also
// resetting the fog fade to the map's colour), then steps the clouds, the fog colour and the fog
// range by the time since the last call. A level other than 0..2 throws std::out_of_range
// "Original view distance level must be 0, 1 or 2" and a scale outside 1..4 std::runtime_error
// "Invalid world view distance scale"; the state then keeps its previous level and scale, so
// the next frame tries again.
void UpdateViewDistance(ViewDistanceState& state, const ViewDistanceFrameInput& input);

} // namespace native
