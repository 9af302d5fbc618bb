#pragma once

#include "SorvaneKit/Models/NormalizedBox.h"
#include "SorvaneKit/Models/NormalizedPoint.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane {

// How a track point came about. The words of toText are what tracks.json,
// the tables and the CLI carry.
enum class TrackPointSource {
    seed,              // "seed": the patch the user placed
    vision,            // "vision": followed by the tracker
    manual,            // "manual": corrected by the user
    lost,              // "lost": the tracker had nothing for this frame
    objectOverlap,     // "object_overlap": covered by another object's patch
    identityUncertain, // "identity_uncertain": withdrawn beyond a crossing
};

std::string_view toText(TrackPointSource source);
// None for a word that is not a source.
std::optional<TrackPointSource> trackPointSourceFromText(std::string_view text);

// One frame of an object track.
struct TrackPoint {
    std::int64_t frame = 0; // a frame id
    std::optional<NormalizedBox> box;
    std::optional<double> confidence; // the tracker's, 0 to 1
    TrackPointSource source = TrackPointSource::lost;
    std::optional<NormalizedPoint> samplePoint;
    std::optional<std::int64_t> segmentSeed; // frame where its tracking segment started

    // Track separation took this point's distance away: it overlaps another
    // object, or lies beyond a crossing where the tracker may have switched
    // objects. Such a point is never sampled.
    bool withdrawn() const {
        return source == TrackPointSource::objectOverlap ||
               source == TrackPointSource::identityUncertain;
    }

    // Where depth is sampled on this frame: none for withdrawn points, else
    // the sample point, else the centre of the box.
    std::optional<NormalizedPoint> point() const {
        if (withdrawn())
            return std::nullopt;
        if (samplePoint)
            return samplePoint;
        if (box)
            return NormalizedPoint{box->x + box->width / 2, box->y + box->height / 2};
        return std::nullopt;
    }

    bool operator==(const TrackPoint&) const = default;
};

} // namespace sorvane
