// The import's checks and copy, apart from the rest of the store: they open
// the movie, so only programs that import link the movie libraries.
#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "platform/files/WorkingFolder.h"
#include "platform/text/Text.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/DepthStorage/ClipStorageFolders.h"
#include "SorvaneKit/Models/RecordingJson.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace sorvane {

namespace fs = std::filesystem;
namespace files = platform::files;
using detail::entryExists;
using platform::files::createFolders;

namespace {

constexpr std::size_t maximumNameCharacters = 1000;
constexpr std::int64_t maximumImageSide = 8192;
constexpr std::int64_t maximumDepthSide = 4096;
constexpr std::size_t maximumTracks = 1000;

const std::string chooseFolderMessage =
    "Choose one recording folder containing manifest.json, video.mov, and depth.bin. Open the "
    "old app’s Recordings folder to find it.";
const std::string metadataMessage = "This recording has missing or unsupported metadata.";
const std::string frameMessage = "The recording’s frame metadata is invalid.";
const std::string depthMessage = "The recording’s depth data is incomplete.";
const std::string tracksMessage = "The recording’s object tracks are invalid.";
const std::string videoMessage = "The recording’s video cannot be read.";
const std::string videoFramesMessage = "The recording’s video has fewer frames than its metadata.";

SorvaneError unsupportedFile(std::string_view name) {
    return SorvaneError(
        "The recording contains an unsupported or oversized file: " + std::string(name) + ".");
}

// A size the platform can tell and that is within `limit`.
bool sizeWithin(const fs::path& path, std::uint64_t limit) {
    try {
        return files::fileSize(path) <= limit;
    } catch (const platform::PlatformError&) {
        return false;
    }
}

// Steps 1 to 4 of the import: existence first (the folder may be the wrong
// one), then the kind of file and its size.
void checkSourceFile(const fs::path& source, std::string_view name, bool required,
                     std::optional<std::uint64_t> limit) {
    const fs::path path = source / name;
    if (!entryExists(path)) {
        if (required)
            throw SorvaneError(chooseFolderMessage);
        return;
    }
    if (!files::isRegularFileNotSymlink(path) || (limit && !sizeWithin(path, *limit)))
        throw unsupportedFile(name);
}

bool finite(double v) {
    return std::isfinite(v);
}

bool inRange(std::int64_t v, std::int64_t low, std::int64_t high) {
    return v >= low && v <= high;
}

bool frameIsValid(const FrameRecord& f, std::size_t index, const FrameRecord* previous) {
    if (f.id != static_cast<std::int64_t>(index))
        return false;
    if (previous ? f.ticks <= previous->ticks : f.ticks < 0)
        return false;
    const CameraCalibration& c = f.calibration;
    return finite(f.arTimestamp) && inRange(c.width, 1, maximumImageSide) &&
           inRange(c.height, 1, maximumImageSide) && finite(c.cx) && finite(c.cy) && finite(c.fx) &&
           finite(c.fy) && c.fx > 0 && c.fy > 0;
}

bool depthIsValid(const FrameRecord& f, std::uint64_t depthFileSize) {
    if (f.depthCodec != "lzfse" && f.depthCodec != "raw")
        return false;
    if (!inRange(f.depthWidth, 1, maximumDepthSide) || !inRange(f.depthHeight, 1, maximumDepthSide))
        return false;
    if (f.depthLength < 1)
        return false;
    return f.depthOffset <= depthFileSize &&
           static_cast<std::uint64_t>(f.depthLength) <= depthFileSize - f.depthOffset;
}

bool tracksAreValid(const std::vector<ObjectTrack>& tracks, std::size_t frameCount) {
    if (tracks.size() > maximumTracks)
        return false;
    const auto frameCount64 = static_cast<std::int64_t>(frameCount);
    std::unordered_set<platform::Uuid, platform::UuidHash> ids;
    // seen[frame] == track number + 1 marks a frame already used by that track.
    std::vector<std::size_t> seen(frameCount, 0);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const ObjectTrack& track = tracks[t];
        if (!ids.insert(track.id).second)
            return false;
        if (!inRange(track.seedFrame, 0, frameCount64 - 1) || track.points.size() > frameCount)
            return false;
        for (const TrackPoint& point : track.points) {
            if (!inRange(point.frame, 0, frameCount64 - 1))
                return false;
            std::size_t& mark = seen[static_cast<std::size_t>(point.frame)];
            if (mark == t + 1)
                return false;
            mark = t + 1;
        }
    }
    return true;
}

