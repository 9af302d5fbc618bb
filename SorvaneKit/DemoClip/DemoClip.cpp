/*
 * Draws a synthetic recording and stores it as a movie, a file of encoded depth and a manifest.
 * centres() places the tiles for both picture() and depth(), which keeps colour and distance
 * aligned without passing anything between them. create() goes through the frames once, giving the
 * same tick value to the movie and to the frame's record while it adds up the depth offsets. The
 * movie is finished and the depth file synced and closed before the manifest is saved; a recording
 * built in the storage is moved to its final name last.
 */
#include "SorvaneKit/DemoClip/DemoClip.h"

#include "platform/base/PlatformError.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "platform/files/WorkingFolder.h"
#include "platform/time/Dates.h"
#include "platform/video_file/MovieWriter.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <array>
#include <chrono>
#include <cmath>
#include <new>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace sorvane {

namespace fs = std::filesystem;
using platform::files::createFolders;
using platform::video::MovieWriter;

namespace {

constexpr std::int64_t ticksPerFrame = 2000; // 30 frames per second
// Added in a five-frame cycle. Neighbouring offsets differ by at most 38 ticks against a step of
// 2000, so times keep increasing.
constexpr std::array<std::int64_t, 5> jitter{0, 13, -9, 21, -17};
// Gives the last frame its full length: frame 89 starts at 178000, or 177983 with jitter, and the
// movie ends at 180000.
constexpr std::int64_t endTicks = 3 * movieTimescale; // 90 frames at 30 per second

constexpr CameraCalibration calibration{DemoClip::width, DemoClip::height, 520, 520, 319.5, 239.5};

// A side is eight cells, as drawTile() draws 8 × 8. depth() holds half the sides as fractions of
// the picture (56 / 640 = 0.0875, 56 / 480 = 0.1167), so a change here must be made there too.
constexpr double tileASide = 112;
constexpr double tileACell = 14;
constexpr double tileBSide = 80;
constexpr double tileBCell = 10;
constexpr int gridSpacing = 40;

// Applies to each wait for the encoder, not to the whole recording.
constexpr auto encoderWait = std::chrono::seconds(15);
constexpr auto encoderPoll = std::chrono::milliseconds(2);

struct Colour {
    double r, g, b;
    // Scales 0…1 to 0…255 with opaque alpha, in the channel order of the image the canvas wraps.
    cv::Scalar scalar() const { return cv::Scalar(r * 255, g * 255, b * 255, 255); } // RGBA
};

constexpr Colour background{0.04, 0.09, 0.14};
constexpr Colour gridColour{0.12, 0.22, 0.28};
constexpr Colour tileALight{0.25, 0.95, 0.78};
constexpr Colour tileADark{0.02, 0.30, 0.30};
constexpr Colour tileAOutline{1, 0.75, 0.25};
constexpr Colour white{1, 1, 1};
constexpr Colour tileBLight{1, 0.68, 0.18};
constexpr Colour tileBDark{0.36, 0.12, 0.42};
constexpr Colour tileBOutline{1, 0.7, 0.3};

// Tile centres in normalised image coordinates (top-left origin) at f = i / 89.
struct Centres {
    double uA, vA, uB, vB;
};

// Tile A goes from u 0.25 to 0.75 and B the other way. They pass midway without overlapping,
// because A's top edge is then near v 0.38 and B's bottom edge near 0.23. The divisor makes the
// last frame, 89, land exactly on f = 1.
Centres centres(int index) {
    const double f = index / 89.0;
    const double turn = 2 * std::numbers::pi * f;
    return {0.25 + 0.5 * f, 0.5 + 0.1 * std::sin(turn), 0.75 - 0.5 * f,
            0.18 + 0.03 * std::cos(turn)};
}

// OpenCV puts integer coordinates at pixel centres, the geometry puts them
// at pixel corners; sub-pixel positions are passed with 8 fractional bits.
constexpr int fractionBits = 8;

// For example, x = 160 becomes 159.5 × 256 = 40832. Such points must go to drawing calls that are
// also given `fractionBits`, or they would be read as whole pixels.
cv::Point fixedPoint(double x, double y) {
    constexpr double unit = 1 << fractionBits;
    return {static_cast<int>(std::lround((x - 0.5) * unit)),
            static_cast<int>(std::lround((y - 0.5) * unit))};
}

std::vector<cv::Point> rectangle(double left, double top, double right, double bottom) {
    return {fixedPoint(left, top), fixedPoint(right, top), fixedPoint(right, bottom),
            fixedPoint(left, bottom)};
}

void fillRectangle(cv::Mat& canvas, double left, double top, double right, double bottom,
                   const Colour& colour) {
    const std::vector<std::vector<cv::Point>> shape{rectangle(left, top, right, bottom)};
    cv::fillPoly(canvas, shape, colour.scalar(), cv::LINE_AA, fractionBits);
}

// A stroke of `width` centred on the rectangle's edges, as a ring between
// two rectangles (square corners, like a stroked path).
void strokeRectangle(cv::Mat& canvas, double left, double top, double right, double bottom,
                     double width, const Colour& colour) {
    const double h = width / 2;
    // Both outlines go into one fillPoly call, which leaves the area inside the inner one
    // unpainted; two separate calls would cover the tile. A width of 4 reaches 2 pixels to either
    // side of the edge.
    const std::vector<std::vector<cv::Point>> ring{
        rectangle(left - h, top - h, right + h, bottom + h),
        rectangle(left + h, top + h, right - h, bottom - h)};
    cv::fillPoly(canvas, ring, colour.scalar(), cv::LINE_AA, fractionBits);
}

// An 8 × 8 tile centred at (cx, cy) pixels; rows count upwards from its
// bottom edge.
template <typename CellColour>
void drawTile(cv::Mat& canvas, double cx, double cy, double side, double cell,
              CellColour cellColour) {
    const double left = cx - side / 2;
    // Image y grows downwards, so the bottom edge has the larger y. For tile A centred at y = 240
    // it is 296, and row 0 covers 282 to 296.
    const double bottom = cy + side / 2;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            fillRectangle(canvas, left + c * cell, bottom - (r + 1) * cell, left + (c + 1) * cell,
                          bottom - r * cell, cellColour(r, c));
        }
    }
}

