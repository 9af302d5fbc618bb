#pragma once

#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/VideoFormat.h"
#include "VantrelKit/Models/HouseDocument.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantrel {

class HouseRepository;

// The demo house with a reference video: its items become a scene for the
// simulated depth camera, which walks through both rooms looking at every
// piece of furniture, and the film is recorded the way a scan records its
// reference video (15 frames per second, one camera record per frame).
class DemoHouseVideo {
public:
    // Small enough that making the demo takes seconds, large enough to see.
    static constexpr platform::depth::VideoFormat defaultFormat{640, 480, 30};
    // The reference recorder's sampling rate.
    static constexpr int framesPerSecond = 15;

    // The scene of `house`'s items: one textured box per item, in item
    // order (shape i is item i, named like it), filmed in `format` along a
    // walk at 1.4 m height through the demo's two rooms.
    static platform::depth::sim::Scene scene(const HouseDocument& house,
                                             platform::depth::VideoFormat format = defaultFormat);

    // Films the scene's whole camera path with the simulated camera in
    // stepped time through a scan's reference recorder, which writes the
    // sampled images as an H.264 movie at `movie`, and returns one record per
    // written frame. Throws HouseError when the camera fails or the movie
    // cannot be written (nothing is left at `movie` then).
    static std::vector<VideoFrame> film(const platform::depth::sim::Scene& scene,
                                        const std::filesystem::path& movie);

    // Whether the reference recorder's sampling timer, ticking 15 times a
    // second from the first frame of a camera delivering `cameraRate` frames
    // a second, finds frame `n` (0 the first) as the camera's current frame:
    // some tick falls at or after it and before the next frame.
    static bool sampled(std::uint64_t n, int cameraRate);

    // A new demo house (DemoHouse::make()) with its reference video, saved
    // to `houses`. The film is made in a working folder of the library that
    // is removed on every path.
    static HouseDocument save(HouseRepository& houses,
                              platform::depth::VideoFormat format = defaultFormat);
};

} // namespace vantrel
