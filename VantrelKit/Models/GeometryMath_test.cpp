/*
 * Pins down numerically how items are hit by rays, picked in an image, projected into frames,
 * matched to their best video frame and measured from corner points. Small helpers build posed
 * boxes and camera frames, and the tests pass these to GeometryMath and compare the results with
 * values worked out by hand. Lengths are in metres, cameras look along their local −z, and image
 * points run from 0 to 1 with v downwards. Picking and projection are also checked against each
 * other, since a projected point must cast back onto its item. Several tests combine list order,
 * tracking state and hiding items, so the order of entries in their lists is part of what they
 * check.
 */
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/TestHouses.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using testing::fixedUuid;

// Turned about +y by `yaw` degrees (a camera with yaw 90 looks along −x),
// standing at `at`.
Pose yawed(const Point3& at, float yaw) {
    const float a = yaw * std::numbers::pi_v<float> / 180;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // The values are listed column by column: x axis, y axis, z axis, then position. With yaw 90
    // the third column becomes (1, 0, 0), so −z, the viewing direction, points along −x.
    return Pose(Matrix4{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, at.x, at.y, at.z, 1});
}

// The size goes in unchanged, even when it is 0. The minimum thickness that some cases rely on is
// therefore produced by the ray test, not by this helper.
HouseItem box(std::uint8_t n, const Point3& centre, const Point3& size, float yaw = 0,
              ItemKind kind = ItemKind::object) {
    HouseItem item;
    item.id = fixedUuid(n);
    item.name = "Item " + std::to_string(n);
    item.kind = kind;
    item.dimensions = size;
    item.pose = yawed(centre, yaw);
    return item;
}

// 640 × 480 with the principal point such that the image centre (0.5, 0.5)
// casts straight along the camera's −z.
VideoFrame frameAt(const Point3& eye, float yaw = 0, std::string tracking = "normal") {
    VideoFrame frame;
    frame.camera = yawed(eye, yaw);
    frame.width = 640;
    frame.height = 480;
    frame.fx = 500;
    frame.fy = 500;
    // Pixel centres sit half a pixel in: 0.5 × 640 − 0.5 = 319.5, and 0.5 × 480 − 0.5 = 239.5.
    // With 320 and 240 the centre ray would be slightly slanted and the exact distances below
    // would shift.
    frame.cx = 319.5f;
    frame.cy = 239.5f;
    frame.tracking = std::move(tracking);
    return frame;
}

// Turns a refusal into a string so that a table can compare it. Only HouseError is caught; another
// exception type would escape and fail the calling test.
std::string thrownMessage(const std::vector<Point3>& points) {
    try {
        GeometryMath::measuredBox(points, "Box", std::nullopt);
    } catch (const HouseError& error) {
        return error.message();
    }
    // The refusal table uses this same text for its accepted rows, so the two must stay equal.
    return "(no error)";
}

TEST(GeometryMathTest, InverseUndoesARigidPose) {
    const Matrix4 m = yawed({1.5f, -2, 3}, 37).matrix();
    const Matrix4 inv = inverse(m);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            float sum = 0;
            // Element (row, column) lives at column * 4 + row, so this sums inv(row, k) × m(k,
            // column). The product must be the identity, with the translation cancelled as well as
            // the rotation.
            for (std::size_t k = 0; k < 4; ++k)
                sum += inv[k * 4 + row] * m[column * 4 + k];
            EXPECT_NEAR(sum, row == column ? 1.0f : 0.0f, 1e-6f) << row << ", " << column;
        }
    }
}

