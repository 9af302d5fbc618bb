/*
 * Turns a simulated scene and forwarded depth frames into room reports. Construction makes the
 * static shapes with a category into elements and scatters sample points on their faces; these
 * stay fixed afterwards. Each run clears the tallies, then frames settle the room, mark the
 * samples their depth confirms and, when an element's confidence level changes, build a room from
 * estimates whose error shrinks with the seen share. The state of a run sits behind one mutex;
 * callbacks are gathered under it and posted after its release.
 */
#include "platform/room_capture/simulated/SimulatedRoomCapture.h"

#include "platform/room_capture/RoomBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace platform::roomcapture::sim {

namespace {

using depth::cross;
using depth::dot;
using depth::length;
using depth::normalized;

using depth::DepthFrame;
using depth::TrackingState;
using depth::sim::Scene;
using depth::sim::Shape;

constexpr float pi = 3.14159265358979323846f;

// Instruction thresholds.
constexpr float fastSpeed = 1.0f;          // metres per second
constexpr float fastTurn = 90.0f;          // degrees per second
constexpr float darkLight = 0.3f;          // ambient + intensity
constexpr float tooClose = 0.5f;           // metres, median depth
constexpr float tooFar = 4.5f;             // metres, median depth
constexpr float minimumDepthShare = 0.25f; // of the sampled pixels
constexpr int depthGridColumns = 16;
constexpr int depthGridRows = 12;

// Seeing.
constexpr float lookAhead = 0.75f;      // metres, for choosing the room
constexpr float nearestVisible = 0.1f;  // metres in front of the camera
constexpr float farthestVisible = 5.0f; // the sensor's reach
constexpr int minimumSeenSamples = 4;
constexpr int maximumSubdivisions = 24;

// Room membership of boundary surfaces.
constexpr float boundarySlack = 0.12f;       // metres beyond the room's bounds
constexpr float longSide = 0.3f;             // metres: sides shorter are a thickness
constexpr float minimumAlongBoundary = 0.2f; // metres of a long side inside the room
constexpr float objectSlack = 0.05f;

// Error of the estimates, scaled by 1.5 − the seen share: 1.5 times these
// while little is seen, half of them once all is.
constexpr float sizeError = 0.012f;    // share of each size
constexpr float positionError = 0.01f; // metres per axis
constexpr float headingError = 0.4f;   // degrees

// A pure hash: the same pair gives the same value in every run, which keeps an element's error
// steady from report to report. Unsigned arithmetic wraps, so overflow here is well defined and
// intended.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A value in [−1, 1] for draw `n` of an element.
float draw(std::uint64_t key, std::uint64_t n) {
    // The shift leaves 53 bits, as many as a double holds exactly; scaling gives 0 up to 1, then
    // −1 up to 1. A middle value of 2^52 becomes 0.5 and so a draw of 0.
    return static_cast<float>(static_cast<double>(mix(key, n) >> 11) * 0x1.0p-53 * 2.0 - 1.0);
}

Uuid elementIdFor(const Scene& scene, std::size_t index) {
    return shapeId(scene, index, "orvex.simulated.roomcapture");
}

// An empty result tells the constructor to treat the shape as an object, so a category missing
// from this list turns into an object rather than being lost.
std::optional<SurfaceCategory> surfaceCategory(std::string_view c) {
    if (c == "wall")
        return SurfaceCategory::wall;
    if (c == "door")
        return SurfaceCategory::door;
    if (c == "window")
        return SurfaceCategory::window;
    if (c == "opening")
        return SurfaceCategory::opening;
    if (c == "floor")
        return SurfaceCategory::floor;
    return std::nullopt;
}

ObjectCategory objectCategory(std::string_view c) {
    // Names the library knows win; the washer and dryer spellings are tried next, and whatever
    // remains becomes `other`, so no categorised shape is dropped for its name.
    if (const auto known = objectCategoryFromRaw(c))
        return *known;
    if (c == "washer/dryer" || c == "washer" || c == "dryer")
        return ObjectCategory::washerDryer;
    return ObjectCategory::other;
}

Vec3 column(const Mat4& t, int c) {
    return {t(0, c), t(1, c), t(2, c)};
}

float turnDegrees(const Mat4& from, const Mat4& to) {
    // The summed products are the trace of the relative rotation, which is 1 + 2 cos(angle): a
    // quarter turn gives trace 1, cosine 0 and 90 degrees. The clamp keeps rounding from pushing
    // acos outside its domain and yielding NaN.
    float trace = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += from(r, c) * to(r, c);
    return std::acos(std::clamp((trace - 1.0f) * 0.5f, -1.0f, 1.0f)) * 180.0f / pi;
}

// One static scene shape to recognise. Exactly one of `object` and `surface` is set. Its samples
// are the range from firstSample up to but excluding endSample, and the totals are the
// denominators of the seen share; for objects the front and back totals stay 0.
struct Element {
    std::size_t shape = 0;
    Uuid identifier;
    std::optional<ObjectCategory> object;
    std::optional<SurfaceCategory> surface;
    Vec3 dimensions; // truth
    Mat4 transform;  // truth, centred
    Vec3 low, high;  // world bounds
    std::size_t firstSample = 0, endSample = 0;
    int frontTotal = 0, backTotal = 0, allTotal = 0;
};

struct Sample {
    Vec3 position;
    Vec3 normal;
    std::uint32_t element = 0;
    std::int8_t side = 0; // surfaces: +1 along the local z axis, −1 against it
};

// Truth of a static shape: its box (or plane, or the bounds of its mesh)
// centred, surfaces turned so that their thin side is local z.
void placeElement(const Shape& shape, Element& e) {
    // Needs `e.surface` set beforehand, because the turn at the end depends on it. Time 0 is
    // enough, as the caller passes only shapes that do not move.
    Mat4 pose = shape.path.poseAt(0);
    Vec3 size = shape.size;
    if (shape.kind == Shape::Kind::plane) {
        size.z = 0;
    } else if (shape.kind == Shape::Kind::mesh) {
        Vec3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
        for (const Vec3& v : shape.vertices) {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        size = high - low;
        // Moves the origin to the middle of the vertex bounds: a mesh reaching from x = 1 to 3
        // shifts by 2 along its own x axis.
        pose = pose * Mat4::translation((low + high) * 0.5f);
    }
    // The quarter turn and the swapped sizes cancel out in space: a box 0.1 × 2.5 × 4 becomes 4 ×
    // 2.5 × 0.1 and fills the same volume. Floors are exempt, since their thin side is not
    // expected along x or z.
    if (e.surface && *e.surface != SurfaceCategory::floor && size.x < size.z) {
        pose = pose * Mat4::rotation({0, 1, 0}, 0.5f * pi);
        size = {size.z, size.y, size.x};
    }
    e.transform = pose;
    e.dimensions = size;
}

// Points spread evenly over a triangle: the centroids of its n × n
// sub-triangles.
template <typename Emit> void spread(Vec3 a, Vec3 b, Vec3 c, Emit emit) {
    const float area = 0.5f * length(cross(b - a, c - a));
    // Written as a negation so that a NaN area is skipped along with a degenerate triangle.
    if (!(area > 0))
        return;
    // The triangle yields n² points. Half of a 4 × 2.5 m wall has 5 m², its root 2.24 over 0.2
    // rounds up to 12, giving 144 points; the cap of 24 limits a huge face to 576.
    const int n = std::clamp(
        static_cast<int>(std::ceil(std::sqrt(area) / SimulatedRoomCapture::sampleSpacing)), 1,
        maximumSubdivisions);
    const float step = 1.0f / static_cast<float>(n);
    const auto at = [&](float u, float v) {
        return a + (b - a) * u + (c - a) * v;
    };
    // The first point belongs to an upright sub-triangle, the second to the inverted one beside
    // it, which does not exist in the last cell of a row. For n = 2 that makes 3 + 1 = 4 points.
    for (int i = 0; i < n; ++i)
        for (int j = 0; i + j < n; ++j) {
            emit(at((static_cast<float>(i) + 1.0f / 3) * step,
                    (static_cast<float>(j) + 1.0f / 3) * step));
            if (i + j <= n - 2)
                emit(at((static_cast<float>(i) + 2.0f / 3) * step,
                        (static_cast<float>(j) + 2.0f / 3) * step));
        }
}

bool overlaps(float lowA, float highA, float lowB, float highB, float least) {
    // The difference is negative when the ranges lie apart, and with `least` 0 ranges that merely
    // touch do not count.
    return std::min(highA, highB) - std::max(lowA, lowB) > least;
}

} // namespace

struct SimulatedRoomCapture::State {
    Scene scene;
    SimulatedRoomCaptureOptions options;
    std::vector<Element> elements;
    std::vector<Sample> samples;
    std::vector<Uuid> idsByShape;
    // Shared with the posted calls, which may outlive this State and must still be able to read
    // the flag.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    mutable std::mutex mutex; // guards everything below
    RoomCaptureCallbacks callbacks;
    depth::Executor executor;
    RoomCaptureConfiguration configuration;
    bool isRunning = false;
    Uuid roomId;
    std::optional<std::string> room;
    std::vector<bool> inRoom;                      // per element
    // Within a run these flags only go from 0 to 1, so an element's seen share never falls.
    std::vector<std::uint8_t> seen;                // per sample
    std::vector<int> frontSeen, backSeen, allSeen; // per element
    std::vector<int> level;                        // per element: -1 unreported, else Confidence
    std::vector<std::uint32_t> order;              // reported elements, first report first
    std::optional<double> firstTimestamp;
    std::optional<double> lastUpdate;
    Mat4 lastPose;
    std::optional<Instruction> lastInstruction;

