/*
 * Moves animated world objects in small steps and turns their state into matrices. A definition is
 * read from a MANI record, InitWorldObjectMotion prepares a state from it, and
 * StepWorldObjectMotion then advances that state whenever the definition's interval has passed.
 * WorldObjectMatrix only reads the state and joins it with a placement, and
 * BuildAnimatedObjectInstance adds the model's centre in world space. The caller holds the state
 * and must pass the same definition to each of these calls. The functions at the end stand alone
 * and handle texture frames, fading, draw distances and time conversion.
 */
#include "client/world/world_object_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

MotionVector MotionOf(const CookedVec3& v)
{
    return {v.x, v.y, v.z};
}

MotionVector MotionCross(const MotionVector& a, const MotionVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float MotionLength(const MotionVector& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Angles wrap to 0 (not to the remainder) once they reach 360 in the definition's units.
void AdvanceMotionAngle(float& angle, float step)
{
    angle += step;
    if (angle >= 360)
        angle = 0;
}

} // namespace

// The record's numbered values get their meaning here by position: 01 is the interval, 02 to 07
// the swing, 08 to 11 the orbit, 12 to 14 the turn and 15 to 20 the glide. Many neighbours share a
// type, so a shifted line would still compile and drive one motion with another's numbers.
WorldObjectMotion WorldObjectMotionOf(const ManiAnimation& r)
{
    WorldObjectMotion m;
    m.interval = r.value01;
    m.swingEnabled = r.value02;
    m.swingAxis = MotionOf(r.value03);
    m.swingLimit = r.value04;
    m.swingStep = r.value05;
    m.swingUnused = r.value06;
    m.swingPause = r.value07;
    m.orbitEnabled = r.value08;
    m.orbitAxis = MotionOf(r.value09);
    m.orbitStep = r.value10;
    m.orbitRadius = r.value11;
    m.turnEnabled = r.value12;
    m.turnAxis = MotionOf(r.value13);
    m.turnStep = r.value14;
    m.glideEnabled = r.value15;
    m.glidePause = r.value16;
    m.glideOffset = MotionOf(r.value17);
    m.glideSpeed = r.value18;
    m.glideSpeedFactor = r.value19;
    m.glideScale = r.value20;
    return m;
}

// Must run before the first step: a default state has a swing step of 0 and no glide target, so
// neither would move. It must run again when the definition's glide offset or scale changes,
// because the target is worked out only here.
void InitWorldObjectMotion(WorldObjectMotionState& state, const WorldObjectMotion& definition)
{
    state = WorldObjectMotionState{};
    state.glideSpeedNow = definition.glideSpeed;
    state.swingStepNow = definition.swingStep;
    // Glide points are offsets from the placement, not world positions, so the glide starts at
    // zero. A scale of 2 with the offset (0, 2, 0) gives the target (0, 4, 0).
    for (std::size_t i = 0; i < 3; ++i)
        state.glideTo[i] = definition.glideScale * definition.glideOffset[i];
}

// Each due update applies one whole step of every enabled motion, however much time has gathered,
// so a long frame is not caught up. True means that an update was due, even if everything was
// resting.
bool StepWorldObjectMotion(WorldObjectMotionState& state, const WorldObjectMotion& definition,
                           std::int32_t milliseconds)
{
    state.elapsed += milliseconds;
    if (state.elapsed < definition.interval)
        return false;
    if (definition.swingEnabled != 0)
    {
        // A resting update only counts down, by this call's milliseconds, and does not move. A
        // pause of 30 with calls of 20 goes to 10, then to -10, and the third update swings again.
        if (state.swingPauseLeft > 0)
            state.swingPauseLeft -= milliseconds;
        else
        {
            state.swingValue += state.swingBack ? -state.swingStepNow : state.swingStepNow;
            // The absolute value makes the limit hold on both sides of zero. The value is not
            // clamped: with a limit of 0.25 and a step of 0.1 it turns at about 0.3, and the next
            // moving update brings it back to 0.2.
            if (std::abs(state.swingValue) >= definition.swingLimit)
            {
                state.swingBack = !state.swingBack;
                state.swingStepNow = definition.swingStep;
                state.swingPauseLeft = definition.swingPause;
            }
        }
    }
    if (definition.orbitEnabled != 0)
        AdvanceMotionAngle(state.orbitAngle, definition.orbitStep);
    if (definition.turnEnabled != 0)
        AdvanceMotionAngle(state.turnAngle, definition.turnStep);
    if (definition.glideEnabled != 0)
    {
        if (state.glidePauseLeft > 0)
            state.glidePauseLeft -= milliseconds;
        else
        {
            // The direction is taken from the fixed end points rather than from the current
            // position, so it stays the same for the whole leg.
            const MotionVector d{state.glideTo[0] - state.glideFrom[0], state.glideTo[1] - state.glideFrom[1],
                                 state.glideTo[2] - state.glideFrom[2]};
            const float length = MotionLength(d);
            // Without an offset there is no direction: the object stays where it is placed.
            if (length > 0 && std::isfinite(length))
            {
                for (std::size_t i = 0; i < 3; ++i)
                    state.glidePosition[i] += d[i] / length * state.glideSpeedNow;
                // The factor takes effect from the next update on; this one has already moved at
                // the old speed.
                state.glideSpeedNow *= definition.glideSpeedFactor;
                const MotionVector travelled{state.glidePosition[0] - state.glideFrom[0],
                                             state.glidePosition[1] - state.glideFrom[1],
                                             state.glidePosition[2] - state.glideFrom[2]};
                // Arrival is measured as distance from the leg's start and must exceed its length.
                // With length 4 and speed 1 the object stands at 4 after four updates, and the
                // fifth, at 5, makes it turn.
                if (MotionLength(travelled) > length)
                {
                    // The overshoot is removed before the ends are swapped, so the next leg starts
                    // exactly at its new glideFrom. After the swap glideTo would be the wrong end.
                    state.glidePosition = state.glideTo;
                    std::swap(state.glideFrom, state.glideTo);
                    state.glideSpeedNow = definition.glideSpeed;
                    state.glidePauseLeft = definition.glidePause;
                }
            }
        }
    }
    // Surplus time is dropped: 60 ms gathered against an interval of 50 leaves 0, not 10.
    state.elapsed = 0;
    return true;
}

Matrix4 AxisRotation(const MotionVector& axis, float angle)
{
    const float s = std::sin(angle / 2);
    return RotationMatrixOf(Quaternion{axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)});
}

