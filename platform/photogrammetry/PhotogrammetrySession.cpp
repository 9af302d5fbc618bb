/*
 * Turns a folder of JPEG photos, a camera file and a scanned surface into textured model files,
 * built on a worker thread. The constructor checks the folder, camera records and surface and
 * throws SessionError on bad input, so a session that exists has input that passed. Calling
 * process starts the worker, which builds and writes the requested models one after another and
 * queues its progress, results and errors. The caller drains that queue with nextOutput until it
 * returns nothing. The queue and its end mark are shared under mutex_, while cancelling and the
 * busy state go through atomic flags.
 */
#include "platform/photogrammetry/PhotogrammetrySession.h"

#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/photogrammetry/TextureAtlas.h"
#include "platform/photogrammetry/UsdzModel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::photogrammetry {

namespace fs = std::filesystem;

namespace {

// Judges by the name alone, without opening the file. The folder listing and the camera records
// both use this test, so they agree on which files count as photos.
bool isJpegName(const fs::path& name) {
    return ImageFile::formatForName(name) == ImageFile::Format::jpeg;
}

AtlasOptions optionsFor(Detail detail) {
    AtlasOptions options;
    switch (detail) {
    case Detail::preview:
        options.texelScale = 0.25f;
        options.maximumSide = 1024;
        break;
    case Detail::reduced:
        options.texelScale = 0.5f;
        options.maximumSide = 2048;
        break;
    // The three highest details share one setting, so asking for raw gives the same atlas options
    // as medium.
    case Detail::medium:
    case Detail::full:
    case Detail::raw:
        options.texelScale = 1.0f;
        options.maximumSide = 4096;
        break;
    }
    return options;
}

// Rotation columns of unit length at right angles, bottom row 0 0 0 1: what
// a camera pose is, and what inverting it as one needs.
bool isRigid(const depth::Mat4& pose) {
    // Applied to the squared length, this allows about half as much in the length itself: a column
    // of length 1.0004 gives 1.0008 and passes, one of 1.001 gives 1.002 and fails.
    constexpr float tolerance = 1e-3f;
    for (int c = 0; c < 3; ++c) {
        const depth::Vec3 a{pose(0, c), pose(1, c), pose(2, c)};
        if (std::abs(depth::dot(a, a) - 1) > tolerance || std::abs(pose(3, c)) > tolerance)
            return false;
        // Starting at c + 1 tests each pair of columns once: 0 with 1, 0 with 2, then 1 with 2.
        for (int d = c + 1; d < 3; ++d)
            if (std::abs(depth::dot(a, {pose(0, d), pose(1, d), pose(2, d)})) > tolerance)
                return false;
    }
    // A pose composed in float (region inverse times camera) keeps its
    // bottom row only to the last digit.
    return std::abs(pose(3, 3) - 1) <= tolerance;
}

Output output(Output::Kind kind, double fraction = 0, fs::path modelFile = {},
              std::string message = {}) {
    Output out;
    out.kind = kind;
    out.fraction = fraction;
    out.modelFile = std::move(modelFile);
    out.message = std::move(message);
    return out;
}

} // namespace

// Reads the records in file order and stops at the first bad one, so the caller gets the full list
// or a SessionError. Each returned record has a pose that passed isRigid, a usable picture size,
// positive focal lengths and a JPEG present in the folder under a name used once.
std::vector<CameraRecord> readCameraFile(const fs::path& inputFolder) {
    const fs::path file = inputFolder / cameraFileName;
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as absent and gets this
    // message instead of a filesystem exception.
    if (!fs::is_regular_file(file, error))
        throw SessionError("The photos have no camera file (“" + std::string(cameraFileName) +
                           "”), which the model needs.");
    std::vector<CameraRecord> cameras;
    std::set<std::string> names;
    try {
        const Bytes bytes = files::readAll(file);
        const auto document = json::Document::parse(std::string(asText(bytes)));
        const auto list = document.root().object()["cameras"].array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto record = list[i].object();
            CameraRecord camera;
            camera.file = record["file"].string();
            const auto pose = record["pose"].array();
            if (pose.size() != 16)
                throw json::DecodeError("The camera record of “" + camera.file +
                                        "” needs a pose of 16 numbers.");
            for (std::size_t k = 0; k < 16; ++k)
                camera.cameraToObject.m[k] = pose[k].float32();
            if (!isRigid(camera.cameraToObject))
                throw json::DecodeError("The camera record of “" + camera.file +
                                        "” has a pose that is not a rotation and a move.");
            // The check above lets the bottom row be off by up to the tolerance. Setting it to
            // exactly 0 0 0 1 keeps that rounding out of later matrix work.
            for (int c = 0; c < 3; ++c)
                camera.cameraToObject(3, c) = 0;
            camera.cameraToObject(3, 3) = 1;
            const std::int64_t width = record["width"].int64();
            const std::int64_t height = record["height"].int64();
            // The range is tested in 64 bits, before narrowing to int. Otherwise a width of
            // 4294967297 could narrow to 1 and pass.
            if (width <= 0 || height <= 0 || width > ImageFile::maxSide ||
                height > ImageFile::maxSide)
                throw json::DecodeError("The camera record of “" + camera.file +
                                        "” has an unusable picture size.");
            camera.width = int(width);
            camera.height = int(height);
            camera.fx = record["fx"].float32();
            camera.fy = record["fy"].float32();
            camera.cx = record["cx"].float32();
            camera.cy = record["cy"].float32();
            // Written as a negated comparison so that a NaN is refused along with zero and
            // negative values.
            if (!(camera.fx > 0) || !(camera.fy > 0))
                throw json::DecodeError("The camera record of “" + camera.file +
                                        "” has an unusable focal length.");
            const fs::path name(camera.file);
            // The record must hold a bare file name: “a/b.jpg” is refused even if it exists,
            // because photos are listed and loaded directly from the input folder.
            if (name.has_parent_path() || !isJpegName(name) ||
                !fs::is_regular_file(inputFolder / name, error))
                throw json::DecodeError("The camera file names a photo that is not there: “" +
                                        camera.file + "”.");
            if (!names.insert(camera.file).second)
                throw json::DecodeError("The camera file names “" + camera.file + "” twice.");
            cameras.push_back(std::move(camera));
        }
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception& e) {
        // Reading, parsing and the record checks all end up here, so callers have one exception
        // type to handle and the cause stays in the message.
        throw SessionError(std::string("The camera file cannot be used: ") + e.what());
    }
    return cameras;
}