TEST(GeometryMathTest, RayHit) {
    // A negative value can mark a miss because a hit is never closer than 0, the distance reported
    // from inside a box.
    const float miss = -1; // no hit expected
    struct Case {
        const char* what;
        HouseItem item;
        std::array<float, 3> origin;
        std::array<float, 3> direction;
        float distance;
    };
    // Expected distances run to the entry face: a 1 m box centred 5 m ahead is entered at 5 − 0.5
    // = 4.5. The box turned by 90° has its 2 m side along the ray, giving 5 − 1 = 4. The slanted
    // ray drops from y 1.5 to the top at 0.5 at a rate of √2/2 per metre, so it needs √2. A box
    // that merely ends at the origin, with nothing of it ahead, is a miss.
    const Case cases[] = {
        {"entry face ahead", box(1, {0, 0, -5}, {1, 1, 1}), {0, 0, 0}, {0, 0, -1}, 4.5f},
        {"origin inside", box(1, {0, 0, -5}, {1, 1, 1}), {0.2f, 0, -5.3f}, {0, 0, -1}, 0},
        {"box behind", box(1, {0, 0, 5}, {1, 1, 1}), {0, 0, 0}, {0, 0, -1}, miss},
        {"origin on the far face", box(1, {0, 0, 0.5f}, {1, 1, 1}), {0, 0, 0}, {0, 0, -1}, miss},
        {"passes beside", box(1, {2, 0, -5}, {1, 1, 1}), {0, 0, 0}, {0, 0, -1}, miss},
        {"wall of depth 0 is 3 cm thick",
         box(1, {0, 1, -2}, {4, 2.5f, 0}),
         {0, 1, 0},
         {0, 0, -1},
         2 - 0.015f},
        {"tiny box keeps 1.5 cm half sizes",
         box(1, {0.01f, 0, -1}, {0, 0, 0}),
         {0, 0, 0},
         {0, 0, -1},
         1 - 0.015f},
        {"turned box: its local x runs along the ray",
         box(1, {0, 0, -5}, {2, 1, 0.5f}, 90),
         {0, 0, 0},
         {0, 0, -1},
         4},
        {"parallel, origin between the faces",
         box(1, {0, 0, -5}, {1, 1, 1}),
         {0, 0.4f, 0},
         {0, 0, -1},
         4.5f},
        {"parallel, origin outside the faces",
         box(1, {0, 0, -5}, {1, 1, 1}),
         {0, 0.6f, 0},
         {0, 0, -1},
         miss},
        // Along a 100 km box, a slant of 0.000005 would reach the box after
        // 20 km, but counts as parallel; 0.00002 reaches it after 5 km.
        {"component below epsilon is parallel",
         box(1, {0, 0, -50000}, {1, 1, 100000}),
         {0, 0.6f, 0},
         {0, -0.000005f, -1},
         miss},
        {"component above epsilon is not",
         box(1, {0, 0, -50000}, {1, 1, 100000}),
         {0, 0.6f, 0},
         {0, -0.00002f, -1},
         5000},
        {"slanted entry through the top",
         box(1, {0, 0, -5}, {1, 1, 1}),
         {0, 1.5f, -4},
         {0, -std::numbers::sqrt2_v<float> / 2, -std::numbers::sqrt2_v<float> / 2},
         std::numbers::sqrt2_v<float>},
    };
    for (const Case& c : cases) {
        const std::optional<float> hit = GeometryMath::rayHit(c.origin, c.direction, c.item);
        if (c.distance == miss) {
            // The streamed text is evaluated only when the expectation fails, which is when a hit
            // exists, so the dereference never meets an empty optional.
            EXPECT_FALSE(hit) << c.what << ": " << *hit;
        } else {
            ASSERT_TRUE(hit) << c.what;
            // The tolerance grows with the distance because float precision is relative: 0.05 m is
            // allowed at 5000 m, but 0.00001 m at 1 m or less.
            EXPECT_NEAR(*hit, c.distance, 1e-5f * std::max(1.0f, c.distance)) << c.what;
        }
    }
}

