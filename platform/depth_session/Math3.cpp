/*
 * Builds and combines column-major poses, rescales camera intrinsics and finds the nearest point
 * of a triangle. Matrices start as the identity, so the builders write only the elements that
 * differ. Points and directions are multiplied as columns on the right, which makes the rightmost
 * factor of a product act first.
 */
#include "platform/depth_session/Math3.h"

namespace platform::depth {

namespace {
constexpr float degrees = 3.14159265358979323846f / 180.0f;
}

Mat4 Mat4::translation(Vec3 t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// Axis-angle formula: cos on the diagonal, sin times the cross-product terms, and 1 − cos times
// the products of the axis components. The axis must not be zero, or only the cosine diagonal is
// left.
Mat4 Mat4::rotation(Vec3 axis, float radians) {
    const Vec3 a = normalized(axis);
    const float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    Mat4 r;
    r(0, 0) = t * a.x * a.x + c;
    r(0, 1) = t * a.x * a.y - s * a.z;
    r(0, 2) = t * a.x * a.z + s * a.y;
    r(1, 0) = t * a.x * a.y + s * a.z;
    r(1, 1) = t * a.y * a.y + c;
    r(1, 2) = t * a.y * a.z - s * a.x;
    r(2, 0) = t * a.x * a.z - s * a.y;
    r(2, 1) = t * a.y * a.z + s * a.x;
    r(2, 2) = t * a.z * a.z + c;
    return r;
}

Mat4 Mat4::yawPitchRoll(float yawDegrees, float pitchDegrees, float rollDegrees) {
    return rotation({0, 1, 0}, yawDegrees * degrees) * rotation({1, 0, 0}, pitchDegrees * degrees) *
           rotation({0, 0, -1}, rollDegrees * degrees);
}

Mat4 Mat4::lookAt(Vec3 eye, Vec3 target) {
    const Vec3 back = normalized(eye - target); // the camera looks along −z
    Vec3 up{0, 1, 0};
    // Within about 2.6° of vertical, the cross product with +y gets too short to give a reliable
    // right vector.
    if (std::abs(dot(back, up)) > 0.999f)
        up = {0, 0, 1};
    const Vec3 right = normalized(cross(up, back));
    // Both inputs are perpendicular unit vectors, so the result needs no normalizing.
    const Vec3 trueUp = cross(back, right);
    Mat4 r;
    r.m = {right.x, right.y, right.z, 0, trueUp.x, trueUp.y, trueUp.z, 0,
           back.x,  back.y,  back.z,  0, eye.x,    eye.y,    eye.z,    1};
    return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 Mat4::transformDirection(Vec3 d) const {
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a(row, k) * b(k, c);
            r(row, c) = s;
        }
    return r;
}

// Transposing undoes a pure rotation; with scale or shear in the matrix the result would not be
// the inverse.
Mat4 rigidInverse(const Mat4& a) {
    Mat4 r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r(row, c) = a(c, row);
    const Vec3 t = a.position();
    // Reads the transposed rows written above, so it must come after them: the new translation is
    // the old one turned back and negated.
    for (int row = 0; row < 3; ++row)
        r(row, 3) = -(r(row, 0) * t.x + r(row, 1) * t.y + r(row, 2) * t.z);
    return r;
}

Intrinsics Intrinsics::scaled(int fromWidth, int fromHeight, int toWidth, int toHeight) const {
    const float sx = static_cast<float>(toWidth) / static_cast<float>(fromWidth);
    const float sy = static_cast<float>(toHeight) / static_cast<float>(fromHeight);
    return {fx * sx, fy * sy, cx * sx, cy * sy};
}

Vec3 closestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    // Ericson, Real-Time Collision Detection, 5.1.5.
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Vec3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    // Edge ab. For a (0,0,0), b (2,0,0), c (0,2,0) and p (1,−2,0), d1 = 2, d3 = −2 and vc = −16,
    // so the fraction is 2 / 4 and the result (1,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Corners and edges are ruled out, so p projects inside the face. With the same triangle and p
    // (0.5,0.5,3), va, vb, vc are 8, 4, 4, giving weights of 0.25 for ab and ac and the point
    // (0.5,0.5,0).
    const float denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

} // namespace platform::depth
