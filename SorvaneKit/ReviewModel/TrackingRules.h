#pragma once

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/Models/NormalizedBox.h"
#include "SorvaneKit/Models/NormalizedPoint.h"
#include "SorvaneKit/Models/ObjectTrack.h"
#include "SorvaneKit/ReviewModel/ObjectSeed.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The decisions of the review model's tracking operations that need no
// thread, file or tracker: naming and colouring new objects, refusing patches
// that start on top of another object, and folding a finished pass or a
// corrected frame into the recording's tracks.
class TrackingRules {
public:
    static constexpr std::size_t maximumNameLength = 100; // characters

    // "Object N" with the smallest N ≥ 1 that no track and no queued seed
    // is called.
    static std::string nextObjectName(const std::vector<ObjectTrack>& tracks,
                                      const std::vector<ObjectSeed>& seeds);

    // A typed name trimmed of white space and line breaks and cut to
    // maximumNameLength characters; nextObjectName when nothing is left.
    static std::string objectName(std::string_view typed, const std::vector<ObjectTrack>& tracks,
                                  const std::vector<ObjectSeed>& seeds);

    // One past the largest colour slot in use (gaps are not filled), or 0.
    static std::int64_t nextColorIndex(const std::vector<ObjectTrack>& tracks,
                                       const std::vector<ObjectSeed>& seeds);

    // The point of `track` for `frame`, if it has one.
    static const TrackPoint* pointAt(const ObjectTrack& track, std::int64_t frame);

    // Why `seed` cannot be queued: its box overlaps a track's box on its frame
    // or a queued seed's box on the same frame. None when it can.
    static std::optional<std::string> queueingRefusal(const ObjectSeed& seed,
                                                      const std::vector<ObjectTrack>& tracks,
                                                      const std::vector<ObjectSeed>& queued);

    // The tracks a pass leaves in place: all but the one being continued.
    static std::vector<ObjectTrack> otherTracks(const std::vector<ObjectTrack>& tracks,
                                                const std::optional<platform::Uuid>& replacing);

    // Why a pass over `seeds` cannot start: the first seed whose box overlaps
    // one of `otherTracks` on the seed's frame. None when it can.
    static std::optional<std::string> startRefusal(const std::vector<ObjectSeed>& seeds,
                                                   const std::vector<ObjectTrack>& otherTracks);

    // The recording's tracks after a pass: the other tracks followed by the
    // new ones, separated; a continuation (`replacing`, the track as it was)
    // is then merged into the last track and the list separated again.
    static std::vector<ObjectTrack> combined(std::vector<ObjectTrack> otherTracks,
                                             std::vector<ObjectTrack> newTracks,
                                             const std::optional<ObjectTrack>& replacing);

    // The tracks with track `id`'s point on `frame` replaced by a manual
    // point (`box`, `point`), separated again. None when there is no such
    // track or it has no point on that frame.
    static std::optional<std::vector<ObjectTrack>>
    corrected(std::vector<ObjectTrack> tracks, const platform::Uuid& id, std::int64_t frame,
              const NormalizedBox& box, const NormalizedPoint& point);
};

} // namespace sorvane
