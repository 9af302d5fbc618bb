/*
 * Checks the pass at three levels: the acceptance rule on hand-made observations, the box
 * conversions it depends on, and whole passes over a synthetic recording. The recording draws a
 * textured square whose position is known for each frame, so tracked points can be compared with
 * the truth. It also logs each picture it hands out, and the tests compare that log with the
 * expected frames to prove which ones were read, in which order and in which direction.
 */
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/OperationCancelled.h"
#include "SorvaneKit/ReviewModel/TrackingPass.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stop_token>

namespace sorvane {
namespace {

using platform::tracker::DetectedObjectObservation;
using platform::tracker::Rect;

TEST(TrackingPass, acceptsOnlyConfidentResultsWhoseSamplePointIsInside) {
    struct Case {
        const char* what;
        double confidence;
        Rect rect; // bottom-left convention
        bool accepted;
    };
    // Each refused row breaks one condition and leaves the others satisfied, so a failure points
    // at a single check.
    const Case cases[] = {
        {"confident", 0.9, {0.25, 0.25, 0.25, 0.25}, true},
        {"exactly half", 0.5, {0.25, 0.25, 0.25, 0.25}, true},
        {"just below half", 0.49, {0.25, 0.25, 0.25, 0.25}, false},
        {"no confidence number", std::nan(""), {0.25, 0.25, 0.25, 0.25}, false},
        // Anchored at the middle: x = 0.75 + 0.5 × 0.5 = 1.0 exactly.
        {"sample point at x = 1", 0.9, {0.75, 0.25, 0.5, 0.25}, false},
        {"sample point just inside", 0.9, {0.7, 0.25, 0.5, 0.25}, true},
        // Top edge at 1 − 1.5 = −0.5: the sample point lies above the image.
        {"sample point above the image", 0.9, {0.25, 1.0, 0.25, 0.5}, false},
        {"box as narrow as 0.005", 0.9, {0.25, 0.25, 0.005, 0.25}, false},
        {"box just wider", 0.9, {0.25, 0.25, 0.0051, 0.25}, true},
        {"box as low as 0.005", 0.9, {0.25, 0.25, 0.25, 0.005}, false},
    };
    for (const Case& c : cases) {
        // Frame 7 and segment seed 3 differ so that mixing up the two arguments would show in the
        // comparison below.
        const auto p =
            TrackingPass::accepted(DetectedObjectObservation{c.rect, c.confidence}, 0.5, 0.5, 7, 3);
        ASSERT_EQ(p.has_value(), c.accepted) << c.what;
        if (!p)
            continue;
        const NormalizedBox box = NormalizedBox::fromVisionRect(c.rect);
        EXPECT_EQ(*p,
                  (TrackPoint{7, box, c.confidence, TrackPointSource::vision,
                              NormalizedPoint{box.x + box.width / 2, box.y + box.height / 2}, 3}))
            << c.what;
    }
}

TEST(TrackingPass, boxConversionsFollowTheTrackersBottomLeftOrigin) {
    // Fractions that binary floating point holds exactly, so the round trip can be compared for
    // equality. The bottom edge, measured from below, is 1 − 0.25 − 0.125 = 0.625.
    const NormalizedBox box{0.125, 0.25, 0.5, 0.125};
    EXPECT_EQ(box.visionRect(), (Rect{0.125, 0.625, 0.5, 0.125}));
    EXPECT_EQ(NormalizedBox::fromVisionRect(box.visionRect()), box);

    struct Case {
        NormalizedPoint point;
        double fraction;
        double aspect;
        NormalizedBox box;
    };
    // The fraction is the width and the height is width × aspect, centred on the point. In the
    // first row 0.25 × 2 = 0.5 high, so y = 0.5 − 0.25 = 0.25. In the last row 0.75 × 2 = 1.5 is
    // cut to 0.8, so y = 0.5 − 0.4 = 0.1.
    const Case cases[] = {
        {{0.5, 0.5}, 0.25, 2.0, {0.375, 0.25, 0.25, 0.5}},
        {{0.0, 0.0}, 0.25, 1.0, {0, 0, 0.25, 0.25}},         // pushed inside
        {{0.99, 0.99}, 0.25, 1.0, {0.75, 0.75, 0.25, 0.25}}, // pushed inside
        {{0.5, 0.5}, 0.0, 1.0, {0.49, 0.49, 0.02, 0.02}},    // at least 0.02 wide
        {{0.5, 0.5}, 1.0, 1.0, {0.1, 0.1, 0.8, 0.8}},        // at most 0.8
        {{0.5, 0.5}, 0.75, 2.0, {0.125, 0.1, 0.75, 0.8}},    // height capped
    };
    for (const Case& c : cases) {
        const NormalizedBox b = NormalizedBox::around(c.point, c.fraction, c.aspect);
        // A tolerance is needed here because values such as 0.49 and 0.1 have no exact binary
        // form.
        EXPECT_NEAR(b.x, c.box.x, 1e-12);
        EXPECT_NEAR(b.y, c.box.y, 1e-12);
        EXPECT_NEAR(b.width, c.box.width, 1e-12);
        EXPECT_NEAR(b.height, c.box.height, 1e-12);
    }
    // 640 × 480: square in pixels.
    const NormalizedBox square = NormalizedBox::around({0.5, 0.5}, 0.12, 640.0 / 480.0);
    // The width is 0.12 × 640 = 76.8 pixels, and the height 0.12 × 4/3 = 0.16, times 480, is 76.8
    // as well.
    EXPECT_NEAR(square.width * 640, square.height * 480, 1e-9);
}

// A synthetic recording of one textured square moving to the right; frames
// listed in `gone` show only the background. Counts the images asked for.
struct Recording {
    static constexpr int width = 320;
    static constexpr int height = 240;
    static constexpr int side = 40;
    std::int64_t frames;
    // By default the square is visible on every frame; a test replaces this to hide it.
    std::function<bool(std::int64_t)> gone = [](std::int64_t) {
        return false;
    };
    // Frame numbers in the order they were asked for; a frame read in both directions appears
    // twice.
    std::vector<std::int64_t> requested;
    std::vector<std::uint8_t> texture;

