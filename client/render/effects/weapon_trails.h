#pragma once
// The ribbon a swinging blade leaves: the blade's two ends over the last five animation frames,
// smoothed by a natural spline into 21 points per edge and faded towards the past, drawn by the
// effect renderer as one triangle list (blend pair 4, 5; no texture).

#include "client/render/effects/eft_geometry.h"

#include <array>
#include <cstdint>

namespace native
{

// One cubic piece a + b m + c m^2 + d m^3 for m in 0..1.
struct TrailSplineSegment
{
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    float at(float m) const { return a + m * (b + m * (c + m * d)); }
};

// The natural spline through five values at unit spacing.
std::array<TrailSplineSegment, 4> NaturalSplineSegments(const std::array<float, 5>& y);

using TrailPoint = std::array<float, 3>;

// The 42 strip vertices from the blade's ends, sample 0 the current frame and 4 the oldest: A
// and B point n alternate, n = 0 the oldest; the A edge keeps alpha 10, the B edge fades from 0
// (oldest) to 80 (newest); u runs n / 21, v is 0 on A and 1 on B.
std::array<EftVertex, 42> BuildTrailStrip(const std::array<TrailPoint, 5>& a, const std::array<TrailPoint, 5>& b,
                                          std::uint32_t colour);

// The strip as the effect renderer's batch: 40 triangles of the strip, blends 4 and 5, white.
EftBatch BuildWeaponTrailBatch(const std::array<TrailPoint, 5>& a, const std::array<TrailPoint, 5>& b,
                               std::uint32_t colour);

} // namespace native
