/*
 * Records camera frames into a folder with a video, a depth file and a manifest, and publishes the
 * folder by renaming it at the end. The constructor opens the folder, the encoder and the depth
 * file; append() then gives each accepted frame a video sample, a record and, when its depth is
 * readable, a run of bytes in the depth file. finish() runs finishWriting() on a worker thread,
 * which closes both files, saves the manifest and moves the folder. They share one State without a
 * lock, so append() must not run once finish() has been called.
 */
#include "SorvaneKit/Capture/ClipRecorder.h"

#include "platform/base/PlatformError.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "platform/files/WorkingFolder.h"
#include "platform/time/Dates.h"
#include "platform/video_file/MovieWriter.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace sorvane {

namespace fs = std::filesystem;
namespace files = platform::files;
using platform::depth::DepthFrame;
using platform::depth::TrackingState;
using platform::video::MovieWriter;

namespace {

constexpr std::int64_t averageBitRate = 8'000'000;
// Below this the recording stops while there is still room for the
// manifest and the movie's index.
constexpr std::uint64_t minimumFreeSpace = 150'000'000;
constexpr double spaceCheckInterval = 1.0; // seconds of frame time

const std::string noFramesMessage = "No frames were captured. Try again once LiDAR is ready.";

// The writer's own reason when it has one, else the fallback.
std::string writerError(const MovieWriter& writer, const char* fallback) {
    std::string reason = writer.errorMessage();
    return reason.empty() ? std::string(fallback) : reason;
}

std::string trackingText(const TrackingState& tracking) {
    switch (tracking.kind) {
    case TrackingState::Kind::normal:
        return "normal";
    case TrackingState::Kind::limited:
        return "limited_" + tracking.reason;
    case TrackingState::Kind::notAvailable:
        break;
    }
    return "unavailable";
}

// A map whose buffer holds every row it claims; anything else is treated as
// unreadable rather than read past its end.
template <typename Map> bool holdsItsRows(const Map& map, std::size_t bytesPerPixel) {
    if (map.width <= 0 || map.height <= 0)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(map.width) * bytesPerPixel;
    if (map.bytesPerRow < rowBytes)
        return false;
    // The last row needs no padding after it: 12 rows of 64 bytes spaced 80 apart need 11 * 80 +
    // 64 = 944 bytes, not 960.
    const std::size_t needed =
        static_cast<std::size_t>(map.height - 1) * map.bytesPerRow + rowBytes;
    return map.bytes.size() >= needed;
}

// The frame's depth as the codec stores it; none when the frame carries no
// readable depth, so that it is saved as "missing".
std::optional<DepthCodec::Encoded> encodedDepth(const DepthFrame& frame) {
    if (!frame.sceneDepth)
        return std::nullopt;
    const platform::depth::DepthMap& depth = frame.sceneDepth->depth;
    if (!holdsItsRows(depth, sizeof(float)))
        return std::nullopt;
    const CameraMapView depthView{depth.width, depth.height, depth.bytesPerRow, depth.bytes.data()};
    std::optional<CameraMapView> confidenceView;
    if (const auto& confidence = frame.sceneDepth->confidence;
        confidence && holdsItsRows(*confidence, 1)) {
        // An unreadable confidence map costs only the confidence; the depth is still copied, with
        // this view left empty.
        confidenceView = CameraMapView{confidence->width, confidence->height,
                                       confidence->bytesPerRow, confidence->bytes.data()};
    }
    std::optional<DepthPlane> plane = DepthCodec::copy(depthView, confidenceView);
    if (!plane)
        return std::nullopt;
    return DepthCodec::encode(*plane);
}

} // namespace

FreeSpaceProvider systemFreeSpace() {
    return [](const fs::path& folder) -> std::optional<std::uint64_t> {
        return files::freeSpace(folder);
    };
}

// What append() and the worker thread share. Members are destroyed in reverse order, so the depth
// handle and the writer go before the working folder that contains their files.
struct ClipRecorder::State {
    ClipStorage storage;
    RecorderSettings settings;
    std::optional<files::WorkingFolder> working;
    fs::path folder;
    std::optional<MovieWriter> writer;
    std::optional<files::File> depthHandle;
    ClipManifest manifest;
    std::optional<double> firstTimestamp;
    std::uint64_t offset = 0;
    double lastSpaceCheck = 0;
    std::thread finisher;

    State(const ClipStorage& storage, RecorderSettings settings)
        : storage(storage), settings(std::move(settings)) {}

    ClipRecorder::Outcome finishWriting();
};

