/*
 * Reads a zip archive held in memory as a sequence of landscape frames. The constructor parses the
 * "metadata" entry, counts the colour pictures, checks the per-frame lists against that count and
 * settles the depth size. nextFrame and depth rely on these checks and index the lists without
 * testing again. Each nextFrame call decodes one picture with its depth and optional confidence,
 * and next_ remembers the position. Faults found in the archive go through fail, which names the
 * archive and, where there is one, the entry.
 */
#include "SorvaneKit/CaptureImport/R3dCapture.h"

#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/compression/Lzfse.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/json/JsonReader.h"
#include "SorvaneKit/CaptureImport/CaptureFault.h"
#include "SorvaneKit/CaptureImport/CaptureOrientation.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace sorvane {

namespace {

// Limit for both sides of the colour size given in the metadata.
constexpr std::int64_t maximumImageSide = 8192;
// Holds for a stated and for a derived depth size, so a map has at most 4096 × 4096 = 16,777,216
// values and the products in depth() cannot overflow.
constexpr std::int64_t maximumDepthSide = 4096;

// The index is not padded: 12 with ".depth" gives "rgbd/12.depth".
std::string frameEntry(std::size_t index, const char* extension) {
    return "rgbd/" + std::to_string(index) + extension;
}

std::string size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " × " + std::to_string(height);
}

// Reads an optional list of rows with exactly N finite numbers each. A missing key and an empty
// array both give an empty list, which the callers treat as "not recorded".
template <std::size_t N>
std::vector<std::array<double, N>> rows(const platform::json::Object& object,
                                        std::string_view key) {
    std::vector<std::array<double, N>> out;
    const auto value = object.optional(key);
    if (!value)
        return out;
    const platform::json::Array array = value->array();
    out.reserve(array.size());
    array.forEach([&](const platform::json::Value& row) {
        const platform::json::Array numbers = row.array();
        if (numbers.size() != N)
            row.fail("does not hold " + std::to_string(N) + " numbers");
        std::array<double, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = numbers[i].number();
            if (!std::isfinite(values[i]))
                numbers[i].fail("is not a finite number");
        }
        out.push_back(values);
    });
    return out;
}

} // namespace