TEST(GeometryMathTest, ItemAtPicksTheNearestHitInListOrderOnTies) {
    // At 8 × 6 m the wall fills the whole image from 4 m away. The right edge looks 320 / 500 ×
    // 3.985 ≈ 2.55 m sideways at the wall's front face, well within its 4 m half width, so the
    // edge checks below depend on the image bounds alone.
    const HouseItem wall = box(1, {0, 1.5f, -4}, {8, 6, 0}, 0, ItemKind::wall);
    const HouseItem chair = box(2, {0, 1.5f, -2}, {0.5f, 0.5f, 0.5f});
    const std::vector<HouseItem> items{wall, chair};
    const VideoFrame frame = frameAt({0, 1.5f, 0});

    // The chair's front face is 1.75 m away and the wall's 3.985 m, so distance must outrank list
    // position.
    EXPECT_EQ(GeometryMath::itemAt({0.5f, 0.5f}, frame, items), chair.id) << "nearer, though later";
    // u = 0.2 is pixel 127.5, a slope of −192 / 500 = −0.384. At the chair's depth the ray is
    // already about 0.7 m to the left, past its 0.25 m half width, and goes on to the wall.
    EXPECT_EQ(GeometryMath::itemAt({0.2f, 0.5f}, frame, items), wall.id);
    // The image's edges still belong to it.
    EXPECT_EQ(GeometryMath::itemAt({1.0f, 0.0f}, frame, items), wall.id);
    EXPECT_EQ(GeometryMath::itemAt({0.0f, 1.0f}, frame, items), wall.id);
    EXPECT_FALSE(GeometryMath::itemAt({1.001f, 0.5f}, frame, items));
    EXPECT_FALSE(GeometryMath::itemAt({0.5f, -0.001f}, frame, items));
    // NaN fails every ordered comparison, so the bounds check has to be one that NaN cannot pass.
    EXPECT_FALSE(GeometryMath::itemAt({0.5f, std::nanf("")}, frame, items));
    EXPECT_FALSE(GeometryMath::itemAt({0.5f, 0.5f}, frame, {}));
    EXPECT_FALSE(GeometryMath::itemAt({0.5f, 0.5f}, frameAt({0, 1.5f, 0}, 180), items))
        << "everything is behind the camera";

    // Two boxes hit at exactly the same distance: the earlier one wins.
    HouseItem twin = chair;
    twin.id = fixedUuid(3);
    // Swapping the two entries must swap the answer, which shows that list order decides and not
    // the id.
    EXPECT_EQ(GeometryMath::itemAt({0.5f, 0.5f}, frame, {chair, twin}), chair.id);
    EXPECT_EQ(GeometryMath::itemAt({0.5f, 0.5f}, frame, {twin, chair}), twin.id);

    // A camera inside a box is at distance 0 from it.
    const HouseItem room = box(4, {0, 1.5f, 0}, {8, 3, 8});
    // Distance 0 beats the chair at 1.75 m although the room comes last in the list.
    EXPECT_EQ(GeometryMath::itemAt({0.5f, 0.5f}, frame, {wall, chair, room}), room.id);
    const HouseItem otherRoom = box(5, {0, 1.5f, 0}, {9, 3, 9});
    // Both rooms contain the camera and tie at 0, so the first one listed wins, whatever its size.
    EXPECT_EQ(GeometryMath::itemAt({0.5f, 0.5f}, frame, {otherRoom, chair, room}), otherRoom.id);
}

TEST(GeometryMathTest, OnlyNormalTrackingCounts) {
    // The box stands straight ahead of the camera, which leaves the tracking text as the sole
    // reason for a refusal.
    const std::vector<HouseItem> items{box(1, {0, 1.5f, -4}, {6, 3, 0.1f})};
    // The last two entries show that the comparison is exact, in both letter case and spacing.
    for (const char* tracking : {"limited", "unavailable", "", "Normal", "normal "}) {
        EXPECT_FALSE(GeometryMath::itemAt({0.5f, 0.5f}, frameAt({0, 1.5f, 0}, 0, tracking), items))
            << tracking;
        EXPECT_FALSE(
            GeometryMath::bestVideoFrame(items[0], {frameAt({0, 1.5f, 0}, 0, tracking)}, items))
            << tracking;
    }
}

