#include "client/render/scene_pass_helpers.h"

namespace native
{

Matrix4 MultiplyMatrices(const Matrix4& m, const Matrix4& rows)
{
    Matrix4 out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] =
                m[i][0] * rows[0][j] + m[i][1] * rows[1][j] + m[i][2] * rows[2][j] + m[i][3] * rows[3][j];
    return out;
}

} // namespace native
