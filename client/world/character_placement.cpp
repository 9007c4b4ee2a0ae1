/*
 * Samples heights and normals from a square ground grid and builds the matrices that stand models
 * in the world. SampleGroundHeight and SampleGroundNormal check the grid and the point, then rely
 * on InterpolateGroundHeight for raw heights. Matrices hold the model's axes in their first three
 * rows and the position in the last. CharacterPlacementMatrix turns by an angle and
 * MonsterPlacementTransform by a facing vector; the other placements prepare inputs for one of
 * these two.
 */
#include "client/world/character_placement.h"

#include "client/world/locomotion.h"

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Converts to 10000 x 0.02 - 200 = 0 world units.
constexpr float kPlacementOutsideRaw = 10000.0f;

bool GroundGridUsable(const GroundHeightGrid& grid)
{
    // Held in 64 bits so that n * n cannot wrap. A cell spans five samples per side, hence more
    // than 4.
    const std::uint64_t n = grid.samplesPerSide;
    return n > 4 && grid.heights.size() == n * n;
}

bool GroundPointInside(const GroundHeightGrid& grid, float x, float z)
{
    // -0.0 is not below 0 and so counts as inside; NaN fails every comparison.
    const float extent = static_cast<float>(grid.extent);
    return std::isfinite(x) && std::isfinite(z) && x >= 0.0f && z >= 0.0f && x < extent && z < extent;
}

float GroundRawAt(const GroundHeightGrid& grid, std::uint32_t column, std::uint32_t row)
{
    return static_cast<float>(grid.heights[std::size_t{row} * grid.samplesPerSide + column]);
}

// Length-normalised (x, 0, z) as the placement wants it: a zero length stays zero, an infinite
// squared length gives NaN components.
std::array<float, 3> PlacementNormalised(float x, float y, float z)
{
    const float squared = x * x + y * y + z * z;
    if (squared == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    const float length = std::sqrt(squared);
    return {x / length, y / length, z / length};
}

} // namespace

GroundHeightGrid FieldHeightGrid(std::span<const std::uint16_t> heights, std::uint32_t samplesPerSide)
{
    GroundHeightGrid grid;
    grid.samplesPerSide = samplesPerSide;
    // 257 samples give an extent of 512. The grid only views the heights, so the caller must keep
    // them alive while it is in use.
    grid.extent = samplesPerSide > 0 ? (samplesPerSide - 1) * 2 : 0;
    grid.heights = heights;
    return grid;
}

float InterpolateGroundHeight(const GroundHeightGrid& grid, float x, float z)
{
    const float extent = static_cast<float>(grid.extent);
    // The negated tests also send NaN here, before it could reach the integer conversions below.
    if (x < 0.0f || z < 0.0f || !(x < extent) || !(z < extent))
        return kPlacementOutsideRaw;
    const float gx = x * 0.5f;
    const float gz = z * 0.5f;
    // Rounds down to the cell's first sample, a multiple of 4: x = 13 gives gx = 6.5, cx = 4 and,
    // further down, lx = 2.5.
    const auto cx = static_cast<std::uint32_t>(4 * static_cast<std::int64_t>(std::trunc(gx * 0.25f)));
    const auto cz = static_cast<std::uint32_t>(4 * static_cast<std::int64_t>(std::trunc(gz * 0.25f)));
    const std::uint64_t n = grid.samplesPerSide;
    // Fails near the far edge when samplesPerSide - 1 is not a multiple of 4: with 7 samples, x =
    // 9 gives cx = 4, and column 8 does not exist.
    if (std::uint64_t{cx} + 4 >= n || std::uint64_t{cz} + 4 >= n || grid.heights.size() < n * n)
        throw std::runtime_error("Character ground sample outside source cell");
    const float lx = gx - static_cast<float>(cx);
    const float lz = gz - static_cast<float>(cz);
    // The cell's four triangles meet at its centre; a point on a diagonal takes the lz <= lx side.
    std::uint32_t ax = cx, az = cz, bx = cx, bz = cz;
    // The two diagonals, lz = lx and lz = 4 - lx, split the cell into quarters. Corners a and b
    // both start at (cx, cz), and each branch moves only what differs. For lx = 2.5 and lz = 1 the
    // point lies in the low-z quarter, so only bx moves.
    if (lz > lx)
    {
        if (lz < 4.0f - lx)
            bz = cz + 4;
        else
            az = cz + 4, bx = cx + 4, bz = cz + 4;
    }
    else
    {
        if (lz < 4.0f - lx)
            bx = cx + 4;
        else
            ax = cx + 4, bx = cx + 4, bz = cz + 4;
    }
    const double px = cx + 2.0, pz = cz + 2.0, py = GroundRawAt(grid, cx + 2, cz + 2);
    const double ux = ax - px, uy = GroundRawAt(grid, ax, az) - py, uz = az - pz;
    const double vx = bx - px, vy = GroundRawAt(grid, bx, bz) - py, vz = bz - pz;
    // The plane's normal; its y part is never 0 for corners of different columns or rows.
    const double nx = uy * vz - uz * vy;
    const double ny = uz * vx - ux * vz;
    const double nz = ux * vy - uy * vx;
    // Solves the plane equation for the height at (gx, gz). With centre (6, 2) at 100 and corners
    // (4, 0) and (8, 0) at 110, nx = 0, ny = -8 and nz = -40, so the point (6.5, 1) gets 100 + 5 =
    // 105.
    return static_cast<float>(py - (nx * (gx - px) + nz * (gz - pz)) / ny);
}