TEST(GeometryMathTest, ProjectWorkedValuesAndNearLimit) {
    const VideoFrame frame = frameAt({0, 0, 0});
    struct Case {
        std::array<float, 3> point;
        std::optional<ImagePoint> expected;
    };
    // For the point (1, 0.5, −2), u is (319.5 + 500 × 1 / 2 + 0.5) / 640 = 570 / 640 and v is
    // (239.5 − 500 × 0.5 / 2 + 0.5) / 480 = 115 / 480. The point must lie more than 5 cm ahead:
    // 0.06 projects, while exactly 0.05 does not.
    const Case cases[] = {
        {{0, 0, -2}, ImagePoint{0.5f, 0.5f}},
        // Right of and above the axis: u grows, v shrinks (v runs downwards).
        {{1, 0.5f, -2}, ImagePoint{570.0f / 640, 115.0f / 480}},
        {{0, 0, -0.06f}, ImagePoint{0.5f, 0.5f}},
        {{0, 0, -0.04f}, std::nullopt},
        {{0, 0, -0.05f}, std::nullopt},
        {{0, 0, 2}, std::nullopt},
        // Far off to the side: still a result, outside [0, 1].
        {{10, 0, -1}, ImagePoint{5320.0f / 640, 0.5f}},
    };
    for (const Case& c : cases) {
        const auto p = GeometryMath::project(c.point, frame);
        // Stopping here on a mismatch protects the lines below, which read the expected value
        // whenever a result exists.
        ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.point[2];
        if (p) {
            EXPECT_NEAR(p->u, c.expected->u, 1e-6f) << c.point[0];
            EXPECT_NEAR(p->v, c.expected->v, 1e-6f) << c.point[1];
        }
    }
}

TEST(GeometryMathTest, CastingFromAProjectionRunsThroughThePoint) {
    // Position, yaw, principal point and unequal focal lengths are all uneven, so a swapped axis
    // or a dropped term in either direction cannot cancel out as it might for a centred camera.
    VideoFrame frame = frameAt({0.4f, 1.3f, 2.2f}, 23);
    frame.cx = 301.25f; // off centre, so that the pixel centre offset matters
    frame.cy = 250.75f;
    frame.fy = 520;
    for (const Point3& point :
         {Point3{-1, 0.8f, -2.5f}, Point3{0.5f, 2.1f, -1}, Point3{0, 0.5f, 0}}) {
        const auto p = GeometryMath::project(point.vector(), frame);
        ASSERT_TRUE(p);
        // A box of 3 cm around the point is hit; one 5 cm beside it is not.
        const HouseItem onPoint = box(1, point, {0, 0, 0});
        // Zero-sized boxes are hit as if they had half sizes of 1.5 cm. Shifted by 5 cm, the near
        // side of the box is still 3.5 cm from the point, so the ray has to pass it.
        const HouseItem beside = box(2, {point.x + 0.05f, point.y, point.z}, {0, 0, 0});
        EXPECT_EQ(GeometryMath::itemAt(*p, frame, {onPoint}), onPoint.id);
        EXPECT_FALSE(GeometryMath::itemAt(*p, frame, {beside}));
    }
}

TEST(GeometryMathTest, BestViewScoresCentringAndDistance) {
    const HouseItem vase = box(1, {0, 1, -3}, {0.3f, 0.4f, 0.3f});
    const std::vector<HouseItem> items{vase};
    const std::vector<VideoFrame> frames{
        frameAt({0.6f, 1, 0}),            // off centre
        frameAt({0, 1, 1}),               // centred, 4 m away
        frameAt({0, 1, 0}, 0, "limited"), // would be best, but not tracked
        frameAt({0, 1, 0}),               // centred, 3 m away: best
        frameAt({0, 1, 0}),               // the same score later
        frameAt({0, 1, -2.96f}),          // too near: the centre only 4 cm ahead
    };
    // The result is an index into the frames as passed in. Index 4 is identical to index 3, so
    // this also requires the earlier of two equal scores.
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, frames, items), 3u);
    // Equal scores keep frame order, however many there are.
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, std::vector<VideoFrame>(100, frames[3]), items),
              0u);
    EXPECT_FALSE(GeometryMath::bestVideoFrame(vase, {}, items));
    // Seen only with its centre at u = 0.05 (outside the band).
    const float x = (0.05f * 640 - 0.5f - 319.5f) / 500 * 3; // beside the axis at 3 m
    EXPECT_FALSE(GeometryMath::bestVideoFrame(
        vase, {frameAt({-x, 1, 0}), frameAt({-x * 7 / 6, 1, 0.5f})}, items));
    // u = 0.07 is inside it.
    const float inside = (0.07f * 640 - 0.5f - 319.5f) / 500 * 3;
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, {frameAt({-inside, 1, 0})}, items), 0u);
}

