/*
 * Keeps identities apart where tracked objects cross. resolve compares the boxes of each pair of
 * tracks, collects the crossing frames of both, then has withdraw rewrite the affected tracks.
 * merged lays a continuation over an older track. Positions in `points` serve as frame numbers
 * throughout, so a track needs one point for each frame, starting at 0.
 */
#include "SorvaneKit/TrackSeparation/TrackSeparation.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>

namespace sorvane {

namespace {

constexpr double overlapShare = 0.15;

std::int64_t segmentOf(const TrackPoint& p, const ObjectTrack& track) {
    return p.segmentSeed.value_or(track.seedFrame);
}

void withdraw(ObjectTrack& track, const std::set<std::int64_t>& overlapFrames) {
    for (std::size_t k = 0; k < track.points.size(); ++k) {
        TrackPoint& p = track.points[k];
        const std::int64_t frame = static_cast<std::int64_t>(k);
        // At a crossing the box stays, but the sample point and confidence go, since they may
        // belong to the other object.
        if (overlapFrames.contains(frame)) {
            p.source = TrackPointSource::objectOverlap;
            p.samplePoint.reset();
            p.confidence.reset();
            continue;
        }
        // The nearest crossings on either side of this point's seed bound
        // what its segment can still vouch for.
        const std::int64_t seed = segmentOf(p, track);
        // With crossings {10, 20} and seed 15, frames 11 to 19 are kept, while those before 10 and
        // after 20 become uncertain. If the seed is itself a crossing, both bounds meet there and
        // both sides are withdrawn.
        const auto above = overlapFrames.lower_bound(seed); // smallest ≥ seed
        const auto upTo = overlapFrames.upper_bound(seed);  // first > seed
        const bool beforeLower = upTo != overlapFrames.begin() && frame < *std::prev(upTo);
        const bool afterUpper = above != overlapFrames.end() && frame > *above;
        if (beforeLower || afterUpper) {
            p.source = TrackPointSource::identityUncertain;
            p.box.reset();
            p.samplePoint.reset();
            p.confidence.reset();
        }
    }
}

} // namespace

bool TrackSeparation::overlaps(const NormalizedBox& a, const NormalizedBox& b) {
    const double smaller = std::min(a.width * a.height, b.width * b.height);
    // Written as a negation so that a NaN area is refused along with zero, before the division.
    if (!(smaller > 0))
        return false;
    const double w = std::max(0.0, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x));
    const double h = std::max(0.0, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
    // Measured against the smaller box, so a small object wholly inside a large one counts as full
    // overlap.
    return w * h / smaller > overlapShare;
}

std::vector<ObjectTrack> TrackSeparation::resolve(std::vector<ObjectTrack> tracks) {
    if (tracks.size() < 2)
        return tracks;
    // All crossings are found on the input before any point is rewritten.
    std::vector<std::set<std::int64_t>> overlapFrames(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        for (std::size_t j = i + 1; j < tracks.size(); ++j) {
            const std::size_t common = std::min(tracks[i].points.size(), tracks[j].points.size());
            for (std::size_t k = 0; k < common; ++k) {
                const auto& a = tracks[i].points[k].box;
                const auto& b = tracks[j].points[k].box;
                if (a && b && overlaps(*a, *b)) {
                    overlapFrames[i].insert(static_cast<std::int64_t>(k));
                    overlapFrames[j].insert(static_cast<std::int64_t>(k));
                }
            }
        }
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!overlapFrames[i].empty())
            withdraw(tracks[i], overlapFrames[i]);
    }
    return tracks;
}

ObjectTrack TrackSeparation::merged(const ObjectTrack& old, const ObjectTrack& continuation) {
    // Starting from a copy keeps the old length; continuation points past its end are not taken
    // over.
    ObjectTrack result = old;
    result.seedFrame = continuation.seedFrame;
    const std::size_t common = std::min(old.points.size(), continuation.points.size());
    for (std::size_t k = 0; k < common; ++k) {
        const TrackPoint& p = continuation.points[k];
        // An overlap replaces the old point even without a point() of its own; other points
        // lacking one leave the old result in place.
        if (p.point() || p.source == TrackPointSource::objectOverlap)
            result.points[k] = p;
    }
    return result;
}

} // namespace sorvane