void drawPicture(cv::Mat& canvas, int index) {
    // Paints the whole canvas first, as picture() sets no pixels itself; what follows is drawn on
    // top in order.
    canvas.setTo(background.scalar());
    // The last step, x = 640, lies outside the canvas and OpenCV clips it.
    for (int x = 0; x <= DemoClip::width; x += gridSpacing)
        cv::line(canvas, {x, 0}, {x, DemoClip::height - 1}, gridColour.scalar(), 1, cv::LINE_8);
    for (int y = 0; y <= DemoClip::height; y += gridSpacing)
        cv::line(canvas, {0, y}, {DemoClip::width - 1, y}, gridColour.scalar(), 1, cv::LINE_8);

    const Centres c = centres(index);
    const double ax = c.uA * DemoClip::width;
    const double ay = c.vA * DemoClip::height;
    // Works out to light cells in rows 0, 3 and 6 and in columns 2 and 5: r = 1, col = 2 gives 15,
    // light, while r = 1, col = 0 gives 7, dark.
    drawTile(canvas, ax, ay, tileASide, tileACell, [](int r, int col) {
        return (7 * r + 3 * col + r * col) % 3 == 0 ? tileALight : tileADark;
    });
    strokeRectangle(canvas, ax - tileASide / 2, ay - tileASide / 2, ax + tileASide / 2,
                    ay + tileASide / 2, 4, tileAOutline);
    // The shift given to cv::circle applies to the radius as well as the centre, so the radius is
    // scaled too.
    constexpr int discRadius = 5 << fractionBits; // 10 pixels across
    cv::circle(canvas, fixedPoint(ax, ay), discRadius, white.scalar(), cv::FILLED, cv::LINE_AA,
               fractionBits);

    const double bx = c.uB * DemoClip::width;
    const double by = c.vB * DemoClip::height;
    // Odd rows are entirely dark, since an even column plus an odd row is never a multiple of 4.
    // Rows 0 and 4 are light at columns 0 and 4, rows 2 and 6 at columns 2 and 6.
    drawTile(canvas, bx, by, tileBSide, tileBCell, [](int r, int col) {
        return col % 2 == 0 && (r + col) % 4 == 0 ? tileBLight : tileBDark;
    });
    strokeRectangle(canvas, bx - tileBSide / 2, by - tileBSide / 2, bx + tileBSide / 2,
                    by + tileBSide / 2, 3, tileBOutline);
}

