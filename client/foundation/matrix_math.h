#pragma once
// The 4 x 4 matrix and quaternion arithmetic that the animation code and the renderer share.
// Matrices are row-major f32 used with row vectors (p' = p x M): rows 0 to 2 hold the rotated
// axes, row 3 the translation, and a product A x B applies A first. Quaternions are (x, y, z, w).
// Everything here is a pure function of its inputs and may run on any thread.

#include <array>
#include <optional>

namespace native
{

using Matrix4 = std::array<std::array<float, 4>, 4>; // row-major, applied to row vectors

struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    bool operator==(const Quaternion&) const = default;
};

inline constexpr Matrix4 kIdentityMatrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// m times the matrix whose rows are rows: a point is transformed first by m, then by rows.
inline Matrix4 MultiplyMatrices(const Matrix4& m, const Matrix4& rows)
{
    Matrix4 out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] =
                m[i][0] * rows[0][j] + m[i][1] * rows[1][j] + m[i][2] * rows[2][j] + m[i][3] * rows[3][j];
    return out;
}

// Sixteen values stored row by row (as the asset files keep them) as a matrix, and back.
inline Matrix4 ToMatrix4(const std::array<float, 16>& values)
{
    Matrix4 out;
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = values[i];
    return out;
}
inline std::array<float, 16> FlattenMatrix4(const Matrix4& m)
{
    std::array<float, 16> out;
    for (int i = 0; i < 16; ++i)
        out[i] = m[i / 4][i % 4];
    return out;
}

// The general inverse by cofactors. Empty when the determinant is exactly 0 or its reciprocal is
// not finite; `determinant`, when given, receives the determinant either way.
std::optional<Matrix4> InvertMatrix(const Matrix4& m, float* determinant = nullptr);

// The rotation matrix of q in rows 0 to 2; row 3 is (0, 0, 0, 1). q is used as given (a
// quaternion that is not of unit length also scales).
Matrix4 RotationMatrixOf(const Quaternion& q);

// The quaternion of the upper 3 x 3 of m by the standard extraction that starts from the largest
// of the trace and the three diagonal terms. Not normalised.
Quaternion QuaternionOfRotation(const Matrix4& m);

// q divided by its length; a quaternion of length 0 stays as it is.
Quaternion NormalizedQuaternion(const Quaternion& q);

// Spherical interpolation along the shorter arc; u is not clamped, so values outside 0..1
// extrapolate. Nearly equal quaternions (cosine at least 0.99999) mix linearly. The result is
// not renormalised.
Quaternion SlerpQuaternions(const Quaternion& q0, const Quaternion& q1, float u);

} // namespace native
