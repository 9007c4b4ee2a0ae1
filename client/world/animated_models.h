#pragma once
// The animated world model files in their original form: VANI vertex-animated models and MANI
// motion records of animated buildings (their cooked twins go to the cooked readers).

#include "client/data/cooked/animated_model_records.h"

#include <cstdint>
#include <span>

namespace native
{

// The cooked NMSH "VANI" table or the original file. Throws std::runtime_error.
VaniModel ReadVaniModel(std::span<const std::uint8_t> bytes);

// The cooked NMOT table or the original 108-byte record. Throws std::runtime_error.
ManiAnimation ReadManiAnimation(std::span<const std::uint8_t> bytes);

} // namespace native