TEST(GeometryMathTest, BestViewSkipsHiddenViewsUpToTheCandidateLimit) {
    // Straight on, the vase stands behind a panel; from the side at 4 m
    // (a worse score) nothing hides it.
    const HouseItem vase = box(1, {0, 1, -3}, {0.3f, 0.4f, 0.3f});
    const HouseItem panel = box(2, {0, 1, -2}, {1, 2, 0}, 0, ItemKind::wall);
    const std::vector<HouseItem> items{vase, panel};
    const VideoFrame hidden = frameAt({0, 1, 0});
    // From x = 4, looking along −x, the line of sight stays at z = −3 and never crosses the panel
    // at z = −2.
    const VideoFrame clear = frameAt({4, 1, -3}, 90);

    EXPECT_FALSE(GeometryMath::bestVideoFrame(vase, {hidden, hidden}, items));
    // The middle frame scores lower than its neighbours, so the search must continue past a hidden
    // better view instead of giving up.
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, {hidden, clear, hidden}, items), 1u);
    EXPECT_EQ(GeometryMath::bestVideoFrame(panel, {hidden, clear}, items), 0u)
        << "the panel itself is in plain view";

    // The 199 hidden frames score higher and are tried first, which makes the clear view the 200th
    // and last candidate. One more hidden frame pushes it to 201st, where it is no longer tried.
    std::vector<VideoFrame> frames(199, hidden);
    frames.push_back(clear);
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, frames, items), 199u);
    frames.insert(frames.begin(), hidden); // 200 better views, all hidden
    EXPECT_FALSE(GeometryMath::bestVideoFrame(vase, frames, items));
}

TEST(GeometryMathTest, BestViewSamplesLongVideos) {
    const HouseItem vase = box(1, {0, 1, -3}, {0.3f, 0.4f, 0.3f});
    const std::vector<HouseItem> items{vase};
    // Only frame `seen` is tracked.
    auto video = [](std::size_t count, std::size_t seen) {
        // Untracked frames cannot be chosen, so a result appears only if the search really visits
        // index `seen`.
        std::vector<VideoFrame> frames(count, frameAt({0, 1, 0}, 0, "limited"));
        frames[seen].tracking = "normal";
        return frames;
    };
    // The expectations fit a step of count / 1600, rounded down but at least 1. With 3200 frames
    // the step is 2, so 1601 is skipped and 1600 is visited; 3199 frames still give a step of 1.
    // With 4800 the step is 3, which visits 3 but not 4.
    EXPECT_FALSE(GeometryMath::bestVideoFrame(vase, video(3200, 1601), items));
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, video(3200, 1600), items), 1600u);
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, video(3199, 1601), items), 1601u);
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, video(1599, 1597), items), 1597u);
    EXPECT_FALSE(GeometryMath::bestVideoFrame(vase, video(4800, 4), items));
    EXPECT_EQ(GeometryMath::bestVideoFrame(vase, video(4800, 3), items), 3u);
}

TEST(GeometryMathTest, MarkerOnlyWhereTheItemIsInSight) {
    const HouseItem vase = box(1, {0, 1, -3}, {0.3f, 0.4f, 0.3f});
    const HouseItem panel = box(2, {0, 1, -2}, {1, 2, 0}, 0, ItemKind::wall);
    const std::vector<HouseItem> items{vase, panel};
    const auto marker = GeometryMath::markerPoint(vase, frameAt({4, 1, -3}, 90), items);
    ASSERT_TRUE(marker);
    // The marker is the projection of the item's centre, and this camera looks straight at it.
    EXPECT_NEAR(marker->u, 0.5f, 1e-6f);
    EXPECT_NEAR(marker->v, 0.5f, 1e-6f);
    EXPECT_FALSE(GeometryMath::markerPoint(vase, frameAt({0, 1, 0}), items)) << "hidden";
    // Turned by 60°, the camera still has the vase 1.5 m in front of it, but about 2.6 m to the
    // right. That gives u ≈ 1.85, so the image bounds refuse it, not the near limit.
    EXPECT_FALSE(GeometryMath::markerPoint(vase, frameAt({0, 1, 0}, 60), items)) << "off-image";
    EXPECT_FALSE(GeometryMath::markerPoint(vase, frameAt({0, 1, -6}, 0), items)) << "behind";
}