    State(Scene s, SimulatedRoomCaptureOptions o) : scene(std::move(s)), options(std::move(o)) {
        idsByShape.resize(scene.shapes.size());
        // The snapshot's meshes are indexed like the scene's shapes, which the loop relies on to
        // pair the two.
        const depth::sim::SceneSnapshot snap = depth::sim::snapshot(scene, 0);
        for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
            const Shape& shape = scene.shapes[i];
            if (shape.category.empty() || shape.path.moving())
                continue;
            Element e;
            e.shape = i;
            e.identifier = elementIdFor(scene, i);
            idsByShape[i] = e.identifier;
            e.surface = surfaceCategory(shape.category);
            if (!e.surface)
                e.object = objectCategory(shape.category);
            placeElement(shape, e);
            // The current size is the index the element gets when it is pushed just below, so its
            // samples point back at the right entry. Adding samples one element at a time also
            // keeps each range contiguous.
            addSamples(e, snap.meshes[i], static_cast<std::uint32_t>(elements.size()));
            elements.push_back(e);
        }
    }

    void addSamples(Element& e, const depth::sim::SnapshotMesh& mesh, std::uint32_t index) {
        e.firstSample = samples.size();
        e.low = {INFINITY, INFINITY, INFINITY};
        // Negating the infinities starts the upper bound at −infinity, so the first vertex sets
        // both bounds.
        e.high = e.low * -1.0f;
        for (const Vec3& p : mesh.positions) {
            e.low = {std::min(e.low.x, p.x), std::min(e.low.y, p.y), std::min(e.low.z, p.z)};
            e.high = {std::max(e.high.x, p.x), std::max(e.high.y, p.y), std::max(e.high.z, p.z)};
        }
        const Vec3 axisZ = normalized(column(e.transform, 2));
        for (const auto& face : mesh.faces) {
            const Vec3 a = mesh.positions[face[0]], b = mesh.positions[face[1]],
                       c = mesh.positions[face[2]];
            const Vec3 n = normalized(cross(b - a, c - a));
            std::int8_t side = 0;
            if (e.surface) {
                const float along = dot(n, axisZ);
                // Faces within about 45 degrees of local z count as front or back. A wall's narrow
                // ends are perpendicular to it and get 0: they add to allTotal but not to the
                // share of either side.
                side = along > 0.7f ? 1 : along < -0.7f ? -1 : 0;
            } else if (n.y < -0.7f) {
                continue; // an object's underside rests on the floor
            }
            spread(a, b, c, [&](Vec3 p) {
                samples.push_back({p, n, index, side});
                ++e.allTotal;
                e.frontTotal += side > 0;
                e.backTotal += side < 0;
            });
        }
        e.endSample = samples.size();
    }

