// The world camera's rules: the mouse transform's exact values, the frame-time check against
// the frame limit (a stalled frame is limited and then accepted), the zoom limit, the glide
// and the camera keys.

#include "client/world/world_camera.h"
#include "client/world/navigation_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

TEST(WorldCamera, MouseTransformIsFrameRateFreeAndTruncates)
{
    struct Case
    {
        std::int32_t movement, sensitivity;
        float seconds;
        std::int32_t expected;
    };
    for (const Case& c : {Case{10, 5, 0.02f, 90}, Case{10, 5, 0.0166667f, 107}, Case{0, 5, 0.0001f, 0},
                          Case{10, 0, 0.02f, -10}, Case{-10, 5, 0.02f, -90}})
    {
        EXPECT_EQ(OriginalCameraMouseTransform(c.movement, c.sensitivity, c.seconds), c.expected)
            << c.movement << " " << c.sensitivity << " " << c.seconds;
    }
    try
    {
        OriginalCameraMouseTransform(60'000, 10, 0.001f);
        FAIL() << "no bound";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Original camera mouse transform exceeded its bound");
    }
}

struct Flat
{
    std::unique_ptr<Navigation> owned = FlatTestNavigation();
    Navigation& navigation = *owned;
};

WorldCamera CameraBehind(const Vec3& position)
{
    WorldCamera camera;
    ResetWorldCamera(camera, position, {0.0f, 0.0f, -1.0f}, true);
    return camera;
}

TEST(WorldCamera, AStalledFrameIsLimitedAndAcceptedWhileBadTimesThrow)
{
    Flat flat;
    CameraFrameInput input;
    input.ownPosition = {10.0f, 0.0f, 10.0f};
    WorldCamera camera = CameraBehind(input.ownPosition);

    // Two seconds without a frame: the limited time passes the camera's own check.
    const WorldFrameTimes stall = MeasureWorldFrame(1'000'000'000, 3'000'000'000);
    EXPECT_FLOAT_EQ(stall.dt, 2.0f);
    EXPECT_EQ(stall.dtc, kMaxWorldStepSeconds);
    EXPECT_NO_THROW(StepOriginalCamera(camera, &flat.navigation, input, stall.dtc));
    EXPECT_NO_THROW(StepOriginalCamera(camera, &flat.navigation, input, 0.1f));
    EXPECT_EQ(MeasureWorldFrame(5, 1).dtc, 0.0f); // a clock that went back counts as no time

    for (float bad : {0.1000001f, -0.001f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()})
    {
        try
        {
            StepOriginalCamera(camera, &flat.navigation, input, bad);
            ADD_FAILURE() << bad << " accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid original camera frame time");
        }
    }
}

TEST(WorldCamera, FollowsTheCharacterAndGlidesTheDrawnCamera)
{
    Flat flat;
    CameraFrameInput input;
    input.ownPosition = {10.0f, 0.0f, 10.0f};
    WorldCamera camera = CameraBehind(input.ownPosition);
    EXPECT_EQ(camera.position, (Vec3{10.0f, 1.5f, 15.0f}));
    EXPECT_FLOAT_EQ(camera.yaw, static_cast<float>(std::atan2(0.0, -5.0)));

    // The eye moves with the character; the drawn eye glides there (rate 10 x 0.05 s = half way).
    input.ownPosition = {12.0f, 0.0f, 10.0f};
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_FLOAT_EQ(camera.position[0], 12.0f);
    EXPECT_FLOAT_EQ(camera.focus[1], 0.5f);
    EXPECT_FLOAT_EQ(camera.drawnEye[0], 11.0f);

    // Time 0 (world entry) follows but only resolves the drawn camera.
    input.ownPosition = {14.0f, 0.0f, 10.0f};
    StepOriginalCamera(camera, &flat.navigation, input, 0.0f);
    EXPECT_FLOAT_EQ(camera.position[0], 14.0f);

    // Sitting lowers the focus and slows its glide.
    input.ownPose = 7;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_FLOAT_EQ(camera.focus[1], -0.2f);
}

