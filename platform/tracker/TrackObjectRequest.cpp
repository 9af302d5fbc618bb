#include "platform/tracker/TrackObjectRequest.h"

#include <atomic>

namespace platform::tracker {

namespace {

// Handlers tell their requests apart by this number, so that a request that
// is destroyed and a new one made at the same address are never confused.
std::atomic<std::uint64_t> nextSerial{1};

} // namespace

TrackObjectRequest::TrackObjectRequest(const DetectedObjectObservation& detectedObject)
    : inputObservation(detectedObject), serial_(nextSerial.fetch_add(1)) {}

} // namespace platform::tracker