    float seenFraction(std::size_t i) const {
        // Taking the better side lets a wall seen from one room alone reach a full share: 60 of
        // 100 front and 10 of 100 back give 0.6, where an average would give 0.35. Without front
        // or back samples all faces count together, and an element without samples has share 0.
        const Element& e = elements[i];
        if (e.frontTotal + e.backTotal > 0) {
            const float front = e.frontTotal ? float(frontSeen[i]) / float(e.frontTotal) : 0.0f;
            const float back = e.backTotal ? float(backSeen[i]) / float(e.backTotal) : 0.0f;
            return std::max(front, back);
        }
        return e.allTotal ? float(allSeen[i]) / float(e.allTotal) : 0.0f;
    }

    const depth::sim::Room* roomAt(Vec3 p) const {
        // Height is ignored and the bounds are inclusive, so a point on the edge between two rooms
        // goes to the one listed first.
        for (const depth::sim::Room& r : scene.rooms)
            if (p.x >= r.min.x && p.x <= r.max.x && p.z >= r.min.z && p.z <= r.max.z)
                return &r;
        return nullptr;
    }

    bool belongs(const Element& e, const depth::sim::Room& r) const {
        if (scene.shapes[e.shape].room == r.name)
            return true;
        // Objects and floors are judged by their centre alone, so one that juts into a
        // neighbouring room is not counted there on that account.
        if (!e.surface || *e.surface == SurfaceCategory::floor) {
            const Vec3 c = e.transform.position();
            return c.x >= r.min.x - objectSlack && c.x <= r.max.x + objectSlack &&
                   c.z >= r.min.z - objectSlack && c.z <= r.max.z + objectSlack;
        }
        // A surface on the room's boundary: touching the room on both
        // horizontal axes, with its long sides reaching well into it.
        const float lows[2] = {e.low.x, e.low.z}, highs[2] = {e.high.x, e.high.z};
        const float roomLows[2] = {r.min.x, r.min.z}, roomHighs[2] = {r.max.x, r.max.z};
        for (int k = 0; k < 2; ++k) {
            if (!overlaps(lows[k], highs[k], roomLows[k] - boundarySlack,
                          roomHighs[k] + boundarySlack, 0))
                return false;
            const float extent = highs[k] - lows[k];
            // Keeps out walls that meet the room only at a corner. A 3 m wall must run at least
            // 0.2 m inside, and a 0.35 m window half its length, 0.175 m; the small tolerance
            // absorbs rounding. A 0.1 m thickness skips this test and needs only the slack above.
            if (extent > longSide &&
                !overlaps(lows[k], highs[k], roomLows[k], roomHighs[k],
                          std::min(minimumAlongBoundary, 0.5f * extent) - 1e-4f))
                return false;
        }
        return true;
    }