std::pair<Matrix4, bool> LookAtFrame(const MotionVector& position, const MotionVector& target, const MotionVector& up)
{
    const MotionVector d{target[0] - position[0], target[1] - position[1], target[2] - position[2]};
    const float length = MotionLength(d);
    // The negated comparisons also reject NaN, which a plain "less than" would let through to the
    // divisions below. The cross product is near zero when the direction and up are parallel,
    // which would leave no x axis to normalise.
    if (!(length >= 1e-6f) || !(MotionLength(MotionCross(d, up)) >= 1e-6f))
        return {kIdentityMatrix4, false};
    const MotionVector f{d[0] / length, d[1] / length, d[2] / length};
    MotionVector x = MotionCross(up, f);
    const float xLength = MotionLength(x);
    x = {x[0] / xLength, x[1] / xLength, x[2] / xLength};
    // f and x are already perpendicular unit vectors, so y needs no normalising. Facing +x with up
    // +y gives x = (0, 0, -1) and y = (0, 1, 0).
    const MotionVector y = MotionCross(f, x);
    return {Matrix4{{{x[0], x[1], x[2], 0},
                     {y[0], y[1], y[2], 0},
                     {f[0], f[1], f[2], 0},
                     {position[0], position[1], position[2], 1}}},
            true};
}

