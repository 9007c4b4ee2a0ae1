#pragma once
// The cooldown sweep: the dark wedge over a 32 x 32 icon that shows how much of a skill's or
// item's cooldown is left. The icon's outline (128 pixels from the middle of the top edge,
// counter-clockwise) is covered in the share the cooldown still has to run; each piece of it
// is a triangle from the icon's centre, drawn as the unit quad through a mask whose transparent
// half hides the quad's fourth corner, so no vertices are written per frame.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

class SceneRenderer;

// One triangle of the sweep: the icon's centre and two points of its outline.
struct SweepTriangle
{
    float centreX = 0, centreY = 0;
    float p1X = 0, p1Y = 0;
    float p2X = 0, p2Y = 0;
};
// The triangles of an icon at (x, y): none when total or remaining is 0; at most eight.
std::vector<SweepTriangle> CooldownSweepTriangles(float x, float y, std::uint32_t total, std::uint32_t remaining);

// The row-major transform that maps the unit quad's corners (0, 0), (1, 0) and (0, 1) to the
// centre, p1 and p2 in clip space.
std::array<float, 16> SweepSegmentTransform(const SweepTriangle& triangle, std::uint32_t uiWidth,
                                            std::uint32_t uiHeight);

inline constexpr std::array<float, 4> kSweepColour{0.0f, 0.0f, 0.0f, 240.0f / 255.0f};

void DrawSweepSegment(SceneRenderer& renderer, platform::gpu::CommandList& list, const SweepTriangle& triangle,
                      std::uint32_t uiWidth, std::uint32_t uiHeight, const std::array<float, 4>& colour);
void DrawCooldownSweep(SceneRenderer& renderer, platform::gpu::CommandList& list, std::int32_t x, std::int32_t y,
                       std::uint32_t total, std::uint32_t remaining, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
