#pragma once
// The motion of the original world's animated objects: a flag swinging back and forth, a wheel
// turning, a lantern circling a point, a platform gliding between two places and resting at each
// end, and texture frames cycling. One motion state per placement is stepped each frame and turned
// into the placement's world matrix; objects fade in and out at the edge of their draw distance.
// The navigation builder places the collision of animated objects with the same matrices.

#include "client/data/cooked/animated_model_records.h"
#include "client/foundation/matrix_math.h"

#include <array>
#include <cstdint>
#include <utility>

namespace native
{

using MotionVector = std::array<float, 3>;

// The definition of one object's motion (a MANI record of the world file).
struct WorldObjectMotion
{
    std::int32_t interval = 0; // milliseconds between updates
    std::int32_t swingEnabled = 0;
    MotionVector swingAxis{};
    float swingLimit = 0;
    float swingStep = 0;
    float swingUnused = 0;
    std::int32_t swingPause = 0; // milliseconds of rest after each reversal
    std::int32_t orbitEnabled = 0;
    MotionVector orbitAxis{};
    float orbitStep = 0;
    float orbitRadius = 0;
    std::int32_t turnEnabled = 0;
    MotionVector turnAxis{};
    float turnStep = 0;
    std::uint16_t glideEnabled = 0;
    std::uint16_t glidePause = 0; // milliseconds of rest at each end
    MotionVector glideOffset{};
    float glideSpeed = 0;       // world units per update
    float glideSpeedFactor = 0; // multiplies the speed after every update
    float glideScale = 0;       // scales the offset
};

// The motion a MANI record describes, field by field.
WorldObjectMotion WorldObjectMotionOf(const ManiAnimation& record);

struct WorldObjectMotionState
{
    std::int32_t elapsed = 0;
    float orbitAngle = 0;
    float turnAngle = 0;
    std::int32_t swingPauseLeft = 0;
    float swingValue = 0;
    float swingStepNow = 0;
    bool swingBack = false;
    std::int32_t glidePauseLeft = 0;
    MotionVector glidePosition{};
    float glideSpeedNow = 0;
    MotionVector glideFrom{};
    MotionVector glideTo{};
};

// Where the motion is applied: the object faces from position towards position + facingOffset.
struct AnimatedObjectPlacement
{
    std::uint32_t modelIndex = 0;
    std::uint32_t definitionIndex = 0;
    MotionVector position{};
    MotionVector facingOffset{};
    MotionVector up{};
};

struct AnimatedObjectInstance
{
    Matrix4 transform = kIdentityMatrix4;
    bool valid = false;
    MotionVector centre{}; // the model's bounding centre in world space
};

struct TextureFrameState
{
    std::int32_t frame = 0;
    std::int32_t frameTime = 0; // milliseconds
};

void InitWorldObjectMotion(WorldObjectMotionState& state, const WorldObjectMotion& definition);
// Returns true when the state changed (an update was due).
bool StepWorldObjectMotion(WorldObjectMotionState& state, const WorldObjectMotion& definition,
                           std::int32_t milliseconds);

// The placement's matrix (rotation in model space, then the look-at frame at the moved position);
// not valid when the facing is zero or parallel to up.
std::pair<Matrix4, bool> WorldObjectMatrix(const WorldObjectMotionState& state, const WorldObjectMotion& definition,
                                           const AnimatedObjectPlacement& placement);
AnimatedObjectInstance BuildAnimatedObjectInstance(const WorldObjectMotionState& state,
                                                   const WorldObjectMotion& definition,
                                                   const AnimatedObjectPlacement& placement,
                                                   const MotionVector& modelCentre);

// The rotation of the quaternion (axis x sin(angle / 2), cos(angle / 2)); the axis is used as
// given, not normalised; the angle is in radians.
Matrix4 AxisRotation(const MotionVector& axis, float angle);
// Rows x, y, f and the position, f the unit direction to the target and x = normalise(up x f).
std::pair<Matrix4, bool> LookAtFrame(const MotionVector& position, const MotionVector& target, const MotionVector& up);
// (x, y, z, 1) x M.
MotionVector TransformPosition(const Matrix4& matrix, const MotionVector& point);

void StepTextureFrame(TextureFrameState& state, std::int32_t milliseconds, std::int32_t frameCount,
                      std::int32_t frameDuration);

// Fades out (opacity down by step, at least 0) from distance D - 50 + margin on and returns 0;
// otherwise fades in (at most 1) and returns the distance.
float FadeByDistance(float& opacity, float distance, float drawDistance, float margin, float step);
// Kind 4 or 5 (the first or second object call of the frame) at the view distance level (clamped
// to 0..2); 100 or 50 in a dungeon without a sky.
float ObjectDrawDistance(std::int32_t kind, std::int32_t level, bool inDungeon, bool dungeonHasSky);
float AtLeast100(float x);
std::uint32_t SecondsToMilliseconds(float seconds);

} // namespace native