    // Settles on the room being captured; false while the camera is in none.
    bool chooseRoom(const Mat4& pose) {
        if (scene.rooms.empty()) {
            room = std::string();
            inRoom.assign(elements.size(), true);
            return true;
        }
        const Vec3 position = pose.position();
        // The camera looks along its negative z axis. Dropping the height first makes the
        // look-ahead horizontal, so tilting the camera down does not shorten it.
        Vec3 forward = column(pose, 2) * -1.0f;
        forward.y = 0;
        const depth::sim::Room* r = roomAt(position + normalized(forward) * lookAhead);
        if (!r)
            r = roomAt(position);
        if (!r)
            return false;
        room = r->name;
        inRoom.assign(elements.size(), false);
        for (std::size_t i = 0; i < elements.size(); ++i)
            inRoom[i] = belongs(elements[i], *r);
        return true;
    }

    // Marks the samples the frame's depth confirms; true when an element
    // was newly reported or changed confidence.
    bool observe(const DepthFrame& frame) {
        // The caller must hold the mutex, have settled the room and have checked that the frame
        // carries depth, as sceneDepth is dereferenced unchecked.
        const depth::DepthMap& map = frame.sceneDepth->depth;
        if (map.width <= 0 || map.height <= 0 || frame.imageWidth <= 0 || frame.imageHeight <= 0)
            return false;
        // The intrinsics describe the camera image; they are scaled to the depth map's resolution
        // so that projected points land on depth pixels.
        const depth::Intrinsics k =
            frame.intrinsics.scaled(frame.imageWidth, frame.imageHeight, map.width, map.height);
        const Mat4 view = depth::rigidInverse(frame.cameraTransform);
        const Vec3 eye = frame.cameraTransform.position();
        const auto width = static_cast<float>(map.width), height = static_cast<float>(map.height);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (!inRoom[i])
                continue;
            const Element& e = elements[i];
            for (std::size_t s = e.firstSample; s < e.endSample; ++s) {
                if (seen[s])
                    continue;
                const Sample& sample = samples[s];
                if (dot(sample.normal, eye - sample.position) <= 0)
                    continue;
                const Vec3 c = view.transformPoint(sample.position);
                const float d = -c.z;
                if (d < nearestVisible || d > farthestVisible)
                    continue;
                // Image rows grow downwards while camera y points up, hence the minus for v. The
                // bounds check below comes before the casts, so the row and column index lie
                // inside the map.
                const float u = k.fx * c.x / d + k.cx, v = k.cy - k.fy * c.y / d;
                if (!(u >= 0 && v >= 0 && u < width && v < height))
                    continue;
                const float measured = map.row(static_cast<int>(v))[static_cast<int>(u)];
                // The tolerance grows with distance: 7 cm at 2 m, 13 cm at 5 m. A point hidden
                // behind something nearer measures too short and stays unseen, and the negated
                // test also rejects NaN depth.
                if (!(measured > 0) || std::abs(measured - d) > 0.03f + 0.02f * d)
                    continue;
                seen[s] = 1;
                ++allSeen[i];
                frontSeen[i] += sample.side > 0;
                backSeen[i] += sample.side < 0;
            }
        }
        // Judged only after every sample is tallied, so one frame causes at most one report
        // however many elements it advances.
        bool changed = false;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (!inRoom[i] || allSeen[i] < minimumSeenSamples)
                continue;
            const float fraction = seenFraction(i);
            if (fraction < reportFraction)
                continue;
            const int now = static_cast<int>(RoomBuilder::confidenceFor(fraction));
            // A level below 0 occurs once per run for an element, as it is overwritten right
            // after, so the element enters the order a single time.
            if (level[i] < 0)
                order.push_back(static_cast<std::uint32_t>(i));
            if (now != level[i]) {
                level[i] = now;
                changed = true;
            }
        }
        return changed;
    }

    ObservedElement estimate(std::size_t i) const {
        const Element& e = elements[i];
        const float fraction = seenFraction(i);
        // The draws depend on the identifier alone and just this factor changes, so an estimate
        // closes in on the truth instead of jumping about. For a 4 m width the largest error is
        // 6.7 cm at share 0.1 and 2.4 cm at share 1.
        const float scale = 1.5f - fraction;
        std::uint64_t key = 0;
        for (std::size_t b = 0; b < 8; ++b)
            key = key << 8 | e.identifier.bytes()[b];
        ObservedElement out;
        out.identifier = e.identifier;
        out.object = e.object;
        out.surface = e.surface;
        out.seenFraction = fraction;
        // The size error is a factor, so the zero thickness of a plane stays zero. Every quantity
        // uses its own draw number, 0 to 6; reusing one would tie two errors together.
        out.dimensions = {e.dimensions.x * (1 + sizeError * scale * draw(key, 0)),
                          e.dimensions.y * (1 + sizeError * scale * draw(key, 1)),
                          e.dimensions.z * (1 + sizeError * scale * draw(key, 2))};
        const Vec3 offset =
            Vec3{draw(key, 3), draw(key, 4), draw(key, 5)} * (positionError * scale);
        const float heading = headingError * scale * draw(key, 6) * pi / 180.0f;
        // The rotation is separated from the position so that the heading error turns the element
        // about its own centre; applied to the full pose it would swing it around the scene's
        // origin.
        Mat4 rotationOnly = e.transform;
        rotationOnly(0, 3) = rotationOnly(1, 3) = rotationOnly(2, 3) = 0;
        out.transform = Mat4::translation(e.transform.position() + offset) *
                        Mat4::rotation({0, 1, 0}, heading) * rotationOnly;
        return out;
    }

    CapturedRoomData data() const {
        CapturedRoomData d;
        d.identifier = roomId;
        for (const std::uint32_t i : order)
            d.elements.push_back(estimate(i));
        return d;
    }

    Instruction instructionFor(const DepthFrame& frame, float speed, float turn) const {
        const TrackingState& t = frame.tracking;
        const bool limited = t.kind == TrackingState::Kind::limited;
        // The order of the tests is the priority: the first match returns and later conditions are
        // not looked at.
        if (speed > fastSpeed || turn > fastTurn || (limited && t.reason == "excessiveMotion"))
            return Instruction::slowDown;
        if (scene.light.ambient + scene.light.intensity < darkLight)
            return Instruction::turnOnLight;
        if (limited && t.reason == "insufficientFeatures")
            return Instruction::lowTexture;
        if (frame.sceneDepth) {
            const depth::DepthMap& map = frame.sceneDepth->depth;
            std::vector<float> depths;
            depths.reserve(depthGridColumns * depthGridRows);
            for (int gy = 0; gy < depthGridRows; ++gy)
                for (int gx = 0; gx < depthGridColumns; ++gx) {
                    // Picks the middle of each grid cell: with a 256 pixel wide map the columns
                    // are 8, 24 and so on up to 248.
                    const int x = (2 * gx + 1) * map.width / (2 * depthGridColumns);
                    const int y = (2 * gy + 1) * map.height / (2 * depthGridRows);
                    const float d = map.row(y)[x];
                    if (d > 0)
                        depths.push_back(d);
                }
            const float share =
                static_cast<float>(depths.size()) / float(depthGridColumns * depthGridRows);
            // Below 48 of the 192 points the view counts as out of reach. This return also ensures
            // that `depths` is not empty when the median is read below.
            if (share < minimumDepthShare)
                return Instruction::moveCloseToWall;
            const auto middle = depths.begin() + static_cast<std::ptrdiff_t>(depths.size() / 2);
            // Only the middle element has to be in its sorted place, so a full sort is
            // unnecessary; with 192 depths it is the one at index 96.
            std::nth_element(depths.begin(), middle, depths.end());
            if (*middle < tooClose)
                return Instruction::moveAwayFromWall;
            if (*middle > tooFar)
                return Instruction::moveCloseToWall;
        }
        return Instruction::normal;
    }

    void post(std::vector<std::function<void()>> calls, const depth::Executor& ex) {
        // Call this without holding the mutex: with no executor the calls run right here, and a
        // callback that calls stop() or running() would lock the same mutex again and hang.
        for (auto& call : calls) {
            auto guarded = [alive = alive, call = std::move(call)] {
                if (*alive)
                    call();
            };
            if (ex)
                ex(std::move(guarded));
            else
                guarded();
        }
    }
};

