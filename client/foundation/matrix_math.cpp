/*
 * Inverts 4 x 4 matrices, converts rotations between matrix and quaternion form, and normalises
 * and interpolates quaternions. RotationMatrixOf and QuaternionOfRotation share one sign
 * convention: changing the signs in one alone would make a round trip return the opposite turn.
 * QuaternionOfRotation and SlerpQuaternions leave the length of their result as it comes out, so a
 * caller that needs exact unit length passes it through NormalizedQuaternion.
 */
#include "client/foundation/matrix_math.h"

#include <cmath>

namespace native
{

std::optional<Matrix4> InvertMatrix(const Matrix4& matrix, float* determinant)
{
    const std::array<float, 16> m = FlattenMatrix4(matrix);
    std::array<float, 16> inv;
    // The sixteen terms form the adjugate: inv[4 * c + r] is the signed cofactor of m[4 * r + c],
    // so the transposition is already built in. inv[4], for instance, belongs to m[1].
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Expands along row 0, whose cofactors lie in column 0 of inv. For rows (2,1,0,0), (0,3,1,0),
    // (1,0,4,0), (5,-2,7,1) this is 2 * 12 + 1 * 1 = 25. It must run before inv is scaled.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (determinant)
        *determinant = det;
    if (det == 0.0f)
        return std::nullopt;
    const float reciprocal = 1.0f / det;
    // A determinant such as 1e-39 is not 0, yet its reciprocal exceeds the float range. A NaN
    // determinant also passes the test against 0 and is stopped here.
    if (!std::isfinite(reciprocal))
        return std::nullopt;
    for (float& value : inv)
        value *= reciprocal;
    return ToMatrix4(inv);
}

Matrix4 RotationMatrixOf(const Quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // The signs of the w terms are those for row vectors; swapping them would reverse the turn.
    // With z = w = 0.7071, row 0 becomes (0, 1, 0, 0), so x goes to y.
    return Matrix4{{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
                    {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
                    {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
                    {0, 0, 0, 1}}};
}

Quaternion QuaternionOfRotation(const Matrix4& m)
{
    // With row vectors m[0][1] - m[1][0] = 4zw, m[1][2] - m[2][1] = 4xw and m[2][0] - m[0][2] = 4yw.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Quaternion q;
    // For a unit rotation trace - m[0][0] = 2(w² - x²) and m[0][0] - m[1][1] = 2(x² - y²), so
    // these comparisons find the component of largest magnitude. That one is at least 0.5, which
    // keeps the divisor s at 2 or more. A half turn about z has trace -1 and w = 0, and so ends in
    // the last branch with s = 4.
    if (trace >= m[0][0] && trace >= m[1][1] && trace >= m[2][2])
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        q.w = 0.25f * s;
        q.x = (m[1][2] - m[2][1]) / s;
        q.y = (m[2][0] - m[0][2]) / s;
        q.z = (m[0][1] - m[1][0]) / s;
    }
    else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2])
    {
        // The root makes x non-negative here and w takes whatever sign follows. The result may
        // therefore be the negated input quaternion, which is the same rotation.
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f; // 4x
        q.w = (m[1][2] - m[2][1]) / s;
        q.x = 0.25f * s;
        // The sums of mirrored entries are 4xy and 4xz, so dividing by 4x leaves y and z.
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[2][0] + m[0][2]) / s;
    }
    else if (m[1][1] >= m[2][2])
    {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f; // 4y
        q.w = (m[2][0] - m[0][2]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f; // 4z
        q.w = (m[0][1] - m[1][0]) / s;
        q.x = (m[2][0] + m[0][2]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    return q;
}

Quaternion NormalizedQuaternion(const Quaternion& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Dividing by 0 would turn the components into NaN.
    if (length == 0.0f)
        return q;
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion SlerpQuaternions(const Quaternion& q0, const Quaternion& q1, float u)
{
    float c = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // q1 and -q1 are the same rotation; a negative cosine means that -q1 is the nearer one.
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    c *= sign;
    float w0 = 1.0f - u;
    float w1 = u;
    // Near c = 1 the sine approaches 0 and the divisions below lose their meaning. Rounding can
    // also lift c above 1, where the root would be NaN; the linear weights cover both cases.
    if (c < 0.99999f)
    {
        const float sine = std::sqrt(1.0f - c * c);
        const float angle = std::atan2(sine, c);
        // Half way to a quarter turn, c = 0.7071 and angle = 0.7854, so both weights are 0.3827 /
        // 0.7071 = 0.5412.
        w0 = std::sin((1.0f - u) * angle) / sine;
        w1 = std::sin(u * angle) / sine;
    }
    // Flipping the weight has the same effect as negating q1 itself.
    w1 *= sign;
    return {w0 * q0.x + w1 * q1.x, w0 * q0.y + w1 * q1.y, w0 * q0.z + w1 * q1.z, w0 * q0.w + w1 * q1.w};
}

} // namespace native
