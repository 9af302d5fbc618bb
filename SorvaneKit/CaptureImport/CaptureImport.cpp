/*
 * Turns a path into a recording. What the path holds decides its kind: a recording folder is
 * handed to the storage, while both kinds of capture are opened as a CaptureSource and share one
 * conversion loop. That loop pulls the frames in order, adds pictures to the movie and encoded
 * depth to one file, and notes for each frame where both are found. The manifest is saved once
 * movie and depth are finished, and the rename of the working folder comes last.
 */
#include "SorvaneKit/CaptureImport/CaptureImport.h"

#include "platform/base/PlatformError.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "platform/files/WorkingFolder.h"
#include "platform/time/Dates.h"
#include "platform/video_file/MovieWriter.h"
#include "platform/zip/ZipReader.h"
#include "SorvaneKit/CaptureImport/CaptureFault.h"
#include "SorvaneKit/CaptureImport/FolderCapture.h"
#include "SorvaneKit/CaptureImport/R3dCapture.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// A file shorter than four bytes, or one that cannot be opened, fails the read and counts as no
// ZIP rather than as an error.
bool startsLikeZip(const fs::path& file) {
    std::array<char, 4> head{};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(head.data(), head.size()))
        return false;
    return platform::ZipReader::looksLikeZip(
        platform::ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
}

// Movies need even sides; an odd last column or row is left out, which moves
// no pixel and so keeps focal lengths and principal point.
platform::Image evenSized(platform::Image picture) {
    const int width = picture.width & ~1;
    const int height = picture.height & ~1;
    if (width == picture.width && height == picture.height)
        return picture;
    // Clearing the lowest bit has rounded the sides down, so 641 × 480 becomes 640 × 480. The copy
    // goes row by row because the rows can differ in length; a pixel takes 4 bytes.
    platform::Image out = platform::Image::forOverwrite(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.row(y), picture.row(y), static_cast<std::size_t>(width) * 4);
    return out;
}

// 0.15 bits per pixel and frame, but at least 1,000,000 a second: 640 × 480 at 30 gives 1,382,400,
// while 320 × 240 at 30 comes to 345,600 and is raised.
std::int64_t bitRate(int width, int height, std::int64_t fps) {
    const double bits = 0.15 * width * height * static_cast<double>(fps);
    return std::max<std::int64_t>(1'000'000, std::llround(bits));
}

} // namespace

CaptureImport::Kind CaptureImport::kindOf(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) {
        // Our own recording first: a folder with a manifest is never read as
        // a capture, whatever else it holds.
        if (platform::files::isPresent(path / "manifest.json"))
            return Kind::recordingFolder;
        // One of the two files is enough, so a folder with “rgb.mp4” but no “odometry.csv” is
        // still read as a capture and refused for what it lacks.
        if (platform::files::isPresent(path / "odometry.csv") ||
            platform::files::isPresent(path / "rgb.mp4"))
            return Kind::captureFolder;
        return Kind::recordingFolder;
    }
    if (fs::is_regular_file(status) && startsLikeZip(path))
        return Kind::r3dFile;
    throw captureFault(path.string(),
                       "it is neither a recording folder, a capture folder nor an .r3d capture");
}

Clip CaptureImport::importPath(const fs::path& path, const ClipStorage& storage,
                               const std::optional<fs::path>& destination) {
    // A trailing separator would leave the name empty.
    const fs::path source = path.has_filename() ? path : path.parent_path();
    switch (kindOf(source)) {
    case Kind::recordingFolder:
        return storage.importRecording(source, destination);
    case Kind::r3dFile: {
        // The stem drops the extension from the recording's name; a folder below keeps its full
        // name, since a dot in it need not begin an extension.
        const std::unique_ptr<R3dCapture> capture = R3dCapture::open(source);
        return importCapture(*capture, source.stem().string(), storage, destination);
    }
    case Kind::captureFolder: {
        FolderCapture capture(source);
        return importCapture(capture, source.filename().string(), storage, destination);
    }
    }
    throw captureFault(source.string(), "its kind is unknown");
}