// The steps depend on each other: entries can be read only once zip_ exists, the lists can be
// checked only once the frames are counted, and deriving the depth size needs the colour size from
// the metadata.
R3dCapture::R3dCapture(platform::Bytes archive, std::string label)
    : archive_(std::move(archive)), label_(std::move(label)) {
    try {
        // Built from the member, since the parameter has already been moved from.
        zip_ = std::make_unique<platform::ZipReader>(archive_);
    } catch (const platform::PlatformError& e) {
        fail("", e.what());
    }
    readMetadata();
    // Counts up to the first gap: with pictures 0, 1 and 3 the capture has two frames.
    while (zip_->find(frameEntry(frameCount_, ".jpg")))
        ++frameCount_;
    if (frameCount_ == 0)
        fail("", "it holds no frames (no “rgbd/0.jpg”)");
    if (frameCount_ > ClipStorage::maximumFrames)
        fail("", "it has more than " + std::to_string(ClipStorage::maximumFrames) + " frames");
    // A list may be absent, but otherwise needs one entry per frame, because nextFrame indexes it
    // with the frame's number.
    const auto checkCount = [&](std::size_t count, const char* key) {
        if (count != 0 && count != frameCount_)
            fail("metadata", "“" + std::string(key) + "” has " + std::to_string(count) +
                                 " entries for " + std::to_string(frameCount_) + " frames");
    };
    checkCount(metadata_.frameTimestamps.size(), "frameTimestamps");
    checkCount(metadata_.perFrameIntrinsics.size(), "perFrameIntrinsicCoeffs");
    checkCount(metadata_.poses.size(), "poses");
    const std::vector<double>& times = metadata_.frameTimestamps;
    // Starts at 1 to compare with the predecessor; an empty list or a single time passes.
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (!(times[i] > times[i - 1]))
            fail("metadata", "“frameTimestamps” do not increase at frame " + std::to_string(i));
    }

    if (!metadata_.depthWidth) {
        // Old files do not say. Both of the app's depth cameras deliver
        // landscape maps (256 × 192, 640 × 480) of the colour image's aspect
        // ratio, whichever way the colour is stored.
        const std::string name = frameEntry(0, ".depth");
        const platform::Bytes stream = entry(name, true);
        // Each depth value is a 4-byte float, so the decoded size must be a multiple of 4 and not
        // zero.
        const auto bytes = platform::lzfse::decodedSize(stream);
        if (!bytes || *bytes % 4 != 0 || *bytes == 0)
            fail(name, "it is not a depth map (damaged LZFSE stream)");
        const double pixels = static_cast<double>(*bytes / 4);
        // From w · h = pixels and w / h = long side / short side follows w = √(pixels · long /
        // short). For a colour size of 1440 × 1920 and 196,608 bytes there are 49,152 pixels;
        // 49,152 · 1920 / 1440 = 65,536, whose root is 256, and the height becomes 192. Taking the
        // longer side on top gives landscape whichever way the colour is stored.
        const auto w = static_cast<std::int64_t>(std::llround(
            std::sqrt(pixels * static_cast<double>(std::max(metadata_.width, metadata_.height)) /
                      static_cast<double>(std::min(metadata_.width, metadata_.height)))));
        // The width was rounded, so it has to divide the pixel count exactly to be accepted.
        // Testing for w < 1 first keeps zero out of the remainder.
        if (w < 1 || static_cast<std::uint64_t>(w) > *bytes / 4 ||
            (*bytes / 4) % static_cast<std::uint64_t>(w) != 0)
            fail(name, "its size does not fit the colour image's shape, and the metadata has no "
                       "“dw” and “dh”");
        const auto h = static_cast<std::int64_t>(*bytes / 4 / static_cast<std::uint64_t>(w));
        if (w > maximumDepthSide || h > maximumDepthSide)
            fail(name, "the depth map of " + size(w, h) + " pixels is too large");
        // From here on both depth sides are set for every capture, and depth() reads them without
        // a check.
        metadata_.depthWidth = w;
        metadata_.depthHeight = h;
    }
}

// Loads the whole file, as the reader works on memory, and uses the path as the label in messages.
std::unique_ptr<R3dCapture> R3dCapture::open(const std::filesystem::path& file) {
    platform::Bytes bytes;
    try {
        bytes = platform::files::readAll(file);
    } catch (const platform::PlatformError& e) {
        throw captureFault(file.string(), e.what());
    }
    return std::make_unique<R3dCapture>(std::move(bytes), file.string());
}

// Throws on both paths and never returns. An empty entry name means the fault concerns the archive
// as a whole. The text between the two names closes one quotation and opens the next, so it reads
// properly only inside outer quotes.
void R3dCapture::fail(const std::string& entryName, const std::string& fault) const {
    if (entryName.empty())
        throw captureFault(label_, fault);
    throw captureFault(label_ + "” entry “" + entryName, fault);
}

// A missing optional entry gives empty bytes, just as an entry without content may; the present
// flag tells the two apart. For a missing required entry the call throws, but the flag is set
// before that.
platform::Bytes R3dCapture::entry(const std::string& name, bool required, bool* present) const {
    const platform::ZipReader::Entry* e = zip_->find(name);
    if (present)
        *present = e != nullptr;
    if (!e) {
        if (required)
            fail(name, "the entry is missing");
        return {};
    }
    try {
        return zip_->read(*e, maximumEntrySize);
    } catch (const platform::PlatformError& error) {
        fail(name, error.what());
    }
}