float SampleGroundHeight(const GroundHeightGrid& grid, float x, float z)
{
    // Checked here because InterpolateGroundHeight answers a point outside with a height instead
    // of an error.
    if (!GroundGridUsable(grid) || !GroundPointInside(grid, x, z))
        throw std::runtime_error("Invalid character ground sample");
    return InterpolateGroundHeight(grid, x, z) * 0.02f - 200.0f;
}

std::array<float, 3> SampleGroundNormal(const GroundHeightGrid& grid, float x, float z, float step)
{
    if (!GroundGridUsable(grid) || !GroundPointInside(grid, x, z))
        throw std::runtime_error("Invalid character ground normal sample");
    // Drops the fraction of the raw height before scaling. It avoids SampleGroundHeight because a
    // neighbour of a point near the border may lie outside the area; such a neighbour counts as
    // height 0 and does not throw.
    const auto height = [&](float sx, float sz)
    { return static_cast<float>(std::trunc(InterpolateGroundHeight(grid, sx, sz))) * 0.02f - 200.0f; };
    const std::array<float, 3> p1{(x - step) * 0.5f, height(x - step, z + step), (z + step) * 0.5f};
    const std::array<float, 3> p2{(x + step) * 0.5f, height(x + step, z + step), (z + step) * 0.5f};
    const std::array<float, 3> p3{x * 0.5f, height(x, z - step), (z - step) * 0.5f};
    const std::array<float, 3> a{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const std::array<float, 3> b{p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    // This order of the edges makes the normal point up: on flat ground only the y part is left,
    // step x step. A step of 0 merges the three corners and gives NaN.
    const std::array<float, 3> cross{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    return {cross[0] / length, cross[1] / length, cross[2] / length};
}

float CharacterBodyScale(std::uint8_t size)
{
    static constexpr float kScales[5] = {0.96f, 0.98f, 1.0f, 1.02f, 1.04f};
    if (size > 4)
        throw std::runtime_error("Invalid character body size");
    return kScales[size];
}

Matrix4 CharacterPlacementMatrix(float x, float y, float z, float facing, std::uint8_t size)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(facing) || size > 4)
        throw std::runtime_error("Invalid character placement/size");
    const float s = CharacterBodyScale(size);
    const float sine = std::sin(facing);
    const float cosine = std::cos(facing);
    // The model's z axis becomes (sin, 0, cos) of the facing, so a quarter turn points it along
    // world +x. The position is not scaled.
    return {{{s * cosine, 0, -s * sine, 0}, {0, s, 0, 0}, {s * sine, 0, s * cosine, 0}, {x, y, z, 1}}};
}

Matrix4 PlaceSelectionCharacter(float groundHeight, std::uint8_t size)
{
    // The angle points the model's z axis along (-1.301, 0, -0.233).
    return CharacterPlacementMatrix(kSelectionSpotX, groundHeight, kSelectionSpotZ, std::atan2(-1.301f, -0.233f),
                                    size);
}

Matrix4 MonsterPlacementTransform(const std::array<float, 3>& p, const std::array<float, 3>& f)
{
    if (!std::isfinite(f[0]) || !std::isfinite(f[2]) || !(f[1] == 0.0f) || !std::isfinite(p[0]) ||
        !std::isfinite(p[1]) || !std::isfinite(p[2]))
        throw std::runtime_error("Invalid monster placement/facing");
    // The facing need not have unit length. For (0, 0, 1), back is (0, 0, -1), side (-1, 0, 0) and
    // up (0, 1, 0). A zero facing passes the check and leaves all three axes zero, which shrinks
    // the model to a point.
    const std::array<float, 3> back = PlacementNormalised(-f[0], 0.0f, -f[2]);
    const std::array<float, 3> side = PlacementNormalised(back[2], 0.0f, -back[0]);
    const std::array<float, 3> up{back[1] * side[2] - back[2] * side[1], back[2] * side[0] - back[0] * side[2],
                                  back[0] * side[1] - back[1] * side[0]};
    return {{{side[0], side[1], side[2], 0},
             {up[0], up[1], up[2], 0},
             {back[0], back[1], back[2], 0},
             {p[0], p[1], p[2], 1}}};
}

Matrix4 NpcHeadingTransform(const std::array<float, 3>& p, std::uint16_t heading)
{
    if (heading > 360)
        throw std::runtime_error("Invalid NPC heading");
    constexpr float kPi = 3.1415927f;
    // Heading 0 gives pi, the same turn as a monster facing (0, 0, 1); 90 gives pi / 2. Size 2
    // below has scale 1.0.
    const float angle = kPi - static_cast<float>(heading) * kPi / 180.0f;
    return CharacterPlacementMatrix(p[0], p[1], p[2], angle, 2);
}

Matrix4 CharacterWorldPlacement(const std::array<float, 3>& p, const std::array<float, 3>& f, std::uint8_t size)
{
    if (size > 4)
        throw std::runtime_error("Invalid character body size");
    const float s = CharacterBodyScale(size);
    Matrix4 m = MonsterPlacementTransform({p[0], p[1] - 0.9f, p[2]}, f);
    // Scales the axes alone; row 3 stays as it is, so the 0.9 drop is the same for every body
    // size.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[row][column] *= s;
    return m;
}

float MonsterGaitSpeed(const MonsterRecord& record, std::uint8_t gait, std::uint8_t level)
{
    // Any gait other than 0 takes the run values.
    return gait == 0 ? MonsterGaitSpeed(record.walkStride, record.walkPeriod, level)
                     : MonsterGaitSpeed(record.runStride, record.runPeriod, level);
}

float NpcLocomotionRate(const NpcActor& actor, bool running)
{
    return NpcGaitSpeed(actor.stride, actor.period, running);
}

} // namespace native
