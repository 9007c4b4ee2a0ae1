#pragma once
// The world session's claim windows (welcome back, Ascension), the mode badges, the NPCs' Warrior
// Reward and opponent choice windows and the gambling house's panel, as the frame shows them and
// the routed input reaches them.

#include "client/app/input_host.h"

namespace native
{

class WorldEntryFlow;
struct WindowRouting;
struct UiFrameSnapshot;

void FillClaimWindows(WorldEntryFlow& world, const WindowRouting& pointer, UiFrameSnapshot& snapshot);
bool ClaimWindowInput(WorldEntryFlow& world, const WindowRouting& pointer, InputCall which, const InputArgs& args);

} // namespace native
