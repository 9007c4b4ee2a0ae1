#pragma once
// The world screen's camera: it follows the own character from behind and above, turns with
// the right mouse button or the arrow keys, zooms with the wheel and keeps its eye out of the
// ground. The frame time every step receives is limited to kMaxWorldStepSeconds; the limit and
// the camera's own check of it are the same f32 value, so a stalled frame is limited and then
// accepted, never refused.

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

class Navigation;

using Vec3 = std::array<float, 3>;

inline constexpr float kMaxWorldStepSeconds = 0.1f;

// The time since the last world frame (dt) and the same time limited for the movement,
// effect and camera steps (dtc). A clock that went backwards counts as no time.
struct WorldFrameTimes
{
    float dt = 0;
    float dtc = 0;
};
WorldFrameTimes MeasureWorldFrame(std::int64_t lastTickNs, std::int64_t nowNs);

// One axis of mouse movement turned into rotation input that does not depend on the frame
// rate: movement x (2s - 1) x 0.02 / t, truncated. Throws "Original camera mouse transform
// exceeded its bound" beyond +-1,000,000.
std::int32_t OriginalCameraMouseTransform(std::int32_t movement, std::int32_t sensitivity, float seconds);

struct CameraPose
{
    Vec3 eye{};
    Vec3 target{};
};

// Behind the character, 5 units back along the facing; throws "Invalid original world camera reset".
CameraPose ResetCamera(const Vec3& position, const Vec3& facing);
// Throws "Invalid original camera glide".
Vec3 CameraGlideStep(const Vec3& current, const Vec3& goal, float dt, float rate);
// Mouse or key input of one camera step: x turns about the vertical axis, y tilts.
struct CameraInput
{
    std::int32_t deltaX = 0;
    std::int32_t deltaY = 0;
    std::uint8_t invertY = 0;
};

// Moves the eye along the line to the character, held between 2.1 and the limit; throws
// "Invalid original world camera zoom" or "Original zoom camera eye coincides with player".
CameraPose ZoomCamera(CameraPose& pose, const Vec3& player, float wheel, float maxDistance);
// Turns the eye around the target, keeps it 0.5 above the map's ground and between 2.1 and the
// limit from the character. Throws "Invalid original world camera orbit" and the texts of
// degenerate placements.
CameraPose OrbitCamera(const Navigation& navigation, CameraPose& pose, const Vec3& player, const CameraInput& input,
                       float sensitivity, float maxDistance);
// The free-look camera: turns the target around a fixed eye. Throws "Invalid original
// alternative camera input" and the texts of degenerate placements.
CameraPose RotateAlternativeCamera(CameraPose& pose, const CameraInput& input, float sensitivity);

// The camera's state beside the own character's position and facing.
struct WorldCamera
{
    Vec3 position{};       // the eye the steps aim at
    Vec3 focus{};          // what it looks at
    Vec3 followed{};       // the own position at the previous step
    Vec3 drawnEye{};       // where the renderer's camera is: glides towards the eye
    Vec3 drawnFocus{};     // and towards the focus
    float distanceRate = 10.0f;
    Vec3 shake{};
    float yaw = 0;
    bool mouseLookActive = false;
    std::array<std::int32_t, 2> mouseDelta{};
    float wheelDelta = 0;
    bool lookBack = false;
    bool farCamera = false;
    std::int32_t mouseSensitivity = 3; // the options' MOUSE_SENSITIVITY, 0..6
    bool previousF9 = false;
    bool previousF10 = false;
    bool alternative = false; // the free-look camera (F10) instead of the orbit camera
    // Set while the map stands between the focus and the eye: the drawn eye is at the wall.
    bool obstructed = false;
};

// What the camera step reads of the frame.
struct CameraFrameInput
{
    Vec3 ownPosition{};
    float ownYaw = 0;
    std::uint8_t ownPose = 0;
    std::optional<std::int32_t> clientHeight; // the main window's, when it can be read
    bool pageUp = false, pageDown = false;
    bool left = false, right = false, up = false, down = false;
    bool f9 = false, f10 = false;
    bool areaMovementActive = false;
};

// Places the camera behind the character along the facing; with `snap` the drawn camera jumps there.
void ResetWorldCamera(WorldCamera& camera, const Vec3& ownPosition, const Vec3& facing, bool snap);
// One camera step. Throws "Invalid original camera frame time" for a time that is not finite,
// below 0 or above kMaxWorldStepSeconds. Without navigation only the check runs. A wall or tree
// between the focus and the eye puts the drawn eye on it at once; otherwise it glides.
void StepOriginalCamera(WorldCamera& camera, const Navigation* navigation, const CameraFrameInput& input,
                        float seconds);
// The zoom limit for a client height: 13 x height / 768 with the quotient held within 1..2.
float CameraZoomLimit(std::optional<std::int32_t> clientHeight, bool farCamera);

} // namespace native
