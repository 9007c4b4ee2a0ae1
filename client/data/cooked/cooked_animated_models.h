#pragma once
// Readers of the cooked animated world models: vertex-animated models (NMSH "VANI") and their
// motion records (NMOT "MANI"). Their loaders choose these readers when the bytes begin with
// the cooked tag.

#include "client/data/cooked/animated_model_records.h"

#include <cstdint>
#include <span>

namespace native
{

// NMSH "VANI"; the model has passed ValidateVaniModel.
VaniModel ReadCookedAnimatedModel(std::span<const std::uint8_t> bytes);

// NMOT "MANI".
ManiAnimation ReadCookedModelMotion(std::span<const std::uint8_t> bytes);

} // namespace native
