/*
 * Tests the request handler on synthetic pictures: a textured object is drawn over a textured
 * background at known positions, and the reported boxes and confidences are compared with where it
 * was drawn. Most tests go through a helper that seeds a request on a first image and then feeds
 * each result back as the next input, so an error in one step carries into the following ones.
 * Pixel positions count from the top left and are converted to the tracker's bottom-left
 * convention before use.
 */
#include "platform/base/PlatformError.h"
#include "platform/tracker/SequenceRequestHandler.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

namespace platform::tracker {
namespace {

constexpr int imageWidth = 320;
constexpr int imageHeight = 240;

// A picture of random blocks: a stand-in for surface texture.
struct Texture {
    int width;
    int height;
    int block;
    std::vector<std::uint8_t> rgb;

    // The seed fixes the block colours, so textures with different seeds give unrelated patterns
    // while each one stays the same throughout a run.
    Texture(int w, int h, int blockSize, unsigned seed, int low, int high)
        : width(w), height(h), block(blockSize) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> value(low, high);
        // Rounds up so that a partly filled last block has a colour too: width 10 with blocks of 4
        // gives 13 / 4 = 3 columns.
        const int columns = (w + blockSize - 1) / blockSize;
        const int rows = (h + blockSize - 1) / blockSize;
        rgb.resize(static_cast<std::size_t>(columns * rows) * 3);
        for (auto& v : rgb)
            v = static_cast<std::uint8_t>(value(random));
    }

    const std::uint8_t* at(int x, int y) const {
        // Must match the column count used in the constructor, or rows would be read from the
        // wrong offset.
        const int columns = (width + block - 1) / block;
        return &rgb[static_cast<std::size_t>((y / block) * columns + x / block) * 3];
    }

    // Draws the texture with its top-left corner at (left, top), scaled by
    // `scale` (nearest neighbour).
    void draw(Image& image, double left, double top, double scale = 1.0) const {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // Maps the centre of each image pixel back into the texture. With left at 44.3,
                // pixel 43 gives -0.8 and is skipped, while pixel 44 gives 0.2 and takes the first
                // block, so fractional positions are drawn on whole pixels.
                const double u = (x + 0.5 - left) / scale;
                const double v = (y + 0.5 - top) / scale;
                if (u < 0 || v < 0 || u >= width || v >= height)
                    continue;
                const std::uint8_t* c = at(static_cast<int>(u), static_cast<int>(v));
                std::uint8_t* p = image.pixel(x, y);
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            }
        }
    }
};

// Values from 40 to 120 give the background less contrast than the object, which uses the full
// range.
const Texture& background() {
    static const Texture t(imageWidth, imageHeight, 8, 1, 40, 120);
    return t;
}
const Texture& object() {
    static const Texture t(48, 48, 4, 2, 0, 255);
    return t;
}

// The background with the object's top-left corner at (x, y) pixels.
Image scene(double x, double y, double scale = 1.0) {
    Image image(imageWidth, imageHeight);
    background().draw(image, 0, 0);
    object().draw(image, x, y, scale);
    return image;
}

// The object's box in the tracker's normalised, bottom-left convention.
Rect objectRect(double x, double y, double scale = 1.0) {
    const double w = 48 * scale;
    // The lower edge in pixels becomes y: for y 60 at scale 1 it lies at 108, so the result is 1 -
    // 108 / 240 = 0.55.
    return {x / imageWidth, 1.0 - (y + w) / imageHeight, w / imageWidth, w / imageHeight};
}

// The constructor already performs the request once, which seeds the tracker, so the first step is
// a real search. The handler must live as long as the steps go on, since it holds the object's
// appearance.
struct Follow {
    SequenceRequestHandler handler;
    TrackObjectRequest request;

    explicit Follow(const Rect& seed, const Image& first) : request({seed, 1.0}) {
        handler.perform({&request}, first);
    }