// Fills metadata_ in place and checks the values that later arithmetic depends on. List lengths
// are left to the constructor, since the frames are not counted yet.
void R3dCapture::readMetadata() {
    const platform::Bytes text = entry("metadata", true);
    try {
        const platform::json::Document document = platform::json::Document::parse(text);
        const platform::json::Object object = document.root().object();
        Metadata& m = metadata_;
        m.width = object["w"].int64();
        m.height = object["h"].int64();
        if (m.width < 1 || m.width > maximumImageSide || m.height < 1 ||
            m.height > maximumImageSide)
            fail("metadata", "the colour size " + size(m.width, m.height) + " is not supported");
        const auto dw = object.optional("dw");
        const auto dh = object.optional("dh");
        // Without either key the depth size stays unset, and the constructor derives it from the
        // first depth map.
        if (dw.has_value() != dh.has_value())
            fail("metadata", "it gives only one of “dw” and “dh”");
        if (dw) {
            m.depthWidth = dw->int64();
            m.depthHeight = dh->int64();
            if (*m.depthWidth < 1 || *m.depthWidth > maximumDepthSide || *m.depthHeight < 1 ||
                *m.depthHeight > maximumDepthSide)
                fail("metadata",
                     "the depth size " + size(*m.depthWidth, *m.depthHeight) + " is not supported");
        }
        // Must be positive because nextFrame divides by it when there are no timestamps.
        m.fps = object["fps"].number();
        if (!std::isfinite(m.fps) || m.fps <= 0 || m.fps > 1000)
            fail("metadata", "the frame rate “fps” is not a rate between 0 and 1000");
        const platform::json::Array k = object["K"].array();
        if (k.size() != 9)
            fail("metadata", "“K” does not hold 9 numbers");
        for (std::size_t i = 0; i < 9; ++i) {
            m.K[i] = k[i].number();
            if (!std::isfinite(m.K[i]))
                fail("metadata", "“K” holds a number that is not finite");
        }
        // Elements 0 and 4 are the diagonal of the 3 × 3 matrix, which holds the focal lengths.
        if (m.K[0] <= 0 || m.K[4] <= 0)
            fail("metadata", "the focal lengths in “K” are not positive");
        // Each row holds fx, fy, cx and cy, in the order nextFrame hands them to the calibration.
        m.perFrameIntrinsics = rows<4>(object, "perFrameIntrinsicCoeffs");
        for (const auto& c : m.perFrameIntrinsics) {
            if (c[0] <= 0 || c[1] <= 0)
                fail("metadata", "“perFrameIntrinsicCoeffs” holds a focal length that is not "
                                 "positive");
        }
        // Each row holds four rotation numbers followed by three for the position.
        m.poses = rows<7>(object, "poses");
        if (const auto times = object.optional("frameTimestamps")) {
            times->array().forEach([&](const platform::json::Value& t) {
                const double seconds = t.number();
                if (!std::isfinite(seconds))
                    t.fail("is not a finite number");
                m.frameTimestamps.push_back(seconds);
            });
        }
        if (const auto type = object.optional("cameraType"))
            m.cameraType = type->int64();
    } catch (const platform::json::DecodeError& e) {
        fail("metadata", e.what());
    }
}

// 59.94 gives 60; a rate such as 0.4 would round to 0 and is raised to 1.
std::int64_t R3dCapture::nominalFPS() const {
    return std::max<std::int64_t>(1, std::llround(metadata_.fps));
}

std::string R3dCapture::device() const {
    if (metadata_.cameraType == 0)
        return "Front depth camera (.r3d capture)";
    if (metadata_.cameraType == 1)
        return "Rear LiDAR (.r3d capture)";
    return "Depth camera (.r3d capture)";
}