TEST(WorldCamera, F9ResetsOnceWhileHeld)
{
    Flat flat;
    CameraFrameInput input;
    input.ownPosition = {0.0f, 0.0f, 0.0f};
    input.ownYaw = 0.0f; // facing +z: the reset puts the eye at -z
    WorldCamera camera = CameraBehind(input.ownPosition);
    input.f9 = true;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_FLOAT_EQ(camera.position[2], -5.0f);
    // Turned away by hand while F9 stays down: no second reset.
    camera.position = {5.0f, 1.5f, 0.0f};
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_FLOAT_EQ(camera.position[0], 5.0f);
    // Along an area (a ladder) neither key resets the camera, not even as it goes down.
    input.f9 = false;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    input.areaMovementActive = true;
    input.f9 = input.f10 = true;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_FLOAT_EQ(camera.position[0], 5.0f);
    EXPECT_FALSE(camera.alternative);
}

TEST(WorldCamera, F10SwitchesToTheFreeLookCameraAndBack)
{
    Flat flat;
    CameraFrameInput input;
    input.ownPosition = {20.0f, 0.9f, 20.0f};
    input.ownYaw = 3.14159265f;
    WorldCamera camera = CameraBehind(input.ownPosition);
    input.f10 = true;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_TRUE(camera.alternative);
    // The arrow keys turn the view around the eye, which stays.
    input.f10 = false;
    input.right = true;
    const Vec3 eye = camera.position;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_EQ(camera.position, eye);
    EXPECT_NE(camera.yaw, 3.14159265f);
    input.right = false;
    input.f10 = true;
    StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
    EXPECT_FALSE(camera.alternative);
    EXPECT_NEAR(camera.position[2], 25.0f, 1e-4f); // behind the character again

    // Both keys going down in one step: F9 clears the free look, then F10 turns it on again.
    for (const bool wasFree : {false, true})
    {
        camera.alternative = wasFree;
        input.f9 = input.f10 = false;
        StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
        input.f9 = input.f10 = true;
        StepOriginalCamera(camera, &flat.navigation, input, 0.05f);
        EXPECT_TRUE(camera.alternative) << wasFree;
    }
}

TEST(WorldCamera, ZoomLimitGlideAndZoomBounds)
{
    EXPECT_FLOAT_EQ(CameraZoomLimit(2000, false), 26.0f);
    EXPECT_FLOAT_EQ(CameraZoomLimit(600, false), 13.0f);
    EXPECT_FLOAT_EQ(CameraZoomLimit(std::nullopt, false), 13.0f);
    EXPECT_FLOAT_EQ(CameraZoomLimit(1000, true), 40.0f);

    const Vec3 c{0, 0, 0}, g{4, 0, 0};
    EXPECT_EQ(CameraGlideStep(c, g, 0.1f, 10.0f), g);
    EXPECT_EQ(CameraGlideStep(c, g, 1.0f, 1.5f), c);
    EXPECT_FLOAT_EQ(CameraGlideStep(c, g, 0.05f, 10.0f)[0], 2.0f);

    const Vec3 player{0, 0, 0};
    CameraPose pose{{0, 0, -3}, {0, 0.5f, 0}};
    EXPECT_FLOAT_EQ(ZoomCamera(pose, player, 300.0f, 13.0f).eye[2], -2.1f);
    pose.eye = {0, 0, -12.5f};
    EXPECT_FLOAT_EQ(ZoomCamera(pose, player, -300.0f, 13.0f).eye[2], -13.0f);
    EXPECT_THROW(ResetCamera(player, {0, 0, 2}), std::runtime_error);
}

