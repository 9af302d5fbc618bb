/*
 * Reads a pose's stored list as a column-major matrix, applies it to points and judges whether it
 * is usable as a rigid transform. Position and transform go through matrix(), so a list of the
 * wrong length acts as the identity there, while valid() reports it.
 */
#include "VantrelKit/Models/Pose.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

Matrix4 Pose::matrix() const {
    if (values.size() != 16)
        return identityMatrix;
    Matrix4 m;
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

Point3 Pose::position() const {
    const Matrix4 m = matrix();
    return {m[12], m[13], m[14]};
}

Point3 Pose::transform(const Point3& p) const {
    const Matrix4 m = matrix();
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

double determinant(const Matrix4& f) {
    // Laplace expansion by 2 × 2 minors of the first two and last two rows.
    // Element (row r, column c) is f[c * 4 + r].
    auto a = [&f](int r, int c) {
        return static_cast<double>(f[c * 4 + r]);
    };
    // Each s is a minor of rows 0 and 1, each c one of rows 2 and 3. The final sum pairs
    // complementary columns, as s0 (columns 0, 1) with c5 (columns 2, 3).
    const double s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    const double s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const double s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const double s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const double s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const double s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const double c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    const double c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const double c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const double c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const double c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const double c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

bool Pose::valid() const {
    // Must come first: entries are indexed below, and matrix() would turn a wrong length into the
    // identity, whose determinant 1 passes.
    if (values.size() != 16)
        return false;
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    constexpr float tolerance = 0.001f;
    if (std::fabs(values[3]) >= tolerance || std::fabs(values[7]) >= tolerance ||
        std::fabs(values[11]) >= tolerance)
        return false;
    if (!(std::fabs(values[15] - 1.0f) < tolerance))
        return false;
    // The absolute value admits mirrored poses with determinant −1.
    const double det = std::fabs(determinant(matrix()));
    return det > 0.5 && det < 1.5;
}

} // namespace vantrel
