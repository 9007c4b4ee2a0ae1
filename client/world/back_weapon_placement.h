#pragma once
// Where a world character's weapons rest while they are not in its hands. Once per assembled
// character: the chest and pelvis bones are found from the two hand bones, the back and hips
// are measured on the body's own vertices (arms left out), and every attached weapon or shield
// with a row in the sheath table gets a bone and a matrix relative to that bone. The renderer
// shows the weapon there while the character's weapons are put away.

#include "client/foundation/matrix_math.h"
#include "client/world/back_weapons.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace native
{

struct CharacterAssembly;

// Model space of a character: +y up, the back towards +z, +x the character's left.
struct BodyFrame
{
    std::uint32_t chestJoint = 0;  // lowest common ancestor of the hand bones
    std::uint32_t pelvisJoint = 0; // the bone just below the root on the chest's chain
    std::array<float, 3> chest{};
    std::array<float, 3> pelvis{};
    float backSurface = 0;
    float leftHipSurface = 0;
    float rightHipSurface = 0;
    std::optional<float> measuredBack;
    std::optional<float> measuredLeftHip;
    std::optional<float> measuredRightHip;
    std::vector<bool> armJoints; // one per bone

    // Each surface becomes its measured value where one was measured.
    void resolve();
};

struct SheathPlacement
{
    std::uint32_t bone = 0;
    Matrix4 matrix{};
    bool ok = false;
};

// bone, its parent, its parent's parent, ... (never longer than the bone count).
std::vector<std::uint32_t> BoneAncestors(std::span<const std::int32_t> parents, std::int32_t bone);

std::optional<BodyFrame> BuildBodyFrame(std::span<const std::int32_t> parents, std::span<const Matrix4> bindMatrices,
                                        std::uint32_t mainHand, std::uint32_t offHand);

// Widens the measured back and hips by one body vertex (arm vertices and non-finite ones are
// ignored).
void MeasureBodyVertex(BodyFrame& frame, const std::array<float, 3>& position, std::uint32_t bone);

// The placement of a weapon whose mesh box is boxMin..boxMax (it points along +y).
SheathPlacement ComputeSheathPlacement(const SheathEntry& entry, const BodyFrame& frame,
                                       std::span<const Matrix4> bindMatrices, const std::array<float, 3>& boxMin,
                                       const std::array<float, 3>& boxMax);

// Gives the character's attached item parts their sheath placement (or clears it); returns how
// many got one. A character without motions, hand bones or a chest and pelvis is left as it is.
std::uint64_t ApplyBackWeaponSheaths(CharacterAssembly& character, const BackWeaponTable& table);

// What the world-character builds do once a character is assembled: the sheaths (with a table)
// and the shoulder perches, from the same skeleton and hand bones.
void PrepareWorldCharacter(CharacterAssembly& character, const BackWeaponTable* table);

} // namespace native