// The writer's own reason when it gave one, else the fallback message.
[[noreturn]] void writerFailure(const std::string& reason, const char* fallback) {
    if (!reason.empty())
        throw platform::PlatformError(reason);
    throw SorvaneError(fallback);
}

// Runs a writer call and replaces an empty PlatformError by a SorvaneError with the fallback text.
// A reason that writerFailure() throws inside the operation passes through here again with its
// text unchanged.
template <typename Operation> void withWriterFailure(const char* fallback, Operation operation) {
    try {
        operation();
    } catch (const platform::PlatformError& e) {
        writerFailure(e.what(), fallback);
    }
}

void waitUntilReady(MovieWriter& writer) {
    // A steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + encoderWait;
    while (!writer.isReadyForMoreData()) {
        if (writer.status() == MovieWriter::Status::failed ||
            std::chrono::steady_clock::now() >= deadline) {
            // The reason is fetched before cancel(), so it is the one that belongs to the failure.
            // Without one, a failed encoder and an expired wait give the same message.
            const std::string reason = writer.errorMessage();
            writer.cancel();
            writerFailure(reason, "Demo encoder timed out.");
        }
        std::this_thread::sleep_for(encoderPoll);
    }
}

} // namespace

std::int64_t DemoClip::ticks(int index, bool irregularTiming) {
    const std::int64_t regular = index * ticksPerFrame;
    if (!irregularTiming || index == 0)
        return regular;
    // Frame 7 has 7 % 5 = 2, so 14000 − 9 = 13991. The index must not be negative, as a negative
    // remainder would become a huge array position.
    return regular + jitter[static_cast<std::size_t>(index % 5)];
}

platform::Image DemoClip::picture(int index) {
    platform::Image image;
    try {
        image = platform::Image::forOverwrite(width, height);
    } catch (const std::bad_alloc&) {
        throw SorvaneError("Cannot allocate a demo image.");
    }
    try {
        // The canvas uses the image's own memory, so drawing fills `image` without a copy. The
        // stride is passed because rows need not be tightly packed.
        cv::Mat canvas(height, width, CV_8UC4, image.data(), image.stride);
        drawPicture(canvas, index);
    } catch (const cv::Exception&) {
        throw SorvaneError("Cannot draw the demo image.");
    }
    return image;
}

DepthPlane DemoClip::depth(int index) {
    const Centres c = centres(index);
    // Over the clip tile A recedes from 1.2 to 3.2 m and tile B approaches from 3.8 to 2.8 m, both
    // in front of the 4 m backdrop.
    const auto tileA = static_cast<float>(1.2 + 2.0 * index / 89);
    const auto tileB = static_cast<float>(3.8 - index / 89.0);
    DepthPlane plane;
    plane.width = depthWidth;
    plane.height = depthHeight;
    plane.metres.assign(depthWidth * depthHeight, 4.0f);
    plane.confidence.assign(depthWidth * depthHeight, 2);
    for (int y = 0; y < depthHeight; ++y) {
        // Samples at pixel centres, in the same normalised coordinates as centres(). In frame 0,
        // tile A covers columns 13 to 26, which is 14 columns or 112 picture pixels.
        const double vy = (y + 0.5) / depthHeight;
        for (int x = 0; x < depthWidth; ++x) {
            const double ux = (x + 0.5) / depthWidth;
            float& value = plane.metres[static_cast<std::size_t>(y * depthWidth + x)];
            // The half-sizes of the tiles in the 640 × 480 picture.
            if (std::abs(ux - c.uA) < 0.0875 && std::abs(vy - c.vA) < 0.11666666666666667)
                value = tileA;
            if (std::abs(ux - c.uB) < 0.0625 && std::abs(vy - c.vB) < 0.08333333333333333)
                value = tileB;
        }
    }
    return plane;
}

