#include "client/app/input_host.h"
#include "client/app/mouse_routing.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"

namespace native
{

bool WorldFrameInput(WorldEntryFlow& world, InputCall which, const InputArgs& args)
{
    WorldFrame& frame = world.frame();
    if (which == InputCall::ResetWorldInput)
    {
        frame.resetInput();
        return true;
    }
    WorldState* state = world.worldState();
    if (!world.inWorld() || !state)
    {
        return false;
    }
    switch (which)
    {
    case InputCall::applyMovementKey:
        frame.setKey(static_cast<std::uint8_t>(args.virtualKey & 0xFF), args.flag);
        return true;
    case InputCall::worldClick:
        // The renderer's pick under the pointer arrives with the world's drawing of nearby
        // characters; without one the click chooses nothing.
        frame.HandleWorldClick(*state, std::nullopt);
        return true;
    default:
        return false;
    }
}

void TakeWorldCameraInput(WorldFrame& frame, WindowRouting& routing)
{
    WorldCamera& camera = frame.camera;
    camera.mouseLookActive = routing.rightDragActive;
    // The window bounds what it gathers; the sums here stay within twice that.
    camera.mouseDelta[0] += routing.cameraYawInput;
    camera.mouseDelta[1] += routing.cameraPitchInput;
    camera.wheelDelta += static_cast<float>(routing.cameraZoomInput);
    routing.cameraYawInput = 0;
    routing.cameraPitchInput = 0;
    routing.cameraZoomInput = 0;
    if (routing.cameraResetRequested)
    {
        routing.cameraResetRequested = false;
        frame.resetCameraBehind();
    }
}

void TakeWorldCameraInput(WorldEntryFlow& world, WindowRouting& routing)
{
    if (world.inWorld())
    {
        TakeWorldCameraInput(world.frame(), routing);
    }
}

} // namespace native
