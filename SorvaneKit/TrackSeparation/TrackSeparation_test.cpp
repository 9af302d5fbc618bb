/*
 * Checks the TrackSeparation functions against hand-made boxes and tracks. tracked() makes an
 * object that rests on one box for a number of frames, and crossing() makes a second one that
 * jumps onto the first at chosen frames, so the overlaps to expect are known in advance.
 * expectSources() then compares a resolved track with its input frame by frame. The index in the
 * point list doubles as the frame number, so tracks built here start at frame 0 and have no gaps.
 */
#include "SorvaneKit/TrackSeparation/TrackSeparation.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace sorvane {
namespace {

TEST(TrackSeparation, overlapsMeasuresAgainstTheSmallerBox) {
    struct Case {
        NormalizedBox a, b;
        bool overlap;
    };
    // Boxes are x, y, width, height. The strips 10 high reach past the unit box, so just 1 of
    // their height counts: 0.15 × 1 against the smaller area of 1 gives 0.15. The strip itself has
    // an area of 1.5 and is the larger box.
    const Case cases[] = {
        // 0.05 × 0.05 over 0.04: 1/16.
        {{0, 0, 0.2, 0.2}, {0.15, 0.15, 0.2, 0.2}, false},
        // 0.01 over 0.04: 0.25.
        {{0, 0, 0.2, 0.2}, {0.1, 0.1, 0.2, 0.2}, true},
        // A small box inside a huge one: ratio 1.
        {{0.4, 0.4, 0.01, 0.01}, {0, 0, 1, 1}, true},
        // Exactly 0.15 of the smaller box (area 1) is not enough; more is.
        {{0, 0, 0.15, 10}, {0, 0, 1, 1}, false},
        {{0, 0, 0.16, 10}, {0, 0, 1, 1}, true},
        // Boxes without area never overlap.
        {{0.1, 0.1, 0, 0.5}, {0, 0, 1, 1}, false},
        {{0.1, 0.1, 0.5, 0}, {0.1, 0.1, 0.5, 0.5}, false},
        // Touching edges.
        {{0, 0, 0.2, 0.2}, {0.2, 0, 0.2, 0.2}, false},
        {{0, 0, 0.2, 0.2}, {0.5, 0.5, 0.2, 0.2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackSeparation::overlaps(c.a, c.b), c.overlap) << c.b.x << ',' << c.b.y;
        // Swapping the arguments catches a ratio taken against the first box instead of the
        // smaller one: for the 0.01 box inside the unit box that would be 1 one way and 0.0001 the
        // other.
        EXPECT_EQ(TrackSeparation::overlaps(c.b, c.a), c.overlap) << "symmetry " << c.b.x;
    }
}

constexpr NormalizedBox home{0.1, 0.1, 0.2, 0.2};
// Shifted from `home` by 0.02 on both axes, so the two share 0.18 × 0.18 = 0.0324 of 0.04, a ratio
// of 0.81 and far beyond the 15 % limit.
constexpr NormalizedBox onHome{0.12, 0.12, 0.2, 0.2};
constexpr NormalizedBox away{0.7, 0.7, 0.2, 0.2};

// A track tracked on every frame at `box`, seeded at `seed`.
ObjectTrack tracked(std::int64_t seed, int frames, NormalizedBox box, const char* name) {
    ObjectTrack t;
    t.id = platform::Uuid::random();
    t.name = name;
    t.seedFrame = seed;
    t.colorIndex = 1;
    for (int k = 0; k < frames; ++k) {
        TrackPoint p{
            k,   box, 0.9, TrackPointSource::vision, NormalizedPoint{box.x + 0.05, box.y + 0.05},
            seed};
        // The seed point has no confidence and samples the box corner. A seed at or past `frames`,
        // such as 10 with 8 frames, leaves the track without a seed point.
        if (k == seed)
            p = TrackPoint{
                k, box, std::nullopt, TrackPointSource::seed, NormalizedPoint{box.x, box.y}, seed};
        t.points.push_back(p);
    }
    return t;
}

// Another object that sits on `home` exactly on `frames` and is far away
// otherwise.
ObjectTrack crossing(const std::set<int>& frames, int count) {
    // A std::set is sorted, so its first element is the lowest crossing and B is seeded on a
    // crossing itself. The frames must lie below `count`, because they index the points directly.
    ObjectTrack t = tracked(frames.empty() ? 0 : *frames.begin(), count, away, "B");
    for (int k : frames)
        t.points[static_cast<std::size_t>(k)].box = onHome;
    return t;
}

// The expected source of every frame of A: "u" identity_uncertain,
// "o" object_overlap, "-" unchanged.
void expectSources(const ObjectTrack& before, const ObjectTrack& after,
                   const std::set<int>& overlap, const std::set<int>& uncertain) {
    // A fatal assertion returns from this helper; it has to come before the loop, which indexes
    // both lists with the same k.
    ASSERT_EQ(after.points.size(), before.points.size());
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.seedFrame, before.seedFrame);
    EXPECT_EQ(after.colorIndex, before.colorIndex);
    for (std::size_t k = 0; k < after.points.size(); ++k) {
        const TrackPoint& b = before.points[k];
        const TrackPoint& a = after.points[k];
        const int frame = static_cast<int>(k);
        // Overlap is tested before uncertainty: a crossing beyond the nearest one still keeps its
        // box and its overlap mark, as frame 80 does behind 40 to 42.
        if (overlap.contains(frame)) {
            EXPECT_EQ(a.source, TrackPointSource::objectOverlap) << frame;
            EXPECT_EQ(a.box, b.box) << frame;
            EXPECT_EQ(a.segmentSeed, b.segmentSeed) << frame;
            EXPECT_FALSE(a.samplePoint || a.confidence) << frame;
        } else if (uncertain.contains(frame)) {
            EXPECT_EQ(a.source, TrackPointSource::identityUncertain) << frame;
            EXPECT_EQ(a.segmentSeed, b.segmentSeed) << frame;
            EXPECT_FALSE(a.box || a.samplePoint || a.confidence) << frame;
        } else {
            EXPECT_EQ(a, b) << frame;
        }
    }
}

std::set<int> range(int from, int to) { // inclusive
    std::set<int> s;
    for (int k = from; k <= to; ++k)
        s.insert(k);
    return s;
}

TEST(TrackSeparation, resolveWithdrawsBeyondTheCrossingsAroundEachSegmentSeed) {
    struct Case {
        const char* what;
        ObjectTrack a;
        std::set<int> crossings;
        std::set<int> uncertain;
    };
    // Frames 6 to 99 belong to seed 60, frames 0 to 5 to seed 10. The crossings at 40 to 42 lie
    // before seed 60, so 6 to 39 are withdrawn; seen from seed 10, frames 0 to 5 are on the near
    // side and stay.
    ObjectTrack reseeded = tracked(60, 100, home, "A");
    for (int k = 0; k < 100; ++k)
        reseeded.points[static_cast<std::size_t>(k)].segmentSeed = 60;
    // Frames 0–5 were left "lost" by the new segment and kept from the old
    // one, seeded at 10 (before any crossing).
    for (int k = 0; k <= 5; ++k)
        reseeded.points[static_cast<std::size_t>(k)].segmentSeed = 10;
    ObjectTrack implicitSegment = tracked(10, 100, home, "A");
    for (auto& p : implicitSegment.points)
        p.segmentSeed.reset(); // belongs to the track's seed frame
    // From seed 10 the nearest crossing is 40, so what follows is in doubt: 43 to 79 and 81 to 99.
    // Frame 80 is left out because it is an overlap itself.
    std::set<int> beyond81 = range(43, 79);
    beyond81.merge(range(81, 99));
    const Case cases[] = {
        {"crossings after the seed", tracked(10, 100, home, "A"), {40, 41, 42, 80}, beyond81},
        {"crossing before the seed", tracked(10, 100, home, "A"), {5}, range(0, 4)},
        {"re-seed beyond a crossing", reseeded, {40, 41, 42}, range(6, 39)},
        {"segment from the seed frame", implicitSegment, {40, 41, 42, 80}, beyond81},
        {"crossing on the seed itself",
         tracked(50, 60, home, "A"),
         {50},
         [] {
             std::set<int> s = range(0, 49);
             s.merge(range(51, 59));
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.a.points.size());
        // resolve() works on its own copy of the tracks, so c.a stays as it was and serves as the
        // reference.
        const auto resolved = TrackSeparation::resolve({c.a, crossing(c.crossings, count)});
        ASSERT_EQ(resolved.size(), 2u);
        expectSources(c.a, resolved[0], c.crossings, c.uncertain);
        // B's crossings are overlap frames too.
        for (int k : c.crossings)
            EXPECT_EQ(resolved[1].points[static_cast<std::size_t>(k)].source,
                      TrackPointSource::objectOverlap);
        // Overlap frames keep their boxes and are found again, while withdrawn points have no box
        // left to compare, so a second pass has to end in the same list.
        EXPECT_EQ(TrackSeparation::resolve(resolved), resolved) << "resolving twice";
    }
}

TEST(TrackSeparation, resolveLeavesSeparateTracksAlone) {
    const ObjectTrack a = tracked(3, 20, home, "A");
    const ObjectTrack b = tracked(7, 20, away, "B");
    EXPECT_EQ(TrackSeparation::resolve({a}), std::vector<ObjectTrack>{a});
    const std::vector<ObjectTrack> both{a, b};
    EXPECT_EQ(TrackSeparation::resolve(both), both);
    EXPECT_TRUE(TrackSeparation::resolve({}).empty());
}

TEST(TrackSeparation, resolveComparesOnlyFramesBothTracksHaveAndOnlyPointsWithBoxes) {
    ObjectTrack a = tracked(2, 30, home, "A");
    ObjectTrack shortB = tracked(2, 10, onHome, "B"); // overlaps on all its 10 frames
    ObjectTrack lostC = tracked(20, 30, onHome, "C"); // overlapping place, but no boxes
    for (auto& p : lostC.points) {
        p.box.reset();
        p.source = TrackPointSource::lost;
    }
    const auto resolved = TrackSeparation::resolve({a, shortB, lostC});
    // The overlap ends at frame 9 because B has no later points. A's seed at 2 lies inside it, so
    // from 10 on A is withdrawn although nothing covers it there.
    expectSources(a, resolved[0], range(0, 9), range(10, 29));
    EXPECT_EQ(resolved[2], lostC);
}

TEST(TrackSeparation, mergedKeepsOldPointsTheContinuationDoesNotReach) {
    // Seed 10 lies outside the 8 frames, so `old` consists of vision points alone.
    ObjectTrack old = tracked(10, 8, home, "A");
    old.colorIndex = 4;
    ObjectTrack next = tracked(5, 8, away, "A (other name)");
    next.id = old.id;
    next.colorIndex = 9;
    auto& n = next.points;
    // Neither a lost point nor an uncertain one gives a distance, so frames 0 and 1 are expected
    // to keep the old points.
    n[0] = {0, std::nullopt, std::nullopt, TrackPointSource::lost, std::nullopt, std::nullopt};
    n[1].source = TrackPointSource::identityUncertain;
    n[1].box.reset();
    n[1].samplePoint.reset();
    n[2] = {2, away, std::nullopt, TrackPointSource::objectOverlap, std::nullopt,
            5}; // no usable point
    // A sample point without a box is enough for the new point to win.
    n[3] = {3, std::nullopt, std::nullopt, TrackPointSource::manual, NormalizedPoint{0.5, 0.5}, 3};
    n[4] = {4, away, std::nullopt, TrackPointSource::vision, std::nullopt,
            5};             // usable through its box
    next.points.pop_back(); // shorter than old

    const ObjectTrack m = TrackSeparation::merged(old, next);
    EXPECT_EQ(m.id, old.id);
    EXPECT_EQ(m.name, old.name);
    EXPECT_EQ(m.colorIndex, old.colorIndex);
    EXPECT_EQ(m.seedFrame, 5);
    ASSERT_EQ(m.points.size(), old.points.size());
    // Frames 2 to 6 come from the continuation: an overlap, a bare sample point, a bare box, the
    // seed and a plain vision point. Frame 7 exists in `old` alone; the conditional below then
    // does not evaluate next.points[7], which would be out of range.
    const bool fromNew[] = {false, false, true, true, true, true, true, false};
    for (std::size_t k = 0; k < m.points.size(); ++k)
        EXPECT_EQ(m.points[k], fromNew[k] ? next.points[k] : old.points[k]) << k;
}

} // namespace
} // namespace sorvane
