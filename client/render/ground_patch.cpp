/*
 * Builds a 24-unit square of terrain mesh around a point, makes the matrices that project a
 * texture onto it, and picks the kind of shadow an entity casts. The height sampler and the vertex
 * writer round the point in the same way, so both need the same x and z. For the projection,
 * points taken through ProjectorFrame widen the extents, which then scale MakeProjectorTransform,
 * and MakeProjectedPatchTransform joins view and projection. Points are row vectors, so the matrix
 * applied first stands on the left.
 */
#include "client/render/ground_patch.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// Whole 8-unit steps, rounded toward zero: 100 gives 12, and both 5 and -5 give 0.
std::int64_t Steps(float v)
{
    return -static_cast<std::int64_t>(std::trunc(-v / 8.0f));
}

// The vector must not have length zero, as the length is a divisor.
std::array<float, 3> Normalize(std::array<float, 3> v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

std::array<float, 3> Cross(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

bool SampleGroundPatchHeights(const HeightField& field, float x, float z, PatchHeights& heights)
{
    // Samples lie 2 units apart, so a cell of 8 units spans 4 of them. The patch starts one cell
    // before the point's own: x = 100 gives column 4 * 12 - 4 = 44.
    const std::int64_t cx = 4 * Steps(x) - 4;
    const std::int64_t cz = 4 * Steps(z) - 4;
    const std::int64_t rowLength = field.rowLength;
    // A coordinate below 8 would put the start at -4 or lower and is refused. A patch running over
    // the far edge is accepted and clamped below.
    if (cx < 0 || cz < 0 || rowLength < cx || rowLength < cz || field.sampleCount == 0 || !field.samples ||
        rowLength == 0)
        return false;
    // Rows and columns stop at the last one of the field: a column equal to the row length
    // would be the first sample of the next row.
    const std::int64_t last = rowLength - 1;
    auto sample = [&](std::int64_t row, std::int64_t column)
    {
        // The outer minimum covers a field that has fewer rows than columns.
        const std::int64_t index = std::min<std::int64_t>(
            std::min(row, last) * rowLength + std::min(column, last), field.sampleCount - 1);
        return static_cast<float>(field.samples[index]);
    };
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            heights[4 * r + k] = sample(cz + 4 * r, cx + 4 * k);
    // Centres lie two samples, or 4 units, in from their cell's first corner.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            heights[16 + 3 * r + k] = sample(cz + 2 + 4 * r, cx + 2 + 4 * k);
    return true;
}

void WriteProjectedGroundPatchVertices(float x, float z, const PatchHeights& heights, float lift,
                                       GroundPatchVertices& vertices)
{
    // The same corner in world units: x = 100 gives -8 + 96 = 88, which is column 44 times 2.
    const float bx = -8.0f - 8.0f * std::trunc(-x / 8.0f);
    const float bz = -8.0f - 8.0f * std::trunc(-z / 8.0f);
    // A raw sample of 10000 means height 0, which leaves just the lift.
    auto height = [&](int i) { return heights[i] * 0.02f + lift - 200.0f; };
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            vertices[4 * r + k] = {bx + 8.0f * k, height(4 * r + k), bz + 8.0f * r, 0xFFFFFFFFu, 0, 0};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            vertices[16 + 3 * r + k] = {
                bx + 8.0f * k + 4, height(16 + 3 * r + k), bz + 8.0f * r + 4, 0xFFFFFFFFu, 0, 0};
}

GroundPatchMesh BuildProjectedGroundPatch(float x, float z, const PatchHeights& heights, float lift)
{
    GroundPatchMesh mesh;
    GroundPatchVertices vertices;
    WriteProjectedGroundPatchVertices(x, z, heights, lift, vertices);
    mesh.vertices.assign(vertices.begin(), vertices.end());
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            // Each cell is a fan of four triangles around its centre c; its corners are a, a + 1,
            // a + 4 and a + 5. Row 1, column 2 has c = 21 and a = 6.
            const std::uint32_t c = 16 + 3 * r + k;
            const std::uint32_t a = 4 * r + k;
            mesh.indices.insert(mesh.indices.end(),
                                {c, a + 1, a, c, a, a + 4, c, a + 4, a + 5, c, a + 5, a + 1});
        }
    return mesh;
}

Matrix4 ProjectorFrame(const std::array<float, 3>& p, float eyeOffset)
{
    const std::array<float, 3> eye{p[0], p[1] + 50.0f, p[2] + eyeOffset};
    // The view direction runs from the eye back to the point. With an offset of 0 it would be
    // parallel to the up vector, and the cross product below would have no length.
    const std::array<float, 3> zAxis = Normalize({0.0f, -50.0f, -eyeOffset});
    const std::array<float, 3> xAxis = Normalize(Cross({0, 1, 0}, zAxis));
    const std::array<float, 3> yAxis = Cross(zAxis, xAxis);
    return {{{xAxis[0], yAxis[0], zAxis[0], 0},
             {xAxis[1], yAxis[1], zAxis[1], 0},
             {xAxis[2], yAxis[2], zAxis[2], 0},
             {-Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1}}};
}

void ExtendProjectedExtent(const std::array<float, 3>& v, float& extentX, float& extentY)
{
    // Running maxima over several points, so the caller starts both at 0. The depth v[2] must not
    // be 0.
    extentX = std::max(extentX, std::fabs(v[0] / v[2]));
    extentY = std::max(extentY, std::fabs(v[1] / v[2]));
}

Matrix4 MakeProjectorTransform(float extentX, float extentY, float nearPlane, float farPlane)
{
    // Depth maps the near plane to 0 and the far plane to 1. The factor 0.98 places the widest
    // point at 0.5 + 0.49 = 0.99 of the texture, just inside its edge.
    const float f = farPlane / (farPlane - nearPlane);
    return {{{static_cast<float>(0.98 / double{extentX}), 0, 0, 0},
             {0, static_cast<float>(0.98 / double{extentY}), 0, 0},
             {0, 0, f, 1},
             {0, 0, -f * nearPlane, 0}}};
}

std::array<std::array<float, 4>, 3> MakeProjectedPatchTransform(const Matrix4&, const Matrix4& view,
                                                                const Matrix4& projection)
{
    // Moves -1..1 to 0..1 and flips y, since texture rows run downward.
    const Matrix4 toTexture{{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    const Matrix4 t = MultiplyMatrices(MultiplyMatrices(view, projection), toTexture);
    std::array<std::array<float, 4>, 3> rows{};
    // Depth, column 2, is left out; column 3 is the divisor q. The columns are stored as rows, so
    // each coordinate is one dot product with (x, y, z, 1).
    const int columns[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4; ++i)
            rows[r][i] = t[i][columns[r]];
    return rows;
}

int ShadowCasterKind(const ShadowCasterDescription& e)
{
    // The exclusions come first and override the rest. Kind 3 then ignores the distance, while
    // other kinds get the silhouette up to a distance of 10 unless simple shadows are on.
    if (e.casterKind == 1 && e.model == 55)
        return 0;
    if ((e.casterKind == 2 || e.casterKind == 3) && (e.suppressedOne || e.suppressedTwo))
        return 0;
    if (e.casterKind == 3)
        return e.simpleShadows ? 1 : 2;
    return IsSmallShadowCaster(e.cameraDistance, e.simpleShadows ? 1 : 0) ? 2 : 1;
}

bool CastsNoShadow(int kind, std::uint32_t action, bool noShadow)
{
    return kind == 2 && (action >= kFirstEmoteAction || noShadow);
}

bool IsSmallShadowCaster(float size, std::uint8_t flag)
{
    // Written as a negated comparison so that a NaN size counts as small.
    return flag == 0 && !(size > 10.0f);
}

} // namespace native
