/*
 * Turns five recent positions of each blade end into a textured ribbon. NaturalSplineSegments()
 * fits one coordinate at a time, TrailEdgePoints() samples the fitted curves into an edge,
 * BuildTrailStrip() interleaves two edges into strip vertices, and BuildWeaponTrailBatch() unrolls
 * the strip into separate triangles. Samples come in newest first and points go out oldest first,
 * so the order is reversed on the way.
 */
#include "client/render/effects/weapon_trails.h"

namespace native
{

std::array<TrailSplineSegment, 4> NaturalSplineSegments(const std::array<float, 5>& y)
{
    // The reciprocals of the tridiagonal system's pivots: 1/2, 1/3.5, 1/(4 - g1), 1/(4 - g2),
    // 1/(2 - g3).
    constexpr float g0 = 0.5f, g1 = 0.2857143f, g2 = 0.26923078f, g3 = 0.26804125f, g4 = 0.57738096f;
    // The forward sweep for the slopes at the five knots; the lines after it substitute back from
    // the last knot. For values rising by 2 each step, e0 is 3 and all the slopes come out as 2.
    const float e0 = 3.0f * (y[1] - y[0]) * g0;
    const float e1 = (3.0f * (y[2] - y[0]) - e0) * g1;
    const float e2 = (3.0f * (y[3] - y[1]) - e1) * g2;
    const float e3 = (3.0f * (y[4] - y[2]) - e2) * g3;
    std::array<float, 5> slope{};
    slope[4] = (3.0f * (y[4] - y[3]) - e3) * g4;
    slope[3] = e3 - g3 * slope[4];
    slope[2] = e2 - g2 * slope[3];
    slope[1] = e1 - g1 * slope[2];
    slope[0] = e0 - g0 * slope[1];
    std::array<TrailSplineSegment, 4> segments{};
    for (std::size_t i = 0; i < 4; ++i)
    {
        segments[i].a = y[i];
        segments[i].b = slope[i];
        // c and d are chosen so that the piece ends at y[i + 1] with slope[i + 1]; neighbouring
        // pieces then meet without a kink.
        segments[i].c = 3.0f * (y[i + 1] - y[i]) - 2.0f * slope[i] - slope[i + 1];
        segments[i].d = 2.0f * (y[i] - y[i + 1]) + slope[i] + slope[i + 1];
    }
    return segments;
}

namespace
{

// 21 points along one edge: point 20 the current sample, point 0 the oldest.
std::array<TrailPoint, 21> TrailEdgePoints(const std::array<TrailPoint, 5>& samples)
{
    std::array<std::array<TrailSplineSegment, 4>, 3> axes{};
    for (std::size_t axis = 0; axis < 3; ++axis)
        axes[axis] = NaturalSplineSegments({samples[0][axis], samples[1][axis], samples[2][axis], samples[3][axis],
                                            samples[4][axis]});
    std::array<TrailPoint, 21> points{};
    // The loop below starts at i = 1, so the newest sample is set here.
    points[20] = samples[0];
    for (std::size_t segment = 0; segment < 4; ++segment)
        for (std::size_t i = 1; i <= 5; ++i)
        {
            const float m = static_cast<float>(i) / 5.0f;
            // Segment 0 fills points 19 down to 15 and segment 3 fills 4 down to 0; i = 5 lands on
            // the next knot, so shared knots are written once.
            TrailPoint& point = points[20 - 5 * segment - i];
            for (std::size_t axis = 0; axis < 3; ++axis)
                point[axis] = axes[axis][segment].at(m);
        }
    return points;
}

} // namespace

std::array<EftVertex, 42> BuildTrailStrip(const std::array<TrailPoint, 5>& a, const std::array<TrailPoint, 5>& b,
                                          std::uint32_t colour)
{
    const std::array<TrailPoint, 21> edgeA = TrailEdgePoints(a);
    const std::array<TrailPoint, 21> edgeB = TrailEdgePoints(b);
    std::array<EftVertex, 42> strip{};
    for (std::uint32_t n = 0; n < 21; ++n)
    {
        // The newest point reaches 20/21, not 1.
        const float u = static_cast<float>(n) / 21.0f;
        // The alpha is combined with OR, so the colour must come with a zero top byte for these
        // values to hold. At n = 20 the B edge gets 80, or 0x50.
        strip[2 * n] = {edgeA[n][0], edgeA[n][1], edgeA[n][2], colour | 0x0A000000u, u, 0.0f};
        strip[2 * n + 1] = {edgeB[n][0], edgeB[n][1], edgeB[n][2], colour | ((4u * n) << 24), u, 1.0f};
    }
    return strip;
}

EftBatch BuildWeaponTrailBatch(const std::array<TrailPoint, 5>& a, const std::array<TrailPoint, 5>& b,
                               std::uint32_t colour)
{
    const std::array<EftVertex, 42> strip = BuildTrailStrip(a, b, colour);
    EftBatch batch;
    batch.sourceBlend = 4;
    batch.destBlend = 5;
    batch.vertices.reserve(120);
    // 42 strip vertices give 40 triangles and so 120 vertices. Their winding alternates, which
    // works because the effect renderer turns culling off for unprojected batches with loose
    // vertices.
    for (std::size_t i = 2; i < strip.size(); ++i)
    {
        batch.vertices.push_back(strip[i - 2]);
        batch.vertices.push_back(strip[i - 1]);
        batch.vertices.push_back(strip[i]);
    }
    return batch;
}

} // namespace native
