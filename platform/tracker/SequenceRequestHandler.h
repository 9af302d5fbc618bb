#pragma once

#include "platform/image/Image.h"
#include "platform/tracker/TrackObjectRequest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace platform::tracker {

class CorrelationTracker;

// Runs tracking requests over a sequence of images and keeps, for each
// request, the appearance model that carries it from one image to the next.
//
// The first time a request is performed, its input observation's box on that
// image becomes the object to follow and the result is that same box with
// confidence 1. Every later perform searches the image around the request's
// current input observation and reports the best match with its confidence.
//
// A single-owner object: one call at a time. Failures throw PlatformError.
class SequenceRequestHandler {
public:
    SequenceRequestHandler();
    ~SequenceRequestHandler();
    SequenceRequestHandler(const SequenceRequestHandler&) = delete;
    SequenceRequestHandler& operator=(const SequenceRequestHandler&) = delete;

    // Performs the requests in order on one image. Fails for an empty image
    // and for an input observation whose box is not a finite rectangle of
    // positive size, or (on a request's first image) one that does not cover
    // at least one pixel of the image.
    void perform(const std::vector<TrackObjectRequest*>& requests, const Image& image,
                 ImageOrientation orientation = ImageOrientation::up);

private:
    std::map<std::uint64_t, std::unique_ptr<CorrelationTracker>> trackers_;
};

} // namespace platform::tracker
