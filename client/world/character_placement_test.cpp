#include "client/world/character_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

std::string PlacementFailure(const auto& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

// A 9 x 9 grid: two cells of four steps a side, extent 16, flat at raw 10,000 (height 0).
struct PlacementGrid
{
    std::vector<std::uint16_t> heights = std::vector<std::uint16_t>(81, 10000);
    GroundHeightGrid grid() const { return FieldHeightGrid(heights, 9); }
    std::uint16_t& at(std::uint32_t column, std::uint32_t row) { return heights[row * 9 + column]; }
};

// Each quarter of a cell is its own plane through the centre and two corners: a raised corner
// lifts only the two quarters that touch it, and a point on a diagonal takes the lz <= lx side.
TEST(CharacterPlacement, GroundFollowsTheFourTrianglesOfACell)
{
    PlacementGrid field;
    field.at(0, 4) = 10100; // the corner (cx, cz + 4) of the first cell, 2 units up
    const GroundHeightGrid grid = field.grid();
    // Left quarter (lz > lx, lz < 4 - lx): grid point (0.5, 2) is world (1, 4).
    EXPECT_NEAR(InterpolateGroundHeight(grid, 1.0f, 4.0f), 10037.5f, 1e-3f);
    // Top quarter (lz > lx, lz >= 4 - lx): grid (2, 3.5) = world (4, 7).
    EXPECT_NEAR(InterpolateGroundHeight(grid, 4.0f, 7.0f), 10037.5f, 1e-3f);
    // Bottom and right quarters do not touch the corner; the diagonals are shared edges.
    EXPECT_FLOAT_EQ(InterpolateGroundHeight(grid, 4.0f, 1.0f), 10000.0f);
    EXPECT_FLOAT_EQ(InterpolateGroundHeight(grid, 7.0f, 4.0f), 10000.0f);
    EXPECT_FLOAT_EQ(InterpolateGroundHeight(grid, 2.0f, 2.0f), 10000.0f);
    field.at(4, 0) = 10100; // now the bottom quarter rises toward (cx + 4, cz)
    EXPECT_NEAR(InterpolateGroundHeight(field.grid(), 4.0f, 1.0f), 10037.5f, 1e-3f);
    EXPECT_NEAR(SampleGroundHeight(field.grid(), 4.0f, 1.0f), 0.75f, 1e-4f);
    // Unlike a bilinear blend of the four corners, the cell's centre sample alone decides the
    // middle of the cell.
    field.at(2, 2) = 10200;
    EXPECT_NEAR(SampleGroundHeight(field.grid(), 4.0f, 4.0f), 4.0f, 1e-4f);
    // Outside the area the raw value is 10,000.
    EXPECT_FLOAT_EQ(InterpolateGroundHeight(grid, 16.0f, 1.0f), 10000.0f);
    EXPECT_FLOAT_EQ(InterpolateGroundHeight(grid, -1.0f, 1.0f), 10000.0f);
}

// A cell must lie wholly inside the grid: 513 samples cover 1024 units to the last cell, 512 do
// not; bad grids and points fail with their own texts.
TEST(CharacterPlacement, GroundSamplesRefuseWhatTheyCannotUse)
{
    std::vector<std::uint16_t> big(513u * 513u, 10000);
    GroundHeightGrid grid{1024, 513, big};
    EXPECT_FLOAT_EQ(SampleGroundHeight(grid, 1023.9f, 1023.9f), 0.0f);
    std::vector<std::uint16_t> short_(512u * 512u, 10000);
    GroundHeightGrid shortGrid{1024, 512, short_};
    EXPECT_EQ(PlacementFailure([&] { SampleGroundHeight(shortGrid, 1023.9f, 3.0f); }),
              "Character ground sample outside source cell");

    PlacementGrid field;
    const GroundHeightGrid flat = field.grid();
    EXPECT_FLOAT_EQ(SampleGroundHeight(flat, -0.0f, 3.0f), 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [x, z] : std::vector<std::pair<float, float>>{{nan, 1}, {-0.5f, 1}, {16, 1}, {1, 16}})
    {
        EXPECT_EQ(PlacementFailure([&] { SampleGroundHeight(flat, x, z); }), "Invalid character ground sample");
        EXPECT_EQ(PlacementFailure([&] { SampleGroundNormal(flat, x, z, 1); }),
                  "Invalid character ground normal sample");
    }
    GroundHeightGrid small{8, 4, std::span(field.heights).first(16)};
    EXPECT_EQ(PlacementFailure([&] { SampleGroundHeight(small, 1, 1); }), "Invalid character ground sample");
    GroundHeightGrid mismatched{16, 9, std::span(field.heights).first(80)};
    EXPECT_EQ(PlacementFailure([&] { SampleGroundHeight(mismatched, 1, 1); }), "Invalid character ground sample");
}

// Flat ground points straight up; ground rising toward +x leans the normal toward -x.
TEST(CharacterPlacement, GroundNormalPointsUpAndLeansAwayFromASlope)
{
    PlacementGrid field;
    std::array<float, 3> up = SampleGroundNormal(field.grid(), 6.0f, 6.0f, 1.0f);
    EXPECT_FLOAT_EQ(up[0], 0.0f);
    EXPECT_FLOAT_EQ(up[1], 1.0f);
    EXPECT_FLOAT_EQ(up[2], 0.0f);
    for (std::uint32_t row = 0; row < 9; ++row)
        for (std::uint32_t column = 0; column < 9; ++column)
            field.at(column, row) = static_cast<std::uint16_t>(10000 + 50 * column);
    const std::array<float, 3> slope = SampleGroundNormal(field.grid(), 6.0f, 6.0f, 1.0f);
    EXPECT_LT(slope[0], 0.0f);
    EXPECT_GT(slope[1], 0.0f);
    EXPECT_NEAR(slope[2], 0.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(slope[0], slope[1], slope[2]), 1.0f, 1e-6f);
}

// Body sizes 0..4 scale the character; the selection spot faces along (-1.301, -0.233).
TEST(CharacterPlacement, BodySizeScalesAndTheSelectionSpotFacesItsWay)
{
    EXPECT_FLOAT_EQ(CharacterBodyScale(0), 0.96f);
    EXPECT_FLOAT_EQ(CharacterBodyScale(4), 1.04f);
    EXPECT_EQ(PlacementFailure([] { CharacterBodyScale(5); }), "Invalid character body size");
    EXPECT_EQ(PlacementFailure([] { CharacterPlacementMatrix(0, 0, 0, 0, 5); }), "Invalid character placement/size");
    EXPECT_EQ(PlacementFailure([] { CharacterPlacementMatrix(0, std::numeric_limits<float>::infinity(), 0, 0, 2); }),
              "Invalid character placement/size");
    EXPECT_EQ(CharacterPlacementMatrix(1, 2, 3, 0, 2), (Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}}));

    const Matrix4 m = PlaceSelectionCharacter(2.5f, 4);
    const float length = std::hypot(1.301f, 0.233f);
    EXPECT_NEAR(m[2][0], -1.301f / length * 1.04f, 1e-5f);
    EXPECT_NEAR(m[2][2], -0.233f / length * 1.04f, 1e-5f);
    EXPECT_FLOAT_EQ(m[1][1], 1.04f);
    EXPECT_EQ(m[3], (std::array<float, 4>{272.10208f, 2.5f, 179.5853f, 1}));
}