    // One step as a tracking pass makes it: perform, then carry the result
    // forward as the next input.
    DetectedObjectObservation step(const Image& image) {
        handler.perform({&request}, image);
        // An EXPECT is used because ASSERT macros can't return from a function that yields a
        // value; the check below then avoids reading from an empty list.
        EXPECT_EQ(request.results().size(), 1u);
        if (request.results().empty())
            return {};
        request.inputObservation = request.results().front();
        return request.results().front();
    }
};

// Distance between the two box centres in pixels. Each axis is scaled by its own image side,
// because normalised units differ in length on x and y.
double centreError(const Rect& found, const Rect& truth) {
    const double dx = (found.x + found.width / 2 - truth.x - truth.width / 2) * imageWidth;
    const double dy = (found.y + found.height / 2 - truth.y - truth.height / 2) * imageHeight;
    return std::hypot(dx, dy);
}

TEST(SequenceRequestHandler, firstPerformReturnsTheSeedBoxWithFullConfidence) {
    const Rect seed = objectRect(50, 60);
    SequenceRequestHandler handler;
    // The input confidence of 0.3 shows that the reported 1.0 is set by the handler and not copied
    // from the input.
    TrackObjectRequest request({seed, 0.3});
    handler.perform({&request}, scene(50, 60));
    ASSERT_EQ(request.results().size(), 1u);
    EXPECT_EQ(request.results().front().boundingBox, seed);
    EXPECT_EQ(request.results().front().confidence, 1.0);
}

// The fractional steps make the drawn position round differently from frame to frame. After 40 of
// them the object is at (212, 134) and ends at (260, 182), still wholly inside the image.
TEST(SequenceRequestHandler, followsAMovingTexturedPatchConfidently) {
    Follow follow(objectRect(40, 50), scene(40, 50));
    for (int i = 1; i <= 40; ++i) {
        const double x = 40 + 4.3 * i;
        const double y = 50 + 2.1 * i;
        const auto seen = follow.step(scene(x, y));
        EXPECT_GT(seen.confidence, 0.8) << "frame " << i;
        EXPECT_LT(centreError(seen.boundingBox, objectRect(x, y)), 1.0) << "frame " << i;
        EXPECT_NEAR(seen.boundingBox.width * imageWidth, 48, 2.5) << "frame " << i;
    }
}

TEST(SequenceRequestHandler, followsAGrowingPatch) {
    Follow follow(objectRect(100, 80), scene(100, 80));
    double scale = 1.0;
    DetectedObjectObservation seen;
    for (int i = 1; i <= 15; ++i) {
        scale *= 1.02;
        const double x = 100 - 0.5 * 48 * (scale - 1); // grows about its centre
        // The top is x - 20 because both sides move out equally from the start at (100, 80), which
        // keeps the centre at (124, 104).
        seen = follow.step(scene(x, x - 20, scale));
        EXPECT_GT(seen.confidence, 0.6) << "frame " << i;
    }
    // 1.02^15 = 1.35: the box follows most of the growth.
    EXPECT_GT(seen.boundingBox.width * imageWidth, 48 * 1.2);
}

TEST(SequenceRequestHandler, confidenceFallsBelowHalfWhenTheObjectIsGone) {
    const Texture occluder(60, 60, 4, 3, 0, 255);
    struct Case {
        const char* what;
        Image image;
    };
    Image removed(imageWidth, imageHeight);
    background().draw(removed, 0, 0);
    Image covered = scene(100, 100);
    // The occluder spans 94 to 154 on both axes and the object 100 to 148, so it is hidden with 6
    // pixels to spare on each side.
    occluder.draw(covered, 94, 94);
    Image flat(imageWidth, imageHeight);
    flat.fill(90, 90, 90);
    const Case cases[] = {{"removed", removed}, {"covered", covered}, {"blank image", flat}};
    for (const Case& c : cases) {
        // A new tracker for each case keeps the appearance learnt in one from affecting the next.
        // The two good steps end at (100, 100), where the object then vanishes.
        Follow follow(objectRect(94, 96), scene(94, 96));
        EXPECT_GT(follow.step(scene(97, 98)).confidence, 0.8) << c.what;
        EXPECT_GT(follow.step(scene(100, 100)).confidence, 0.8) << c.what;
        EXPECT_LT(follow.step(c.image).confidence, 0.5) << c.what;
    }
}

