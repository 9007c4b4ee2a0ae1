#pragma once
// Composes what the options window shows into the frame's draw list: the open page's
// controls at the places the hit test uses, with their labels, values and states.

#include "client/features/options/options_view.h"
#include "client/ui/snapshot/options_window_view.h"

namespace native
{

OptionsWindowView BuildOptionsPicture(const OptionsView& view);

// A slider's value text: "2 / 6" (held to 0..steps, cut to a whole number; throws "Invalid
// original option slider value" for steps below 1 or a value that is not finite), or the
// volume's "33%".
std::u16string FormatSliderFraction(float value, std::int32_t steps);
std::u16string FormatSliderPercent(float value, std::int32_t steps);

} // namespace native
