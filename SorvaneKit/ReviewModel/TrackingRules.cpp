/*
 * Pure functions over lists of tracks and seeds that decide what an object is called, where a
 * patch may start and how results are folded in. A refusal is returned as a message for the user,
 * and an empty optional means there is no objection. Overlap checks look up a track's point with
 * pointAt() and leave the geometry to TrackSeparation. The functions that change tracks,
 * combined() and corrected(), take their lists by value and pass the result through
 * TrackSeparation::resolve() before returning it.
 */
#include "SorvaneKit/ReviewModel/TrackingRules.h"

#include "platform/text/Text.h"
#include "SorvaneKit/TrackSeparation/TrackSeparation.h"

#include <algorithm>
#include <set>

namespace sorvane {

std::string TrackingRules::nextObjectName(const std::vector<ObjectTrack>& tracks,
                                          const std::vector<ObjectSeed>& seeds) {
    std::set<std::string, std::less<>> taken;
    for (const ObjectTrack& t : tracks)
        taken.insert(t.name);
    for (const ObjectSeed& s : seeds)
        taken.insert(s.name);
    // Ends after at most one more try than there are names taken. With "Object 1" and "Object 3"
    // in use it returns "Object 2".
    for (std::size_t n = 1;; ++n) {
        std::string name = "Object " + std::to_string(n);
        if (!taken.contains(name))
            return name;
    }
}

std::string TrackingRules::objectName(std::string_view typed,
                                      const std::vector<ObjectTrack>& tracks,
                                      const std::vector<ObjectSeed>& seeds) {
    // Trimming comes first so that leading blanks do not use up the length limit. A typed name is
    // kept even if another object already has it.
    std::string name =
        platform::text::prefixCharacters(platform::text::trimmed(typed), maximumNameLength);
    return name.empty() ? nextObjectName(tracks, seeds) : name;
}

std::int64_t TrackingRules::nextColorIndex(const std::vector<ObjectTrack>& tracks,
                                           const std::vector<ObjectSeed>& seeds) {
    // Empty until a slot is seen, which keeps "no slot used" (result 0) apart from "slot 0 used"
    // (result 1).
    std::optional<std::int64_t> largest;
    const auto consider = [&](const std::optional<std::int64_t>& slot) {
        if (slot && (!largest || *slot > *largest))
            largest = slot;
    };
    for (const ObjectTrack& t : tracks)
        consider(t.colorIndex);
    for (const ObjectSeed& s : seeds)
        consider(s.colorIndex);
    return largest ? *largest + 1 : 0;
}

// The result points into the track's own points and is valid only until that list changes or the
// track goes away.
const TrackPoint* TrackingRules::pointAt(const ObjectTrack& track, std::int64_t frame) {
    // A track normally holds frame k at position k; tracks read from other
    // sources are searched.
    if (frame >= 0 && static_cast<std::size_t>(frame) < track.points.size() &&
        track.points[static_cast<std::size_t>(frame)].frame == frame)
        return &track.points[static_cast<std::size_t>(frame)];
    // If several points carry the same frame number, the first one is returned.
    const auto found = std::find_if(track.points.begin(), track.points.end(),
                                    [&](const TrackPoint& p) { return p.frame == frame; });
    return found == track.points.end() ? nullptr : &*found;
}

namespace {

// A point without a box, such as a lost one, covers nothing, so a patch may start there.
bool coversOn(const ObjectTrack& track, std::int64_t frame, const NormalizedBox& box) {
    const TrackPoint* p = TrackingRules::pointAt(track, frame);
    return p && p->box && TrackSeparation::overlaps(*p->box, box);
}

} // namespace

std::optional<std::string> TrackingRules::queueingRefusal(const ObjectSeed& seed,
                                                          const std::vector<ObjectTrack>& tracks,
                                                          const std::vector<ObjectSeed>& queued) {
    const bool onTrack = std::any_of(tracks.begin(), tracks.end(), [&](const ObjectTrack& t) {
        return coversOn(t, seed.frame, seed.box);
    });
    // Queued seeds have a box on their own frame only, so those on other frames cannot collide.
    const bool onQueued = std::any_of(queued.begin(), queued.end(), [&](const ObjectSeed& s) {
        return s.frame == seed.frame && TrackSeparation::overlaps(s.box, seed.box);
    });
    if (onTrack || onQueued)
        return seed.name + " overlaps another object’s patch. Choose a frame where they are "
                           "separate, or make the patch smaller.";
    return std::nullopt;
}

std::vector<ObjectTrack>
TrackingRules::otherTracks(const std::vector<ObjectTrack>& tracks,
                           const std::optional<platform::Uuid>& replacing) {
    std::vector<ObjectTrack> others;
    for (const ObjectTrack& t : tracks) {
        // Without an id to leave out, or with one that no track has, the whole list is copied.
        if (!replacing || t.id != *replacing)
            others.push_back(t);
    }
    return others;
}

std::optional<std::string>
TrackingRules::startRefusal(const std::vector<ObjectSeed>& seeds,
                            const std::vector<ObjectTrack>& otherTracks) {
    for (const ObjectSeed& seed : seeds) {
        for (const ObjectTrack& track : otherTracks) {
            // Frames are counted from 0 in the code and from 1 in the message, so frame 0 is
            // reported as "frame 1". The seeds are not compared with each other here.
            if (coversOn(track, seed.frame, seed.box))
                return seed.name + " overlaps an existing track at frame " +
                       std::to_string(seed.frame + 1) + ". Choose a different starting patch.";
        }
    }
    return std::nullopt;
}

std::vector<ObjectTrack> TrackingRules::combined(std::vector<ObjectTrack> otherTracks,
                                                 std::vector<ObjectTrack> newTracks,
                                                 const std::optional<ObjectTrack>& replacing) {
    std::vector<ObjectTrack> all = std::move(otherTracks);
    for (ObjectTrack& t : newTracks)
        all.push_back(std::move(t));
    all = TrackSeparation::resolve(std::move(all));
    // The last track is taken to be the continuation, so the new tracks must end with it and the
    // separation must keep the order. An empty list has no last track to merge into.
    if (replacing && !all.empty()) {
        all.back() = TrackSeparation::merged(*replacing, all.back());
        // Merging changes the last track after the first separation, so its boxes have to be
        // checked against the others again.
        all = TrackSeparation::resolve(std::move(all));
    }
    return all;
}

std::optional<std::vector<ObjectTrack>> TrackingRules::corrected(std::vector<ObjectTrack> tracks,
                                                                 const platform::Uuid& id,
                                                                 std::int64_t frame,
                                                                 const NormalizedBox& box,
                                                                 const NormalizedPoint& point) {
    const auto track = std::find_if(tracks.begin(), tracks.end(),
                                    [&](const ObjectTrack& t) { return t.id == id; });
    if (track == tracks.end())
        return std::nullopt;
    const TrackPoint* existing = pointAt(*track, frame);
    if (!existing)
        return std::nullopt;
    // The position can differ from the frame number: in a track whose points begin at frame 10,
    // frame 12 sits at index 2.
    const auto index = static_cast<std::size_t>(existing - track->points.data());
    // The corrected point becomes its own segment seed and has no confidence, as it does not come
    // from the tracker.
    track->points[index] =
        TrackPoint{frame, box, std::nullopt, TrackPointSource::manual, point, frame};
    return TrackSeparation::resolve(std::move(tracks));
}

} // namespace sorvane
