/*
 * Turns captured surfaces and boxes into line segments in camera image pixels. Both entry points
 * check the image size and focal lengths, then set up a Projector, which breaks each shape into
 * edges, moves them into camera space, cuts them at the near plane, projects them and trims them
 * to the image. Each edge is handled alone, so a shape crossing the border comes back as an open
 * outline, and edges hidden behind other elements are kept. Segments are appended in the order the
 * shapes are visited, which is also the order to draw them in.
 */
#include "VantrelKit/ScanView/RoomOutline.h"

#include <array>
#include <optional>
#include <utility>

namespace vantrel {

namespace {

using platform::depth::Intrinsics;
using platform::depth::Mat4;
using platform::depth::Vec3;

// Holds what stays the same for one camera view. `out` points to the caller's vector and is not
// owned, so that vector must outlive the projector.
struct Projector {
    Mat4 worldToCamera;
    Intrinsics k;
    float width;
    float height;
    std::vector<OutlineSegment>* out;

    // Cuts the part of the edge that lies closer than the near plane (or
    // behind the camera), where a projection would turn it inside out.
    void edge(OutlineKind kind, Vec3 worldA, Vec3 worldB) const {
        Vec3 a = worldToCamera.transformPoint(worldA);
        Vec3 b = worldToCamera.transformPoint(worldB);
        // The camera looks along −z, so a point is far enough ahead when its z is at or below
        // −0.05.
        const float limit = -RoomOutline::nearPlane;
        if (a.z > limit && b.z > limit)
            return;
        // Just one end is too near here, so the two z values differ and the division is defined.
        // With a.z = 1 and b.z = −1 the factor is −1.05 / −2 = 0.525, which puts a at z = −0.05.
        if (a.z > limit)
            a = a + (b - a) * ((limit - a.z) / (b.z - a.z));
        else if (b.z > limit)
            b = b + (a - b) * ((limit - b.z) / (a.z - b.z));
        float x1 = k.fx * a.x / -a.z + k.cx;
        // Camera y points up and image y down, hence the subtraction: y = 0.5 at z = −2 with fy =
        // 100 and cy = 120 lands on 95.
        float y1 = k.cy - k.fy * a.y / -a.z;
        float x2 = k.fx * b.x / -b.z + k.cx;
        float y2 = k.cy - k.fy * b.y / -b.z;
        if (clip(x1, y1, x2, y2))
            out->push_back({kind, x1, y1, x2, y2});
    }

    // Liang–Barsky against the image rectangle; false when nothing is left.
    bool clip(float& x1, float& y1, float& x2, float& y2) const {
        const float dx = x2 - x1;
        const float dy = y2 - y1;
        float t0 = 0, t1 = 1;
        // A point at parameter t of the edge is inside a side when t · p ≤ q, and t0 to t1 is the
        // stretch still inside the sides tested so far.
        const std::array<std::pair<float, float>, 4> sides{{
            {-dx, x1},         // x ≥ 0
            {dx, width - x1},  // x ≤ width
            {-dy, y1},         // y ≥ 0
            {dy, height - y1}, // y ≤ height
        }};
        for (const auto& [p, q] : sides) {
            // The edge runs parallel to this side, so it is either wholly outside it or not
            // limited by it; this also avoids dividing by zero.
            if (p == 0) {
                if (q < 0)
                    return false;
                continue;
            }
            const float t = q / p;
            // With negative p the edge enters through this side and can only raise t0; otherwise
            // it leaves and can only lower t1. From x = −100 to 100 the left side gives t = −100 /
            // −200 = 0.5, so the edge starts at x = 0.
            if (p < 0) {
                if (t > t1)
                    return false;
                if (t > t0)
                    t0 = t;
            } else {
                if (t < t0)
                    return false;
                if (t < t1)
                    t1 = t;
            }
        }
        // The starting point is copied because x1 and y1 are overwritten before the far end is
        // computed from them.
        const float ox = x1, oy = y1;
        x1 = ox + t0 * dx;
        y1 = oy + t0 * dy;
        x2 = ox + t1 * dx;
        y2 = oy + t1 * dy;
        return true;
    }