TEST(WorldCamera, OrbitTurnsTheEyeAroundTheTarget)
{
    const auto flat = FlatTestNavigation();
    const CameraPose start{{20, 1.5f, 15}, {20, 0.5f, 20}};
    const Vec3 player{20, 0, 20};
    // 900 units at sensitivity 0.1 turn by 90 degrees.
    CameraPose pose = start;
    const CameraPose turned = OrbitCamera(*flat, pose, player, {900, 0, 0}, 0.1f, 13.0f);
    EXPECT_EQ(pose.eye, turned.eye); // written into the pose too
    EXPECT_NEAR(std::hypot(turned.eye[0] - 20.0f, turned.eye[2] - 20.0f), 5.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(turned.eye[0] - 20.0f), 5.0f, 1e-4f);
    EXPECT_EQ(turned.target, start.target);
    // Into a hill: the eye rests 0.5 above the ground at the turned, untilted place.
    const auto hill = FlatTestNavigation(3.0f);
    pose = start;
    EXPECT_FLOAT_EQ(OrbitCamera(*hill, pose, player, {10, 0, 0}, 0.1f, 13.0f).eye[1], 3.5f);
    pose = start;
    EXPECT_THROW(OrbitCamera(*flat, pose, player, {1, 0, 0}, 0.2f, 13.0f), std::runtime_error);
    // Tilting the eye over the character, past 0.95 of the eye-to-character direction, is
    // refused: the eye stays.
    pose = start;
    EXPECT_EQ(OrbitCamera(*flat, pose, player, {0, 900, 0}, 0.1f, 13.0f).eye, start.eye);
}

TEST(WorldCamera, TheAlternativeCameraTurnsTheTargetAroundAFixedEye)
{
    CameraPose pose{{0, 0, 0}, {0, 0, 1}};
    const CameraPose turned = RotateAlternativeCamera(pose, {-900, 0, 0}, 0.1f);
    EXPECT_EQ(turned.eye, (Vec3{0, 0, 0}));
    EXPECT_NEAR(std::fabs(turned.target[0]), 1.0f, 1e-5f);
    // Straight up is out of reach: the whole move is ignored.
    pose = {{0, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(RotateAlternativeCamera(pose, {100, 895, 0}, 0.1f).target, (Vec3{0, 0, 1}));
    EXPECT_THROW(RotateAlternativeCamera(pose, {1, 0, 0}, 0.5f), std::runtime_error);
}

TEST(WorldCamera, AWallBetweenTheCharacterAndTheEyeStopsTheDrawnEyeAtOnce)
{
    // The eye stands 5 behind the character (+z); a wall crosses at z = 23.
    const Vec3 a{10, 0, 23}, b{30, 0, 23}, c{30, 10, 23}, d{10, 10, 23};
    const std::vector<CollisionTriangle> wall{{a, b, c}, {a, c, d}};
    const auto walled = FlatTestNavigation(0.0f, 64, wall);
    CameraFrameInput input;
    input.ownPosition = {20.0f, 0.9f, 20.0f};
    input.ownYaw = 3.14159265f;
    WorldCamera camera = CameraBehind(input.ownPosition);
    camera.drawnEye = {20.0f, 0.9f, 20.0f};
    StepOriginalCamera(camera, walled.get(), input, 0.01f);
    EXPECT_TRUE(camera.obstructed);
    EXPECT_NEAR(camera.drawnEye[2], 23.0f, 1e-4f);
    // Without the wall the eye only glides a little way.
    const auto open = FlatTestNavigation();
    WorldCamera free = CameraBehind(input.ownPosition);
    free.drawnEye = {20.0f, 0.9f, 20.0f};
    StepOriginalCamera(free, open.get(), input, 0.01f);
    EXPECT_FALSE(free.obstructed);
    EXPECT_LT(free.drawnEye[2], 21.0f);
}

TEST(WorldCamera, AlongAnAreaTheEyeTestStartsAStepBehindTheFocus)
{
    // The surface the character climbs stands half a unit behind it, between it and the eye
    // (the eye 5 behind at +z, the character facing -z).
    const Vec3 a{10, 0, 20.5f}, b{30, 0, 20.5f}, c{30, 10, 20.5f}, d{10, 10, 20.5f};
    const std::vector<CollisionTriangle> surface{{a, b, c}, {a, c, d}};
    const auto navigation = FlatTestNavigation(0.0f, 64, surface);
    for (const bool area : {false, true})
    {
        CameraFrameInput input;
        input.ownPosition = {20.0f, 0.9f, 20.0f};
        input.ownYaw = 3.14159265f;
        input.areaMovementActive = area;
        WorldCamera camera = CameraBehind(input.ownPosition);
        StepOriginalCamera(camera, navigation.get(), input, 0.01f);
        EXPECT_EQ(camera.obstructed, !area) << area;
    }
}

} // namespace
} // namespace native
