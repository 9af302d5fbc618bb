/*
 * Exercises the rules that name, colour, queue, start, merge and correct object tracks, on
 * hand-built data that covers frames 0 to 9 wherever points matter. Small builders make tracks and
 * seeds, and three fixed boxes supply one overlapping pair and one box apart from both. Those
 * boxes drive the refusal tests first and then the merging and correcting tests, where an overlap
 * makes the separation step blank points. Each test builds its own data, so nothing carries over
 * and their order does not matter.
 */
#include "SorvaneKit/ReviewModel/TrackingRules.h"
#include "SorvaneKit/TrackSeparation/TrackSeparation.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

ObjectTrack trackNamed(std::string name, std::optional<std::int64_t> color = {}) {
    ObjectTrack t;
    t.id = platform::Uuid::random();
    t.name = std::move(name);
    t.colorIndex = color;
    return t;
}

ObjectSeed seedNamed(std::string name, std::optional<std::int64_t> color = {}) {
    ObjectSeed s;
    s.id = platform::Uuid::random();
    s.name = std::move(name);
    s.colorIndex = color;
    return s;
}

TEST(TrackingRules, namesFillTheFirstFreeNumber) {
    const std::vector<ObjectTrack> tracks{trackNamed("Object 1"), trackNamed("Object 3")};
    EXPECT_EQ(TrackingRules::nextObjectName({}, {}), "Object 1");
    EXPECT_EQ(TrackingRules::nextObjectName(tracks, {}), "Object 2");
    // Queued seeds reserve their names too: 1 and 3 are taken by tracks and 2 by the seed, so the
    // first gap is 4.
    EXPECT_EQ(TrackingRules::nextObjectName(tracks, {seedNamed("Object 2")}), "Object 4");
    // Only the exact name counts.
    EXPECT_EQ(TrackingRules::nextObjectName({trackNamed("object 1"), trackNamed("Object 1 ")}, {}),
              "Object 1");

    // A name of white space only counts as no name and falls back to the next free number, here 2;
    // otherwise just the surrounding white space is trimmed.
    EXPECT_EQ(TrackingRules::objectName(" \n\t ", tracks, {}), "Object 2");
    EXPECT_EQ(TrackingRules::objectName("  Ball\n", tracks, {}), "Ball");
    const std::string longName = std::string(150, 'x');
    EXPECT_EQ(TrackingRules::objectName(longName, {}, {}), std::string(100, 'x'));
    // Characters, not bytes: 101 × "é" keeps 100 of them.
    std::string accents;
    for (int i = 0; i < 101; ++i)
        accents += "é";
    // "é" takes two bytes in UTF-8, so 100 characters are 200 bytes. A cut at 100 bytes would keep
    // only 50 of them.
    EXPECT_EQ(TrackingRules::objectName(accents, {}, {}), accents.substr(0, 200));
}

TEST(TrackingRules, colourSlotsGoOnePastTheLargest) {
    EXPECT_EQ(TrackingRules::nextColorIndex({}, {}), 0);
    // Objects without a colour do not count, so the first slot is still 0 although two objects
    // exist.
    EXPECT_EQ(TrackingRules::nextColorIndex({trackNamed("a")}, {seedNamed("b")}), 0);
    // Slot 1 is free here, but gaps are not reused as they are for names: the largest is 2, so the
    // next is 3.
    EXPECT_EQ(TrackingRules::nextColorIndex({trackNamed("a", 0), trackNamed("b", 2)}, {}), 3);
    EXPECT_EQ(TrackingRules::nextColorIndex({trackNamed("a", 0)}, {seedNamed("b", 5)}), 6);
}

// The first two boxes share the square from 0.15 to 0.3 on both axes. The third starts at x = 0.6,
// well past 0.35 where the second ends, so it touches neither.
constexpr NormalizedBox left{0.1, 0.1, 0.2, 0.2};
constexpr NormalizedBox nearLeft{0.15, 0.15, 0.2, 0.2};
constexpr NormalizedBox right{0.6, 0.1, 0.2, 0.2};

// A track with a box on frame `frame` only.
ObjectTrack trackWithBoxAt(std::int64_t frame, NormalizedBox box, const char* name) {
    ObjectTrack t = trackNamed(name);
    for (std::int64_t k = 0; k < 10; ++k)
        t.points.push_back(
            {k, std::nullopt, std::nullopt, TrackPointSource::lost, std::nullopt, std::nullopt});
    // The frame doubles as an index into the ten points, so it must be 0 to 9. The last field is
    // the seed frame of the point's segment, here the frame itself.
    t.points[static_cast<std::size_t>(frame)] =
        TrackPoint{frame, box, 0.9, TrackPointSource::vision, NormalizedPoint{box.x, box.y}, frame};
    return t;
}

ObjectSeed seedAt(std::int64_t frame, NormalizedBox box, const char* name) {
    ObjectSeed s = seedNamed(name);
    s.frame = frame;
    s.box = box;
    // The point sits just inside the box's top-left corner, so it belongs to the patch for any box
    // larger than 0.01.
    s.point = {box.x + 0.01, box.y + 0.01};
    return s;
}