    // A surface is its plane: width along local x, height along local y,
    // centred on its transform's origin.
    void surface(OutlineKind kind, const platform::roomcapture::CapturedSurface& s) const {
        const float w = s.dimensions.x / 2, h = s.dimensions.y / 2;
        // The corners go round the rectangle, so joining each to the next, and the last to the
        // first, gives its sides and no diagonal.
        const std::array<Vec3, 4> corners{
            s.transform.transformPoint({-w, -h, 0}), s.transform.transformPoint({w, -h, 0}),
            s.transform.transformPoint({w, h, 0}), s.transform.transformPoint({-w, h, 0})};
        for (std::size_t i = 0; i < corners.size(); ++i)
            edge(kind, corners[i], corners[(i + 1) % corners.size()]);
    }

    void box(OutlineKind kind, const Mat4& transform, Vec3 dimensions) const {
        const Vec3 half = dimensions * 0.5f;
        std::array<Vec3, 8> corners;
        // Bits 0, 1 and 2 of the index choose the positive side in x, y and z, so corner 5 is (+x,
        // −y, +z). The edge loop below relies on this numbering.
        for (int i = 0; i < 8; ++i)
            corners[static_cast<std::size_t>(i)] =
                transform.transformPoint({(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                          (i & 4) ? half.z : -half.z});
        // Corners whose indices differ in one bit share an edge.
        for (int i = 0; i < 8; ++i)
            for (int bit = 1; bit < 8; bit <<= 1)
                if ((i & bit) == 0)
                    edge(kind, corners[static_cast<std::size_t>(i)],
                         corners[static_cast<std::size_t>(i | bit)]);
    }
};

} // namespace

std::vector<OutlineSegment>
RoomOutline::project(const platform::roomcapture::CapturedElements& room,
                     const Mat4& cameraTransform, const Intrinsics& intrinsics, int width,
                     int height) {
    std::vector<OutlineSegment> segments;
    // Written as !(f > 0) so that a NaN focal length is refused along with zero and negative ones.
    if (width <= 0 || height <= 0 || !(intrinsics.fx > 0) || !(intrinsics.fy > 0))
        return segments;
    const Projector projector{platform::depth::rigidInverse(cameraTransform), intrinsics,
                              static_cast<float>(width), static_cast<float>(height), &segments};
    using platform::roomcapture::SurfaceCategory;
    // The order of this table is the drawing order, and a category without an entry here is not
    // drawn.
    const std::array<std::pair<SurfaceCategory, OutlineKind>, 5> kinds{{
        {SurfaceCategory::floor, OutlineKind::floor},
        {SurfaceCategory::wall, OutlineKind::wall},
        {SurfaceCategory::opening, OutlineKind::opening},
        {SurfaceCategory::door, OutlineKind::door},
        {SurfaceCategory::window, OutlineKind::window},
    }};
    // Floors first and objects last, so that what stands in the room is
    // drawn over the room's shell.
    for (const auto& [category, kind] : kinds)
        for (const auto& surface : room.surfaces(category))
            projector.surface(kind, surface);
    for (const auto& object : room.objects)
        projector.box(OutlineKind::object, object.transform, object.dimensions);
    return segments;
}

std::vector<OutlineSegment> RoomOutline::projectBox(const Mat4& boxTransform, Vec3 dimensions,
                                                    OutlineKind kind, const Mat4& cameraTransform,
                                                    const Intrinsics& intrinsics, int width,
                                                    int height) {
    std::vector<OutlineSegment> segments;
    if (width <= 0 || height <= 0 || !(intrinsics.fx > 0) || !(intrinsics.fy > 0))
        return segments;
    const Projector projector{platform::depth::rigidInverse(cameraTransform), intrinsics,
                              static_cast<float>(width), static_cast<float>(height), &segments};
    // The same box routine serves room objects, so equal input gives equal edges in either
    // function; only the kind is the caller's choice.
    projector.box(kind, boxTransform, dimensions);
    return segments;
}

} // namespace vantrel