// Writes the keys readCameraFile looks up, with the pose numbers in the storage order of m, which
// is also the order they are read back in. The records are not checked here; that happens on
// reading.
void writeCameraFile(const fs::path& inputFolder, const std::vector<CameraRecord>& cameras) {
    json::Writer writer;
    writer.beginObject().key("cameras").beginArray();
    for (const CameraRecord& camera : cameras) {
        writer.beginObject().key("file").string(camera.file).key("pose").beginArray();
        for (float v : camera.cameraToObject.m)
            writer.float32(v);
        writer.endArray()
            .key("width")
            .int64(camera.width)
            .key("height")
            .int64(camera.height)
            .key("fx")
            .float32(camera.fx)
            .key("fy")
            .float32(camera.fy)
            .key("cx")
            .float32(camera.cx)
            .key("cy")
            .float32(camera.cy)
            .endObject();
    }
    writer.endArray().endObject();
    files::writeAtomically(inputFolder / cameraFileName, writer.take());
}

bool PhotogrammetrySession::isSupported() {
    return true;
}

PhotogrammetrySession::PhotogrammetrySession(fs::path inputFolder, Configuration configuration)
    : inputFolder_(std::move(inputFolder)), configuration_(std::move(configuration)) {
    std::error_code error;
    if (!fs::is_directory(inputFolder_, error))
        throw SessionError("The photo folder “" + inputFolder_.string() + "” does not exist.");
    std::vector<std::string> photos;
    // If the folder cannot be opened, the iterator starts at its end, and the failure shows up
    // below as a folder without photos.
    for (const auto& entry : fs::directory_iterator(inputFolder_, error))
        if (entry.is_regular_file(error) && isJpegName(entry.path().filename()))
            photos.push_back(entry.path().filename().string());
    if (photos.empty())
        throw SessionError("The folder “" + inputFolder_.string() + "” has no JPEG photos.");
    // The reader makes sure that every record has its photo, and the loop below that every photo
    // has its record. The worker later reads cameras_ and configuration_ without a lock, so they
    // must not change after construction.
    cameras_ = readCameraFile(inputFolder_);
    // A photo without its camera cannot be placed on the object.
    std::sort(photos.begin(), photos.end());
    for (const std::string& photo : photos)
        if (std::none_of(cameras_.begin(), cameras_.end(),
                         [&](const CameraRecord& c) { return c.file == photo; }))
            throw SessionError("The photo “" + photo + "” has no camera record.");
    if (cameras_.empty())
        throw SessionError("The camera file lists no photos.");
    const SurfaceMesh& surface = configuration_.surface;
    if (surface.triangles.empty())
        throw SessionError("The model needs the scanned surface, and there is none.");
    for (const auto& v : surface.vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            throw SessionError("The scanned surface has a point that is not a number.");
    for (const auto& tri : surface.triangles)
        for (std::uint32_t i : tri)
            if (i >= surface.vertices.size())
                throw SessionError("The scanned surface has a face without its points.");
}

// The worker uses this object, so it must finish before the members go, and destroying a joinable
// std::thread would end the program. The wait lasts until the worker next looks at the cancel flag
// or finishes.
PhotogrammetrySession::~PhotogrammetrySession() {
    cancel();
    if (worker_.joinable())
        worker_.join();
}

// Starts a new run and returns without waiting for it. Outputs of an earlier run that were not
// fetched are dropped, and worker_ has no lock, so calls must not overlap.
void PhotogrammetrySession::process(std::vector<ModelFileRequest> requests) {
    if (requests.empty())
        throw SessionError("Nothing was asked for.");
    if (processing_.load())
        throw SessionError("The photos are still being processed.");
    // A finished thread still has to be joined before worker_ can be assigned again. Joining
    // before the queue is cleared also keeps the old run's last output out of the new run.
    if (worker_.joinable())
        worker_.join();
    {
        std::lock_guard lock(mutex_);
        outputs_.clear();
        ended_ = false;
    }
    // Both flags are set before the thread starts. A cancel left over from earlier would stop the
    // new run at once, and a second call right after this one must already find the session busy.
    cancelled_ = false;
    processing_ = true;
    worker_ =
        std::thread([this, requests = std::move(requests)]() mutable { run(std::move(requests)); });
}

// Only raises the flag and returns. The worker notices it between requests, at progress reports
// and before writing a model, and the run then ends with a processingCancelled output.
void PhotogrammetrySession::cancel() {
    cancelled_ = true;
}

// Blocks until there is an output or the run has ended. Outputs still queued at the end are handed
// out first, each once; after that every call returns nullopt until process starts another run.
std::optional<Output> PhotogrammetrySession::nextOutput() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !outputs_.empty() || ended_; });
    if (outputs_.empty())
        return std::nullopt;
    Output output = std::move(outputs_.front());
    outputs_.pop_front();
    return output;
}

