#pragma once
// The character screen has five character slots; the roster, the sign-in driver and the
// screens share the number.

#include <cstddef>

namespace native
{

inline constexpr std::size_t kRosterSlots = 5;

} // namespace native