Clip DemoClip::create(const std::optional<fs::path>& folder, bool irregularTiming,
                      const ClipStorage& storage) {
    // The storage is prepared only when it will hold the recording; with a folder given, it is
    // used just to save the manifest.
    if (!folder)
        storage.prepare();
    const platform::Uuid id = platform::Uuid::random();
    // Without a folder of its own the recording is built as a working
    // folder: removed if this fails, swept by the next start if killed.
    std::optional<platform::files::WorkingFolder> staging;
    if (folder)
        createFolders(*folder);
    else
        staging.emplace(storage.root(), id.text());
    const fs::path working = folder ? *folder : staging->path();

    platform::video::MovieSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = 2'000'000;
    settings.maximumKeyFrameInterval = 30;
    settings.expectedFrameRate = 30;
    // Optional so that the writer can be constructed inside the error handler and still outlive
    // it.
    std::optional<MovieWriter> writer;
    withWriterFailure("Cannot create demo video.",
                      [&] { writer.emplace(working / "video.mov", settings); });

    platform::files::File depthFile(working / "depth.bin",
                                    platform::files::File::Mode::truncateWrite);

    ClipManifest manifest;
    manifest.formatVersion = 1;
    manifest.id = id;
    manifest.name = "Synthetic demo · two moving tiles";
    // Whole seconds, as the manifest keeps them, so the returned clip equals
    // the one read back from the folder.
    manifest.createdAt = platform::dates::wholeSeconds(platform::dates::now());
    manifest.device = "Simulated RGB-D";
    manifest.nominalFPS = 30;
    manifest.droppedVideoFrames = 0;
    manifest.isDemo = true;
    manifest.frames.reserve(frameCount);

    // Start of the next blob in "depth.bin". It grows by each blob's size after the frame is
    // recorded, so blobs must be written in record order: after a first blob of 900 bytes, frame 1
    // has offset 900.
    std::uint64_t offset = 0;
    for (int i = 0; i < frameCount; ++i) {
        waitUntilReady(*writer);
        platform::Image image = picture(i);
        const DepthCodec::Encoded blob = DepthCodec::encode(depth(i));
        // Computed once for the movie and the record, so that the two cannot disagree about a
        // frame's time.
        const std::int64_t frameTicks = ticks(i, irregularTiming);
        withWriterFailure("Demo encoder rejected a frame.",
                          [&] { writer->append(std::move(image), frameTicks); });
        depthFile.write(blob.bytes);

        FrameRecord record;
        record.id = i;
        record.ticks = frameTicks;
        // In seconds: frame 1 with jitter is 2013 / 60000 = 0.03355.
        record.arTimestamp = static_cast<double>(frameTicks) / movieTimescale;
        record.calibration = calibration;
        record.depthWidth = depthWidth;
        record.depthHeight = depthHeight;
        record.depthOffset = offset;
        record.depthLength = static_cast<std::int64_t>(blob.bytes.size());
        record.depthCodec = blob.codec;
        record.cameraTracking = "synthetic";
        manifest.frames.push_back(std::move(record));
        offset += blob.bytes.size();
    }

    // The writer finishes synchronously: finish() returns once the movie is
    // complete and in place, or throws.
    withWriterFailure("Demo movie could not be finalized.", [&] {
        writer->finish(endTicks);
        // A finish() that returns without having completed the movie is treated as a failure too.
        if (writer->status() != MovieWriter::Status::completed)
            writerFailure(writer->errorMessage(), "Demo movie could not be finalized.");
    });

    // The depth data is synced before the manifest that refers to it is saved.
    depthFile.sync();
    depthFile.close();
    storage.save(manifest, working);

    if (folder)
        return Clip{std::move(manifest), *folder};
    const fs::path destination = storage.root() / id.text();
    // Done last, so the id's folder appears with the movie, depth and manifest already written.
    // The manifest is moved into the result only after it was saved.
    staging->moveIntoPlace(destination);
    return Clip{std::move(manifest), destination};
}

} // namespace sorvane
