#pragma once
// The sky dome model ("Sky\sky.3DO") as one white mesh the renderer draws around the camera,
// and the colour helpers of the scene builder and the world-object renderer.

#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <span>

namespace native
{

// Throws std::runtime_error naming the fault ("Truncated sky dome", ...).
SceneMesh ReadSkyDome(std::span<const std::uint8_t> bytes);

struct ShadedVertex
{
    std::array<float, 3> normal{};
    std::array<float, 3> position{};
    std::array<float, 3> colour{};
    std::uint8_t derived = 0;
};

struct ShadingPoint
{
    std::array<float, 3> position{};
    std::array<float, 3> colour{};
};

// keepOwnColour copies the point's colour; otherwise the colour is mid-grey and the normal is
// the inverse transpose of the matrix's upper-left 3 x 3 applied to (1, 1, 1) / sqrt(3).
// The matrix is row-major, 4 x 4.
ShadedVertex MakeShadedVertex(bool keepOwnColour, const ShadingPoint& point, const std::array<float, 16>& matrix);

// 0xAARRGGBB with alpha 255; each channel clamped to 0..1, scaled to 255 and rounded half up.
std::uint32_t PackRgb(float red, float green, float blue);
std::uint32_t RelightColour(std::uint32_t colour, float weight, const std::array<float, 3>& light);
float GreyLevel(float x, float y, float z);
std::array<float, 6> WorldLightColours(bool dimmed);

} // namespace native
