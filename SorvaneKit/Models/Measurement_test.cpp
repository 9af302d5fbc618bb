/*
 * Pins down the words and texts of the measurement statuses and the link between track point
 * sources and statuses. The first test takes each status through its word and back and compares
 * its label, then tries words that must be refused. The second goes through sources with and
 * without a matching status. The expected values are written out here instead of being taken from
 * the code under test, so a changed word or text makes a test fail.
 */
#include "SorvaneKit/Models/Measurement.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(Measurement, EachStatusHasOneWordAndTheTextShownInPlaceOfADistance) {
    // Expected for ok as well, which has no text of its own and shows the general hint.
    const char* const noValidDepth = "No valid depth at this point. Try a nearby surface.";
    struct Case {
        MeasurementStatus status;
        const char* word;
        const char* label;
    };
    const Case cases[] = {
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
    };
    for (const Case& c : cases) {
        // Compares characters and not addresses, because toText returns a string_view.
        EXPECT_EQ(toText(c.status), c.word);
        // The way back from the word must give the same status, which would fail if two statuses
        // shared a word. Labels are not unique: noTrackedPoint and tapAnObject show the same text.
        EXPECT_EQ(measurementStatusFromText(c.word), c.status) << c.word;
        EXPECT_EQ(statusLabel(c.status), c.label) << c.word;
    }
    // Near misses in case and spacing, the empty string, and the names of two track point sources
    // that are not statuses.
    for (const char* other : {"", "Loading", "OK", "ok ", "lost", "seed"})
        EXPECT_EQ(measurementStatusFromText(other), std::nullopt) << '"' << other << '"';
}

TEST(Measurement, WithdrawnSourcesGiveTheStatusOfTheSameName) {
    const std::pair<TrackPointSource, std::optional<MeasurementStatus>> cases[] = {
        {TrackPointSource::seed, std::nullopt},
        {TrackPointSource::vision, std::nullopt},
        {TrackPointSource::manual, std::nullopt},
        {TrackPointSource::lost, std::nullopt},
        {TrackPointSource::objectOverlap, MeasurementStatus::objectOverlap},
        {TrackPointSource::identityUncertain, MeasurementStatus::identityUncertain},
    };
    for (const auto& [source, status] : cases) {
        EXPECT_EQ(withdrawalStatus(source), status) << toText(source);
        // The status may be read only when there is one. Where it exists, both toText overloads
        // must give the same word, so a table shows one term whether it prints the source or the
        // status.
        if (status) {
            EXPECT_EQ(toText(*status), toText(source));
        }
    }
}

} // namespace
} // namespace sorvane
