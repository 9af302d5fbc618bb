#include "VantrelKit/Models/GeometryMath.h"

#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

using Vector3 = std::array<float, 3>;

// m applied to a point (with translation) or a vector (without).
Vector3 applyToPoint(const Matrix4& m, const Vector3& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
            m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

Vector3 applyToVector(const Matrix4& m, const Vector3& v) {
    return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
            m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
}

// The camera-space point of a world point, projected; the pixel centre
// offset makes this the exact inverse of the ray cast in `itemAt`.
std::optional<ImagePoint> projectCameraPoint(const Vector3& p, const VideoFrame& frame) {
    if (!(p[2] < GeometryMath::nearLimit))
        return std::nullopt;
    return ImagePoint{(frame.cx - frame.fx * p[0] / p[2] + 0.5f) / static_cast<float>(frame.width),
                      (frame.cy + frame.fy * p[1] / p[2] + 0.5f) /
                          static_cast<float>(frame.height)};
}

bool isTracked(const VideoFrame& frame) {
    return frame.tracking == "normal";
}

// An item's box as the slab test reads it: the world-to-item matrix and
// the half sizes.
struct ItemBox {
    Matrix4 toItem;
    Vector3 half;

    static ItemBox of(const HouseItem& item) {
        return {inverse(item.pose.matrix()),
                {std::max(item.dimensions.x * 0.5f, GeometryMath::minimumHalfExtent),
                 std::max(item.dimensions.y * 0.5f, GeometryMath::minimumHalfExtent),
                 std::max(item.dimensions.z * 0.5f, GeometryMath::minimumHalfExtent)}};
    }
};

std::optional<float> hitDistance(const ItemBox& box, const Vector3& origin,
                                 const Vector3& direction) {
    const Vector3 o = applyToPoint(box.toItem, origin);
    const Vector3 d = applyToVector(box.toItem, direction);
    const Vector3& h = box.half;

    // The ray parameter is unchanged by the affine change of frame, so with
    // a unit world direction the entry distance is in metres.
    return GeometryMath::slabHit(o, d, h);
}

// The tap of `itemAt`, with the boxes of `items` from `boxAt(index)`: made
// on the spot for one tap, made once when many taps test the same items.
template <typename BoxAt>
std::optional<platform::Uuid> pick(ImagePoint point, const VideoFrame& frame,
                                   const std::vector<HouseItem>& items, BoxAt&& boxAt) {
    if (!isTracked(frame) || !(point.u >= 0 && point.u <= 1 && point.v >= 0 && point.v <= 1))
        return std::nullopt;
    const float x = (point.u * static_cast<float>(frame.width) - 0.5f - frame.cx) / frame.fx;
    const float y = -(point.v * static_cast<float>(frame.height) - 0.5f - frame.cy) / frame.fy;
    const float length = std::sqrt(x * x + y * y + 1.0f);
    const Vector3 local{x / length, y / length, -1.0f / length};

    const Matrix4 camera = frame.camera.matrix();
    const Vector3 direction = applyToVector(camera, local);
    const Vector3 origin{camera[12], camera[13], camera[14]};

    std::optional<platform::Uuid> best;
    float nearest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<float> distance = hitDistance(boxAt(i), origin, direction);
        // Only a strictly nearer hit replaces the best: ties go to the
        // earlier item.
        if (distance && (!best || *distance < nearest)) {
            best = items[i].id;
            nearest = *distance;
        }
    }
    return best;
}

struct View {
    std::size_t frame;
    ImagePoint point;
    float score;
};

} // namespace