ClipRecorder::ClipRecorder(const DepthFrame& first, int fps, const ClipStorage& storage,
                           RecorderSettings settings)
    : state_(std::make_unique<State>(storage, std::move(settings))) {
    State& s = *state_;
    if (!s.settings.freeSpace)
        s.settings.freeSpace = systemFreeSpace();

    s.storage.prepare();
    const platform::Uuid id = platform::Uuid::random();
    // Locked while it is being filled, so that no sweep of the recordings
    // folder (another window, the command line) takes it away meanwhile.
    s.working.emplace(s.storage.root(), id.text());
    s.folder = s.working->path();
    // Whatever fails from here on keeps the folder under its working name,
    // where listings never show it and the next sweep removes it.
    struct LeaveBehindOnFailure {
        // A constructor that throws never reaches ~ClipRecorder(), so this local does its
        // leaveBehind() instead. Locals unwind before members, so state_ is still alive when it
        // runs.
        State& s;
        bool armed = true;
        ~LeaveBehindOnFailure() {
            if (armed && s.working)
                s.working->leaveBehind();
        }
    } guard{s};

    // Whole seconds, as the manifest keeps them, so that the saved clip
    // equals the one read back from its folder.
    const platform::dates::TimePoint now = platform::dates::wholeSeconds(platform::dates::now());
    s.manifest.formatVersion = 1;
    s.manifest.id = id;
    s.manifest.name = "Recording · " + platform::dates::localText(now, "MMM d, HH:mm:ss");
    s.manifest.createdAt = now;
    s.manifest.device = s.settings.device;
    s.manifest.nominalFPS = fps;
    s.manifest.droppedVideoFrames = 0;
    s.manifest.isDemo = false;

    const int width = first.capturedImage ? first.capturedImage->width : 0;
    const int height = first.capturedImage ? first.capturedImage->height : 0;
    // H.264 in 4:2:0 needs an even size; the encoder refuses anything else.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || fps <= 0)
        throw SorvaneError("Cannot configure the video encoder.");
    platform::video::MovieSettings movie;
    movie.width = width;
    movie.height = height;
    movie.averageBitRate = averageBitRate;
    movie.maximumKeyFrameInterval = fps;
    movie.expectedFrameRate = fps;
    movie.liveSource = true;
    try {
        s.writer.emplace(s.folder / "video.mov", movie);
    } catch (const platform::PlatformError& e) {
        const std::string reason = e.what();
        if (reason.empty())
            throw SorvaneError("Cannot start the video encoder.");
        throw;
    }

    try {
        // Only this first open has its error replaced by the user-facing text. An error from the
        // second open below leaves the constructor unchanged, with the guard still armed.
        files::File(s.folder / "depth.bin", files::File::Mode::createNew).close();
    } catch (const platform::PlatformError&) {
        throw SorvaneError("Cannot create the depth file.");
    }
    s.depthHandle.emplace(s.folder / "depth.bin", files::File::Mode::truncateWrite);
    guard.armed = false;
}

ClipRecorder::~ClipRecorder() {
    State& s = *state_;
    // The worker uses the writer and the folder, so it must have ended before they are touched
    // below. When this destructor runs inside the completion, finishWriting() has already
    // returned, and a thread cannot join itself.
    if (s.finisher.joinable()) {
        // The completion may hold the last reference to this recorder.
        if (s.finisher.get_id() == std::this_thread::get_id())
            s.finisher.detach();
        else
            s.finisher.join();
    }
    if (s.writer)
        s.writer->cancel();
    if (s.working)
        s.working->leaveBehind();
}

bool ClipRecorder::isReadyForMoreData() const {
    const State& s = *state_;
    return !s.writer || s.writer->isReadyForMoreData() ||
           s.writer->status() != MovieWriter::Status::writing;
}