// The movie must open with a video track that holds a frame for every frame
// of the manifest; otherwise every later step (frames, measuring, tracking)
// would fail on it instead of the import. The index is read, nothing decoded.
void checkVideo(const fs::path& movie, std::size_t frameCount) {
    std::size_t stored = 0;
    try {
        // The image size does not matter: no frame is decoded.
        const platform::video::FrameReader reader(movie, 64);
        stored = reader.frameTimes().size();
    } catch (const platform::PlatformError&) {
        throw SorvaneError(videoMessage);
    }
    if (stored < frameCount)
        throw SorvaneError(videoFramesMessage);
}

void copyInto(const fs::path& source, const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::copy_file(source / name, folder / name, fs::copy_options::none, ec);
    if (ec)
        throw platform::PlatformError::fromErrno("Could not copy", source / name, ec.value());
}

} // namespace

ClipManifest ClipStorage::checkRecording(const fs::path& source) const {
    bool hasTracks = false;
    return checkRecording(source, hasTracks);
}

ClipManifest ClipStorage::checkRecording(const fs::path& source, bool& hasTracks) const {
    checkSourceFile(source, "manifest.json", true, maximumManifestSize);
    checkSourceFile(source, "video.mov", true, std::nullopt);
    checkSourceFile(source, "depth.bin", true, std::nullopt);
    checkSourceFile(source, "tracks.json", false, maximumTracksSize);
    hasTracks = entryExists(source / "tracks.json");

    ClipManifest manifest = RecordingJson::decodeManifest(files::readAll(source / "manifest.json"));

    std::uint64_t depthSize = 0;
    try {
        depthSize = files::fileSize(source / "depth.bin");
    } catch (const platform::PlatformError&) {
        depthSize = 0;
    }

    std::uint64_t videoSize = 0;
    try {
        videoSize = files::fileSize(source / "video.mov");
    } catch (const platform::PlatformError&) {
        videoSize = 0;
    }
    if (manifest.formatVersion != 1 || manifest.name.empty() ||
        platform::text::characterCount(manifest.name) > maximumNameCharacters ||
        manifest.frames.empty() || manifest.frames.size() > maximumFrames || videoSize == 0)
        throw SorvaneError(metadataMessage);

    for (std::size_t i = 0; i < manifest.frames.size(); ++i) {
        const FrameRecord& frame = manifest.frames[i];
        if (!frameIsValid(frame, i, i > 0 ? &manifest.frames[i - 1] : nullptr))
            throw SorvaneError(frameMessage);
        if (frame.depthCodec != "missing" && !depthIsValid(frame, depthSize))
            throw SorvaneError(depthMessage);
    }

    checkVideo(source / "video.mov", manifest.frames.size());

    if (hasTracks) {
        const std::vector<ObjectTrack> tracks =
            RecordingJson::decodeTracks(files::readAll(source / "tracks.json"));
        if (!tracksAreValid(tracks, manifest.frames.size()))
            throw SorvaneError(tracksMessage);
    }
    return manifest;
}

Clip ClipStorage::importRecording(const fs::path& source,
                                  const std::optional<fs::path>& destination) const {
    // Only what the checks saw is copied: a tracks file that appears later
    // is not taken along unchecked.
    bool hasTracks = false;
    ClipManifest manifest = checkRecording(source, hasTracks);

    fs::path target;
    if (destination) {
        target = *destination;
        createFolders(target);
    } else {
        prepare();
        target = root();
    }

    manifest.id = platform::Uuid::random();
    const std::string idText = manifest.id.text();
    // Removed however the import ends (after the final rename there is
    // nothing left to remove), and swept by the next start if the process
    // is killed on the way.
    files::WorkingFolder staging(target, idText);
    copyInto(source, staging.path(), "video.mov");
    copyInto(source, staging.path(), "depth.bin");
    if (hasTracks)
        copyInto(source, staging.path(), "tracks.json");
    save(manifest, staging.path());
    const fs::path folder = target / idText;
    staging.moveIntoPlace(folder);
    return Clip{std::move(manifest), folder};
}

} // namespace sorvane
