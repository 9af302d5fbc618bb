#pragma once

#include "VantrelKit/Models/VideoFrame.h"

#include <filesystem>

namespace vantrel {

// One still photo of a colored object scan: the JPEG file and the camera
// record of the moment it was taken. The frame's `width` × `height` is the
// full camera image its intrinsics refer to, whatever size the file holds.
struct ObjectPhoto {
    std::filesystem::path url;
    VideoFrame frame;

    friend bool operator==(const ObjectPhoto&, const ObjectPhoto&) = default;
};

} // namespace vantrel
