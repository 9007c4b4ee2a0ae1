/*
 * Computes the water's texel and vertex data on the CPU; the three functions share no state and
 * return fresh values.
 */
#include "client/render/world_rendering_hooks.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace native
{

std::vector<std::uint8_t> BuildWaterBumpMap()
{
    constexpr std::uint32_t kSide = 256;
    std::vector<std::uint8_t> texels(kSide * kSide * 2);
    for (std::uint32_t i = 0; i < kSide; ++i)
        for (std::uint32_t j = 0; j < kSide; ++j)
        {
            // One step along a row or column adds 4 pi / 256, so 256 steps make two whole turns
            // and the map tiles without a seam.
            const double theta = ((j / 256.0 - 0.5) + (i / 256.0 - 0.5)) * 4 * std::numbers::pi;
            const auto at = (std::size_t{i} * kSide + j) * 2;
            // Goes through int8_t because converting a negative double straight to unsigned is
            // undefined; -64 is stored as 0xC0.
            texels[at] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::cos(theta) * 64));
            texels[at + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::sin(theta) * 64));
        }
    return texels;
}

SceneMesh BuildWaterPlaneMesh(float offset)
{
    constexpr float kExtent = 2048;
    constexpr std::uint32_t kColour = 0x723F9E66;
    SceneMesh mesh;
    // The offset shifts both x and z: 2048 gives 0 to 4096.
    mesh.vertices = {{offset - kExtent, 0, offset - kExtent, kColour, 0, 0},
                     {offset + kExtent, 0, offset - kExtent, kColour, 1, 0},
                     {offset + kExtent, 0, offset + kExtent, kColour, 1, 1},
                     {offset - kExtent, 0, offset + kExtent, kColour, 0, 1}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

SceneMesh BuildWaterQuadMesh()
{
    SceneMesh mesh;
    mesh.vertices = {{-1, 0, 1, 0xFFFFFFFF, 0, 0},
                     {1, 0, 1, 0xFFFFFFFF, 1, 0},
                     {-1, 0, -1, 0xFFFFFFFF, 0, 1},
                     {1, 0, -1, 0xFFFFFFFF, 1, 1}};
    // Both triangles wind alike, but opposite to the plane mesh's, which matters under back-face
    // culling.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

} // namespace native
