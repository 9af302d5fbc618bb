#pragma once

#include <array>
#include <cmath>

// The little linear algebra the depth session needs: 3-vectors and 4 × 4
// matrices in column-major order (element (row r, column c) at [c * 4 + r]),
// the layout poses are stored in.
namespace platform::depth {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend bool operator==(Vec3, Vec3) = default;
};

inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
// The zero vector stays zero.
inline Vec3 normalized(Vec3 a) {
    const float n = length(a);
    return n > 0 ? a * (1.0f / n) : a;
}

// Column-major 4 × 4 matrix.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& operator()(int row, int column) { return m[column * 4 + row]; }
    float operator()(int row, int column) const { return m[column * 4 + row]; }

    static Mat4 identity() { return {}; }
    static Mat4 translation(Vec3 t);
    // Rotation about a unit axis by `radians` (right-handed).
    static Mat4 rotation(Vec3 axis, float radians);
    // Yaw about +y, then pitch about the turned +x, then roll about the
    // turned −z (degrees): the way scene files and the camera controls turn
    // things. Yaw 0, pitch 0 looks along −z.
    static Mat4 yawPitchRoll(float yawDegrees, float pitchDegrees, float rollDegrees);
    // A camera-to-world pose at `eye` looking at `target` with world +y up
    // (a target straight above or below uses +z as the up hint instead).
    static Mat4 lookAt(Vec3 eye, Vec3 target);

    Vec3 position() const { return {m[12], m[13], m[14]}; }
    Vec3 transformPoint(Vec3 p) const;
    Vec3 transformDirection(Vec3 d) const;

    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    friend bool operator==(const Mat4&, const Mat4&) = default;
};

// The point of the triangle a, b, c nearest to p.
Vec3 closestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c);

// Inverse of a rotation-plus-translation matrix (poses, views).
Mat4 rigidInverse(const Mat4& a);

// Column-major 3 × 3 camera intrinsics: fx at (0,0), fy at (1,1), cx at
// (0,2), cy at (1,2), in pixels of the image they belong to.
struct Intrinsics {
    float fx = 0, fy = 0, cx = 0, cy = 0;

    std::array<float, 9> matrix() const { return {fx, 0, 0, 0, fy, 0, cx, cy, 1}; }
    // The same camera seen through an image scaled from `fromWidth` ×
    // `fromHeight` pixels to `toWidth` × `toHeight`.
    Intrinsics scaled(int fromWidth, int fromHeight, int toWidth, int toHeight) const;
};

} // namespace platform::depth