void ClipRecorder::append(const DepthFrame& frame) {
    State& s = *state_;
    MovieWriter& writer = *s.writer;
    if (writer.status() == MovieWriter::Status::failed)
        throw SorvaneError(writerError(writer, "Video recording failed."));
    // This comes before the time origin is set, so a dropped frame never becomes tick 0 of the
    // recording.
    if (!writer.isReadyForMoreData()) {
        ++s.manifest.droppedVideoFrames;
        return;
    }

    if (!s.firstTimestamp)
        s.firstTimestamp = frame.timestamp;
    // Measured from the origin each time rather than summed from steps, so rounding errors do not
    // add up: a frame 1/30 s in gets tick 2000, one at 2/30 s tick 4000.
    const std::int64_t ticks =
        std::llround((frame.timestamp - *s.firstTimestamp) * static_cast<double>(movieTimescale));
    if (!s.manifest.frames.empty() && s.manifest.frames.back().ticks >= ticks)
        return;

    // Goes by frame time, with 0 as the first mark. Frames at 100.0, 100.5 and 101.5 s ask at the
    // first and the third, since 0.5 s is too short and 1.5 s exceeds the interval.
    if (frame.timestamp - s.lastSpaceCheck > spaceCheckInterval) {
        s.lastSpaceCheck = frame.timestamp;
        const std::optional<std::uint64_t> free = s.settings.freeSpace(s.folder);
        // Exactly the minimum still records, and so does a volume that gives no answer. Throwing
        // here, before this frame has touched either file, leaves the earlier frames complete for
        // finish().
        if (free && *free < minimumFreeSpace)
            throw SorvaneError("Storage is nearly full. Recording stopped and is being saved.");
    }

    // Encoded before the video sample is appended, so that an exception in the codec leaves no
    // video frame without a record.
    std::optional<DepthCodec::Encoded> depth = encodedDepth(frame);

    CameraCalibration calibration;
    calibration.width = frame.imageWidth;
    calibration.height = frame.imageHeight;
    calibration.fx = frame.intrinsics.fx;
    calibration.fy = frame.intrinsics.fy;
    calibration.cx = frame.intrinsics.cx;
    calibration.cy = frame.intrinsics.cy;

    if (!frame.capturedImage)
        throw SorvaneError(writerError(writer, "The video encoder rejected a frame."));
    try {
        writer.append(*frame.capturedImage, ticks);
    } catch (const platform::PlatformError&) {
        throw SorvaneError(writerError(writer, "The video encoder rejected a frame."));
    }

    const std::size_t depthBytes = depth ? depth->bytes.size() : 0;
    if (depthBytes > 0)
        s.depthHandle->write(depth->bytes);

    // Built only after the video and depth writes have succeeded, so a refused frame has no record
    // and the ids stay equal to the positions in the list.
    FrameRecord record;
    record.id = static_cast<std::int64_t>(s.manifest.frames.size());
    record.ticks = ticks;
    record.arTimestamp = frame.timestamp;
    record.calibration = calibration;
    record.depthWidth = depth ? frame.sceneDepth->depth.width : 0;
    record.depthHeight = depth ? frame.sceneDepth->depth.height : 0;
    // Set for frames without depth too: after blobs of 300 and 280 bytes, a missing frame gets
    // offset 580 and length 0, and the next blob also starts at 580.
    record.depthOffset = s.offset;
    record.depthLength = static_cast<std::int64_t>(depthBytes);
    record.depthCodec = depth ? depth->codec : "missing";
    record.cameraTracking = trackingText(frame.tracking);
    s.manifest.frames.push_back(std::move(record));
    s.offset += depthBytes;
}

ClipRecorder::Outcome ClipRecorder::State::finishWriting() {
    if (manifest.frames.empty()) {
        writer->cancel();
        depthHandle.reset();
        working.reset(); // removes the folder; a failure to is of no matter here
        return noFramesMessage;
    }

    // The inner maximum avoids a division by zero and the outer one keeps the last frame from
    // having no length. At 30 frames per second the period is 2000 ticks.
    const std::int64_t framePeriod = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(movieTimescale) /
                        static_cast<double>(std::max<std::int64_t>(manifest.nominalFPS, 1))));
    const std::int64_t endTicks = manifest.frames.back().ticks + framePeriod;
    std::string writerFailure;
    try {
        writer->finish(endTicks);
    } catch (const platform::PlatformError& e) {
        // Kept rather than returned, so that the depth file is still synced and closed; an error
        // there is the one reported.
        writerFailure = e.what();
    }

    try {
        depthHandle->sync();
        depthHandle->close();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    // The status decides, not the exception. The text comes from the exception first, then from
    // the writer, then from the fixed sentence.
    if (writer->status() != MovieWriter::Status::completed) {
        if (writerFailure.empty())
            writerFailure = writer->errorMessage();
        return writerFailure.empty() ? std::string("The video could not be finalized.")
                                     : writerFailure;
    }

    try {
        // Written while the folder still has its working name, so a folder under its final id
        // already has its manifest. The returned clip carries the new path, while folder() goes on
        // naming the old one.
        storage.save(manifest, folder);
        const fs::path destination = storage.root() / manifest.id.text();
        working->moveIntoPlace(destination);
        return Clip{manifest, destination};
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void ClipRecorder::finish(std::function<void(Outcome)> completion) {
    State& s = *state_;
    try {
        // The completion is copied into the thread, not moved, so that the handler below still has
        // it if no thread starts; it then runs on the caller's thread.
        s.finisher = std::thread([&s, completion] {
            Outcome outcome = std::string("The video could not be finalized.");
            try {
                outcome = s.finishWriting();
            } catch (const std::exception& e) {
                outcome = std::string(e.what());
            }
            completion(std::move(outcome));
        });
    } catch (const std::system_error& e) {
        // No thread to be had: the recording stays unfinished, and says so.
        completion(std::string(e.what()));
    }
}

const ClipManifest& ClipRecorder::manifest() const {
    return state_->manifest;
}

const fs::path& ClipRecorder::folder() const {
    return state_->folder;
}

} // namespace sorvane
