#pragma once
// A hit rectangle of the interface: x, y, width, height in integer interface pixels, relative to
// a window's origin. contains is half-open (left and top edges inside, right and bottom edges
// outside), the test the modern canvas hovers with; the original windows' PointInRect
// (layout_helpers.h) includes all four edges.

#include <cstdint>

namespace native
{

struct UiRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const UiRect&) const = default;

    bool contains(std::int32_t px, std::int32_t py) const
    {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

} // namespace native
