#pragma once

#include "platform/crypto/Uuid.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/VideoFrame.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// A point of a video frame's full landscape image, normalised: u from the
// left edge (0) to the right (1), v from the top edge (0) downwards (1).
struct ImagePoint {
    float u = 0;
    float v = 0;

    friend bool operator==(const ImagePoint&, const ImagePoint&) = default;
};

// How the house review relates the reference video to the mapped house:
// rays cast from taps on recorded frames, points projected into them, the
// search for a clear recorded view of an item, and the box fitted to corners
// marked on the surface mesh. Pure functions of house records, in single
// precision, safe on any thread; only `measuredBox` fails.
//
// Every item of a list given here is a candidate whatever its kind: walls,
// doors, windows, openings and floors hide what lies behind them and can be
// picked like objects.
class GeometryMath {
public:
    GeometryMath() = delete;

    // Every half size of an item box is at least this, so that flat items (a
    // wall of zero depth) can still be hit.
    static constexpr float minimumHalfExtent = 0.015f;
    // A ray component below this (absolute) counts as parallel to a slab.
    static constexpr float parallelEpsilon = 0.00001f;
    // A point is in front of the camera only when its camera-space z is below
    // this.
    static constexpr float nearLimit = -0.05f;
    // Both coordinates strictly inside (bandLow, bandHigh) for a frame to be
    // a candidate view of an item.
    static constexpr float bandLow = 0.06f;
    static constexpr float bandHigh = 0.94f;
    // Weight of the camera-to-item distance (per metre) in a view's score.
    static constexpr float distanceWeight = 0.035f;
    // Below this many frames every frame is scored, else every (count ÷ this)-th.
    static constexpr std::size_t frameSampling = 1600;
    // At most this many best-scoring views are checked for occlusion.
    static constexpr std::size_t candidateLimit = 200;
    // Minimum width, upward height and depth of a marked box, metres.
    static constexpr float measureMinimum = 0.02f;

    // The slab test in a box's own frame: the distance along a ray (origin
    // and direction in the frame of a box centred on the origin with half
    // sizes `half`) at which it enters the box, 0 from inside; nothing when
    // it misses or the box lies behind the origin.
    static std::optional<float> slabHit(const std::array<float, 3>& origin,
                                        const std::array<float, 3>& direction,
                                        const std::array<float, 3>& half);

    // The distance along a ray (world origin, unit world direction) at which
    // it enters the item's box, 0 when the origin is inside; nothing when it
    // misses or the box lies behind the origin.
    static std::optional<float> rayHit(const std::array<float, 3>& origin,
                                       const std::array<float, 3>& direction,
                                       const HouseItem& item);

    // The id of the item that a tap at `point` of `frame` hits first; among
    // equal distances the earlier item of the list. Nothing for a frame that
    // is not tracked "normal", a point outside [0, 1] × [0, 1] or no hit.
    static std::optional<platform::Uuid> itemAt(ImagePoint point, const VideoFrame& frame,
                                                const std::vector<HouseItem>& items);

    // Where a world point appears in the frame (possibly outside [0, 1]);
    // nothing unless the point is at least 5 cm in front of the camera.
    // Casting from the result with `itemAt` runs through the point.
    static std::optional<ImagePoint> project(const std::array<float, 3>& point,
                                             const VideoFrame& frame);

    // The index into `frames` of a recorded frame that shows `item`'s centre
    // near the middle of the image, close by and not hidden behind another
    // item of `items`; nothing when no sampled frame does. Bounded work:
    // under 3200 frames scored, at most 200 checked by casting.
    static std::optional<std::size_t> bestVideoFrame(const HouseItem& item,
                                                     const std::vector<VideoFrame>& frames,
                                                     const std::vector<HouseItem>& items);

    // Where the review marks the selected item on the displayed frame: its
    // centre's projection, only when that lies in [0, 1] × [0, 1] and a tap
    // there picks the item itself (not something in front of it).
    static std::optional<ImagePoint> markerPoint(const HouseItem& item, const VideoFrame& frame,
                                                 const std::vector<HouseItem>& items);

    // An upright box from four corners marked on the mesh, in tap order: the
    // lower front-left corner, the lower front-right corner, the corner above
    // the first and the lower corner behind the first. The new object item
    // has a fresh id; throws HouseError (creating nothing) when the corners
    // do not describe a box.
    static HouseItem measuredBox(const std::vector<Point3>& points, const std::string& name,
                                 const std::optional<platform::Uuid>& roomID);
};

// Shown when `bestVideoFrame` finds nothing.
inline constexpr const char* noClearViewMessage =
    "No clear recorded view was found for this item. Scrub the video manually.";

// The inverse of a 4 × 4 matrix in single precision (a singular matrix gives
// non-finite entries).
Matrix4 inverse(const Matrix4& m);

} // namespace vantrel