TEST(TrackingRules, queueingRefusesAPatchOnAnotherObject) {
    const std::vector<ObjectTrack> tracks{trackWithBoxAt(4, left, "Ball")};
    const std::vector<ObjectSeed> queued{seedAt(6, left, "Cup")};
    const std::string refusal =
        "Box overlaps another object’s patch. Choose a frame where they are separate, or make "
        "the patch smaller.";
    // The first call collides with the finished track on frame 4, the second with the queued seed
    // on frame 6; both sources give the same message.
    EXPECT_EQ(TrackingRules::queueingRefusal(seedAt(4, nearLeft, "Box"), tracks, queued), refusal);
    EXPECT_EQ(TrackingRules::queueingRefusal(seedAt(6, nearLeft, "Box"), tracks, queued), refusal);
    // Other frames, or separate patches, are fine.
    EXPECT_EQ(TrackingRules::queueingRefusal(seedAt(5, nearLeft, "Box"), tracks, queued),
              std::nullopt);
    EXPECT_EQ(TrackingRules::queueingRefusal(seedAt(4, right, "Box"), tracks, queued),
              std::nullopt);
}

TEST(TrackingRules, startingRefusesASeedOnAnExistingTrackButNotOnTheOneContinued) {
    const ObjectTrack ball = trackWithBoxAt(4, left, "Ball");
    const ObjectTrack cup = trackWithBoxAt(4, right, "Cup");
    const std::vector<ObjectTrack> tracks{ball, cup};
    const std::vector<ObjectSeed> seeds{seedAt(2, nearLeft, "Fine"), seedAt(4, nearLeft, "Box")};

    // The first seed passes because the ball is lost on frame 2. The second meets the ball's box
    // on frame 4, which the message reports counted from 1, hence "frame 5".
    EXPECT_EQ(TrackingRules::startRefusal(seeds, TrackingRules::otherTracks(tracks, std::nullopt)),
              "Box overlaps an existing track at frame 5. Choose a different starting patch.");
    // Leaving out the continued ball removes the only overlap; the cup on the same frame lies
    // apart, so the same seeds are accepted.
    const auto others = TrackingRules::otherTracks(tracks, ball.id);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].id, cup.id);
    EXPECT_EQ(TrackingRules::startRefusal(seeds, others), std::nullopt);
}

// A tracked object on frames 0–9: box `box`, segment `seed`, except where
// `lostFrom`…`lostTo` leaves it lost.
ObjectTrack segment(const platform::Uuid& id, std::int64_t seed, NormalizedBox box,
                    std::int64_t lostFrom = 99, std::int64_t lostTo = 99) {
    ObjectTrack t;
    t.id = id;
    t.name = "Ball";
    t.seedFrame = seed;
    for (std::int64_t k = 0; k < 10; ++k) {
        // The default bounds of 99 lie beyond the last frame, so without explicit bounds no point
        // is lost.
        if (k >= lostFrom && k <= lostTo)
            t.points.push_back({k, std::nullopt, std::nullopt, TrackPointSource::lost, std::nullopt,
                                std::nullopt});
        else
            t.points.push_back({k, box, 0.8,
                                k == seed ? TrackPointSource::seed : TrackPointSource::vision,
                                NormalizedPoint{box.x, box.y}, seed});
    }
    return t;
}

TEST(TrackingRules, aContinuationKeepsTheOldPointsItDoesNotReach) {
    const platform::Uuid id = platform::Uuid::random();
    const ObjectTrack old = segment(id, 1, left);
    const ObjectTrack other = segment(platform::Uuid::random(), 0, right);
    // The new segment, seeded at 6, was lost before frame 4.
    const ObjectTrack continuation = segment(id, 6, nearLeft, 0, 3);

    // The old track goes in separately from the other tracks, so its points can fill the frames
    // the continuation lost: 0 to 3 come from the old one, 4 to 9 from the new.
    const auto result =
        TrackingRules::combined(TrackingRules::otherTracks({old, other}, id), {continuation}, old);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], other);
    EXPECT_EQ(result[1].seedFrame, 6);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(result[1].points[k], k < 4 ? old.points[k] : continuation.points[k]) << k;

    // Without a continuation the new tracks are appended and separated.
    const ObjectTrack crossingBall = segment(platform::Uuid::random(), 2, nearLeft);
    const auto added = TrackingRules::combined({old}, {crossingBall}, std::nullopt);
    EXPECT_EQ(added, TrackSeparation::resolve({old, crossingBall}));
    // The two boxes overlap on every frame, so a plain append without separation would leave this
    // point's source as vision.
    EXPECT_EQ(added[1].points[5].source, TrackPointSource::objectOverlap);
}

TEST(TrackingRules, correctingAFrameWritesAManualPointAndSeparatesAgain) {
    const ObjectTrack ball = segment(platform::Uuid::random(), 1, left);
    const ObjectTrack cup = segment(platform::Uuid::random(), 1, right);
    // This tap lies inside the right box but outside the near-left one; the corrected point must
    // store it unchanged in both cases.
    const NormalizedPoint tap{0.62, 0.12};
    const auto result = TrackingRules::corrected({ball, cup}, ball.id, 5, nearLeft, tap);
    ASSERT_TRUE(result);
    // A manual point carries no confidence, and its own frame becomes its seed frame.
    EXPECT_EQ((*result)[0].points[5],
              (TrackPoint{5, nearLeft, std::nullopt, TrackPointSource::manual, tap, 5}));
    // Moved onto the cup: both are blanked there.
    const auto onCup = TrackingRules::corrected({ball, cup}, ball.id, 5, right, tap);
    ASSERT_TRUE(onCup);
    EXPECT_EQ((*onCup)[0].points[5].source, TrackPointSource::objectOverlap);
    EXPECT_EQ((*onCup)[1].points[5].source, TrackPointSource::objectOverlap);

    // An unknown id and a frame past the last point both give an empty result rather than an
    // unchanged list.
    EXPECT_FALSE(TrackingRules::corrected({ball}, platform::Uuid::random(), 5, left, tap));
    EXPECT_FALSE(TrackingRules::corrected({ball}, ball.id, 10, left, tap));
}

} // namespace
} // namespace sorvane