TEST(CharacterPlacement, MonsterNpcAndCharacterTransforms)
{
    EXPECT_EQ(MonsterPlacementTransform({10, 2, 30}, {0, 0, 1}),
              (Matrix4{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {10, 2, 30, 1}}}));
    const std::array<float, 3> position{5, 6, 7};
    EXPECT_EQ(MonsterPlacementTransformAt(position, std::vector<float>{0, 0, 1}),
              MonsterPlacementTransform(position, {0, 0, 1}));
    const Matrix4 still = MonsterPlacementTransform({1, 2, 3}, {0, 0, 0});
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(still[row], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(PlacementFailure([] { MonsterPlacementTransform({0, 0, 0}, {1, 0.0001f, 0}); }),
              "Invalid monster placement/facing");
    EXPECT_EQ(PlacementFailure([] { MonsterPlacementTransform({0, 0, 0}, {1, std::nanf(""), 0}); }),
              "Invalid monster placement/facing");

    // Heading 0 turns by pi, 180 by 0, 360 by -pi; 361 fails.
    EXPECT_EQ(NpcHeadingTransform({1, 2, 3}, 180), CharacterPlacementMatrix(1, 2, 3, 0, 2));
    EXPECT_EQ(NpcHeadingTransform({1, 2, 3}, 0), CharacterPlacementMatrix(1, 2, 3, 3.1415927f, 2));
    EXPECT_EQ(NpcHeadingTransform({1, 2, 3}, 360), CharacterPlacementMatrix(1, 2, 3, -3.1415927f, 2));
    EXPECT_EQ(PlacementFailure([] { NpcHeadingTransform({0, 0, 0}, 361); }), "Invalid NPC heading");

    const Matrix4 world = CharacterWorldPlacement({0, 10, 0}, {0, 0, 1}, 4);
    EXPECT_EQ(world[3], (std::array<float, 4>{0, 9.1f, 0, 1}));
    EXPECT_FLOAT_EQ(world[0][0], -1.04f);
    EXPECT_FLOAT_EQ(world[1][1], 1.04f);
    EXPECT_EQ(PlacementFailure([] { CharacterWorldPlacement({0, 0, 0}, {0, 0, 1}, 5); }),
              "Invalid character body size");
}

TEST(CharacterPlacement, GaitRatesComeFromTheTableRecords)
{
    MonsterRecord monster;
    monster.walkStride = 10;
    monster.walkPeriod = 1000;
    monster.runStride = 20;
    monster.runPeriod = 0;
    EXPECT_FLOAT_EQ(MonsterGaitSpeed(monster, 0, 2), 9.7f);
    EXPECT_FLOAT_EQ(MonsterGaitSpeed(monster, 0, 0), 5.7f);
    EXPECT_TRUE(std::isinf(MonsterGaitSpeed(monster, 1, 2)));

    NpcActor actor;
    actor.stride = 30;
    actor.period = 1000;
    EXPECT_FLOAT_EQ(NpcLocomotionRate(actor, false), 30.0f);
    EXPECT_EQ(PlacementFailure([&] { NpcLocomotionRate(actor, true); }), "Unsupported NPC locomotion rate");
    actor.period = 0;
    EXPECT_EQ(PlacementFailure([&] { NpcLocomotionRate(actor, false); }),
              "NPC movement stride/period must be positive");
}

} // namespace
} // namespace native
