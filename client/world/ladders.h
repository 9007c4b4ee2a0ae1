#pragma once
// Ladders: placed objects the player climbs. Walking up to a ladder's lower or upper end snaps
// the player onto it facing it; the forward and backward keys then move the player along it
// (the world frame reports the climb to the server as movement records) until it lets the
// player off at the other end. The placements are the world's environment objects whose model
// has a box.

#include "client/data/cooked/world_asset_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

struct Ladder
{
    std::array<float, 3> axis{}; // the placement's first axis as stored; the player faces against it
    std::array<float, 3> centre{};
    float reach = 2; // half the box's diagonal, at least 2
    std::array<float, 3> lowerEnd{};
    std::array<float, 3> upperEnd{};
};

// None when the first axis has no length or the two axes are parallel.
std::optional<Ladder> MakeLadder(const std::array<float, 3>& origin, const std::array<float, 3>& firstAxis,
                                 const std::array<float, 3>& secondAxis, const std::array<float, 3>& firstCorner,
                                 const std::array<float, 3>& secondCorner);
// The ladders among the environment objects, in their order (objects without the flag are none).
std::vector<Ladder> BuildLadders(const std::vector<WorldObjectRecord>& objects);

struct LadderAt
{
    std::size_t index = 0;
    bool atLowerEnd = false;
};
// The first ladder whose end the player (standing 0.9 above its feet) is within 0.6 of.
std::optional<LadderAt> FindLadderAt(const std::vector<Ladder>& ladders, const std::array<float, 3>& position);

struct LadderEntryPlacement
{
    std::array<float, 3> position{};
    std::array<float, 3> facing{};
    std::optional<std::array<float, 3>> cameraEye; // only entering at the upper end
};
LadderEntryPlacement LadderEntry(const Ladder& ladder, bool atLowerEnd);

struct LadderStep
{
    std::array<float, 3> position{};
    bool moving = false;
    bool finished = false;
};
// Climbing speed by speed level 0..4 (0.8 to 2.8 units a second); any other level holds still.
LadderStep StepOnLadder(const Ladder& ladder, const std::array<float, 3>& position, bool up, bool down, bool capture,
                        std::uint8_t speedLevel, float dt);

// The climbing motion's clip time at 30 frames a second, wrapping at either end.
float StepClimbClipTime(float clipTime, float clipLength, bool forward, float dt);

} // namespace native
