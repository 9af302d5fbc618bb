/*
 * Plays a stored capture as a stream of depth camera frames. Opening picks the reader for the kind
 * of capture and wraps it in a function that can open it again, which is how rewinding works. The
 * constructor reads the first frame ahead to learn the picture size, and nextFrame hands out that
 * frame before reading on. Each frame passes through one conversion that adapts its intrinsics,
 * pose and depth.
 */
#include "SorvaneKit/Replay/CaptureReplay.h"

#include "SorvaneKit/CaptureImport/CaptureImport.h"
#include "SorvaneKit/CaptureImport/FolderCapture.h"
#include "SorvaneKit/CaptureImport/R3dCapture.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/Replay/RecordingCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvane {

namespace depth = platform::depth;

namespace {

// Builds the rotation from a quaternion in x, y, z, w order and puts the translation in the last
// column. A quaternion of (0, 0, 2, 2) is scaled to length 1 first and gives a quarter turn about
// z, with first row 0, -1, 0.
depth::Mat4 poseMatrix(const CapturePose& pose) {
    const auto [x, y, z, w] = pose.rotation;
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion has no direction to scale; it becomes (0, 0, 0, 1), no rotation, instead
    // of dividing by zero.
    const double qx = n > 0 ? x / n : 0, qy = n > 0 ? y / n : 0, qz = n > 0 ? z / n : 0,
                 qw = n > 0 ? w / n : 1;
    const double rows[3][3] = {
        {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
        {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
        {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)},
    };
    depth::Mat4 m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = static_cast<float>(rows[r][c]);
        m(r, 3) = static_cast<float>(pose.translation[static_cast<std::size_t>(r)]);
    }
    return m;
}

// Packs the plane into rows without padding: 256 x 192 gives 1024 bytes a row and 196608 in all.
// The plane must hold width times height distances.
depth::SceneDepth sceneDepth(const DepthPlane& plane) {
    const int width = static_cast<int>(plane.width);
    const int height = static_cast<int>(plane.height);
    const auto n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    depth::SceneDepth result;
    result.depth.width = width;
    result.depth.height = height;
    result.depth.bytesPerRow = static_cast<std::size_t>(width) * 4;
    result.depth.bytes.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        // NaN, infinite and negative distances all become 0, so a reader has one value to test for
        // no depth.
        const float metres =
            std::isfinite(plane.metres[i]) && plane.metres[i] > 0 ? plane.metres[i] : 0.0f;
        std::memcpy(result.depth.bytes.data() + i * 4, &metres, 4);
    }
    // 255 marks a pixel of unknown confidence. If all are 255, the map is left out altogether.
    const bool known = std::any_of(plane.confidence.begin(), plane.confidence.end(),
                                   [](std::uint8_t c) { return c != 255; });
    if (known && plane.confidence.size() == n) {
        depth::ConfidenceMap confidence;
        confidence.width = width;
        confidence.height = height;
        confidence.bytesPerRow = static_cast<std::size_t>(width);
        confidence.bytes = plane.confidence;
        result.confidence = std::move(confidence);
    }
    return result;
}

} // namespace

// From here on only the members are used, since the parameters have been moved from.
CaptureReplay::CaptureReplay(Opener open, std::string name)
    : open_(std::move(open)), name_(std::move(name)) {
    source_ = open_();
    frameCount_ = source_->frameCount();
    if (frameCount_ == 0)
        throw SorvaneError("“" + name_ + "” holds no frames to replay.");
    first_ = source_->nextFrame();
    format_.width = first_->picture.width;
    format_.height = first_->picture.height;
    // Keeps the rate within 1 to 240, so a nominal rate of 0 becomes 1.
    format_.framesPerSecond =
        static_cast<int>(std::clamp<std::int64_t>(source_->nominalFPS(), 1, 240));
}

std::unique_ptr<CaptureReplay> CaptureReplay::open(const std::filesystem::path& path) {
    const std::filesystem::path capture = path.has_filename() ? path : path.parent_path();
    switch (CaptureImport::kindOf(capture)) {
    // The shared pointer lets the lambda be copied, which a captured unique_ptr would prevent.
    case CaptureImport::Kind::recordingFolder: {
        // Known by the name the library shows, not its folder's id. The
        // manifest read for the name serves the first playing too.
        auto opened = std::make_shared<std::unique_ptr<CaptureSource>>(
            std::make_unique<RecordingCapture>(capture));
        const std::string name = static_cast<RecordingCapture&>(**opened).manifest().name;
        return std::make_unique<CaptureReplay>(
            [capture, opened]() -> std::unique_ptr<CaptureSource> {
                // Moving out leaves null, so the first call takes the reader already open and
                // later calls open a new one.
                if (*opened)
                    return std::move(*opened);
                return std::make_unique<RecordingCapture>(capture);
            },
            name.empty() ? capture.filename().string() : name);
    }
    case CaptureImport::Kind::r3dFile:
        return std::make_unique<CaptureReplay>([capture] { return R3dCapture::open(capture); },
                                               capture.filename().string());
    case CaptureImport::Kind::captureFolder:
        return std::make_unique<CaptureReplay>(
            [capture] { return std::make_unique<FolderCapture>(capture); },
            capture.filename().string());
    }
    throw SorvaneError("“" + capture.string() + "” is no capture to replay.");
}

depth::ReplayFrame CaptureReplay::nextFrame() {
    if (first_) {
        CaptureFrame frame = std::move(*first_);
        // Moving the frame out does not empty the optional; without the reset it would be handed
        // out again.
        first_.reset();
        return convert(std::move(frame));
    }
    return convert(source_->nextFrame());
}

void CaptureReplay::rewind() {
    // Still at the start: the first frame, read ahead, is waiting.
    if (first_)
        return;
    // The frame read ahead is gone by now, so the next read takes the new source's first frame.
    source_ = open_();
}

depth::ReplayFrame CaptureReplay::convert(CaptureFrame frame) {
    depth::ReplayFrame result;
    result.timestamp = frame.timestamp;
    const CameraCalibration& c = frame.calibration;
    const depth::Intrinsics intrinsics{static_cast<float>(c.fx), static_cast<float>(c.fy),
                                       static_cast<float>(c.cx), static_cast<float>(c.cy)};
    // Intrinsics belong to the calibration's size. With 1920 x 1440 calibrated and a 960 x 720
    // picture they are rescaled; a calibration without a usable size is passed on as it is.
    const bool sameSize = c.width == frame.picture.width && c.height == frame.picture.height;
    result.intrinsics =
        sameSize || c.width <= 0 || c.height <= 0
            ? intrinsics
            : intrinsics.scaled(static_cast<int>(c.width), static_cast<int>(c.height),
                                frame.picture.width, frame.picture.height);
    result.image = std::move(frame.picture);
    if (frame.pose)
        result.pose = poseMatrix(*frame.pose);
    if (frame.depth.width > 0 && frame.depth.height > 0)
        result.depth = sceneDepth(frame.depth);
    return result;
}

} // namespace sorvane
