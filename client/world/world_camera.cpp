/*
 * Holds two pairs of points in WorldCamera: the eye and focus that the steps aim at, and the drawn
 * eye and focus that glide after them. StepOriginalCamera moves the eye along with the character,
 * then zooms and turns a CameraPose, writes it back and resolves the drawn camera against
 * obstructions. The orbit camera turns the eye around the focus, the free-look camera the focus
 * around the eye. ResetWorldCamera should place the camera before the first step, since a step
 * builds on the stored position. Out-of-range input and degenerate placements throw
 * std::runtime_error.
 */
#include "client/world/world_camera.h"

#include "client/world/navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace native
{
namespace
{

constexpr float kWorldCameraPi = 3.14159265358979323846f;
constexpr float kCoordinateBound = 1'000'000.0f;

float Length(const Vec3& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec3 Scale(const Vec3& a, float k)
{
    return {a[0] * k, a[1] * k, a[2] * k};
}

// NaN and infinities fail, and exactly 1,000,000 passes. Within this bound the squared differences
// taken by Length stay finite.
bool Bounded(const Vec3& v)
{
    return std::all_of(v.begin(), v.end(), [](float c) { return std::isfinite(c) && std::fabs(c) <= kCoordinateBound; });
}

// Units times sensitivity is an angle in degrees, returned in radians. The camera step passes its
// frame time as the sensitivity, so there the units are degrees per second: 150 units over 0.05 s
// turn by 7.5 degrees.
float TurnAngle(float units, float sensitivity)
{
    return static_cast<float>(static_cast<double>(units) * 0.01745329238474369 * static_cast<double>(sensitivity));
}

// A positive angle turns +x towards +z. The height is left alone, so the turn changes neither the
// length nor the tilt of the vector.
Vec3 TurnAboutVertical(const Vec3& v, float theta)
{
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    return {v[0] * c - v[2] * s, v[1], v[2] * c + v[0] * s};
}

// Rodrigues' rotation formula. The axis k must have length 1, otherwise the result is scaled as
// well as turned; both callers normalize it first.
Vec3 RotateAboutAxis(const Vec3& v, const Vec3& k, float phi)
{
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    const Vec3 cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    const float dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    return Add(Add(Scale(v, c), Scale(cross, s)), Scale(k, dot * (1.0f - c)));
}

// The eye held between 2.1 and the limit along the line from the character.
Vec3 HoldDistance(const Vec3& player, const Vec3& eye, const Vec3& unitToPlayer, float distance, float maxDistance)
{
    if (distance < 2.1f)
    {
        return Sub(player, Scale(unitToPlayer, 2.1f));
    }
    if (distance > maxDistance)
    {
        return Sub(player, Scale(unitToPlayer, maxDistance));
    }
    return eye;
}

void ResolveCameraEye(WorldCamera& camera, const Navigation& navigation, float seconds, bool areaMovement)
{
    // Along an area (a ladder) the character faces the surface it moves on, so the eye's test
    // starts a step back from the focus, on the camera's side, and not inside that surface.
    Vec3 from = camera.focus;
    if (areaMovement)
    {
        // The yaw is the one stored before this step's rotation, because StepOriginalCamera
        // updates it only after this call. The step back is one unit long and horizontal.
        from = {from[0] - std::sin(camera.yaw), from[1], from[2] - std::cos(camera.yaw)};
    }
    const ObstructionResult wall = navigation.cameraObstruction(from, camera.position);
    camera.obstructed = wall.hit != 0;
    if (camera.obstructed)
    {
        // Set without gliding, as a glide would draw the eye behind the wall for some frames. Once
        // the way is clear, the glide starts from this point. The shake is left out here but still
        // reaches the focus below.
        camera.drawnEye = wall.point;
    }
    else
    {
        camera.drawnEye = CameraGlideStep(camera.drawnEye, Add(camera.position, camera.shake), seconds, 10.0f);
    }
    camera.drawnFocus =
        CameraGlideStep(camera.drawnFocus, Add(camera.focus, camera.shake), seconds, camera.distanceRate);
}

} // namespace

WorldFrameTimes MeasureWorldFrame(std::int64_t lastTickNs, std::int64_t nowNs)
{
    WorldFrameTimes times;
    const std::int64_t elapsed = std::max<std::int64_t>(nowNs - lastTickNs, 0);
    times.dt = static_cast<float>(static_cast<double>(elapsed) / 1'000'000'000.0);
    times.dtc = std::min(times.dt, kMaxWorldStepSeconds);
    return times;
}

// Unsigned arithmetic gives the wrap without signed overflow. At sensitivity 0 the factor is -1,
// so a movement of 10 over 0.02 s gives -10. With sensitivity 5 and 0.0166667 s it is 90 x 0.02 /
// 0.0166667 = 107.99, cut to 107.
std::int32_t OriginalCameraMouseTransform(std::int32_t movement, std::int32_t sensitivity, float seconds)
{
    // The product wraps like the 32-bit integer it is.
    const std::uint32_t factorBits =
        static_cast<std::uint32_t>(movement) * (2u * static_cast<std::uint32_t>(sensitivity) - 1u);
    const auto factor = static_cast<std::int32_t>(factorBits);
    const double value = static_cast<double>(0.02f) / static_cast<double>(seconds) * static_cast<double>(factor);
    // Checked before the cast, because converting an out-of-range double to an integer is
    // undefined. A time of 0 also ends here, as infinity or NaN.
    if (!std::isfinite(value) || value < -1'000'000.0 || value > 1'000'000.0)
    {
        throw std::runtime_error("Original camera mouse transform exceeded its bound");
    }
    return static_cast<std::int32_t>(value);
}

CameraPose ResetCamera(const Vec3& p, const Vec3& d)
{
    // The facing must have length 1 within 0.0001, since it is multiplied by 5 to give the eye's
    // distance.
    if (!Bounded(p) || !Bounded(d) || std::fabs(Length(d) - 1.0f) > 0.0001f)
    {
        throw std::runtime_error("Invalid original world camera reset");
    }
    CameraPose pose;
    pose.eye = {p[0] - 5.0f * d[0], p[1] - 5.0f * d[1] + 1.5f, p[2] - 5.0f * d[2]};
    pose.target = {p[0], p[1] + 0.49999994f, p[2]};
    return pose;
}

Vec3 CameraGlideStep(const Vec3& current, const Vec3& goal, float dt, float rate)
{
    if (!std::all_of(current.begin(), current.end(), [](float c) { return std::isfinite(c); }) ||
        !std::all_of(goal.begin(), goal.end(), [](float c) { return std::isfinite(c); }) || !std::isfinite(dt) ||
        !std::isfinite(rate))
    {
        throw std::runtime_error("Invalid original camera glide");
    }
    const Vec3 d = Sub(goal, current);
    const Vec3 step = Scale(d, rate * dt);
    // The step covers the fraction rate x dt of the way. Over 4 units at rate 10, 0.05 s moves 2
    // units, while 0.1 s would cover all 4 and takes the branch below. The 0.005 ends the
    // approach, which would otherwise keep shrinking without arriving.
    if (static_cast<double>(Length(d)) - 0.005 > static_cast<double>(Length(step)))
    {
        return Add(current, step);
    }
    // At rate 1.5 the point stays where it is instead of jumping to the goal. With dt at most 0.1
    // this happens only within about 0.006 of the goal.
    return rate == 1.5f ? current : goal;
}

CameraPose ZoomCamera(CameraPose& pose, const Vec3& player, float wheel, float maxDistance)
{
    // The distance check is written as a negated range so that a NaN limit is refused too.
    if (!Bounded(pose.eye) || !Bounded(pose.target) || !Bounded(player) || !std::isfinite(wheel) ||
        std::fabs(wheel) > kCoordinateBound || !(maxDistance >= 2.1f && maxDistance <= 100.0f))
    {
        throw std::runtime_error("Invalid original world camera zoom");
    }
    if (wheel == 0.0f)
    {
        return pose;
    }
    const Vec3 d = Sub(player, pose.eye);
    const float length = Length(d);
    if (length < 1e-7f)
    {
        throw std::runtime_error("Original zoom camera eye coincides with player");
    }
    const Vec3 u = Scale(d, 1.0f / length);
    // A positive wheel value moves towards the player: 300 x 0.005 = 1.5 units, the most one call
    // can move.
    const float step = std::clamp(static_cast<float>(static_cast<double>(wheel) * 0.005), -1.5f, 1.5f);
    const Vec3 moved = Add(pose.eye, Scale(u, step));
    // The direction from before the move is reused, so a step that passes the player still ends on
    // the side it came from. From 3 units away, a step of 1.5 leaves 1.5 and is held at 2.1.
    pose.eye = HoldDistance(player, moved, u, Length(Sub(player, moved)), maxDistance);
    return pose;
}

CameraPose OrbitCamera(const Navigation& navigation, CameraPose& pose, const Vec3& player, const CameraInput& input,
                       float s, float maxDistance)
{
    // The deltas are widened to 64 bits before std::abs, because the lowest 32-bit value has no
    // positive counterpart.
    if (!Bounded(pose.eye) || !Bounded(pose.target) || !Bounded(player) || !std::isfinite(s) || s < 0.0f ||
        s > 0.1f || std::abs(static_cast<std::int64_t>(input.deltaX)) > 1'000'000 ||
        std::abs(static_cast<std::int64_t>(input.deltaY)) > 1'000'000 ||
        !(maxDistance >= 2.1f && maxDistance <= 100.0f))
    {
        throw std::runtime_error("Invalid original world camera orbit");
    }
    if (input.deltaX == 0 && input.deltaY == 0)
    {
        return pose;
    }
    const Vec3 v0 = Sub(player, pose.eye);
    const float l0 = Length(v0);
    if (l0 < 1e-7f)
    {
        throw std::runtime_error("Original camera eye coincides with player");
    }
    // Vertical share of the eye-to-player direction before the move, negative when the eye is
    // above the player. It is compared with c2 after the move.
    const float c0 = v0[1] / l0;
    const Vec3 turned =
        TurnAboutVertical(Sub(pose.eye, pose.target), TurnAngle(-static_cast<float>(input.deltaX), s));
    const float lt = Length(turned);
    if (lt < 1e-7f)
    {
        throw std::runtime_error("Original camera eye coincides with target");
    }
    const Vec3 f = Scale(turned, -1.0f / lt);
    // Horizontal axis at right angles to the view direction f. It shrinks to zero when f is
    // vertical, hence the length check before normalizing.
    Vec3 k{f[2], 0.0f, -f[0]};
    const float lk = Length(k);
    if (lk < 1e-7f)
    {
        throw std::runtime_error("Original camera has no horizontal orbit axis");
    }
    k = Scale(k, 1.0f / lk);
    const float tilt = static_cast<float>(input.invertY != 0 ? -input.deltaY : input.deltaY);
    const Vec3 tilted = RotateAboutAxis(turned, k, TurnAngle(tilt, s));
    const Vec3 oldEye = pose.eye;
    const Vec3 eye2 = Add(pose.target, tilted);
    pose.eye = eye2;
    const Vec3 v2 = Sub(player, eye2);
    const float l2 = Length(v2);
    if (l2 < 1e-7f)
    {
        throw std::runtime_error("Original camera rotation coincides with player");
    }
    const float c2 = v2[1] / l2;
    // Refuses a move that takes the direction past 0.95 on the side it already leaned to, and
    // undoes the turn along with the tilt. An eye already past 0.95 is not held by this test, so
    // it can come back.
    if ((c0 > 0.0f && c0 < 0.95f && c2 >= 0.95f) || (c0 > -0.95f && c0 <= 0.0f && c2 <= -0.95f))
    {
        pose.eye = oldEye;
        return pose;
    }
    float floor = -1000.0f;
    if (navigation.isDungeon == 0)
    {
        const float edge = static_cast<float>(navigation.extent);
        // groundHeight is asked only for places on the map; beyond its edges the floor is a flat
        // 0.5. Dungeons keep the -1000 floor.
        const bool inside = eye2[0] >= 0.0f && eye2[0] < edge && eye2[2] >= 0.0f && eye2[2] < edge;
        floor = inside ? navigation.groundHeight(eye2[0], eye2[2]) + 0.5f : 0.5f;
    }
    if (floor > eye2[1])
    {
        // The turn is kept, but the horizontal place is the one before the tilt, with the height
        // raised to the floor.
        pose.eye = {pose.target[0] + turned[0], floor, pose.target[2] + turned[2]};
        return pose;
    }
    // The eye turns around the target, but its distance is limited from the player.
    pose.eye = HoldDistance(player, eye2, Scale(v2, 1.0f / l2), l2, maxDistance);
    return pose;
}

CameraPose RotateAlternativeCamera(CameraPose& pose, const CameraInput& input, float s)
{
    if (!Bounded(pose.eye) || !Bounded(pose.target) || !std::isfinite(s) || s < 0.0f || s > 0.1f ||
        std::abs(static_cast<std::int64_t>(input.deltaX)) > 1'000'000 ||
        std::abs(static_cast<std::int64_t>(input.deltaY)) > 1'000'000)
    {
        throw std::runtime_error("Invalid original alternative camera input");
    }
    if (input.deltaX == 0 && input.deltaY == 0)
    {
        return pose;
    }
    const Vec3 turned =
        TurnAboutVertical(Sub(pose.target, pose.eye), TurnAngle(-static_cast<float>(input.deltaX), s));
    const float lt = Length(turned);
    if (lt < 1e-7f)
    {
        throw std::runtime_error("Original alternative camera eye coincides with target");
    }
    const Vec3 f = Scale(turned, 1.0f / lt);
    Vec3 k{f[2], 0.0f, -f[0]};
    const float lk = Length(k);
    if (lk < 1e-7f)
    {
        throw std::runtime_error("Original alternative camera has no horizontal rotation axis");
    }
    k = Scale(k, 1.0f / lk);
    const float tilt = static_cast<float>(input.invertY != 0 ? -input.deltaY : input.deltaY);
    const Vec3 r = RotateAboutAxis(turned, k, TurnAngle(tilt, s));
    const float vertical = r[1] / Length(r);
    // Drops the turn together with the tilt, leaving the target unchanged near the vertical.
    if (vertical > 0.99f || vertical < -0.99f)
    {
        return pose;
    }
    // Only the height comes from the tilted vector, so tilting leaves the target's horizontal
    // distance from the eye unchanged.
    pose.target = {pose.eye[0] + turned[0], pose.eye[1] + r[1], pose.eye[2] + turned[2]};
    return pose;
}

float CameraZoomLimit(std::optional<std::int32_t> clientHeight, bool farCamera)
{
    float limit = 13.0f;
    if (clientHeight)
    {
        // A height of 960 gives 13 x 1.25 = 16.25. The result peaks at 26, so the far camera
        // always yields 40.
        limit = 13.0f * std::clamp(static_cast<float>(*clientHeight) / 768.0f, 1.0f, 2.0f);
    }
    if (farCamera && limit < 40.0f)
    {
        limit = 40.0f;
    }
    return limit;
}

void ResetWorldCamera(WorldCamera& camera, const Vec3& ownPosition, const Vec3& facing, bool snap)
{
    const CameraPose pose = ResetCamera(ownPosition, facing);
    camera.position = pose.eye;
    camera.focus = pose.target;
    // Recording the position here makes the next step's follow shift start from zero instead of
    // adding older movement to the new eye.
    camera.followed = ownPosition;
    camera.yaw = std::atan2(pose.target[0] - pose.eye[0], pose.target[2] - pose.eye[2]);
    // Without snap the drawn points and the rate stay as they were, so the view glides to the new
    // place.
    if (snap)
    {
        camera.drawnEye = pose.eye;
        camera.drawnFocus = pose.target;
        camera.distanceRate = 10.0f;
    }
}

void StepOriginalCamera(WorldCamera& camera, const Navigation* navigation, const CameraFrameInput& input,
                        float seconds)
{
    // Compared as the same f32 the frame limit is: a limited stalled frame passes.
    if (!std::isfinite(seconds) || seconds < 0.0f || seconds > kMaxWorldStepSeconds)
    {
        throw std::runtime_error("Invalid original camera frame time");
    }
    // Returns before any input is used up, so the mouse and wheel deltas wait for a later step.
    if (!navigation)
    {
        return;
    }
    const bool f9Down = input.f9 && !camera.previousF9;
    const bool f10Down = input.f10 && !camera.previousF10;
    // Recorded even during area movement, so a key pressed there and still held does not act once
    // the movement ends.
    camera.previousF9 = input.f9;
    camera.previousF10 = input.f10;
    // F9 goes back to the orbit camera behind the character; F10 switches to the free-look
    // camera and back (behind the character again).
    if ((f9Down || f10Down) && !input.areaMovementActive)
    {
        const auto behind = [&]
        {
            ResetWorldCamera(camera, input.ownPosition, {std::sin(input.ownYaw), 0.0f, std::cos(input.ownYaw)},
                             false);
        };
        // F9 is handled before F10, so both in one step always end in free look: F9 clears it,
        // then F10 toggles it on.
        if (f9Down)
        {
            camera.alternative = false;
            behind();
        }
        if (f10Down)
        {
            camera.alternative = !camera.alternative;
            if (!camera.alternative)
                behind();
        }
    }

    const float focusOffset = (input.ownPose == 5 || input.ownPose == 7) ? -0.2f : 0.5f;
    // Shifts the eye by the character's own movement, which keeps its offset from the character.
    camera.position = Add(camera.position, Sub(input.ownPosition, camera.followed));
    camera.followed = input.ownPosition;
    camera.focus = {input.ownPosition[0], input.ownPosition[1] + focusOffset, input.ownPosition[2]};
    // Poses not named here keep the last rate: 7 after 5 still glides at 1.5.
    if (input.ownPose == 1 || input.ownPose == 3)
    {
        camera.distanceRate = 10.0f;
    }
    else if (input.ownPose == 5 || input.ownPose == 6)
    {
        camera.distanceRate = 1.5f;
    }
    // Must come before the mouse transform, which divides by the time. The pending deltas and the
    // look-back request are kept for the next step.
    if (seconds == 0.0f)
    {
        ResolveCameraEye(camera, *navigation, seconds, input.areaMovementActive);
        return;
    }

    const float limit = CameraZoomLimit(input.clientHeight, camera.farCamera);
    float zoom = camera.wheelDelta;
    if (input.pageDown)
    {
        // Held keys replace the wheel value. After ZoomCamera's factor of 0.005 this is 12.5 units
        // per second, at most 1.25 in a step and so below its 1.5 cap.
        zoom = -2500.0f * seconds;
    }
    else if (input.pageUp)
    {
        zoom = 2500.0f * seconds;
    }
    CameraPose pose{camera.position, camera.focus};
    if (!camera.alternative)
    {
        pose = ZoomCamera(pose, input.ownPosition, zoom, limit);
    }
    if (camera.lookBack)
    {
        // Half a turn around the focus at the same height. The result is stored as the position,
        // so a second request turns back.
        const Vec3 offset = TurnAboutVertical(Sub(pose.eye, camera.focus), kWorldCameraPi);
        pose.eye = Add(camera.focus, offset);
    }

    CameraInput rotation;
    const int keyX = static_cast<int>(input.right) - static_cast<int>(input.left);
    const int keyY = static_cast<int>(input.up) - static_cast<int>(input.down);
    if (camera.mouseLookActive && camera.alternative)
    {
        // Multiplied in 64 bits and clamped to the range RotateAlternativeCamera accepts. At
        // sensitivity 3, a movement of 10 on both axes gives 30 and 50.
        rotation.deltaX = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{camera.mouseDelta[0]} * camera.mouseSensitivity, -1'000'000, 1'000'000));
        rotation.deltaY = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            std::int64_t{camera.mouseDelta[1]} * (camera.mouseSensitivity + 2), -1'000'000, 1'000'000));
    }
    else if (camera.mouseLookActive)
    {
        // The division by the time here cancels the multiplication in TurnAngle, apart from
        // truncation. At sensitivity 3 and 0.02 s, a movement of 10 gives 50 units, which is 1
        // degree.
        rotation.deltaX = OriginalCameraMouseTransform(camera.mouseDelta[0], camera.mouseSensitivity, seconds);
        rotation.deltaY = OriginalCameraMouseTransform(camera.mouseDelta[1], camera.mouseSensitivity, seconds);
    }
    else
    {
        rotation.deltaX = (camera.alternative ? 25 : 150) * keyX;
        rotation.deltaY = (camera.alternative ? 25 : 80) * keyY;
    }
    pose = camera.alternative ? RotateAlternativeCamera(pose, rotation, seconds)
                              : OrbitCamera(*navigation, pose, input.ownPosition, rotation, seconds, limit);
    camera.position = pose.eye;
    camera.focus = pose.target;

    ResolveCameraEye(camera, *navigation, seconds, input.areaMovementActive);
    camera.yaw = std::atan2(camera.focus[0] - camera.position[0], camera.focus[2] - camera.position[2]);
    // Cleared after use so that the same input does not act again next step. This also discards a
    // wheel delta that free look ignored.
    camera.mouseDelta = {0, 0};
    camera.wheelDelta = 0.0f;
    camera.lookBack = false;
}

} // namespace native