void PhotogrammetrySession::push(Output output) {
    {
        std::lock_guard lock(mutex_);
        const bool last = output.kind == Output::Kind::processingComplete ||
                          output.kind == Output::Kind::processingCancelled;
        outputs_.push_back(std::move(output));
        // Set under the same lock that queues the last output, so a reader cannot see the end
        // without also finding that output.
        if (last)
            ended_ = true;
    }
    // Notified after the lock is released, so a woken reader need not wait for this thread to let
    // go of it.
    ready_.notify_all();
}

// Body of the worker thread. A request that fails yields a requestError and the loop goes on to
// the next, whereas a cancel ends the whole run; either way one closing output follows.
void PhotogrammetrySession::run(std::vector<ModelFileRequest> requests) {
    // Photos are read from disk on each call rather than kept in memory. A longestSide of zero or
    // less asks for the full picture.
    const PhotoLoader load = [this](std::size_t index, int longestSide) {
        const Bytes bytes = files::readAll(inputFolder_ / cameras_[index].file);
        return longestSide > 0 ? ImageFile::thumbnail(bytes, longestSide)
                               : ImageFile::decode(bytes);
    };
    bool cancelled = false;
    for (std::size_t r = 0; r < requests.size() && !cancelled; ++r) {
        if (cancelled_.load()) {
            cancelled = true;
            break;
        }
        const ModelFileRequest& request = requests[r];
        // Starting below zero lets a first fraction of 0 through, since 0 - (-1) is at least 0.01.
        double reported = -1;
        const BuildProgress progress = [&](double fraction) {
            if (cancelled_.load())
                return false;
            // Whole per cents are enough for a progress bar.
            if (fraction - reported >= 0.01 || (fraction >= 1 && reported < 1)) {
                reported = fraction;
                push(output(Output::Kind::requestProgress, fraction));
            }
            return true;
        };
        try {
            // Writing the package takes the last twentieth.
            const TexturedModel model = buildTexturedModel(
                configuration_.surface, cameras_, load, optionsFor(request.detail),
                [&](double fraction) { return progress(0.95 * fraction); });
            // A cancel may arrive after the build's last progress report. Checking again here
            // keeps the file from being written and takes the same path as a cancel during the
            // build.
            if (cancelled_.load())
                throw BuildCancelled();
            writeUsdz(model, request.destination);
            // The result is ignored because the file is already written: a cancel at this point
            // drops the 1.0 report, but requestComplete still follows.
            progress(1.0);
            push(output(Output::Kind::requestComplete, 1.0, request.destination));
        } catch (const BuildCancelled&) {
            cancelled = true;
        } catch (const std::exception& e) {
            push(output(Output::Kind::requestError, 0, {},
                        "The model “" + request.destination.filename().string() +
                            "” could not be made: " + e.what()));
        }
    }
    // Cleared before the closing output is queued, so a caller who has just received that output
    // can call process again without being refused as busy.
    processing_ = false;
    // A cancel that comes after the last model was written changes nothing.
    push(output(cancelled ? Output::Kind::processingCancelled : Output::Kind::processingComplete));
}

} // namespace platform::photogrammetry