Matrix4 inverse(const Matrix4& a) {
    // Cofactors over 2 × 2 minors of the first two and last two rows;
    // element (row r, column c) is a[c * 4 + r].
    auto e = [&a](int r, int c) {
        return a[static_cast<std::size_t>(c * 4 + r)];
    };
    const float s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    const float s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    const float s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    const float s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    const float s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    const float s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    const float c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    const float c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    const float c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    const float c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    const float c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    const float c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float k = 1.0f / det;

    std::array<std::array<float, 4>, 4> r{}; // r[row][column]
    r[0][0] = (e(1, 1) * c5 - e(1, 2) * c4 + e(1, 3) * c3) * k;
    r[0][1] = (-e(0, 1) * c5 + e(0, 2) * c4 - e(0, 3) * c3) * k;
    r[0][2] = (e(3, 1) * s5 - e(3, 2) * s4 + e(3, 3) * s3) * k;
    r[0][3] = (-e(2, 1) * s5 + e(2, 2) * s4 - e(2, 3) * s3) * k;
    r[1][0] = (-e(1, 0) * c5 + e(1, 2) * c2 - e(1, 3) * c1) * k;
    r[1][1] = (e(0, 0) * c5 - e(0, 2) * c2 + e(0, 3) * c1) * k;
    r[1][2] = (-e(3, 0) * s5 + e(3, 2) * s2 - e(3, 3) * s1) * k;
    r[1][3] = (e(2, 0) * s5 - e(2, 2) * s2 + e(2, 3) * s1) * k;
    r[2][0] = (e(1, 0) * c4 - e(1, 1) * c2 + e(1, 3) * c0) * k;
    r[2][1] = (-e(0, 0) * c4 + e(0, 1) * c2 - e(0, 3) * c0) * k;
    r[2][2] = (e(3, 0) * s4 - e(3, 1) * s2 + e(3, 3) * s0) * k;
    r[2][3] = (-e(2, 0) * s4 + e(2, 1) * s2 - e(2, 3) * s0) * k;
    r[3][0] = (-e(1, 0) * c3 + e(1, 1) * c1 - e(1, 2) * c0) * k;
    r[3][1] = (e(0, 0) * c3 - e(0, 1) * c1 + e(0, 2) * c0) * k;
    r[3][2] = (-e(3, 0) * s3 + e(3, 1) * s1 - e(3, 2) * s0) * k;
    r[3][3] = (e(2, 0) * s3 - e(2, 1) * s1 + e(2, 2) * s0) * k;

    Matrix4 out;
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            out[column * 4 + row] = r[row][column];
    return out;
}

std::optional<float> GeometryMath::slabHit(const Vector3& o, const Vector3& d, const Vector3& h) {
    float t0 = 0;
    float t1 = std::numeric_limits<float>::max();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < parallelEpsilon) {
            if (o[axis] < -h[axis] || o[axis] > h[axis])
                return std::nullopt;
            continue;
        }
        const float ta = (-h[axis] - o[axis]) / d[axis];
        const float tb = (h[axis] - o[axis]) / d[axis];
        t0 = std::max(t0, std::min(ta, tb));
        // min keeps t1 finite when the far side overflows to infinity.
        t1 = std::min(t1, std::max(ta, tb));
        if (t1 < t0)
            return std::nullopt;
    }
    if (t1 <= 0)
        return std::nullopt;
    return t0;
}

std::optional<float> GeometryMath::rayHit(const Vector3& origin, const Vector3& direction,
                                          const HouseItem& item) {
    return hitDistance(ItemBox::of(item), origin, direction);
}

std::optional<platform::Uuid> GeometryMath::itemAt(ImagePoint point, const VideoFrame& frame,
                                                   const std::vector<HouseItem>& items) {
    return pick(point, frame, items, [&items](std::size_t i) { return ItemBox::of(items[i]); });
}

std::optional<ImagePoint> GeometryMath::project(const Vector3& point, const VideoFrame& frame) {
    return projectCameraPoint(applyToPoint(inverse(frame.camera.matrix()), point), frame);
}

