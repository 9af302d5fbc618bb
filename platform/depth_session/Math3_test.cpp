/*
 * Checks the pose, intrinsics and triangle functions against values that can be worked out by
 * hand, and the choice of a recording format from a list. Pose results are compared with a small
 * tolerance because they pass through sines, cosines and square roots.
 */
#include "platform/depth_session/Math3.h"
#include "platform/depth_session/VideoFormat.h"

#include <gtest/gtest.h>
#include <vector>

namespace platform::depth {
namespace {

void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(Math3, PosesLookAlongMinusZAndInvert) {
    // Yaw 90° turns the view from −z to −x (a left turn seen from above).
    expectNear(Mat4::yawPitchRoll(90, 0, 0).transformDirection({0, 0, -1}), {-1, 0, 0});
    // Pitch 90° looks straight up.
    expectNear(Mat4::yawPitchRoll(0, 90, 0).transformDirection({0, 0, -1}), {0, 1, 0});

    // The target lies straight along −z from the eye, so the pose must have unturned axes and only
    // a translation.
    const Mat4 pose = Mat4::lookAt({1, 2, 3}, {1, 2, 0});
    expectNear(pose.position(), {1, 2, 3});
    expectNear(pose.transformDirection({0, 0, -1}), {0, 0, -1});
    expectNear(pose.transformDirection({0, 1, 0}), {0, 1, 0});

    // Three angles and an offset together make the inverse depend on both its transposed rotation
    // and its recomputed translation.
    const Mat4 turned = Mat4::translation({0.5f, -1, 2}) * Mat4::yawPitchRoll(30, -20, 10);
    const Mat4 back = rigidInverse(turned) * turned;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back.m[static_cast<std::size_t>(i)],
                    Mat4::identity().m[static_cast<std::size_t>(i)], 1e-5f);
    expectNear(rigidInverse(turned).transformPoint(turned.transformPoint({3, 4, 5})), {3, 4, 5});
}

TEST(Math3, IntrinsicsScaleWithTheImage) {
    const Intrinsics full{1420.8f, 1420.8f, 960, 720};
    // Both sides shrink by 7.5, so 1420.8 becomes 189.44, 960 becomes 128 and 720 becomes 96.
    const Intrinsics depth = full.scaled(1920, 1440, 256, 192);
    EXPECT_FLOAT_EQ(depth.fx, 189.44f);
    EXPECT_FLOAT_EQ(depth.cx, 128);
    EXPECT_FLOAT_EQ(depth.cy, 96);
    // Column-major with three rows: cx at row 0, column 2 is element 2 × 3 + 0 = 6, and cy follows
    // at 7.
    const auto m = full.matrix();
    EXPECT_EQ(m[0], full.fx);
    EXPECT_EQ(m[4], full.fy);
    EXPECT_EQ(m[6], full.cx);
    EXPECT_EQ(m[7], full.cy);
}

TEST(Math3, ClosestPointOfATriangleInEachRegion) {
    // A right triangle in the plane z = 0, so the nearest points can be read off directly.
    const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
    const struct {
        Vec3 p, nearest;
    } cases[] = {
        {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}}, // above the face
        {{-1, -1, 0}, a},                   // beyond each corner
        {{3, -1, 1}, b},
        {{-1, 3, 0}, c},
        {{1, -2, 0}, {1, 0, 0}}, // beside each edge
        {{-2, 1, 0}, {0, 1, 0}},
        {{2, 2, 0}, {1, 1, 0}},
    };
    for (const auto& t : cases) {
        const Vec3 got = closestOnTriangle(t.p, a, b, c);
        EXPECT_NEAR(length(got - t.nearest), 0.0f, 1e-6f) << t.p.x << "," << t.p.y << "," << t.p.z;
    }
}

TEST(VideoFormat, RecordingTakesThirtyFramesPerSecondNearestTo1920FirstOfTies) {
    struct Case {
        std::vector<VideoFormat> formats;
        std::optional<VideoFormat> expected;
    };
    // In the first list 3840 is 1920 away and the other two match exactly, so the earlier one
    // wins. In the second, 1920 is passed over because it runs at 60 frames per second.
    const std::vector<Case> cases = {
        {{{3840, 2880, 30}, {1920, 1440, 30}, {1920, 1080, 30}}, VideoFormat{1920, 1440, 30}},
        {{{1920, 1440, 60}, {1280, 960, 30}}, VideoFormat{1280, 960, 30}},
        {{{1600, 1200, 30}, {2240, 1680, 30}}, VideoFormat{1600, 1200, 30}}, // both 320 away
        {{{1920, 1440, 60}, {1920, 1080, 24}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordingFormat(c.formats), c.expected);
}

} // namespace
} // namespace platform::depth