    explicit Recording(std::int64_t count) : frames(count) {
        // A fixed seed gives the same texture on each run, so tracking results do not vary with
        // the pattern.
        std::mt19937 random(7);
        texture.resize(10 * 10);
        for (auto& t : texture)
            t = static_cast<std::uint8_t>(random() % 256);
    }

    // Whole pixels per frame, so the cast to int in image() loses nothing. The longest recording
    // here has 20 frames, which puts the right edge at 60 + 76 + 40 = 176, well inside the 320
    // pixels.
    static double left(std::int64_t i) { return 60 + 4.0 * static_cast<double>(i); }
    static constexpr double top = 100;

    platform::Image image(std::int64_t i) {
        // Logged before anything is drawn, so frames without the square count as read too.
        requested.push_back(i);
        platform::Image image(width, height);
        image.fill(40, 60, 80);
        if (gone(i))
            return image;
        const int x0 = static_cast<int>(left(i));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Each texture value covers a block of 4 × 4 pixels: the 40-pixel side needs 10
                // blocks, and the last pixel (39, 39) reads entry 9 × 10 + 9 = 99.
                const std::uint8_t v = texture[static_cast<std::size_t>((y / 4) * 10 + x / 4)];
                std::uint8_t* p = image.pixel(x0 + x, static_cast<int>(top) + y);
                p[0] = v;
                p[1] = static_cast<std::uint8_t>(255 - v);
                p[2] = static_cast<std::uint8_t>(v / 2);
            }
        }
        return image;
    }

    TrackingPass::ImageSource source() {
        // The returned function refers to this recording, which must outlive it and must not be
        // moved meanwhile.
        return [this](std::int64_t i) {
            return image(i);
        };
    }

