/*
 * Lists evenly spaced frame indices within a recording, after bringing the bounds and the step
 * into range.
 */
#include "SorvaneKit/ReviewModel/FrameSelection.h"

#include <algorithm>

namespace sorvane {

std::vector<std::int64_t> FrameSelection::indices(std::int64_t count, std::int64_t start,
                                                  std::int64_t end, std::int64_t step) {
    if (count < 1)
        return {};
    const std::int64_t last = count - 1;
    const std::int64_t stride = std::max<std::int64_t>(step, 1);
    const std::int64_t s = std::clamp<std::int64_t>(start, 0, last);
    // Raising the end to at least s keeps the subtraction below from going negative.
    const std::int64_t e = std::max(std::min(end, last), s);
    std::vector<std::int64_t> result;
    // From 2 to 9 by 3 this reserves 7 / 3 + 1 = 3 places, for 2, 5 and 8.
    result.reserve(static_cast<std::size_t>((e - s) / stride + 1));
    // Stepping by the distance left keeps a huge step from overflowing.
    for (std::int64_t i = s;; i += stride) {
        result.push_back(i);
        if (e - i < stride)
            break;
    }
    return result;
}

} // namespace sorvane