MotionVector TransformPosition(const Matrix4& m, const MotionVector& p)
{
    MotionVector out{};
    for (std::size_t j = 0; j < 3; ++j)
        out[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    return out;
}

// The swing is applied first, then the turn, then the look-at frame, since points are row vectors
// multiplied from the left. Changing the order of the products changes the pose.
std::pair<Matrix4, bool> WorldObjectMatrix(const WorldObjectMotionState& state, const WorldObjectMotion& definition,
                                           const AnimatedObjectPlacement& placement)
{
    Matrix4 m = kIdentityMatrix4;
    if (definition.swingEnabled != 0)
        m = AxisRotation(definition.swingAxis, state.swingValue);
    if (definition.turnEnabled != 0)
    {
        const Matrix4 r = AxisRotation(definition.turnAxis, state.turnAngle);
        m = definition.swingEnabled != 0 ? MultiplyMatrices(m, r) : r;
    }
    MotionVector offset{};
    if (definition.orbitEnabled != 0)
    {
        const Matrix4 o = AxisRotation(definition.orbitAxis, state.orbitAngle);
        // The orbit shifts the object along world axes and does not rotate it. At angle 0 the
        // third row is (0, 0, 1), so a radius of 5 moves it by (0, 0, 5).
        for (std::size_t i = 0; i < 3; ++i)
            offset[i] = definition.orbitRadius * o[2][i];
    }
    if (definition.glideEnabled != 0)
        for (std::size_t i = 0; i < 3; ++i)
            offset[i] += state.glidePosition[i];
    const MotionVector p{placement.position[0] + offset[0], placement.position[1] + offset[1],
                         placement.position[2] + offset[2]};
    // The target moves along with the object, so orbiting and gliding leave its facing unchanged.
    const MotionVector target{p[0] + placement.facingOffset[0], p[1] + placement.facingOffset[1],
                              p[2] + placement.facingOffset[2]};
    const auto [frame, valid] = LookAtFrame(p, target, placement.up);
    if (!valid)
        return {kIdentityMatrix4, false};
    return {MultiplyMatrices(m, frame), true};
}

// When the placement gives no frame, the instance keeps the identity transform and a zero centre,
// so valid has to be checked before either is used.
AnimatedObjectInstance BuildAnimatedObjectInstance(const WorldObjectMotionState& state,
                                                   const WorldObjectMotion& definition,
                                                   const AnimatedObjectPlacement& placement,
                                                   const MotionVector& modelCentre)
{
    AnimatedObjectInstance instance;
    const auto [transform, valid] = WorldObjectMatrix(state, definition, placement);
    instance.transform = transform;
    instance.valid = valid;
    if (valid)
        instance.centre = TransformPosition(transform, modelCentre);
    return instance;
}

// At most one frame is advanced per call, however long the call's time was. With a count of 1 or
// less the frame returns to 0 each time.
void StepTextureFrame(TextureFrameState& state, std::int32_t milliseconds, std::int32_t frameCount,
                      std::int32_t frameDuration)
{
    state.frameTime += milliseconds;
    if (state.frameTime < frameDuration)
        return;
    state.frame += 1;
    if (state.frame >= frameCount)
        state.frame = 0;
    state.frameTime = 0;
}

// A result of 0 does not mean invisible: at distance 160 with draw distance 200 and margin 10,
// opacity 0.5 and step 0.25 leave 0.25 still showing.
float FadeByDistance(float& opacity, float distance, float drawDistance, float margin, float step)
{
    if (distance >= drawDistance - 50 + margin)
    {
        opacity = std::max(0.0f, opacity - step);
        return 0;
    }
    opacity = std::min(1.0f, opacity + step);
    return distance;
}

float ObjectDrawDistance(std::int32_t kind, std::int32_t level, bool inDungeon, bool dungeonHasSky)
{
    if (inDungeon && !dungeonHasSky)
        return kind == 4 ? 100.0f : 50.0f;
    // Rows are the view distance levels; the first column is for kind 4, the second for any other
    // kind. Level 5 is clamped to 2, so kind 5 gets 150.
    static constexpr std::array<std::array<float, 2>, 3> kDistances{{{200, 80}, {250, 100}, {350, 150}}};
    const auto row = static_cast<std::size_t>(std::clamp(level, 0, 2));
    return kDistances[row][kind == 4 ? 0 : 1];
}

float AtLeast100(float x)
{
    return std::max(x, 100.0f);
}

std::uint32_t SecondsToMilliseconds(float seconds)
{
    const double ms = std::trunc(static_cast<double>(seconds) * 1000);
    // The range is tested before the cast because converting an out-of-range or NaN double to an
    // integer is undefined. Negative times pass and wrap in the unsigned result: -1.5 s becomes
    // 4294965796.
    if (!std::isfinite(ms) || ms < std::numeric_limits<std::int32_t>::min() || ms > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(ms));
}

} // namespace native
