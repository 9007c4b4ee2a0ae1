#pragma once
// Where models stand: the ground height and normal under a point of an original world's square
// height grid, and the transforms of characters, monsters and NPCs standing at a position, with
// the movement rates the monster and NPC tables give. Everything here is a pure function of its
// inputs; each one refuses inputs it cannot use with a runtime error and changes nothing.

#include "client/data/cooked/definition_records.h"
#include "client/foundation/matrix_math.h"

#include <array>
#include <cstdint>
#include <span>

namespace native
{

// A world's height samples: n x n raw heights row by row (column along world x, row along
// world z), two world units apart; a raw height h stands for h x 0.02 - 200 world units.
// Positions from 0 up to (not including) extent are inside on both axes.
struct GroundHeightGrid
{
    std::uint32_t extent = 0;
    std::uint32_t samplesPerSide = 0;
    std::span<const std::uint16_t> heights;
};

// The grid of a square field whose side holds samplesPerSide samples: it covers two world units
// per step between them.
GroundHeightGrid FieldHeightGrid(std::span<const std::uint16_t> heights, std::uint32_t samplesPerSide);

// The raw height at (x, z) on the plane through the centre of its 4 x 4-step cell and the two
// corners of the quarter of the cell the point lies in; 10,000 (height 0) outside the area.
// Throws "Character ground sample outside source cell" when the cell runs past the grid.
float InterpolateGroundHeight(const GroundHeightGrid& grid, float x, float z);
// The ground height in world units. Throws "Invalid character ground sample" for a grid whose
// size does not match or a point that is not finite or outside the area.
float SampleGroundHeight(const GroundHeightGrid& grid, float x, float z);
// The unit ground normal (pointing up) from three samples `step` apart around (x, z). Throws
// "Invalid character ground normal sample" as SampleGroundHeight.
std::array<float, 3> SampleGroundNormal(const GroundHeightGrid& grid, float x, float z, float step);

// 0.96, 0.98, 1.0, 1.02, 1.04 for body sizes 0 to 4; "Invalid character body size" otherwise.
float CharacterBodyScale(std::uint8_t size);
// Scaled by the body size, turned by `facing` radians about the vertical axis, moved to (x, y, z).
// Throws "Invalid character placement/size".
Matrix4 CharacterPlacementMatrix(float x, float y, float z, float facing, std::uint8_t size);

// The selection world's one spot every roster character stands on, facing the camera.
inline constexpr float kSelectionSpotX = 272.10208f;
inline constexpr float kSelectionSpotZ = 179.5853f;
Matrix4 PlaceSelectionCharacter(float groundHeight, std::uint8_t size);

// A model standing at p and facing f in the horizontal plane (f.y exactly 0): its own z axis
// points away from the facing. Throws "Invalid monster placement/facing".
Matrix4 MonsterPlacementTransform(const std::array<float, 3>& position, const std::array<float, 3>& facing);
// The same for callers that hold position and facing in other records.
template <class Position, class Facing>
Matrix4 MonsterPlacementTransformAt(const Position& position, const Facing& facing)
{
    return MonsterPlacementTransform({position[0], position[1], position[2]}, {facing[0], facing[1], facing[2]});
}
// An NPC turned by its heading in degrees (0..360, else "Invalid NPC heading"), unscaled.
Matrix4 NpcHeadingTransform(const std::array<float, 3>& position, std::uint16_t heading);
// A player character standing 0.9 below the point, scaled by its body size.
Matrix4 CharacterWorldPlacement(const std::array<float, 3>& position, const std::array<float, 3>& facing,
                                std::uint8_t size);

// The monster's speed for gait 0 (walk) or 1 (run) at a speed level; infinite for a period of 0.
float MonsterGaitSpeed(const MonsterRecord& record, std::uint8_t gait, std::uint8_t level);
// The NPC's rate, four times as fast running. Throws "NPC movement stride/period must be
// positive" and "Unsupported NPC locomotion rate" (above 100 per second).
float NpcLocomotionRate(const NpcActor& actor, bool running);

} // namespace native
