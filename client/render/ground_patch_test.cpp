/*
 * Checks height sampling, the patch mesh, the projector matrices and the shadow choice against
 * numbers worked out by hand. The sampling tests use a field whose values spell out their own row
 * and column, so a wrong index can be read from the failure. The projection test runs the whole
 * chain from the projector's view through the extents to the texture rows. The last test pins down
 * the multiplication order which that chain relies on.
 */
#include "client/render/ground_patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace native
{
namespace
{

// A square field whose sample at (row, column) is row * 1000 + column.
struct NumberedField
{
    // Values are cut to 16 bits, so the numbering holds up to row 65, column 535. The tests read
    // no row beyond 56.
    explicit NumberedField(std::uint32_t side) : samples(side * side)
    {
        for (std::uint32_t r = 0; r < side; ++r)
            for (std::uint32_t c = 0; c < side; ++c)
                samples[r * side + c] = static_cast<std::uint16_t>(r * 1000 + c);
        // The field points into this object's own vector, so it is valid only while the object
        // lives, and a copy would still refer to the original's samples.
        field = {samples.data(), side, side * side};
    }
    std::vector<std::uint16_t> samples;
    HeightField field;
};

TEST(GroundPatch, SamplesCornersAndCentresAroundThePoint)
{
    NumberedField f(513);
    PatchHeights h{};
    ASSERT_TRUE(SampleGroundPatchHeights(f.field, 100, 100, h));
    // 100 holds 12 whole steps of 8, so the patch starts at 4 * 12 - 4 = 44 in both directions.
    // Corners go on to 44 + 12 = 56, and centres run from 46 to 54.
    EXPECT_EQ(44044.0f, h[0]);
    EXPECT_EQ(44056.0f, h[3]);
    EXPECT_EQ(56044.0f, h[12]);
    EXPECT_EQ(46046.0f, h[16]);
    EXPECT_EQ(54054.0f, h[24]);

    EXPECT_FALSE(SampleGroundPatchHeights(f.field, 13, 0, h)); // the patch would start at row -4
    // A default field has a row length of 0 and is refused before its null sample pointer is read.
    EXPECT_FALSE(SampleGroundPatchHeights(HeightField{}, 100, 100, h));
}

TEST(GroundPatch, SamplesPastTheFieldTakeItsLastColumnNotTheNextRow)
{
    // With x = 16 the first column is 4 * 2 - 4 = 4, and with z = 8 the first row is 0.
    NumberedField f(4);
    PatchHeights h{};
    // Columns start at 4, the row length: every column is the last one of its row.
    ASSERT_TRUE(SampleGroundPatchHeights(f.field, 16, 8, h));
    EXPECT_EQ(3.0f, h[0]);    // row 0, column 3 (not row 1's first sample)
    EXPECT_EQ(3003.0f, h[4]); // row 4 is past the field: the last row
    EXPECT_EQ(3003.0f, h[15]);
    EXPECT_EQ(2003.0f, h[16]); // centre at row 2
}

TEST(GroundPatch, MeshFollowsTheHeightsInThreeByThreeCells)
{
    PatchHeights h;
    // 10000 * 0.02 - 200 is 0, so every vertex should lie at the lift alone.
    h.fill(10000);
    const GroundPatchMesh mesh = BuildProjectedGroundPatch(13, 0, h, 0.01f);
    ASSERT_EQ(25u, mesh.vertices.size());
    ASSERT_EQ(108u, mesh.indices.size());
    for (const auto& v : mesh.vertices)
        EXPECT_NEAR(0.01f, v.y, 1e-4f);
    // x = 13 holds one step, giving -8 + 8 = 0, while z = 0 holds none and stays at -8.
    EXPECT_EQ(0.0f, mesh.vertices[0].x);
    EXPECT_EQ(-8.0f, mesh.vertices[0].z);
    EXPECT_EQ(20.0f, mesh.vertices[24].x); // last centre: 0 + 16 + 4
    // The first cell has centre 16 and corners 0, 1, 4 and 5.
    EXPECT_EQ((std::vector<std::uint32_t>{16, 1, 0, 16, 0, 4, 16, 4, 5, 16, 5, 1}),
              std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 12));
}

TEST(GroundPatch, ProjectedTransformMapsThePositionToTheTextureCentre)
{
    const std::array<float, 3> p{10, 5, 20};
    // The eye stands at (10, 55, 40) and looks down toward negative z.
    const Matrix4 view = ProjectorFrame(p, 20);
    float ex = 0, ey = 0;
    // The corners of a 24-unit square around the point, in projector space.
    for (float dx : {-12.0f, 12.0f})
        for (float dz : {-12.0f, 12.0f})
        {
            const std::array<float, 4> w{p[0] + dx, p[1], p[2] + dz, 1};
            std::array<float, 3> v{};
            // A row vector times the view matrix; the w of 1 brings in the translation from row 3.
            for (int j = 0; j < 3; ++j)
                v[j] = w[0] * view[0][j] + w[1] * view[1][j] + w[2] * view[2][j] + w[3] * view[3][j];
            ExtendProjectedExtent(v, ex, ey);
        }
    const Matrix4 projection = MakeProjectorTransform(ex, ey, 1, 100);
    EXPECT_FLOAT_EQ(static_cast<float>(0.98 / double{ex}), projection[0][0]);
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const auto rows = MakeProjectedPatchTransform(identity, view, projection);
    auto project = [&](float x, float y, float z)
    {
        // Row 2 holds the divisor q, so u and v come out after dividing by it.
        auto d = [&](int r) { return x * rows[r][0] + y * rows[r][1] + z * rows[r][2] + rows[r][3]; };
        return std::array<float, 2>{d(0) / d(2), d(1) / d(2)};
    };
    // The point lies on the projector's axis, where x and y are 0 in view space, so it must land
    // in the middle.
    const auto centre = project(p[0], p[1], p[2]);
    EXPECT_NEAR(0.5f, centre[0], 1e-5f);
    EXPECT_NEAR(0.5f, centre[1], 1e-5f);
    // Looking toward negative z, the projector has its right axis along negative x, so this corner
    // falls near u = 0.01.
    const auto corner = project(p[0] + 12, p[1], p[2] + 12);
    EXPECT_GE(corner[0], 0.0f);
    EXPECT_LE(corner[0], 1.0f);
    EXPECT_NEAR(0.99f, corner[1], 1e-4f); // the nearest corner sets the extent: 1 % inside the edge
}

TEST(GroundPatch, ShadowCasterKinds)
{
    // NaN fails every comparison, so it must be treated as a small distance and give kind 2.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The braces below fill the caster kind, camera distance, simple shadows, the two
        // suppression flags and the model, in that order.
        ShadowCasterDescription entity;
        int kind;
    } cases[] = {
        {{1, 0, false, false, false, 55}, 0},  {{2, 0, false, true, false, 1}, 0},
        {{3, 0, false, false, true, 1}, 0},    {{3, 50, true, false, false, 1}, 1},
        {{3, 50, false, false, false, 1}, 2},  {{2, 12, false, false, false, 1}, 1},
        {{2, 8, false, false, false, 1}, 2},   {{1, 8, true, false, false, 1}, 1},
        {{1, nan, false, false, false, 1}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, ShadowCasterKind(c.entity))
            << c.entity.casterKind << " " << c.entity.cameraDistance;
}

TEST(GroundPatch, SmallShadowCasterEndsAtTenAndNeverWithTheFlag)
{
    // Ten itself still counts as small, and any nonzero flag, not just 1, rules a caster out.
    EXPECT_TRUE(IsSmallShadowCaster(10.0f, 0));
    EXPECT_FALSE(IsSmallShadowCaster(10.001f, 0));
    EXPECT_FALSE(IsSmallShadowCaster(0.0f, 1));
    EXPECT_FALSE(IsSmallShadowCaster(10.0f, 7));
}

TEST(ScenePassHelpers, MultiplyMatricesComposesRowVectorTransforms)
{
    const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix4 m{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    EXPECT_EQ(m, MultiplyMatrices(identity, m));
    EXPECT_EQ(m, MultiplyMatrices(m, identity));
    // The offset sits in the bottom row, as row vectors require. Scaling after the move doubles 5
    // to 10; the opposite order would leave it at 5.
    const Matrix4 translate{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
    const Matrix4 scale{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(10.0f, MultiplyMatrices(translate, scale)[3][0]); // translate first, then scale
}

} // namespace
} // namespace native
