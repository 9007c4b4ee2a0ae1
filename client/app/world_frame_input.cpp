#include "client/app/input_host.h"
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

} // namespace native
