#include "VantrelKit/Capture/RoomReadiness.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Feeds updates 0.2 s apart from time 100 s, walking `step` metres along x
// each time, and returns the answers.
std::vector<bool> walk(RoomReadiness& r, int updates, float step, double start = 100,
                       float fromX = 0) {
    std::vector<bool> answers;
    for (int i = 0; i < updates; ++i)
        answers.push_back(
            r.update({fromX + step * static_cast<float>(i), 1.4f, 0}, start + 0.2 * i, true));
    return answers;
}

TEST(RoomReadiness, needsThreeStableSecondsAndHalfAMetreWalked) {
    // Standing still never becomes ready, however long.
    RoomReadiness still;
    for (const bool ready : walk(still, 100, 0.0f))
        EXPECT_FALSE(ready);
    EXPECT_EQ(still.distance, 0);

    // 0.6 m at 0.2 m/s: ready exactly when 3 s have passed (16th update).
    RoomReadiness walking;
    const auto answers = walk(walking, 16, 0.04f);
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE(answers[i]) << i;
    EXPECT_TRUE(answers[15]);
    EXPECT_NEAR(walking.distance, 0.6f, 1e-4f);
    EXPECT_EQ(walking.stableSince, 100.0);

    // Enough distance quickly is not enough time.
    RoomReadiness quick;
    const auto fast = walk(quick, 6, 0.3f);
    EXPECT_FALSE(fast.back());
    EXPECT_GT(quick.distance, 0.5f);
}

TEST(RoomReadiness, ignoresJitterJumpsAndRepeatedTimes) {
    RoomReadiness r;
    r.update({0, 0, 0}, 10.0, true);
    r.update({0.005f, 0, 0}, 10.2, true); // jitter under 8 mm
    EXPECT_EQ(r.distance, 0);
    r.update({1.005f, 0, 0}, 10.3, true); // 1 m in 0.1 s: a tracking jump
    EXPECT_EQ(r.distance, 0);
    r.update({1.105f, 0, 0}, 10.3, true); // same time stamp: not counted
    EXPECT_EQ(r.distance, 0);
    r.update({1.205f, 0, 0}, 10.5, true); // 0.1 m in 0.2 s counts
    EXPECT_NEAR(r.distance, 0.1f, 1e-5f);
    EXPECT_EQ(r.previousTime, 10.5);
}

TEST(RoomReadiness, limitedTrackingStartsTimeAndDistanceAgain) {
    RoomReadiness r;
    walk(r, 14, 0.05f); // 2.6 s, 0.65 m: almost ready
    EXPECT_FALSE(r.update({2, 1.4f, 0}, 102.8, false));
    EXPECT_EQ(r, RoomReadiness());
    // The full 3 s and 0.5 m are needed again.
    const auto answers = walk(r, 16, 0.05f, 103.0, 2.0f);
    EXPECT_FALSE(answers[14]);
    EXPECT_TRUE(answers[15]);
    EXPECT_EQ(r.stableSince, 103.0);
}

} // namespace
} // namespace vantrel
