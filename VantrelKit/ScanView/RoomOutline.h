#pragma once

#include "platform/depth_session/Math3.h"
#include "platform/room_capture/RoomCapture.h"

#include <vector>

namespace vantrel {

// What an outline edge belongs to; the live view colours each kind.
enum class OutlineKind { wall, door, window, opening, floor, object };

// One visible edge in pixels of the camera image (x right, y down).
struct OutlineSegment {
    OutlineKind kind = OutlineKind::wall;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const OutlineSegment&, const OutlineSegment&) = default;
};

// The elements of a room being captured as outlines over the live camera
// picture: each surface as the rectangle of its plane, each object as the
// twelve edges of its box, seen from a camera pose through its intrinsics.
// Edges are cut where they pass behind the camera (at `nearPlane` metres in
// front of it) and at the image's border, so only what can appear on the
// picture comes back.
class RoomOutline {
public:
    static constexpr float nearPlane = 0.05f;

    // `cameraTransform` is camera-to-world (the camera looks along −z, y
    // up); `intrinsics` are in pixels of a `width` × `height` image.
    static std::vector<OutlineSegment> project(const platform::roomcapture::CapturedElements& room,
                                               const platform::depth::Mat4& cameraTransform,
                                               const platform::depth::Intrinsics& intrinsics,
                                               int width, int height);

    // The twelve edges of one box of full size `dimensions` centred on
    // `boxTransform` (box-to-world), cut like the room's outlines.
    static std::vector<OutlineSegment>
    projectBox(const platform::depth::Mat4& boxTransform, platform::depth::Vec3 dimensions,
               OutlineKind kind, const platform::depth::Mat4& cameraTransform,
               const platform::depth::Intrinsics& intrinsics, int width, int height);
};

} // namespace vantrel
