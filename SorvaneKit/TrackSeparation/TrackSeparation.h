#pragma once

#include "SorvaneKit/Models/NormalizedBox.h"
#include "SorvaneKit/Models/ObjectTrack.h"

#include <vector>

namespace sorvane {

// Where two tracked patches cover each other the tracker may have swapped or
// merged the objects without notice. These pure functions blank both objects'
// distances on such frames and withdraw what lies beyond a crossing in the
// affected tracking segment, since from there on the tracker may have
// followed the wrong object.
class TrackSeparation {
public:
    // True when the intersection covers more than 15 % of the smaller box.
    // Measured against the smaller box, not the union, so that a small patch
    // inside a large one always counts. Boxes without area overlap nothing.
    static bool overlaps(const NormalizedBox& a, const NormalizedBox& b);

    // The tracks with every overlapping point marked "object_overlap" (box
    // kept) and every point of its segment beyond the nearest crossing on
    // either side of the segment's seed marked "identity_uncertain" (box
    // removed). Order, identities and point counts are kept. Resolving a
    // resolved list changes nothing.
    static std::vector<ObjectTrack> resolve(std::vector<ObjectTrack> tracks);

    // `old` continued by `continuation`, a new segment of the same object:
    // the new points replace the old ones wherever they give a distance or
    // mark an overlap; elsewhere the old points stay. Takes the seed frame
    // of `continuation`.
    static ObjectTrack merged(const ObjectTrack& old, const ObjectTrack& continuation);
};

} // namespace sorvane