std::optional<std::size_t> GeometryMath::bestVideoFrame(const HouseItem& item,
                                                        const std::vector<VideoFrame>& frames,
                                                        const std::vector<HouseItem>& items) {
    const std::size_t stride = frames.size() < frameSampling ? 1 : frames.size() / frameSampling;
    const Vector3 centre = item.pose.position().vector();

    std::vector<View> views;
    for (std::size_t index = 0; index < frames.size(); index += stride) {
        const VideoFrame& frame = frames[index];
        if (!isTracked(frame))
            continue;
        const std::optional<ImagePoint> point = project(centre, frame);
        if (!point || !(point->u > bandLow && point->u < bandHigh && point->v > bandLow &&
                        point->v < bandHigh))
            continue;
        const Point3 eye = frame.camera.position();
        const float dx = centre[0] - eye.x;
        const float dy = centre[1] - eye.y;
        const float dz = centre[2] - eye.z;
        const float du = point->u - 0.5f;
        const float dv = point->v - 0.5f;
        const float score =
            std::sqrt(du * du + dv * dv) + distanceWeight * std::sqrt(dx * dx + dy * dy + dz * dz);
        views.push_back({index, *point, score});
    }

    std::stable_sort(views.begin(), views.end(),
                     [](const View& a, const View& b) { return a.score < b.score; });
    const std::size_t tested = std::min(views.size(), candidateLimit);
    if (tested == 0)
        return std::nullopt;
    // Up to 200 taps test the same boxes: invert each item's pose once.
    std::vector<ItemBox> boxes;
    boxes.reserve(items.size());
    for (const HouseItem& other : items)
        boxes.push_back(ItemBox::of(other));
    auto boxAt = [&boxes](std::size_t i) -> const ItemBox& {
        return boxes[i];
    };
    for (std::size_t i = 0; i < tested; ++i) {
        // A view counts only when a tap at the item's centre picks the item
        // itself, i.e. nothing stands in front of it.
        if (pick(views[i].point, frames[views[i].frame], items, boxAt) == item.id)
            return views[i].frame;
    }
    return std::nullopt;
}

std::optional<ImagePoint> GeometryMath::markerPoint(const HouseItem& item, const VideoFrame& frame,
                                                    const std::vector<HouseItem>& items) {
    const std::optional<ImagePoint> point = project(item.pose.position().vector(), frame);
    if (!point || !(point->u >= 0 && point->u <= 1 && point->v >= 0 && point->v <= 1))
        return std::nullopt;
    if (itemAt(*point, frame, items) != item.id)
        return std::nullopt;
    return point;
}

HouseItem GeometryMath::measuredBox(const std::vector<Point3>& points, const std::string& name,
                                    const std::optional<platform::Uuid>& roomID) {
    if (points.size() != 4)
        throw HouseError("Choose four corners to measure an object.");
    const Point3& p0 = points[0];
    const Point3& p1 = points[1];
    const Point3& p2 = points[2];
    const Point3& p3 = points[3];

    // The width is measured on the floor plane: the two lower front corners
    // need not be marked at the same height.
    const float width = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.z - p0.z) * (p1.z - p0.z));
    const float height = p2.y - p0.y;
    if (!(width > measureMinimum && height > measureMinimum))
        throw HouseError("The width and upward height must each be greater than 2 cm. Try again.");

    const Vector3 xAxis{(p1.x - p0.x) / width, 0, (p1.z - p0.z) / width};
    const Vector3 zAxis{-xAxis[2], 0, xAxis[0]}; // x × up
    auto along = [&p0](const Point3& p, const Vector3& axis) {
        return (p.x - p0.x) * axis[0] + (p.y - p0.y) * axis[1] + (p.z - p0.z) * axis[2];
    };
    const float depth = along(p3, zAxis);
    const std::string offCorner =
        "Choose the top and back corners directly above and behind the first corner.";
    if (!(std::fabs(depth) > measureMinimum))
        throw HouseError(offCorner);
    const float tolerance = std::max(0.15f, 0.3f * width);
    if (!(std::fabs(along(p2, xAxis)) < tolerance))
        throw HouseError(offCorner);
    if (!(std::fabs(along(p3, xAxis)) < tolerance))
        throw HouseError(offCorner);

    // The box stands on the first corner's height and reaches from the front
    // edge towards the side where the back corner lies.
    const Vector3 centre{p0.x + (p1.x - p0.x) / 2 + zAxis[0] * (depth / 2), p0.y + height / 2,
                         p0.z + (p1.z - p0.z) / 2 + zAxis[2] * (depth / 2)};

    HouseItem item;
    item.id = platform::Uuid::random();
    item.roomID = roomID;
    item.name = name;
    item.category = "Custom object";
    item.kind = ItemKind::object;
    item.dimensions = {width, height, std::fabs(depth)};
    item.pose = Pose(Matrix4{xAxis[0], 0, xAxis[2], 0, 0, 1, 0, 0, zAxis[0], 0, zAxis[2], 0,
                             centre[0], centre[1], centre[2], 1});
    item.confidence = "User selected";
    item.source = "mesh_selection";
    return item;
}

} // namespace vantrel
