#include "client/world/world_marker_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace native
{
namespace
{

constexpr std::size_t kRingVertices = 128 * 3;
constexpr std::size_t kDiscVertices = 160 * 3;
constexpr std::size_t kBeamVertices = 4 * 3;

MarkerCamera FacingCamera(std::array<float, 3> position)
{
    return {{1, 0, 0}, {0, 1, 0}, position};
}

float Distance(const MarkerVertex& a, const MarkerVertex& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The pieces in order and the symbol's triangles by kind (any unknown kind is the shield).
TEST(WorldMarkerMesh, PiecesAndSymbols)
{
    const struct
    {
        std::int32_t symbol;
        bool beam;
        std::size_t symbolTriangles;
    } cases[] = {{0, false, 3}, {1, false, 8}, {2, false, 5}, {7, true, 5}};
    for (const auto& c : cases)
    {
        WorldMarker marker;
        marker.fixedHeight = true;
        marker.symbol = c.symbol;
        marker.beam = c.beam;
        marker.colour = 0xAB102030;
        const MarkerMesh mesh = BuildWorldMarkerMesh(marker, FacingCamera({0, 0, -10}), {});
        const auto& v = mesh.vertices.vertices();
        EXPECT_EQ(v.size(), kRingVertices + (c.beam ? kBeamVertices : 0) + kDiscVertices + c.symbolTriangles * 3)
            << c.symbol;
        EXPECT_EQ(mesh.primitiveKind, 4u);
        EXPECT_EQ(mesh.partCount, 1u);
        EXPECT_TRUE(mesh.indices.empty());
        // Ring middle at 230 and its edges at 0; the symbol three quarters towards white at 242;
        // the colour's top byte never shows.
        EXPECT_EQ(v[0].colour, 0x00102030u);
        EXPECT_EQ(v[1].colour, 0xE6102030u);
        EXPECT_EQ(v.back().colour, 0xF2C3C7CBu) << c.symbol;
    }
}

// The symbol keeps its size on screen: at 100 units it is drawn at scale 2 and raised by it (and
// by a further 0.02 d without the beam); close by the scale stays at 0.42.
TEST(WorldMarkerMesh, SymbolScaleAndHeight)
{
    const struct
    {
        bool beam;
        float cameraZ;
        float scale;
        float centreY;
    } cases[] = {
        {false, -100, 2, 1 + 2 + 2},
        {true, -100, 2, 2.3f + 2},
        {false, -10, 0.42f, 1 + 0.42f + 0.2f},
    };
    for (const auto& c : cases)
    {
        WorldMarker marker;
        marker.fixedHeight = true;
        marker.heightOffset = 1;
        marker.beam = c.beam;
        const float top = c.beam ? 2.3f : 1.0f;
        const MarkerMesh mesh = BuildWorldMarkerMesh(marker, FacingCamera({0, top, c.cameraZ}), {});
        const auto& v = mesh.vertices.vertices();
        const std::size_t disc = kRingVertices + (c.beam ? kBeamVertices : 0);
        const MarkerVertex& centre = v[disc]; // the first band's inner point lies at the centre
        EXPECT_NEAR(centre.y, c.centreY, 1e-4) << c.cameraZ << c.beam;
        EXPECT_EQ(centre.colour >> 24, 64u);
        // The outermost circle (band 4 of segment 0) at 1.35 x scale along the right axis.
        const MarkerVertex& rim = v[disc + 3 * 6 + 1];
        EXPECT_NEAR(Distance(centre, rim), 1.35f * c.scale, 1e-4) << c.cameraZ << c.beam;
        EXPECT_EQ(rim.colour >> 24, 0u);
    }
}

// The ring follows the ground 0.1 above it (96 queries) unless its height is fixed; an empty
// query is an error only where it is needed.
TEST(WorldMarkerMesh, RingOnTheGround)
{
    WorldMarker marker;
    marker.position = {10, 5, 20};
    marker.ringRadius = 2;
    int queries = 0;
    const MarkerGroundQuery ground = [&](float x, float) {
        ++queries;
        return x * 0.5f;
    };
    const MarkerMesh mesh = BuildWorldMarkerMesh(marker, FacingCamera({0, 0, 0}), ground);
    EXPECT_EQ(queries, 96);
    for (std::size_t i = 0; i < kRingVertices; ++i)
    {
        const MarkerVertex& v = mesh.vertices.vertices()[i];
        ASSERT_NEAR(v.y, v.x * 0.5f + 0.1f, 1e-4) << i;
        const float r = std::hypot(v.x - 10, v.z - 20);
        ASSERT_TRUE(std::abs(r - 1.91f) < 1e-4 || std::abs(r - 2) < 1e-4 || std::abs(r - 2.09f) < 1e-4) << r;
    }
    EXPECT_THROW(BuildWorldMarkerMesh(marker, FacingCamera({0, 0, 0}), {}), std::bad_function_call);
    marker.fixedHeight = true;
    const MarkerMesh fixed = BuildWorldMarkerMesh(marker, FacingCamera({0, 0, 0}), {});
    EXPECT_FLOAT_EQ(fixed.vertices.vertices()[0].y, 5.05f);
}

// The beam stands across the camera's horizontal right axis, or across x when that has none.
TEST(WorldMarkerMesh, BeamAcrossTheView)
{
    WorldMarker marker;
    marker.fixedHeight = true;
    marker.beam = true;
    marker.position = {3, 1, 4};
    const struct
    {
        std::array<float, 3> right;
        std::array<float, 3> side;
    } cases[] = {{{0, 1, 0}, {1, 0, 0}}, {{0, 0.5f, 2}, {0, 0, 1}}};
    for (const auto& c : cases)
    {
        const MarkerMesh mesh = BuildWorldMarkerMesh(marker, {c.right, {0, 1, 0}, {0, 0, -50}}, {});
        const auto& v = mesh.vertices.vertices();
        const MarkerVertex& sideBottom = v[kRingVertices];
        const MarkerVertex& centreTop = v[kRingVertices + 2];
        EXPECT_NEAR(sideBottom.x, 3 - 0.28f * c.side[0], 1e-5);
        EXPECT_NEAR(sideBottom.z, 4 - 0.28f * c.side[2], 1e-5);
        EXPECT_EQ(sideBottom.colour >> 24, 0u);
        EXPECT_NEAR(centreTop.y, 3.3f, 1e-5);
        EXPECT_EQ(centreTop.colour >> 24, 31u);
    }
}

} // namespace
} // namespace native
