#pragma once

#include "SorvaneKit/Models/TrackPoint.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane {

// The outcome of one distance reading. The words of toText are what the
// tables and the CLI show.
enum class MeasurementStatus {
    ok,                    // "ok"
    invalidCoordinate,     // "invalid_coordinate"
    invalidDepth,          // "invalid_depth"
    confidenceUnavailable, // "confidence_unavailable"
    lowDepthConfidence,    // "low_depth_confidence"
    outOfRange,            // "out_of_range"
    noTrackedPoint,        // "no_tracked_point"
    noDepth,               // "no_depth"
    depthReadError,        // "depth_read_error"
    objectOverlap,         // "object_overlap"
    identityUncertain,     // "identity_uncertain"
    tapAnObject,           // "tap_an_object"
    loading,               // "loading"
};

std::string_view toText(MeasurementStatus status);
// None for a word that is not a status.
std::optional<MeasurementStatus> measurementStatusFromText(std::string_view text);

// Why a withdrawn track point has no distance: the status named after its
// source. None for a point that is not withdrawn.
std::optional<MeasurementStatus> withdrawalStatus(TrackPointSource source);

// One distance reading. Every outcome carries a status; only ok carries
// numbers, and a failed reading never stands in for a distance with zero.
struct Measurement {
    std::optional<double> range;            // metres from the optical centre
    std::optional<double> axialDepth;       // metres along the optical axis (median)
    std::optional<std::int64_t> confidence; // lowest accepted category, 0 to 2
    std::int64_t validPixels = 0;           // depth pixels in the median
    std::optional<double> spread;           // largest minus smallest accepted depth
    MeasurementStatus status = MeasurementStatus::ok;

    // The failed form: no numbers, no pixels, the given status.
    static Measurement missing(MeasurementStatus status);

    bool operator==(const Measurement&) const = default;
};

// The text shown where a distance would stand. Statuses without a text of
// their own (ok included) fall back to the general invalid-depth hint.
std::string_view statusLabel(MeasurementStatus status);

} // namespace sorvane
