/*
 * Turns a view-projection matrix into six planes and sorts spheres against them.
 * ExtractFrustumPlanes scales each normal to unit length, and classifySphere relies on that: its
 * plane values are then distances that compare directly with a radius.
 */
#include "client/render/view_culling.h"

#include <cmath>

namespace native
{

void ExtractFrustumPlanes(FrustumPlanes& out, const std::array<float, 16>& m)
{
    out = FrustumPlanes{};
    const auto column = [&](int j) {
        return std::array<float, 4>{m[0 * 4 + j], m[1 * 4 + j], m[2 * 4 + j], m[3 * 4 + j]};
    };
    const auto c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    for (int k = 0; k < 4; ++k)
    {
        // Since clip = v x M, a column gives one clip coordinate; -w <= x thus becomes c3 + c0 >=
        // 0.
        out.planes[0][k] = c3[k] + c0[k];
        out.planes[1][k] = c3[k] - c0[k];
        out.planes[2][k] = c3[k] + c1[k];
        out.planes[3][k] = c3[k] - c1[k];
        out.planes[4][k] = c2[k];
        out.planes[5][k] = c3[k] - c2[k];
    }
    for (auto& p : out.planes)
    {
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (length > 0)
            for (float& v : p)
                v /= length;
    }
}

std::int32_t FrustumPlanes::classifySphere(float x, float y, float z, float radius) const
{
    // Near and far go first, so they win over a side plane.
    static constexpr int kOrder[6] = {4, 5, 0, 1, 2, 3};
    for (int index : kOrder)
    {
        const auto& p = planes[index];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < -radius)
            return index == 4 ? 0 : index == 5 ? 1 : 2;
    }
    return -1;
}

} // namespace native
