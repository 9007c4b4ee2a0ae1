#pragma once
// Small maps for tests: a square field of one ground height, with the given walls.

#include "client/world/navigation.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace native
{

// A field `extent` units square (a multiple of 8) whose ground stands at `height` everywhere
// or as `ground` gives it per sample (x, z in world units).
inline std::unique_ptr<Navigation> FieldTestNavigation(std::uint32_t extent, const std::function<float(float, float)>& ground,
                                                       std::vector<CollisionTriangle> walls = {},
                                                       std::vector<CollisionTriangle> trees = {})
{
    SceneTerrainField terrain;
    terrain.present = true;
    terrain.size = extent / 2 + 1;
    terrain.heights.resize(std::size_t{terrain.size} * terrain.size);
    for (std::uint32_t row = 0; row < terrain.size; ++row)
    {
        for (std::uint32_t column = 0; column < terrain.size; ++column)
        {
            const float y = ground(static_cast<float>(column) * 2.0f, static_cast<float>(row) * 2.0f);
            terrain.heights[std::size_t{row} * terrain.size + column] =
                static_cast<std::uint16_t>(std::lround((y + 200.0f) / 0.02f));
        }
    }
    return BuildWorldNavigation(std::move(terrain), std::move(walls), {1.0f, 0.0f, 1.0f}, std::move(trees));
}

inline std::unique_ptr<Navigation> FlatTestNavigation(float height = 0.0f, std::uint32_t extent = 64,
                                                      std::vector<CollisionTriangle> walls = {})
{
    return FieldTestNavigation(extent, [height](float, float) { return height; }, std::move(walls));
}

// An upright wall across x = `x` from z0 to z1, from y0 to y1: two triangles, both faces
// listed so it blocks from either side.
inline std::vector<CollisionTriangle> WallAcrossX(float x, float z0, float z1, float y0, float y1)
{
    const Vec3 a{x, y0, z0}, b{x, y0, z1}, c{x, y1, z1}, d{x, y1, z0};
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}

} // namespace native
