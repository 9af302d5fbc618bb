#pragma once

#include <cstdint>
#include <vector>

namespace sorvane {

// Which frames a distance table covers.
class FrameSelection {
public:
    // 0-based indices from `start` to `end` every `step` frames, for a
    // recording of `count` frames. Out-of-range bounds are clamped, an end
    // before the start gives the start frame alone, and a step below 1
    // counts as 1.
    static std::vector<std::int64_t> indices(std::int64_t count, std::int64_t start,
                                             std::int64_t end, std::int64_t step);
};

} // namespace sorvane
