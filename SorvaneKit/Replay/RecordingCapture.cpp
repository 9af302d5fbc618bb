/*
 * Reads a recording folder as a forward-only sequence of frames. The constructor checks and
 * decodes the manifest, which then decides how many frames there are and what each one needs.
 * nextFrame walks its records in order and joins the movie picture, the calibration and the depth
 * plane of each. There is no way back; starting over takes a new object.
 */
#include "SorvaneKit/Replay/RecordingCapture.h"

#include "platform/files/Files.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/RecordingJson.h"
#include "SorvaneKit/Models/SorvaneError.h"

namespace sorvane {

namespace {

// Pictures are read at their full size (recordings are at most 4K).
constexpr int maximumPictureSide = 4096;

} // namespace

RecordingCapture::RecordingCapture(const std::filesystem::path& folder) : folder_(folder) {
    const std::filesystem::path file = folder / "manifest.json";
    if (!platform::files::isPresent(file))
        throw SorvaneError("“" + folder.string() +
                           "” is neither a recording folder, a capture folder nor an .r3d "
                           "capture.");
    // The size is checked before readAll, so an oversized manifest is never loaded into memory.
    if (platform::files::fileSize(file) > ClipStorage::maximumManifestSize)
        throw SorvaneError("The recording contains an unsupported or oversized file: "
                           "manifest.json.");
    manifest_ = RecordingJson::decodeManifest(platform::files::readAll(file));
    // Refusing an empty frame list guarantees that a constructed object has a first frame to give.
    if (manifest_.formatVersion != 1 || manifest_.frames.empty())
        throw SorvaneError("This recording has missing or unsupported metadata.");
}

// Defined here because the header only declares FrameReader and DepthReader, and unique_ptr needs
// the complete types to delete them.
RecordingCapture::~RecordingCapture() = default;

CaptureFrame RecordingCapture::nextFrame() {
    if (next_ >= manifest_.frames.size())
        throw SorvaneError("The recording has no frame after its last.");
    // The movie and depth readers are opened on the first frame and then kept, so reading only the
    // manifest does not open them.
    if (!movie_) {
        movie_ = std::make_unique<platform::video::FrameReader>(folder_ / "video.mov",
                                                                maximumPictureSide);
        depth_ = std::make_unique<DepthReader>(folder_);
    }
    const FrameRecord& record = manifest_.frames[next_++];
    CaptureFrame frame;
    frame.picture = movie_->copyFrame(record.ticks).image;
    frame.timestamp = record.seconds();
    frame.calibration = record.calibration;
    if (record.depthCodec != "missing")
        frame.depth = depth_->plane(record);
    return frame;
}

} // namespace sorvane
