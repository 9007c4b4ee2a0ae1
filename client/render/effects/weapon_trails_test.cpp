/*
 * Checks the trail's spline and geometry by numbers alone, without drawing: first the curve
 * through its knots and at its ends, then the order, alpha and texture coordinates of the strip
 * and its unrolling into triangles.
 */
#include "client/render/effects/weapon_trails.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(WeaponTrails, TheNaturalSplinePassesItsKnotsWithStraightEnds)
{
    // Squares bend everywhere, so a fit that merely joined the knots with lines would fail the
    // checks on the ends.
    const std::array<float, 5> y{0.0f, 1.0f, 4.0f, 9.0f, 16.0f};
    const std::array<TrailSplineSegment, 4> segments = NaturalSplineSegments(y);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(segments[i].at(0.0f), y[i], 1e-5f);
        EXPECT_NEAR(segments[i].at(1.0f), y[i + 1], 1e-4f);
    }
    // Natural ends: no curvature at either end (2c at m = 0, 2c + 6d at m = 1).
    EXPECT_NEAR(segments[0].c, 0.0f, 1e-4f);
    // This is half the second derivative at m = 1.
    EXPECT_NEAR(segments[3].c + 3.0f * segments[3].d, 0.0f, 1e-4f);
    // A straight line stays straight.
    for (const TrailSplineSegment& s : NaturalSplineSegments({2.0f, 4.0f, 6.0f, 8.0f, 10.0f}))
    {
        // Values rising by 2 must give slope 2 and no higher terms in each piece.
        EXPECT_NEAR(s.b, 2.0f, 1e-5f);
        EXPECT_NEAR(s.c, 0.0f, 1e-5f);
        EXPECT_NEAR(s.d, 0.0f, 1e-5f);
    }
}

TEST(WeaponTrails, TheStripRunsFromTheOldestSampleToTheNewestAndFadesItsBladeEdge)
{
    std::array<TrailPoint, 5> a{}, b{};
    for (std::size_t k = 0; k < 5; ++k)
    {
        // x carries the sample number, so a vertex's x tells which sample it came from.
        a[k] = {static_cast<float>(k), 0.0f, 0.0f};
        b[k] = {static_cast<float>(k), 1.0f, 0.0f};
    }
    const std::array<EftVertex, 42> strip = BuildTrailStrip(a, b, 0x00FF8040u);
    EXPECT_FLOAT_EQ(strip[40].x, 0.0f) << "point 20: the current frame";
    EXPECT_NEAR(strip[0].x, 4.0f, 1e-4f) << "point 0: the oldest";
    // Knot 1 is point 15, and A points lie at even indices, hence vertex 30.
    EXPECT_NEAR(strip[2 * 15].x, 1.0f, 1e-4f) << "knot 1";
    EXPECT_EQ(strip[0].colour, 0x0AFF8040u);
    EXPECT_EQ(strip[1].colour, 0x00FF8040u);
    // The newest B point has n = 20, so its alpha is 4 * 20 = 80, or 0x50.
    EXPECT_EQ(strip[41].colour, 0x50FF8040u);
    EXPECT_FLOAT_EQ(strip[41].u, 20.0f / 21.0f);
    EXPECT_FLOAT_EQ(strip[41].v, 1.0f);

    // Five equal samples collapse to a line and are drawn all the same.
    const std::array<TrailPoint, 5> still{{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}};
    const EftBatch batch = BuildWeaponTrailBatch(still, still, 0x00FFFFFFu);
    ASSERT_EQ(batch.vertices.size(), 120u);
    EXPECT_EQ(batch.sourceBlend, 4);
    EXPECT_EQ(batch.destBlend, 5);
    EXPECT_TRUE(batch.textureName.empty());
    for (const EftVertex& v : batch.vertices)
        EXPECT_FLOAT_EQ(v.y, 2.0f);
    // Triangle i uses strip vertices i - 2, i - 1, i.
    const std::array<EftVertex, 42> flat = BuildTrailStrip(still, still, 0x00FFFFFFu);
    // The second triangle begins at batch vertex 3 with strip vertex 1, and the last batch vertex
    // is strip vertex 41. Since all positions are equal here, colour is what tells the vertices
    // apart.
    EXPECT_EQ(batch.vertices[3].colour, flat[1].colour);
    EXPECT_EQ(batch.vertices[119].colour, flat[41].colour);
}

} // namespace
} // namespace native