// The review's flow on a saved house: the sofa stands before the wall, both
// in the item list the house keeps.
TEST(GeometryMathTest, PickAndViewOnAHouse) {
    HouseDocument house = testing::sampleHouse(false);
    // These references point into house.items. Only videoFrames is replaced below, so they stay
    // valid; adding or removing items here would break them.
    const HouseItem& wall = house.items[0];
    const HouseItem& sofa = house.items[1];
    house.videoFrames = {frameAt({0, 1.5f, 2}), frameAt({0.5f, 1.0f, 1.5f}),
                         frameAt({3.5f, 0.5f, -1.2f}, 90)};
    house.videoFrames[2].tracking = "limited";

    EXPECT_EQ(GeometryMath::bestVideoFrame(sofa, house.videoFrames, house.items), 1u);
    EXPECT_EQ(GeometryMath::bestVideoFrame(wall, house.videoFrames, house.items), 0u);
    const auto onSofa = GeometryMath::project(sofa.pose.position().vector(), house.videoFrames[0]);
    ASSERT_TRUE(onSofa);
    EXPECT_EQ(GeometryMath::itemAt(*onSofa, house.videoFrames[0], house.items), sofa.id);
    EXPECT_EQ(GeometryMath::itemAt({0.5f, 0.3f}, house.videoFrames[0], house.items), wall.id);
}