SimulatedRoomCapture::SimulatedRoomCapture(Scene scene, SimulatedRoomCaptureOptions options)
    : state_(std::make_unique<State>(std::move(scene), std::move(options))) {}

SimulatedRoomCapture::~SimulatedRoomCapture() {
    *state_->alive = false;
}

void SimulatedRoomCapture::setCallbacks(RoomCaptureCallbacks callbacks, depth::Executor executor) {
    // Takes effect for calls gathered from now on; those already gathered carry their own copies
    // of the callback.
    std::lock_guard lock(state_->mutex);
    state_->callbacks = std::move(callbacks);
    state_->executor = std::move(executor);
}

void SimulatedRoomCapture::run(const RoomCaptureConfiguration& configuration) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // A run in progress is left untouched, with its room and tallies; only a stopped or ended
    // capture starts afresh.
    if (s.isRunning)
        return;
    s.configuration = configuration;
    s.isRunning = true;
    s.roomId = Uuid::random();
    s.room.reset();
    // These vectors must match the element and sample counts before the first frame arrives,
    // because observe() indexes them without checks.
    s.inRoom.assign(s.elements.size(), false);
    s.seen.assign(s.samples.size(), 0);
    s.frontSeen.assign(s.elements.size(), 0);
    s.backSeen.assign(s.elements.size(), 0);
    s.allSeen.assign(s.elements.size(), 0);
    s.level.assign(s.elements.size(), -1);
    s.order.clear();
    s.firstTimestamp.reset();
    s.lastUpdate.reset();
    s.lastInstruction.reset();
}

