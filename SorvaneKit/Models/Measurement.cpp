/*
 * Maps measurement outcomes to their words and display texts through one constant table. Both
 * directions of the word conversion and the label lookup scan that same table, so a new status
 * needs a row there, and the array's size has to grow with it. The results are views of string
 * literals and stay valid for the whole run of the program.
 */
#include "SorvaneKit/Models/Measurement.h"

#include <array>
#include <tuple>

namespace sorvane {

namespace {

// Shared by three rows of the table and by the fallback of statusLabel, so that they cannot drift
// apart.
constexpr std::string_view noValidDepth = "No valid depth at this point. Try a nearby surface.";

// Each status with its word and the text shown in its place (ok has none).
constexpr std::array<std::tuple<MeasurementStatus, std::string_view, std::string_view>, 13>
    statuses{{
        {MeasurementStatus::ok, "ok", noValidDepth},
        {MeasurementStatus::invalidCoordinate, "invalid_coordinate", noValidDepth},
        {MeasurementStatus::invalidDepth, "invalid_depth", noValidDepth},
        {MeasurementStatus::confidenceUnavailable, "confidence_unavailable",
         "Depth confidence was unavailable."},
        {MeasurementStatus::lowDepthConfidence, "low_depth_confidence",
         "Depth quality is below your selected threshold."},
        {MeasurementStatus::outOfRange, "out_of_range", "Surface is beyond the 5 m range filter."},
        {MeasurementStatus::noTrackedPoint, "no_tracked_point",
         "Tap a surface to read its distance."},
        {MeasurementStatus::noDepth, "no_depth", "No LiDAR depth was captured for this frame."},
        {MeasurementStatus::depthReadError, "depth_read_error",
         "This frame’s depth file could not be read."},
        {MeasurementStatus::objectOverlap, "object_overlap",
         "Object patches overlap. No distance is assigned to either object."},
        {MeasurementStatus::identityUncertain, "identity_uncertain",
         "Identity is uncertain beyond a crossing. Select this object again to continue."},
        {MeasurementStatus::tapAnObject, "tap_an_object", "Tap a surface to read its distance."},
        {MeasurementStatus::loading, "loading", "Reading this frame…"},
    }};

} // namespace

std::string_view toText(MeasurementStatus status) {
    for (const auto& [value, word, label] : statuses) {
        if (value == status)
            return word;
    }
    // Reached only for a value that has no row in the table; the caller then gets an empty view.
    return {};
}

std::optional<MeasurementStatus> measurementStatusFromText(std::string_view text) {
    for (const auto& [value, word, label] : statuses) {
        // The comparison is exact, including case and spaces, so "OK" is not found. Words must
        // stay unique, because the first match wins.
        if (word == text)
            return value;
    }
    return std::nullopt;
}

std::optional<MeasurementStatus> withdrawalStatus(TrackPointSource source) {
    switch (source) {
    case TrackPointSource::objectOverlap:
        return MeasurementStatus::objectOverlap;
    case TrackPointSource::identityUncertain:
        return MeasurementStatus::identityUncertain;
    // The source lost ends up here too: it yields no status, just like the sources that carry a
    // point.
    default:
        return std::nullopt;
    }
}

Measurement Measurement::missing(MeasurementStatus status) {
    Measurement m;
    // Has to be set explicitly, since a default Measurement has the status ok; the other members
    // already start without numbers.
    m.status = status;
    return m;
}

std::string_view statusLabel(MeasurementStatus status) {
    for (const auto& [value, word, label] : statuses) {
        if (value == status)
            return label;
    }
    return noValidDepth;
}

} // namespace sorvane