TEST(SequenceRequestHandler, aFlatPatchIsNeverTrackedWithConfidence) {
    Image grey(imageWidth, imageHeight);
    grey.fill(128, 128, 128);
    Follow follow({0.4, 0.4, 0.2, 0.2}, grey);
    // A flat patch still yields one result, as step expects; only its score is 0.
    EXPECT_EQ(follow.step(grey).confidence, 0.0);
}

// Both requests share one handler and move in opposite directions in separate rows, a from x 30 to
// 80 and b from 200 to 150. A mix-up of their trackers would show in the final positions.
TEST(SequenceRequestHandler, eachRequestKeepsItsOwnObject) {
    const Texture other(40, 40, 5, 4, 0, 255);
    const auto twoObjects = [&](double ax, double bx) {
        Image image = scene(ax, 40);
        other.draw(image, bx, 150);
        return image;
    };
    SequenceRequestHandler handler;
    TrackObjectRequest a({objectRect(30, 40), 1});
    TrackObjectRequest b(
        {{200.0 / imageWidth, 1.0 - 190.0 / imageHeight, 40.0 / imageWidth, 40.0 / imageHeight},
         1});
    handler.perform({&a, &b}, twoObjects(30, 200));
    for (int i = 1; i <= 10; ++i) {
        handler.perform({&a, &b}, twoObjects(30 + 5 * i, 200 - 5 * i));
        ASSERT_EQ(a.results().size(), 1u);
        ASSERT_EQ(b.results().size(), 1u);
        a.inputObservation = a.results().front();
        b.inputObservation = b.results().front();
    }
    EXPECT_LT(centreError(a.inputObservation.boundingBox, objectRect(80, 40)), 1.0);
    EXPECT_NEAR(b.inputObservation.boundingBox.x * imageWidth, 150, 1.0);
    EXPECT_GT(a.inputObservation.confidence, 0.8);
    EXPECT_GT(b.inputObservation.confidence, 0.8);
}

TEST(SequenceRequestHandler, aBoxFarOutsideTheImageGivesNoResult) {
    Follow follow(objectRect(50, 50), scene(50, 50));
    // An x of 1.5 is within the range the handler accepts, but it lies at pixel 480 of 320, too
    // far out for the search window to touch the image. The handler is called directly because
    // step expects a result.
    follow.request.inputObservation.boundingBox = {1.5, 0.2, 0.1, 0.1};
    follow.handler.perform({&follow.request}, scene(50, 50));
    EXPECT_TRUE(follow.request.results().empty());
}

TEST(SequenceRequestHandler, refusesBadInput) {
    const Image image = scene(50, 50);
    const Rect bad[] = {{0.1, 0.1, 0, 0.1},
                        {0.1, 0.1, 0.1, -0.2},
                        {std::nan(""), 0.1, 0.1, 0.1},
                        {0.1, 0.1, 1e9, 0.1},
                        {0.5, 0.5, 0.001, 0.001}}; // below one pixel
    for (const Rect& r : bad) {
        SequenceRequestHandler handler;
        TrackObjectRequest request({r, 1});
        EXPECT_THROW(handler.perform({&request}, image), PlatformError) << r.x << ' ' << r.width;
    }
    SequenceRequestHandler handler;
    // This box has a valid shape and range but starts at pixel 384, beyond the right edge, so as a
    // first box it has nothing to learn from.
    TrackObjectRequest outside({{1.2, 0.1, 0.1, 0.1}, 1});
    EXPECT_THROW(handler.perform({&outside}, image), PlatformError);
    TrackObjectRequest fine({objectRect(50, 50), 1});
    EXPECT_THROW(handler.perform({&fine}, Image()), PlatformError);
}

} // namespace
} // namespace platform::tracker
