#pragma once
// Numbers as the interface shows amounts: the decimal digits with "," between groups of three.

#include <cstdint>
#include <string>

namespace native
{

std::u16string FormatGroupedNumber(std::uint64_t value);

} // namespace native
