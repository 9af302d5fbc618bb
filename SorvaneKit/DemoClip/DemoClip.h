#pragma once

#include "platform/image/Image.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"
#include "SorvaneKit/Models/DepthPlane.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sorvane {

// A synthetic recording that needs no camera: 90 frames of two textured tiles
// moving across a grid, with a depth map in which each tile has its own
// changing distance. It is an ordinary recording marked as a demo, so that
// measuring, tracking and exporting can be tried anywhere.
class DemoClip {
public:
    static constexpr int frameCount = 90;
    static constexpr int width = 640;
    static constexpr int height = 480;
    static constexpr int depthWidth = 80;
    static constexpr int depthHeight = 60;

    // Builds the recording in `folder`, or, without one, under a ".partial"
    // name in the storage's "Recordings" folder that is renamed to the id when
    // complete. With `irregularTiming` the frame times carry a small repeating
    // jitter, as real captures do. Blocks while the movie is encoded. Throws
    // SorvaneError for the encoder's failures without a reason of their own,
    // and the movie writer's and the file system's errors as they come. A
    // failure removes the ".partial" folder; one left by a killed process
    // goes with the next start of a ClipStorage.
    static Clip create(const std::optional<std::filesystem::path>& folder, bool irregularTiming,
                       const ClipStorage& storage = ClipStorage());

    // The pieces of frame `index`, for the recording and for checking it.
    static std::int64_t ticks(int index, bool irregularTiming);
    static platform::Image picture(int index);
    static DepthPlane depth(int index);
};

} // namespace sorvane