void SimulatedRoomCapture::stop() {
    State& s = *state_;
    std::vector<std::function<void()>> calls;
    depth::Executor ex;
    {
        std::lock_guard lock(s.mutex);
        // Makes a second stop(), or one after a failure, do nothing, so `ended` is posted at most
        // once per run.
        if (!s.isRunning)
            return;
        s.isRunning = false;
        // The data is built here under the lock, so the call carries a fixed copy that a following
        // run() cannot change.
        if (auto ended = s.callbacks.ended)
            calls.push_back([ended, data = s.data()] { ended(data, std::string()); });
        ex = s.executor;
    }
    s.post(std::move(calls), ex);
}

bool SimulatedRoomCapture::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->isRunning;
}

void SimulatedRoomCapture::frameUpdated(const depth::FramePointer& frame) {
    State& s = *state_;
    if (!frame)
        return;
    std::vector<std::function<void()>> calls;
    depth::Executor ex;
    {
        std::lock_guard lock(s.mutex);
        if (!s.isRunning)
            return;
        ex = s.executor;
        const double now = frame->timestamp;
        if (!s.firstTimestamp)
            s.firstTimestamp = now;
        // Checked on every frame, ahead of the update interval, so the failure does not wait for
        // the next update. In the branch after it, the 1e-6 keeps an interval of exactly 0.15 s
        // from being missed through rounding.
        if (s.options.failure && now - *s.firstTimestamp >= s.options.failure->afterSeconds) {
            s.isRunning = false;
            if (auto ended = s.callbacks.ended)
                calls.push_back([ended, message = s.options.failure->message] {
                    ended(std::nullopt, message);
                });
        } else if (!s.lastUpdate || now - *s.lastUpdate >= updateInterval - 1e-6) {
            float speed = 0, turn = 0;
            // Speeds stay 0 on the first update, which has no earlier pose, and the strict
            // comparison avoids dividing by zero. Moving 0.18 m in 0.15 s gives 1.2 m/s, enough
            // for slowDown.
            if (s.lastUpdate && now > *s.lastUpdate) {
                const auto interval = static_cast<float>(now - *s.lastUpdate);
                speed =
                    length(frame->cameraTransform.position() - s.lastPose.position()) / interval;
                turn = turnDegrees(s.lastPose, frame->cameraTransform) / interval;
            }
            s.lastUpdate = now;
            s.lastPose = frame->cameraTransform;

            // Poses are used for choosing the room and marking samples only while tracking is
            // normal. Once chosen, the room stays for the rest of the run; with none found, the
            // next update tries again.
            const bool normal = frame->tracking.kind == TrackingState::Kind::normal;
            if (normal && !s.room)
                s.chooseRoom(frame->cameraTransform);
            if (normal && s.room && frame->sceneDepth && s.observe(*frame)) {
                // A scene whose shapes make no valid room (a mesh far beyond
                // any room's size) ends the capture instead of the caller.
                std::optional<CapturedRoom> room;
                std::string error;
                try {
                    room = RoomBuilder().build(s.data());
                } catch (const std::exception& e) {
                    error = e.what();
                }
                if (!room) {
                    s.isRunning = false;
                    if (auto ended = s.callbacks.ended)
                        calls.push_back([ended, error] { ended(std::nullopt, error); });
                } else if (auto updated = s.callbacks.roomUpdated) {
                    calls.push_back([updated, room = std::move(*room)] { updated(room); });
                }
            }

            const Instruction instruction = s.instructionFor(*frame, speed, turn);
            // An unset last instruction differs from any value, so the first one is sent even if
            // it is `normal`; after that only changes are. Running is checked again because a
            // failed build above may have ended the capture, and nothing should follow `ended`.
            if (s.isRunning && s.configuration.coachingEnabled &&
                s.lastInstruction != instruction) {
                s.lastInstruction = instruction;
                if (auto provided = s.callbacks.instructionProvided)
                    calls.push_back([provided, instruction] { provided(instruction); });
            }
        }
    }
    // Outside the locked block, so callbacks are free to call back into this object.
    s.post(std::move(calls), ex);
}

std::optional<std::string> SimulatedRoomCapture::roomName() const {
    std::lock_guard lock(state_->mutex);
    return state_->room;
}

std::vector<std::size_t> SimulatedRoomCapture::roomShapes() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::size_t> shapes;
    // Loops over inRoom because it is empty before the first run, while the elements already
    // exist. After a stop it still describes the last run.
    for (std::size_t i = 0; i < state_->inRoom.size(); ++i)
        if (state_->inRoom[i])
            shapes.push_back(state_->elements[i].shape);
    return shapes;
}

Uuid SimulatedRoomCapture::elementIdentifier(std::size_t shapeIndex) const {
    // Takes no lock, as the identifiers do not change after construction. An index beyond the
    // scene's shapes gives the nil identifier too.
    return shapeIndex < state_->idsByShape.size() ? state_->idsByShape[shapeIndex] : Uuid();
}

} // namespace platform::roomcapture::sim
