#pragma once
// The window procedure's bag, item information and drop prompt calls, handed to the item
// windows of the world.

#include "client/app/input_host.h"
#include "client/features/skills_party/bag_item_pointer.h"

namespace native
{

// True when the item windows used the input.
bool ItemWindowInput(ItemWindows& items, InputCall which, const InputArgs& args);

} // namespace native
