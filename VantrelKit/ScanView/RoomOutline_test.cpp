#include "VantrelKit/ScanView/RoomOutline.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace vantrel {
namespace {

namespace rc = platform::roomcapture;
using platform::depth::Intrinsics;
using platform::depth::Mat4;

// A 320 × 240 picture seen through a 100-pixel focal length.
constexpr Intrinsics camera{100, 100, 160, 120};
constexpr int width = 320;
constexpr int height = 240;

rc::CapturedSurface plane(rc::SurfaceCategory category, float w, float h, Mat4 transform) {
    return {platform::Uuid(), category, {w, h, 0}, transform, rc::Confidence::high};
}

rc::CapturedObject box(platform::depth::Vec3 dimensions, Mat4 transform) {
    return {platform::Uuid(), rc::ObjectCategory::table, dimensions, transform,
            rc::Confidence::high};
}

TEST(RoomOutline, drawsWhatIsInFrontOfTheCameraOnly) {
    const Mat4 turnedAround = Mat4::rotation({0, 1, 0}, std::numbers::pi_v<float>);
    struct Case {
        const char* name;
        rc::CapturedElements room;
        Mat4 pose;
        std::size_t segments;
        OutlineKind kind;
    };
    rc::CapturedElements wallAhead;
    wallAhead.walls.push_back(
        plane(rc::SurfaceCategory::wall, 2, 1, Mat4::translation({0, 0, -2})));
    rc::CapturedElements doorBehind;
    doorBehind.doors.push_back(
        plane(rc::SurfaceCategory::door, 1, 2, Mat4::translation({0, 0, 2})));
    rc::CapturedElements boxAhead;
    boxAhead.objects.push_back(box({0.4f, 0.4f, 0.4f}, Mat4::translation({0, 0, -3})));
    rc::CapturedElements wideOfTheView;
    wideOfTheView.windows.push_back(
        plane(rc::SurfaceCategory::window, 1, 1, Mat4::translation({50, 0, -2})));
    const Case cases[] = {
        {"plane ahead: its four edges", wallAhead, Mat4::identity(), 4, OutlineKind::wall},
        {"box ahead: its twelve edges", boxAhead, Mat4::identity(), 12, OutlineKind::object},
        {"behind the camera: nothing", doorBehind, Mat4::identity(), 0, OutlineKind::door},
        {"turned around: what was behind", doorBehind, turnedAround, 4, OutlineKind::door},
        {"turned around: what was ahead is gone", wallAhead, turnedAround, 0, OutlineKind::wall},
        {"outside the picture: nothing", wideOfTheView, Mat4::identity(), 0, OutlineKind::window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = RoomOutline::project(c.room, c.pose, camera, width, height);
        ASSERT_EQ(segments.size(), c.segments);
        for (const OutlineSegment& s : segments) {
            EXPECT_EQ(s.kind, c.kind);
            for (float x : {s.x1, s.x2})
                EXPECT_TRUE(x >= 0 && x <= width) << x;
            for (float y : {s.y1, s.y2})
                EXPECT_TRUE(y >= 0 && y <= height) << y;
        }
    }
}

// A single box (the object scan's region) is drawn with the edges a room
// object of the same place and size gets, in the kind asked for; a box the
// camera stands in keeps only what lies ahead.
TEST(RoomOutline, projectsALoneBoxLikeARoomObject) {
    const Mat4 place = Mat4::translation({0.3f, -0.2f, -1.5f}) *
                       Mat4::rotation({0, 1, 0}, std::numbers::pi_v<float> / 5);
    const platform::depth::Vec3 size{0.32f, 0.42f, 0.3f};
    rc::CapturedElements room;
    room.objects.push_back(box(size, place));
    const auto expected = RoomOutline::project(room, Mat4::identity(), camera, width, height);
    auto alone = RoomOutline::projectBox(place, size, OutlineKind::door, Mat4::identity(), camera,
                                         width, height);
    ASSERT_EQ(alone.size(), 12u);
    for (OutlineSegment& s : alone) {
        EXPECT_EQ(s.kind, OutlineKind::door);
        s.kind = OutlineKind::object;
    }
    EXPECT_EQ(alone, expected);

    const auto around = RoomOutline::projectBox(Mat4::identity(), {2, 2, 2}, OutlineKind::object,
                                                Mat4::identity(), camera, width, height);
    // The four edges parallel to the view axis start at the near plane; the
    // far face's four edges lie at z = −1 (the near face is behind).
    EXPECT_EQ(around.size(), 8u);
    EXPECT_TRUE(RoomOutline::projectBox(place, size, OutlineKind::object, Mat4::identity(), camera,
                                        0, height)
                    .empty());
}

TEST(RoomOutline, projectsThroughTheIntrinsicsAndCutsAtTheNearPlaneAndBorder) {
    // A 2 m × 1 m wall 2 m ahead: x = 160 ± 100 · 1 / 2, y = 120 ∓ 100 · 0.5 / 2.
    rc::CapturedElements room;
    room.walls.push_back(plane(rc::SurfaceCategory::wall, 2, 1, Mat4::translation({0, 0, -2})));
    const auto wall = RoomOutline::project(room, Mat4::identity(), camera, width, height);
    const std::vector<OutlineSegment> expected{{OutlineKind::wall, 110, 145, 210, 145},
                                               {OutlineKind::wall, 210, 145, 210, 95},
                                               {OutlineKind::wall, 210, 95, 110, 95},
                                               {OutlineKind::wall, 110, 95, 110, 145}};
    EXPECT_EQ(wall, expected);

    // The same wall seen from 1 m to the right moves 50 pixels left.
    const auto moved =
        RoomOutline::project(room, Mat4::translation({1, 0, 0}), camera, width, height);
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_FLOAT_EQ(moved[0].x1, 60);
    EXPECT_FLOAT_EQ(moved[0].x2, 160);

    // A floor strip under the camera from 2 m ahead to 2 m behind: its long
    // edges start at their far ends and leave the picture through its
    // bottom, never flipping over to the top.
    rc::CapturedElements floor;
    floor.floors.push_back(plane(rc::SurfaceCategory::floor, 0.2f, 4,
                                 Mat4::translation({0, -1.1f, 0}) *
                                     Mat4::rotation({1, 0, 0}, -std::numbers::pi_v<float> / 2)));
    const auto strip = RoomOutline::project(floor, Mat4::identity(), camera, width, height);
    ASSERT_EQ(strip.size(), 3u); // the far edge and the two long ones
    int reachingBottom = 0;
    for (const OutlineSegment& s : strip) {
        EXPECT_EQ(s.kind, OutlineKind::floor);
        EXPECT_GE(std::min(s.y1, s.y2), 175.0f - 1e-3f); // the far edge's height
        if (std::abs(std::max(s.y1, s.y2) - height) < 1e-3f) {
            ++reachingBottom;
            // Still on the line from the far corner towards the camera.
            const float farX = std::abs(s.y1 - 175) < 1e-3f ? s.x1 : s.x2;
            const float nearX = farX == s.x1 ? s.x2 : s.x1;
            const float slope = (160 - farX) / (175 - 120); // towards the centre as y grows
            EXPECT_NEAR(nearX, farX - slope * (height - 175), 1e-2f);
        }
    }
    EXPECT_EQ(reachingBottom, 2);
}

} // namespace
} // namespace vantrel
