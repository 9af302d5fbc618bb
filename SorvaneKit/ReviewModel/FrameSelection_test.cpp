#include "SorvaneKit/ReviewModel/FrameSelection.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvane {
namespace {

TEST(FrameSelection, Indices) {
    using Frames = std::vector<std::int64_t>;
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t count, start, end, step;
        Frames expected;
    };
    const Case cases[] = {
        {10, 0, 9, 3, {0, 3, 6, 9}},
        {10, 0, 9, 4, {0, 4, 8}},
        {10, 0, 9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, -5, 2, 1, {0, 1, 2}},    // start before the first frame
        {10, 7, 99, 1, {7, 8, 9}},    // end past the last frame
        {10, 5, 2, 1, {5}},           // end before start: the start frame alone
        {10, 12, 3, 1, {9}},          // both past the end
        {10, 2, 5, 0, {2, 3, 4, 5}},  // step 0 counts as 1
        {10, 2, 5, -2, {2, 3, 4, 5}}, // and so does a negative step
        {10, 3, 9, 100, {3}},         // step larger than the span
        {10, 3, 9, huge, {3}},        // without overflowing
        {1, 0, 0, 1, {0}},
        {0, 0, 9, 1, {}},
        {-3, 0, 9, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameSelection::indices(c.count, c.start, c.end, c.step), c.expected)
            << c.count << " frames, " << c.start << " to " << c.end << " by " << c.step;
    }
}

} // namespace
} // namespace sorvane
