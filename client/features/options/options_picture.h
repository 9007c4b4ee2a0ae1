#pragma once
// Composes what the options window shows into the frame's draw list: the open page's
// controls at the places the hit test uses, with their labels, values and states.

#include "client/features/options/options_view.h"
#include "client/ui/snapshot/options_window_view.h"

namespace native
{

OptionsWindowView BuildOptionsPicture(const OptionsView& view);

} // namespace native
