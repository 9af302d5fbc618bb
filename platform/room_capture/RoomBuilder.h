#pragma once

#include "platform/room_capture/RoomCapture.h"

namespace platform::roomcapture {

// Turns what a capture ended with into the final room: every element once,
// its confidence from how much of it was seen, in the order elements were
// first reported.
class RoomBuilder {
public:
    // Shares of an element seen at which its confidence rises from low to
    // medium and from medium to high.
    static constexpr float mediumFraction = 0.35f;
    static constexpr float highFraction = 0.6f;

    static Confidence confidenceFor(float seenFraction);

    // Throws PlatformError ("The captured room data is damaged: …") for data
    // that no capture produces: a missing identifier, an element that is
    // neither an object nor a surface, a non-finite or negative size, a
    // transform that is not a rigid pose, an identifier used for two kinds.
    CapturedRoom build(const CapturedRoomData& data) const;
};

// Why an element's geometry is unusable, or nothing when it is fine: sizes
// finite and ≥ 0 (up to 1000 m), the transform finite with its last row
// (0, 0, 0, 1) and a rotation part whose determinant is about 1.
std::optional<std::string> geometryFault(const Vec3& dimensions, const Mat4& transform);

} // namespace platform::roomcapture
