#pragma once
// Placement rule of the world screen's two draggable status bars.

#include <cstdint>

namespace native
{

// Keeps one corner coordinate of a bar inside the viewport: a negative value becomes 0, and
// a value whose far edge would pass the viewport edge becomes viewport - extent (negative
// when the viewport is narrower than the bar). Throws "Invalid original status-minibar
// viewport" for a viewport extent outside 1..32768.
std::int32_t CheckStatusMinibarViewport(std::int32_t value, std::int32_t extent, std::int32_t viewportExtent);

} // namespace native
