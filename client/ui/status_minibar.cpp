/*
 * Clamps one axis of a status bar to the viewport, after rejecting a viewport extent outside the
 * accepted range.
 */
#include "client/ui/status_minibar.h"

#include <stdexcept>

namespace native
{

std::int32_t CheckStatusMinibarViewport(std::int32_t value, std::int32_t extent, std::int32_t viewportExtent)
{
    if (viewportExtent < 1 || viewportExtent > 32768)
    {
        throw std::runtime_error("Invalid original status-minibar viewport");
    }
    if (value < 0)
    {
        value = 0;
    }
    // The 64-bit sum keeps a value near INT32_MAX from overflowing.
    if (static_cast<std::int64_t>(value) + extent > viewportExtent)
    {
        value = viewportExtent - extent;
    }
    return value;
}

} // namespace native
