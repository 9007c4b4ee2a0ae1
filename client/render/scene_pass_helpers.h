#pragma once
// Small routines the scene passes share while recording a frame.

#include <array>

namespace native
{

using Matrix4 = std::array<std::array<float, 4>, 4>; // row-major, applied to row vectors

// m times the matrix whose rows are rows: a point is transformed first by m, then by rows.
Matrix4 MultiplyMatrices(const Matrix4& m, const Matrix4& rows);

} // namespace native