Clip CaptureImport::importCapture(CaptureSource& source, const std::string& name,
                                  const ClipStorage& storage,
                                  const std::optional<fs::path>& destination) {
    fs::path target;
    if (destination) {
        target = *destination;
        platform::files::createFolders(target);
    } else {
        storage.prepare();
        target = storage.root();
    }

    ClipManifest manifest;
    manifest.formatVersion = 1;
    manifest.id = platform::Uuid::random();
    manifest.name = name.empty() ? "Imported capture" : name;
    manifest.createdAt = platform::dates::wholeSeconds(platform::dates::now());
    manifest.device = source.device();
    manifest.nominalFPS = source.nominalFPS();
    manifest.droppedVideoFrames = 0;
    manifest.isDemo = false;
    manifest.frames.reserve(source.frameCount());

    const std::string idText = manifest.id.text();
    // Removed by its destructor on any failure below; swept by the next
    // start if the process is killed on the way.
    platform::files::WorkingFolder staging(target, idText);
    // Declared after the working folder, as the movie writer is, so that both are destroyed before
    // it when an exception unwinds.
    platform::files::File depthFile(staging.path() / "depth.bin",
                                    platform::files::File::Mode::truncateWrite);
    std::optional<platform::video::MovieWriter> writer;

    const std::int64_t fps = source.nominalFPS();
    double firstTime = 0;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < source.frameCount(); ++i) {
        CaptureFrame frame = source.nextFrame();
        if (i == 0)
            firstTime = frame.timestamp;
        // Ticks count from the first frame, so the movie starts at 0 whatever the capture's clock
        // says: after a first time of 1.0 s, a frame at 1.1 s gets 6000 ticks of 1/60000 s. Times
        // so close that they round to the same tick are refused below.
        const std::int64_t ticks = std::llround((frame.timestamp - firstTime) * movieTimescale);
        if (i > 0 && ticks <= manifest.frames.back().ticks)
            throw SorvaneError("Cannot import “" + name + "”: the time of frame " +
                               std::to_string(i) + " does not come after the frame before it.");
        platform::Image picture = evenSized(std::move(frame.picture));
        // The calibration describes the picture as recorded.
        frame.calibration.width = picture.width;
        frame.calibration.height = picture.height;
        // The movie's size is known only with the first picture, so the writer is made here; later
        // pictures are compared after their odd edge is cut.
        if (!writer) {
            platform::video::MovieSettings settings;
            settings.width = picture.width;
            settings.height = picture.height;
            settings.averageBitRate = bitRate(picture.width, picture.height, fps);
            settings.maximumKeyFrameInterval =
                static_cast<int>(std::clamp<std::int64_t>(fps, 1, 600));
            settings.expectedFrameRate = static_cast<double>(fps);
            writer.emplace(staging.path() / "video.mov", settings);
        } else if (picture.width != writer->settings().width ||
                   picture.height != writer->settings().height) {
            throw SorvaneError("Cannot import “" + name + "”: frame " + std::to_string(i) +
                               " has a picture of another size than the frames before it.");
        }
        writer->append(std::move(picture), ticks);

        const DepthCodec::Encoded blob = DepthCodec::encode(frame.depth);
        depthFile.write(blob.bytes);

        FrameRecord record;
        record.id = static_cast<std::int64_t>(i);
        record.ticks = ticks;
        record.arTimestamp = frame.timestamp;
        record.calibration = frame.calibration;
        record.depthWidth = frame.depth.width;
        record.depthHeight = frame.depth.height;
        // Offset and length mark this frame's slice of “depth.bin”, where blobs follow each other
        // without a gap: after blobs of 100 and 80 bytes the third starts at 180.
        record.depthOffset = offset;
        record.depthLength = static_cast<std::int64_t>(blob.bytes.size());
        record.depthCodec = blob.codec;
        record.cameraTracking = "normal";
        manifest.frames.push_back(std::move(record));
        offset += blob.bytes.size();
    }
    if (!writer)
        throw SorvaneError("Cannot import “" + name + "”: it holds no frames.");

    // The last frame lasts one frame interval, as in a recording.
    writer->finish(manifest.frames.back().ticks + std::max<std::int64_t>(1, movieTimescale / fps));
    if (writer->status() != platform::video::MovieWriter::Status::completed)
        throw platform::PlatformError(writer->errorMessage());
    depthFile.sync();
    depthFile.close();
    storage.save(manifest, staging.path());
    // The folder is named after the id, so two captures of the same name do not collide.
    const fs::path folder = target / idText;
    staging.moveIntoPlace(folder);
    return Clip{std::move(manifest), folder};
}

} // namespace sorvane
