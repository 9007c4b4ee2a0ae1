/*
 * Checks plane extraction and sphere classification mostly on the identity matrix, whose planes
 * bound x and y to -1..1 and z to 0..1, so the expected values can be worked out by hand.
 */
#include "client/render/view_culling.h"

#include <gtest/gtest.h>

#include <vector>

namespace native
{
namespace
{

constexpr std::array<float, 16> kViewCullingIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(FrustumPlanes, IdentityGivesTheClipBox)
{
    FrustumPlanes f;
    // A stale value that extraction has to overwrite.
    f.planes[0] = {9, 9, 9, 9};
    ExtractFrustumPlanes(f, kViewCullingIdentity);
    const std::array<std::array<float, 4>, 6> want = {
        {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(want[p][k], f.planes[p][k]) << p << "," << k;

    // Planes are normalised; a degenerate one is left as it is.
    std::array<float, 16> scaled = kViewCullingIdentity;
    scaled[0] = 3; // x column scaled: left = (3, 0, 0, 1) -> (1, 0, 0, 1/3)
    ExtractFrustumPlanes(f, scaled);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, f.planes[0][3]);
    // With a zero matrix each normal has length 0, so the division is skipped and no NaN appears.
    ExtractFrustumPlanes(f, std::array<float, 16>{});
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), f.planes[5]);
}

TEST(FrustumPlanes, SphereClassificationTestsNearFirst)
{
    FrustumPlanes f;
    ExtractFrustumPlanes(f, kViewCullingIdentity);
    struct Case
    {
        float x, y, z, r;
        std::int32_t want;
    };
    // At z = -0.05 the near value -0.05 is not below -0.1, so the sphere still counts. The last
    // case is also outside the right plane but reports near.
    for (const Case& c : {Case{0, 0, 0.5f, 0.1f, -1}, Case{0, 0, -0.05f, 0.1f, -1},
                          Case{0, 0, -0.5f, 0.1f, 0}, Case{0, 0, 1.5f, 0.1f, 1}, Case{2, 0, 0.5f, 0.1f, 2},
                          Case{0, -2, 0.5f, 0.1f, 2}, Case{5, 0, -0.5f, 0.1f, 0}})
        EXPECT_EQ(c.want, f.classifySphere(c.x, c.y, c.z, c.r)) << c.x << " " << c.y << " " << c.z;
}

} // namespace
} // namespace native
