#include "client/foundation/matrix_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace native
{
namespace
{

void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance,
                      const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

TEST(MatrixMathTest, InverseUndoesAGeneralMatrix)
{
    const Matrix4 m{{{2, 1, 0, 0}, {0, 3, 1, 0}, {1, 0, 4, 0}, {5, -2, 7, 1}}};
    float determinant = 0;
    const std::optional<Matrix4> inverse = InvertMatrix(m, &determinant);
    ASSERT_TRUE(inverse);
    EXPECT_FLOAT_EQ(determinant, 25.0f);
    ExpectMatrixNear(MultiplyMatrices(m, *inverse), kIdentityMatrix4, 1e-5f, "m x inverse");
    ExpectMatrixNear(MultiplyMatrices(*inverse, m), kIdentityMatrix4, 1e-5f, "inverse x m");
}

TEST(MatrixMathTest, SingularOrUnboundedInverseIsEmpty)
{
    Matrix4 singular = kIdentityMatrix4;
    singular[2] = {0, 0, 0, 0};
    float determinant = 1;
    EXPECT_FALSE(InvertMatrix(singular, &determinant));
    EXPECT_EQ(determinant, 0.0f);
    Matrix4 tiny = kIdentityMatrix4;
    for (int i = 0; i < 3; ++i)
        tiny[i][i] = 1e-20f; // the determinant underflows to 0 or its reciprocal overflows
    EXPECT_FALSE(InvertMatrix(tiny));
}

TEST(MatrixMathTest, RotationAndQuaternionRoundTripInEveryBranch)
{
    // Turns whose largest term is the trace, then each of the three diagonal entries.
    const float h = std::sqrt(0.5f);
    const Quaternion turns[] = {
        {0.1f, 0.2f, 0.3f, 0.927362f},
        {0.9f, 0.3f, 0.1f, 0.3f},
        {0.3f, 0.9f, -0.1f, 0.3f},
        {-0.1f, 0.3f, 0.9f, -0.3f},
        {h, 0, 0, h},
        {0, 0, 1, 0},
    };
    for (const Quaternion& raw : turns)
    {
        const Quaternion q = NormalizedQuaternion(raw);
        const Quaternion back = QuaternionOfRotation(RotationMatrixOf(q));
        const float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f);
    }
    // Row vectors: a quarter turn about z takes x to y.
    const Matrix4 quarter = RotationMatrixOf({0, 0, h, h});
    EXPECT_NEAR(quarter[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(quarter[1][0], -1.0f, 1e-6f);
}

TEST(MatrixMathTest, SlerpTakesTheShorterArcAndMixesNearTwinsLinearly)
{
    const float h = std::sqrt(0.5f);
    // The far copy of a quarter turn about y: still the quarter turn's half way.
    const Quaternion half = SlerpQuaternions({0, 0, 0, 1}, {0, -h, 0, -h}, 0.5f);
    EXPECT_NEAR(half.y, std::sin(0.3926991f), 1e-6f);
    EXPECT_NEAR(half.w, std::cos(0.3926991f), 1e-6f);
    // Beyond 1 the arc goes on: three halves of a quarter turn.
    const Quaternion beyond = SlerpQuaternions({0, 0, 0, 1}, {0, h, 0, h}, 1.5f);
    EXPECT_NEAR(beyond.y, std::sin(1.1780972f), 1e-6f);
    EXPECT_NEAR(beyond.w, std::cos(1.1780972f), 1e-6f);
    // Twins within the threshold mix by 1 - u and u, not renormalised.
    const Quaternion twin{0.002f, 0, 0, 0.999998f};
    const Quaternion mixed = SlerpQuaternions({0, 0, 0, 1}, twin, 0.5f);
    EXPECT_FLOAT_EQ(mixed.x, 0.001f);
    EXPECT_FLOAT_EQ(mixed.w, 0.5f + 0.5f * 0.999998f);
}

} // namespace
} // namespace native