// For 256 × 192 the stream must decode to 49,152 values, or 196,608 bytes. Any other size is a
// fault, so a short stream cannot leave part of the map at zero.
DepthPlane R3dCapture::depth(std::size_t index) const {
    const std::int64_t w = *metadata_.depthWidth;
    const std::int64_t h = *metadata_.depthHeight;
    const auto n = static_cast<std::size_t>(w * h);

    const std::string depthName = frameEntry(index, ".depth");
    const platform::Bytes stream = entry(depthName, true);
    platform::Bytes raw(4 * n);
    const platform::lzfse::DecodeResult decoded = platform::lzfse::decode(stream, raw);
    if (decoded.status != platform::lzfse::DecodeStatus::ok || decoded.size != raw.size())
        fail(depthName, "it is not a depth map of " + size(w, h) +
                            " pixels (damaged LZFSE stream or wrong size)");

    DepthPlane plane;
    plane.width = w;
    plane.height = h;
    plane.metres.resize(n);
    // Takes the bits over as they are, without scaling, since the values are already in metres.
    // Loading them as little-endian makes the result independent of the host's byte order.
    for (std::size_t i = 0; i < n; ++i)
        plane.metres[i] = std::bit_cast<float>(platform::loadLittle32(raw.data() + 4 * i));

    const std::string confidenceName = frameEntry(index, ".conf");
    bool hasConfidence = false;
    // Confidence is optional for each frame here. The flag is used rather than the size, so an
    // entry that exists but is empty is reported as damaged, not taken as absent.
    const platform::Bytes confidenceStream = entry(confidenceName, false, &hasConfidence);
    if (hasConfidence) {
        // One byte per pixel, decoded straight into the plane, so the vector must have its full
        // size beforehand.
        plane.confidence.resize(n);
        const platform::lzfse::DecodeResult c =
            platform::lzfse::decode(confidenceStream, plane.confidence);
        if (c.status != platform::lzfse::DecodeStatus::ok || c.size != n)
            fail(confidenceName, "it is not a confidence map of " + size(w, h) +
                                     " pixels (damaged LZFSE stream or wrong size)");
        for (const std::uint8_t level : plane.confidence) {
            if (level > 2)
                fail(confidenceName, "it holds the confidence level " + std::to_string(level) +
                                         "; levels are 0, 1 and 2");
        }
    } else {
        // 255 stands for "not available" and keeps one confidence per depth value.
        plane.confidence.assign(n, 255);
    }
    // Done once both lists are filled, so that they are turned together.
    if (orientation::isPortrait(w, h))
        return orientation::toLandscape(plane);
    return plane;
}

CaptureFrame R3dCapture::nextFrame() {
    if (next_ >= frameCount_)
        fail("", "it has no frame after frame " + std::to_string(frameCount_ - 1));
    const std::size_t i = next_;
    const Metadata& m = metadata_;

    CaptureFrame frame;
    const std::string pictureName = frameEntry(i, ".jpg");
    try {
        // Nothing larger than the metadata's size can be right; refusing it
        // from the header keeps a damaged entry from costing gigabytes.
        frame.picture = platform::ImageFile::decode(entry(pictureName, true),
                                                    static_cast<int>(std::max(m.width, m.height)));
    } catch (const platform::PlatformError& e) {
        fail(pictureName, e.what());
    }
    // The limit above covers only the longer side. A 1920 × 1440 picture under metadata of 1440 ×
    // 1920 gets past it and is refused here.
    if (frame.picture.width != m.width || frame.picture.height != m.height)
        fail(pictureName, "the picture is " + size(frame.picture.width, frame.picture.height) +
                              " pixels, the metadata says " + size(m.width, m.height));

    // K is stored column by column, so the principal point is at 6 and 7, not at 2 and 5.
    // Per-frame coefficients, when recorded, replace these values.
    CameraCalibration c{m.width, m.height, m.K[0], m.K[4], m.K[6], m.K[7]};
    if (!m.perFrameIntrinsics.empty()) {
        const auto& coefficients = m.perFrameIntrinsics[i];
        c = {m.width, m.height, coefficients[0], coefficients[1], coefficients[2], coefficients[3]};
    }
    // The metadata's shape can decide for the picture too, as both were just found equal. Depth is
    // judged separately, by its own shape.
    if (orientation::isPortrait(m.width, m.height)) {
        frame.picture = orientation::toLandscape(frame.picture);
        c = orientation::toLandscape(c);
    }
    frame.calibration = c;
    frame.depth = depth(i);
    // Without timestamps the time follows from the rate: frame 90 at 60 per second is at 1.5
    // seconds.
    frame.timestamp =
        m.frameTimestamps.empty() ? static_cast<double>(i) / m.fps : m.frameTimestamps[i];
    // Poses are passed on without a change of axes; a capture without them leaves the frame's pose
    // at its default.
    if (!m.poses.empty()) {
        const auto& p = m.poses[i];
        frame.pose = CapturePose{{p[0], p[1], p[2], p[3]}, {p[4], p[5], p[6]}};
    }
    // Moves on only when the frame is complete, so after a fault the next call tries the same
    // frame again.
    ++next_;
    return frame;
}

} // namespace sorvane
