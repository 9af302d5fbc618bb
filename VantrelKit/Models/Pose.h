#pragma once

#include "VantrelKit/Models/Point3.h"

#include <array>
#include <vector>

namespace vantrel {

// A 4 × 4 matrix in column-major order: entries 0–3 are the first column,
// 12–14 the translation.
using Matrix4 = std::array<float, 16>;

inline constexpr Matrix4 identityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A rigid transform stored as the list of its matrix entries. The list is
// kept as read so that a damaged pose can be recognised (`valid`) instead of
// silently repaired.
struct Pose {
    std::vector<float> values{identityMatrix.begin(), identityMatrix.end()};

    Pose() = default;
    explicit Pose(const Matrix4& m) : values(m.begin(), m.end()) {}
    explicit Pose(std::vector<float> list) : values(std::move(list)) {}

    // The matrix; a list without exactly 16 entries reads as the identity.
    Matrix4 matrix() const;
    // The translation (entries 12, 13, 14); the origin for a malformed list.
    Point3 position() const;
    // Maps a point of the local frame to the world (columns 1–3 times the
    // coordinates plus column 4).
    Point3 transform(const Point3& local) const;
    // 16 finite entries, bottom row (0, 0, 0, 1) within 0.001, and an
    // absolute determinant strictly between 0.5 and 1.5.
    bool valid() const;

    friend bool operator==(const Pose&, const Pose&) = default;
};

// Determinant of a 4 × 4 matrix, computed in double precision.
double determinant(const Matrix4& m);

} // namespace vantrel