TEST(GeometryMathTest, MeasuredBoxFromFourCorners) {
    const platform::Uuid room = fixedUuid(9);
    // 1 m wide along +x, 0.8 m high, 0.5 m deep towards +z; the right corner
    // marked 10 cm higher, which the width ignores.
    const HouseItem item = GeometryMath::measuredBox(
        {{0, 0.2f, 0}, {1, 0.3f, 0}, {0.05f, 1.0f, 0.1f}, {0.1f, 0.5f, 0.5f}}, "Chest", room);
    EXPECT_EQ(item.name, "Chest");
    EXPECT_EQ(item.roomID, room);
    EXPECT_EQ(item.category, "Custom object");
    EXPECT_EQ(item.kind, ItemKind::object);
    EXPECT_EQ(item.confidence, "User selected");
    EXPECT_EQ(item.source, "mesh_selection");
    EXPECT_EQ(item.notes, "");
    EXPECT_NEAR(item.dimensions.x, 1, 1e-6f);
    EXPECT_NEAR(item.dimensions.y, 0.8f, 1e-6f);
    EXPECT_NEAR(item.dimensions.z, 0.5f, 1e-6f);
    // The last column is the centre: half of each size from the first corner, so x = 0.5, y = 0.2
    // + 0.4 = 0.6 and z = 0.25.
    const Matrix4 expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.6f, 0.25f, 1};
    ASSERT_EQ(item.pose.values.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(item.pose.values[i], expected[i], 1e-6f) << i;
    // Two measurements must not share an id, because a house with duplicate item ids fails
    // validation.
    EXPECT_NE(GeometryMath::measuredBox({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "Chest",
                                        std::nullopt)
                  .id,
              item.id);
}

TEST(GeometryMathTest, MeasuredBoxTurnedAndTowardsTheFront) {
    // The front edge turned 30° from +x; the back corner on the −z side of
    // the edge, so the box reaches forwards and its depth stays positive.
    const float c = std::cos(std::numbers::pi_v<float> / 6);
    const float s = std::sin(std::numbers::pi_v<float> / 6);
    const Point3 p0{2, 0, -1};
    const Point3 p1{p0.x + 0.6f * c, 0, p0.z + 0.6f * s};
    const Point3 top{p0.x, 0.9f, p0.z};
    // The axis x × up is (−s, 0, c), so the back corner has a signed depth of −0.4 along it. The
    // size takes the absolute value, while the sign moves the centre to that side.
    const Point3 back{p0.x + 0.4f * s, 0, p0.z - 0.4f * c}; // 0.4 m along −(x × up)
    const HouseItem item = GeometryMath::measuredBox({p0, p1, top, back}, "Shelf", std::nullopt);
    EXPECT_FALSE(item.roomID);
    EXPECT_NEAR(item.dimensions.x, 0.6f, 1e-5f);
    EXPECT_NEAR(item.dimensions.y, 0.9f, 1e-5f);
    EXPECT_NEAR(item.dimensions.z, 0.4f, 1e-5f);
    const Matrix4 m = item.pose.matrix();
    EXPECT_NEAR(m[0], c, 1e-6f);
    EXPECT_NEAR(m[2], s, 1e-6f);
    // The axes do not flip for a negative depth. Flipping only z would turn the rotation into a
    // mirror image.
    EXPECT_NEAR(m[8], -s, 1e-6f); // z axis = x × up
    EXPECT_NEAR(m[10], c, 1e-6f);
    const Point3 centre = item.pose.position();
    // From the first corner, half the width runs along (c, s) and half the depth along (s, −c), in
    // x and z.
    EXPECT_NEAR(centre.x, p0.x + 0.3f * c + 0.2f * s, 1e-5f);
    EXPECT_NEAR(centre.y, 0.45f, 1e-5f);
    EXPECT_NEAR(centre.z, p0.z + 0.3f * s - 0.2f * c, 1e-5f);
    EXPECT_TRUE(item.pose.valid());
}

TEST(GeometryMathTest, MeasuredBoxRefusals) {
    const std::string four = "Choose four corners to measure an object.";
    const std::string size =
        "The width and upward height must each be greater than 2 cm. Try again.";
    const std::string corners =
        "Choose the top and back corners directly above and behind the first corner.";
    const std::string ok = "(no error)";
    struct Case {
        const char* what;
        std::vector<Point3> points;
        std::string message;
    };
    // Rows that break two rules fix the order of the checks: point count, then sizes, then corner
    // placement. Width is horizontal only, so a right corner 1 m up but 1 cm across is too narrow.
    // The sideways tolerance follows the width: 20 cm is refused on 40 cm but accepted on 1 m. NaN
    // must end up as a size error.
    const Case cases[] = {
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, four},
        {"five points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, four},
        {"none", {}, four},
        {"top 1 cm above", {{0, 0, 0}, {1, 0, 0}, {0, 0.01f, 0}, {0, 0, 1}}, size},
        {"top below", {{0, 0.5f, 0}, {1, 0.5f, 0}, {0, 0.1f, 0}, {0, 0.5f, 1}}, size},
        {"width 1 cm, though high", {{0, 0, 0}, {0.01f, 1, 0}, {0, 1, 0}, {0, 0, 1}}, size},
        {"size before corners", {{0, 0, 0}, {0.01f, 0, 0}, {5, 1, 0}, {0, 0, 0}}, size},
        {"not a number", {{0, 0, 0}, {std::nanf(""), 0, 0}, {0, 1, 0}, {0, 0, 1}}, size},
        {"back 1 cm behind", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.01f}}, corners},
        {"top 20 cm aside on 40 cm", {{0, 0, 0}, {0.4f, 0, 0}, {0.2f, 1, 0}, {0, 0, 1}}, corners},
        {"top 20 cm aside on 1 m", {{0, 0, 0}, {1, 0, 0}, {0.2f, 1, 0}, {0, 0, 1}}, ok},
        {"back 20 cm aside on 40 cm", {{0, 0, 0}, {0.4f, 0, 0}, {0, 1, 0}, {-0.2f, 0, 1}}, corners},
        {"back 20 cm aside on 1 m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.2f, 0, 1}}, ok},
        // Neither the back corner's height nor the top corner's depth is checked.
        {"back corner high, top corner deep", {{0, 0, 0}, {1, 0, 0}, {0, 1, 3}, {0, 2, 1}}, ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownMessage(c.points), c.message) << c.what;
}

} // namespace
} // namespace vantrel