    // A seed on the square at frame `frame`, tapped a quarter in from its
    // top-left corner.
    static ObjectSeed seed(std::int64_t frame, const char* name = "Tile") {
        // The box fits the square exactly. Even for frame −1 it is an ordinary box inside the
        // image (left edge at 56 pixels), so only the frame number is wrong in the refusal test.
        const NormalizedBox box{left(frame) / width, top / height, double(side) / width,
                                double(side) / height};
        return {platform::Uuid::random(),
                name,
                frame,
                box,
                NormalizedPoint{box.x + box.width / 4, box.y + box.height / 4},
                2};
    }

    // The spot the seed taps, carried along with the square: on frame 3 it is at pixel (72 + 10,
    // 100 + 10).
    static NormalizedPoint truePoint(std::int64_t i) {
        return {(left(i) + side / 4.0) / width, (top + side / 4.0) / height};
    }
};

// Both ends are included, and it counts down when `from` is the larger: span(2, 0) gives 2, 1, 0.
std::vector<std::int64_t> span(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> s;
    for (std::int64_t i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        s.push_back(i);
    return s;
}

std::vector<std::int64_t> concat(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TrackingPass, refusesSeedsOutsideTheRecordingWithoutReadingAnything) {
    Recording rec(10);
    // No seeds, one before the start, one just past the last frame (9), and a valid seed beside an
    // invalid one, which must still refuse the whole list.
    const std::vector<std::vector<ObjectSeed>> bad = {{},
                                                      {Recording::seed(-1)},
                                                      {Recording::seed(10)},
                                                      {Recording::seed(2), Recording::seed(10)}};
    for (const auto& seeds : bad) {
        try {
            TrackingPass::run(seeds, rec.frames, rec.source(), {});
            // Reached only when run() returns normally.
            ADD_FAILURE() << "accepted " << seeds.size() << " seeds";
        } catch (const SorvaneError& e) {
            EXPECT_EQ(e.message(), "Choose a valid starting frame for each object.");
        }
    }
    EXPECT_TRUE(rec.requested.empty());
}

TEST(TrackingPass, oneSeedAtTheFirstFrameRunsForwardOnly) {
    Recording rec(10);
    const ObjectSeed seed = Recording::seed(0);
    std::vector<double> reports;
    const auto tracks = TrackingPass::run({seed}, rec.frames, rec.source(),
                                          [&](double p) { reports.push_back(p); });

    // Total 10 − 0 + 0 + 1 = 11 steps: reports at 5 and 10, then the final 1.0.
    EXPECT_EQ(reports, (std::vector<double>{5.0 / 11, 10.0 / 11, 1.0}));
    // The backward walk covers frame 0 alone, yet reads it again because the seed starts afresh
    // there.
    EXPECT_EQ(rec.requested, concat(span(0, 9), {0}));

    ASSERT_EQ(tracks.size(), 1u);
    const ObjectTrack& t = tracks[0];
    EXPECT_EQ(t.id, seed.id);
    EXPECT_EQ(t.name, seed.name);
    EXPECT_EQ(t.seedFrame, 0);
    EXPECT_EQ(t.colorIndex, 2);
    ASSERT_EQ(t.points.size(), 10u);
    // Running the tracker on the seed frame must not replace the point the user chose: it keeps
    // its box and has no confidence.
    EXPECT_EQ(t.points[0],
              (TrackPoint{0, seed.box, std::nullopt, TrackPointSource::seed, seed.point, 0}));
    for (std::int64_t i = 1; i < 10; ++i) {
        const TrackPoint& p = t.points[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.frame, i);
        EXPECT_EQ(p.source, TrackPointSource::vision) << i;
        EXPECT_EQ(p.segmentSeed, 0);
        // Asserted rather than expected, since the lines below dereference all three.
        ASSERT_TRUE(p.confidence && p.box && p.samplePoint) << i;
        EXPECT_GE(*p.confidence, 0.5);
        // The sample point keeps its place in the box ...
        EXPECT_DOUBLE_EQ(p.samplePoint->x, p.box->x + p.box->width / 4);
        // ... and stays on the same spot of the moving square (within a pixel).
        EXPECT_NEAR(p.samplePoint->x * Recording::width,
                    Recording::truePoint(i).x * Recording::width, 1.0);
        EXPECT_NEAR(p.samplePoint->y * Recording::height,
                    Recording::truePoint(i).y * Recording::height, 1.0);
    }
}

TEST(TrackingPass, seedsJoinBothPassesAtTheirOwnFrames) {
    Recording rec(12);
    // Listed against frame order on purpose: the tracks must follow the list, not the frames.
    const std::vector<ObjectSeed> seeds{Recording::seed(7, "Late"), Recording::seed(3, "Early")};
    const auto tracks = TrackingPass::run(seeds, rec.frames, rec.source(), {});
    // Forward from the lowest seed frame, backward from the highest.
    EXPECT_EQ(rec.requested, concat(span(3, 11), span(7, 0)));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Late");
    EXPECT_EQ(tracks[1].name, "Early");
    for (std::size_t s = 0; s < 2; ++s) {
        for (const TrackPoint& p : tracks[s].points) {
            EXPECT_EQ(p.source,
                      p.frame == seeds[s].frame ? TrackPointSource::seed : TrackPointSource::vision)
                << seeds[s].name << ' ' << p.frame;
            // Holds on both sides of the seed and on the seed point itself, since both walks label
            // points with the tracker's own seed.
            EXPECT_EQ(p.segmentSeed, seeds[s].frame);
        }
    }
}

TEST(TrackingPass, aDroppedTrackerStaysLostAndStopsDecoding) {
    Recording rec(14);
    // Hidden on frames 6 and 7, back from frame 8 on.
    rec.gone = [](std::int64_t i) {
        return i == 6 || i == 7;
    };
    const auto tracks = TrackingPass::run({Recording::seed(2)}, rec.frames, rec.source(), {});
    // Nothing is decoded after the drop at frame 6.
    EXPECT_EQ(rec.requested, concat(span(2, 6), span(2, 0)));
    const auto& points = tracks[0].points;
    for (std::int64_t i = 0; i < 14; ++i) {
        const TrackPointSource expected = i == 2  ? TrackPointSource::seed
                                          : i < 6 ? TrackPointSource::vision
                                                  : TrackPointSource::lost;
        const TrackPoint& p = points[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.source, expected) << i;
        if (p.source == TrackPointSource::lost) {
            // A lost point carries its frame number and nothing else, so no box or sample point
            // from an earlier frame lingers.
            EXPECT_EQ(p, (TrackPoint{i, std::nullopt, std::nullopt, TrackPointSource::lost,
                                     std::nullopt, std::nullopt}));
        }
    }
}

TEST(TrackingPass, anImageFailureEndsThePass) {
    Recording rec(10);
    const auto failing = [&](std::int64_t i) {
        // Thrown before the recording is asked, so frame 4 is missing from the log.
        if (i == 4)
            throw SorvaneError(
                "Could not decode the exact video frame; no substitute frame was used.");
        return rec.image(i);
    };
    try {
        TrackingPass::run({Recording::seed(1)}, rec.frames, failing, {});
        ADD_FAILURE() << "no error";
    } catch (const SorvaneError& e) {
        EXPECT_EQ(e.message(),
                  "Could not decode the exact video frame; no substitute frame was used.");
    }
    // The error leaves run() at once: no later frame is tried and the backward walk never begins.
    EXPECT_EQ(rec.requested, span(1, 3));
}

TEST(TrackingPass, cancellationIsCheckedBeforeEachFrame) {
    Recording rec(20);
    std::stop_source stop;
    const auto cancelling = [&](std::int64_t i) {
        // Requested while frame 5 is being fetched. That frame is still finished, and the test
        // before frame 6 ends the pass.
        if (i == 5)
            stop.request_stop();
        return rec.image(i);
    };
    EXPECT_THROW(
        TrackingPass::run({Recording::seed(0)}, rec.frames, cancelling, {}, stop.get_token()),
        OperationCancelled);
    EXPECT_EQ(rec.requested, span(0, 5));
}

} // namespace
} // namespace sorvane
