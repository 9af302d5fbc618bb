/*
 * Runs the scan of one object: a timer reads the depth session's frames, a box follows the camera
 * until capture begins, photos are taken from new viewpoints, and the mesh inside the box is
 * cropped, coloured if asked and saved. The phases go ready, positioning, capturing, saving,
 * saved; an interrupted capture or a failed save lands in interrupted, from which finish() can be
 * called again. Scan state belongs to the interface thread, while the photo queue encodes and
 * writes files and the object queue builds and saves. Both hand results back through
 * onInterface(), which also publishes them.
 */
#include "VantrelKit/ObjectCapture/ObjectCaptureModel.h"

#include "platform/crypto/Uuid.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/json/JsonWriter.h"
#include "platform/text/Text.h"
#include "VantrelKit/Capture/RoomConversion.h"
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectColors/ObjectColors.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

namespace vantrel {

using platform::depth::FramePointer;

namespace {

// These texts reach the user by three routes: `status` for guidance and photo failures, `error`
// for what stops a scan from starting or saving, and the asset's own notes for the three constants
// ending in "Note".
constexpr const char* cameraAccessMessage = "Allow Camera access in Settings \u2192 Orvex Tools.";
constexpr const char* trackingMessage =
    "Move slowly and keep the object well lit while tracking settles.";
constexpr const char* fitMessage =
    "Fit the amber box tightly around the object. Leave out the floor and background.";
constexpr const char* walkMessage = "Walk slowly around the object. Make another pass higher up, "
                                    "then lower down. Keep the object still.";
constexpr const char* storageFullMessage = "Storage is nearly full. Finish the scan now.";
constexpr const char* captureFailedMessage = "Could not capture an object photo.";
constexpr const char* photoNotSavedMessage = "Could not save an object photo.";
constexpr const char* noScanMessage = "No surface scan is available.";
constexpr const char* tooLargeMessage = "The object mesh is too large. Scan a smaller region.";
constexpr const char* interruptedNote = "Capture was interrupted; check coverage.";
constexpr const char* pausedMessage =
    "Capture paused. Save the surfaces already scanned or close to discard.";
constexpr const char* geometryNote =
    "Visible surface geometry only. Small details, hidden surfaces, reflections, and thin edges "
    "may be missing. Fit and coverage determine the result.";
constexpr const char* colorNote =
    "Photo-derived vertex colors are approximate. Export source photos for detailed desktop "
    "photogrammetry; mobile photo reconstruction is available on supported devices.";

Matrix4 matrixOf(const platform::depth::Mat4& m) {
    Matrix4 out{};
    std::copy(m.m.begin(), m.m.end(), out.begin());
    return out;
}

// Column-major product: row r of column c is at c * 4 + r. The result applies `b` first and then
// `a`.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    return out;
}

// Columns 0 to 2 are the axes and column 3 is the position; the fourth element of the column is
// dropped.
Point3 column(const Matrix4& m, int index) {
    return {m[index * 4], m[index * 4 + 1], m[index * 4 + 2]};
}

Point3 minus(const Point3& a, const Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float dot(const Point3& a, const Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// "image_0007.jpg": four digits, more once the count needs them.
std::string photoFileName(std::size_t number) {
    // A 64-bit count has at most 20 digits, so 32 bytes hold it with the terminator.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04zu", number);
    return std::string("image_") + digits + ".jpg";
}

// The surface inside the region, coloured where asked: the object without
// the scan's own counts and notes, which the interface thread adds.
ObjectAsset
buildAsset(const std::vector<std::shared_ptr<const platform::depth::MeshAnchor>>& anchors,
           const Matrix4& region, const Point3& size, const std::vector<ObjectPhoto>& photos,
           bool colored, const std::string& name) {
    ObjectAsset asset;
    asset.id = platform::Uuid::random();
    const Pose regionPose(region);
    std::size_t vertices = 0, triangles = 0;
    for (const auto& anchor : anchors) {
        if (!anchor)
            continue;
        // Each anchor is cropped by itself, and one that yields no patch adds nothing to the
        // asset.
        std::optional<MeshPatch> cropped =
            ObjectGeometry::crop(RoomConversion::mesh(*anchor), regionPose, size);
        if (!cropped)
            continue;
        vertices += cropped->vertexCount();
        triangles += cropped->triangleCount();
        // The totals run over all patches and are checked before the patch is kept. Going over a
        // limit throws, which ends the whole build with this message instead of saving a partial
        // object.
        if (vertices > ObjectCaptureModel::maximumVertices ||
            triangles > ObjectCaptureModel::maximumTriangles)
            throw HouseError(tooLargeMessage);
        asset.mesh.push_back(std::move(*cropped));
    }
    asset.name =
        name.empty()
            ? std::string("My object")
            : platform::text::prefixCharacters(name, ObjectCaptureModel::maximumNameLength);
    // The uncoloured mode is set first and replaced only after colorize() has returned, so a throw
    // leaves mode and colours in agreement. A colouring failure costs the colours but not the
    // scan: it becomes a note.
    asset.colorMode = std::string(ObjectAsset::pureLidar);
    asset.photoCount = static_cast<std::int64_t>(photos.size());
    if (colored) {
        try {
            asset.vertexColors = ObjectColors::colorize(asset.mesh, regionPose, photos);
            asset.colorMode = std::string(ObjectAsset::colored);
        } catch (const std::exception& e) {
            asset.notes.push_back(std::string("Coloring unavailable: ") + e.what());
        }
    }
    asset.validate();
    return asset;
}

} // namespace

// Places an upright box in front of the camera. The camera looks along its −z axis, so the negated
// third column is the view direction; its horizontal part sets the heading, and the full direction
// sets the centre. An identity camera with distance 1 gives an unrotated box centred at (0, 0,
// −1).
std::optional<Matrix4> ObjectCaptureModel::followingRegion(const Matrix4& camera, double distance) {
    const Point3 z = column(camera, 2);
    const Point3 p = column(camera, 3);
    const float fx = -z.x, fz = -z.z;
    const float squared = fx * fx + fz * fz;
    // Looking almost straight up or down leaves no usable heading, and dividing by a tiny length
    // would make the box spin. For a unit axis the limit is about 1.8 degrees from vertical.
    if (squared <= 0.001f)
        return std::nullopt;
    const float n = std::sqrt(squared);
    const Point3 f{fx / n, 0, fz / n};
    const auto d = static_cast<float>(distance);
    // The columns are right, up, back and centre. Up is fixed at (0, 1, 0), so camera tilt and
    // roll never tilt the box, yet tilting the camera still raises or lowers its centre through
    // z.y.
    return Matrix4{-f.z,
                   0,
                   f.x,
                   0, //
                   0,
                   1,
                   0,
                   0, //
                   -f.x,
                   0,
                   -f.z,
                   0, //
                   p.x - d * z.x,
                   p.y - d * z.y,
                   p.z - d * z.z,
                   1};
}

// Sorts a direction from the object to the camera into one of `directionBins` equal sectors around
// the vertical axis. Height is ignored, so a second pass higher up adds no new sectors. Straight
// along +z gives angle 0, the middle of the range.
int ObjectCaptureModel::directionBin(const Point3& d) {
    const double angle = std::atan2(static_cast<double>(d.x), static_cast<double>(d.z));
    const double bin = std::floor((angle + 3.1415925) / 6.283185 * directionBins);
    // The rounded constants let the ends slip just outside the range: an angle of +π comes out as
    // `directionBins` and −π as −1. The clamp brings them back to the last and first sector.
    return static_cast<int>(std::clamp(bin, 0.0, static_cast<double>(directionBins - 1)));
}

// Both conditions must hold for a view to count as a repeat, so either a step of `photoSpacing` or
// a large enough turn on the spot earns a new photo. Directions must be unit vectors for the dot
// product to be the cosine.
bool ObjectCaptureModel::similarToLast(const Point3& position, const Point3& direction,
                                       const Point3& lastPosition, const Point3& lastDirection) {
    const Point3 moved = minus(position, lastPosition);
    return std::sqrt(dot(moved, moved)) < photoSpacing &&
           dot(direction, lastDirection) > photoDirectionCosine;
}

std::string ObjectCaptureModel::cameraRecords(const std::vector<ObjectPhoto>& photos,
                                              const Pose& region) {
    // Camera poses are written relative to the box, not the world: camera-to-world followed by
    // world-to-region. Each pose is 16 numbers in column order, and a photo is named by file name
    // alone, so the records hold no path to the folder.
    const Matrix4 toRegion = inverse(region.matrix());
    platform::json::Writer json;
    json.beginObject().key("cameras").beginArray();
    for (const ObjectPhoto& photo : photos) {
        const Matrix4 camera = multiply(toRegion, photo.frame.camera.matrix());
        json.beginObject().key("file").string(photo.url.filename().string());
        json.key("pose").beginArray();
        for (const float v : camera)
            json.float32(v);
        json.endArray();
        json.key("width").int64(photo.frame.width).key("height").int64(photo.frame.height);
        json.key("fx").float32(photo.frame.fx).key("fy").float32(photo.frame.fy);
        json.key("cx").float32(photo.frame.cx).key("cy").float32(photo.frame.cy);
        json.key("ticks").int64(photo.frame.ticks).endObject();
    }
    json.endArray().endObject();
    return json.take();
}

// --- State -----------------------------------------------------------------

struct ObjectCaptureModel::State {
    Environment environment;
    std::function<void(const ObjectCaptureState&)> published;

    // Interface thread.
    ObjectCaptureState state;
    bool supported = false;
    std::unique_ptr<ScanTimer> timer;
    // tick() rewrites the box and its size only while positioning; from beginCapture() on they
    // stay fixed, so coverage, cropping and camera records share one region.
    Matrix4 region = identityMatrix;
    Point3 regionSize{0.6f, 0.6f, 0.6f};
    std::optional<std::filesystem::path> images;
    // True from takePhoto() until photoDone(). It limits the scan to one photo job at a time, on
    // which the numbering of files and whenPhotoIdle() both depend.
    bool photoTask = false;
    std::vector<ObjectPhoto> photos;
    // Distinct sectors the camera has been seen in; a set, so staying in one sector counts once.
    std::set<int> bins;
    std::optional<Point3> lastPhotoPosition;
    std::optional<Point3> lastPhotoDirection;
    std::vector<std::string> notes;
    bool highResolution = false;
    // Held from finish() until the build or save ends, to turn away a second finish().
    bool stopping = false;
    bool permissionPending = false;
    bool running = false; // the session runs
    bool awake = false;
    // Never cleared: once discarded, this model can't start or build a scan again.
    bool discarded = false;
    // What waits for the running photo job (finish, discard).
    std::vector<std::function<void()>> afterPhoto;

    // Callbacks keep a weak pointer to this and return if it has expired, before they touch
    // `this`. It is the only owner, so it expires with the state.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Guards only `pendingWork`, which is counted up on the interface thread and read by
    // waitUntilIdle(). The scan state itself has no lock and relies on staying on one thread.
    std::mutex workMutex;
    std::condition_variable workChanged;
    int pendingWork = 0;

    // Declared last, so that they go first: their remaining tasks still
    // find the rest of the state.
    std::unique_ptr<platform::SerialQueue> photoQueue;
    std::unique_ptr<platform::SerialQueue> objectQueue;

    State(Environment e, std::function<void(const ObjectCaptureState&)> p)
        : environment(std::move(e)), published(std::move(p)),
          photoQueue(std::make_unique<platform::SerialQueue>("Vantrel.photos")),
          objectQueue(std::make_unique<platform::SerialQueue>("Vantrel.object")) {}

    platform::depth::DepthSession* camera() const { return environment.camera.get(); }
    void publish() {
        if (published)
            published(state);
    }
    void beginWork() {
        std::lock_guard lock(workMutex);
        ++pendingWork;
    }
    void endWork() {
        {
            std::lock_guard lock(workMutex);
            --pendingWork;
        }
        workChanged.notify_all();
    }
    // Runs `change` on the interface thread while the model lives, then
    // publishes; `counted` ends one piece of work begun earlier.
    void onInterface(std::function<void(State&)> change, bool counted) {
        environment.interfaceThread(
            [this, alive = std::weak_ptr<bool>(alive), change = std::move(change), counted] {
                if (!alive.lock())
                    return;
                change(*this);
                publish();
                // Work ends after the change and its publication, so a waiter wakes to the final
                // state. If `change` begins further work, that is counted before this piece is
                // released, and the count doesn't touch zero in between.
                if (counted)
                    endWork();
            });
    }

    void keepAwake(bool on) {
        if (awake == on)
            return;
        awake = on;
        if (environment.keepAwake)
            environment.keepAwake(on);
    }

    // Can be called more than once: `running` and `awake` keep a second call from pausing the
    // session or reporting again.
    void shutDown() {
        timer.reset();
        if (running && camera())
            camera()->pause();
        running = false;
        keepAwake(false);
    }

    // Removes the "VantrelObject-" folder after the photo job that may be
    // writing into it.
    void removeFolder() {
        if (!images)
            return;
        // `images` is the inner "Images" folder, so its parent is what has to go. Clearing the
        // member at once, before the queued removal runs, makes later photo steps see that there
        // is nowhere to write.
        const std::filesystem::path folder = images->parent_path();
        images.reset();
        beginWork();
        photoQueue->async([this, folder] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            onInterface([](State&) {}, true);
        });
    }

    // Runs `next` at once if no photo job is out; otherwise photoDone() runs it on the interface
    // thread, in the order added.
    void whenPhotoIdle(std::function<void()> next) {
        if (photoTask)
            afterPhoto.push_back(std::move(next));
        else
            next();
    }

    void permissionAnswered(bool granted);
    void tick();
    void takePhoto(const FramePointer& frame);
    void writePhoto(const FramePointer& frame, std::size_t number, Point3 position,
                    Point3 direction);
    void photoDone(std::optional<ObjectPhoto> photo, std::string failure, Point3 position,
                   Point3 direction);
    void finishAfterPhotos();
    void built(std::variant<ObjectAsset, std::string> result, bool colored);
    void savingFailed(const std::string& message);
};

// Second half of start(). A refusal or a folder error leaves the phase at ready, so start() can be
// tried again. The camera pointer can be dereferenced below because start() goes ahead only when
// `supported` was set from an existing camera.
void ObjectCaptureModel::State::permissionAnswered(bool granted) {
    permissionPending = false;
    if (state.phase != ObjectCapturePhase::ready || discarded)
        return;
    if (!granted) {
        state.error = cameraAccessMessage;
        return;
    }
    std::filesystem::path base = environment.temporaryFolder;
    std::error_code ec;
    if (base.empty())
        base = std::filesystem::temp_directory_path(ec);
    // A random id in the name gives each scan its own folder, so removing one can't take another
    // scan's photos with it.
    const std::filesystem::path folder =
        base / ("VantrelObject-" + platform::Uuid::random().text()) / "Images";
    if (!ec)
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        state.error = ec.message();
        return;
    }
    images = folder;
    state.error.reset();

    platform::depth::DepthSession& session = *camera();
    platform::depth::DepthConfiguration configuration;
    configuration.meshReconstruction = true;
    // Photos are taken from the session's own frames at the format meant
    // for single high-resolution captures.
    configuration.videoFormat = session.highResolutionFormat();
    highResolution = true;
    configuration.sceneDepth = session.support().sceneDepth;

    state.captureView = true;
    state.phase = ObjectCapturePhase::positioning;
    session.run(configuration);
    running = true;
    keepAwake(true);
    // Each tick publishes, even when tick() returned early.
    timer = environment.clock.repeat(tickInterval, [this] {
        tick();
        publish();
    });
}

// Does one step of the scan from the newest frame: moves the box while positioning, or records
// coverage and perhaps takes a photo while capturing.
void ObjectCaptureModel::State::tick() {
    if (!state.captureView || !camera())
        return;
    const FramePointer frame = camera()->currentFrame();
    if (!frame)
        return;
    // Without normal tracking the pose can't be relied on, so neither the box, the coverage nor
    // the photos advance.
    if (frame->tracking.kind != platform::depth::TrackingState::Kind::normal) {
        state.status = trackingMessage;
        return;
    }
    const Matrix4 pose = matrixOf(frame->cameraTransform);
    if (state.phase == ObjectCapturePhase::positioning) {
        const std::optional<Matrix4> placed = followingRegion(pose, state.distance);
        // With no heading the box stays where the last usable tick put it.
        if (!placed)
            return;
        region = *placed;
        regionSize = {static_cast<float>(state.width), static_cast<float>(state.height),
                      static_cast<float>(state.depth)};
        state.box = Pose(region);
        state.boxSize = regionSize;
        state.status = fitMessage;
    } else if (state.phase == ObjectCapturePhase::capturing) {
        // Camera position minus box centre: the side of the object the camera is on, whatever way
        // it is facing.
        bins.insert(directionBin(minus(column(pose, 3), column(region, 3))));
        state.directions = static_cast<int>(bins.size());
        state.status = walkMessage;
        if (state.colored && !photoTask && photos.size() < maximumPhotos)
            takePhoto(frame);
    }
}

// Starts a photo job if the view differs enough from the last saved photo. Once `photoTask` is
// set, every path must end in photoDone() and one endWork(), or capture and finish() would wait
// forever.
void ObjectCaptureModel::State::takePhoto(const FramePointer& frame) {
    if (!state.captureView || !images)
        return;
    const Matrix4 pose = matrixOf(frame->cameraTransform);
    const Point3 position = column(pose, 3);
    Point3 direction = column(pose, 2);
    const float n = std::sqrt(dot(direction, direction));
    if (n <= 0)
        return;
    // Negated because the camera looks along −z, and scaled to unit length for similarToLast().
    direction = {-direction.x / n, -direction.y / n, -direction.z / n};
    if (lastPhotoPosition && lastPhotoDirection &&
        similarToLast(position, direction, *lastPhotoPosition, *lastPhotoDirection))
        return;
    // The count serves as the next file number. It grows only when a photo succeeds and one job
    // runs at a time, so numbers don't clash and a failed photo's number is used again.
    const std::size_t number = photos.size();
    photoTask = true;
    beginWork();
    if (!highResolution) {
        writePhoto(frame, number, position, direction);
        return;
    }
    // The still arrives later, so the spacing check keeps the position and direction of the frame
    // that asked for it. The work begun above stays open through this hop (`false` below) and is
    // closed after writing.
    camera()->captureHighResolutionFrame([this, alive = std::weak_ptr<bool>(alive), frame, number,
                                          position, direction](FramePointer still, std::string) {
        if (alive.expired())
            return;
        onInterface(
            [still, frame, number, position, direction](State& s) {
                // If no still was delivered, the ordinary frame that triggered the photo is used
                // in its place.
                s.writePhoto(still ? still : frame, number, position, direction);
            },
            false);
    });
}

// Encodes and writes on the photo queue, so the interface thread isn't held up. Exceptions are
// turned into `failure` texts there, and photoDone() gets either a record or a message.
void ObjectCaptureModel::State::writePhoto(const FramePointer& frame, std::size_t number,
                                           Point3 position, Point3 direction) {
    if (!images) { // discarded while the still was taken
        photoDone(std::nullopt, captureFailedMessage, position, direction);
        endWork();
        return;
    }
    const std::filesystem::path file = *images / photoFileName(number);
    photoQueue->async([this, frame, file, position, direction] {
        std::string failure;
        std::optional<ObjectPhoto> photo;
        // An unknown amount of free space doesn't block the photo; only a known figure below the
        // minimum does.
        const std::optional<std::uint64_t> free =
            environment.freeSpace ? environment.freeSpace(file.parent_path()) : std::nullopt;
        if (free && *free < minimumFreeSpace) {
            failure = storageFullMessage;
        } else {
            platform::Bytes jpeg;
            try {
                if (!frame->capturedImage || frame->capturedImage->empty())
                    throw HouseError(captureFailedMessage);
                jpeg = platform::ImageFile::encodeJpeg(*frame->capturedImage, photoQuality);
            } catch (const std::exception&) {
                failure = captureFailedMessage;
            }
            if (failure.empty()) {
                try {
                    platform::files::writeAtomically(file, jpeg);
                } catch (const std::exception&) {
                    failure = photoNotSavedMessage;
                }
            }
        }
        if (failure.empty()) {
            ObjectPhoto record;
            record.url = file;
            // Seconds to ticks, with the fraction cut off: 1.5 becomes 90000.
            record.frame.ticks = static_cast<std::int64_t>(frame->timestamp * ticksPerSecond);
            // The view matrix maps world to camera, and its inverse is the camera-to-world pose
            // that the record holds. It comes from the frame actually written, so it matches the
            // pixels and intrinsics.
            record.frame.camera = Pose(inverse(matrixOf(frame->viewMatrix)));
            record.frame.width = frame->imageWidth;
            record.frame.height = frame->imageHeight;
            record.frame.fx = frame->intrinsics.fx;
            record.frame.fy = frame->intrinsics.fy;
            record.frame.cx = frame->intrinsics.cx;
            record.frame.cy = frame->intrinsics.cy;
            record.frame.tracking = "normal";
            photo = std::move(record);
        }
        onInterface([photo = std::move(photo), failure, position,
                     direction](State& s) { s.photoDone(photo, failure, position, direction); },
                    true);
    });
}

// The last position and direction change only on success. After a failure the same viewpoint still
// counts as new, and the next tick may try it again.
void ObjectCaptureModel::State::photoDone(std::optional<ObjectPhoto> photo, std::string failure,
                                          Point3 position, Point3 direction) {
    if (photo) {
        photos.push_back(std::move(*photo));
        state.photoCount = static_cast<int>(photos.size());
        lastPhotoPosition = position;
        lastPhotoDirection = direction;
    } else {
        state.status = failure;
    }
    photoTask = false;
    // The flag is cleared first, and the list is swapped out before it is run, so a callback that
    // calls whenPhotoIdle() runs its step directly and can't alter the list being walked.
    for (auto& next : std::exchange(afterPhoto, {}))
        next();
}

// Runs once no photo is being written, so the photo list is complete. Without a frame to take
// anchors from, or after a discard, it ends in interrupted with an error.
void ObjectCaptureModel::State::finishAfterPhotos() {
    const FramePointer frame = state.captureView && camera() ? camera()->currentFrame() : nullptr;
    if (!frame || discarded) {
        state.error = noScanMessage;
        state.phase = ObjectCapturePhase::interrupted;
        stopping = false;
        return;
    }
    if (running)
        camera()->pause();
    running = false;
    const bool colored = state.colored;
    beginWork();
    // The task gets its own copies of the region, photos and name, so the interface thread may go
    // on changing the state during the build. The work begun here is closed by built() or by the
    // save that follows it.
    objectQueue->async([this, anchors = frame->anchors, region = region, size = regionSize,
                        photos = photos, colored, name = platform::text::trimmed(state.name),
                        images = images] {
        std::variant<ObjectAsset, std::string> result;
        try {
            result = buildAsset(anchors, region, size, photos, colored, name);
            // The photo engine textures the cropped surface from these.
            if (!photos.empty() && images)
                platform::files::writeAtomically(*images / cameraRecordsFileName,
                                                 cameraRecords(photos, Pose(region)));
        } catch (const std::exception& e) {
            // The message replaces the result even if the asset was already built: failing to
            // write the camera records fails the build too.
            result = std::string(e.what());
        }
        onInterface([result = std::move(result),
                     colored](State& s) mutable { s.built(std::move(result), colored); },
                    false);
    });
}

// Completes the asset on the interface thread, where the live direction count and notes can be
// read, then sends it back to the object queue to be saved. The early returns close the work
// themselves; otherwise the save does.
void ObjectCaptureModel::State::built(std::variant<ObjectAsset, std::string> result, bool colored) {
    // A discarded scan's screen is gone: nothing more to save or to say
    // (its photo folder may already have been removed under the build).
    if (discarded) {
        stopping = false;
        endWork();
        return;
    }
    if (auto* message = std::get_if<std::string>(&result)) {
        savingFailed(*message);
        endWork();
        return;
    }
    ObjectAsset asset = std::move(std::get<ObjectAsset>(result));
    asset.coveredDirections = state.directions;
    asset.notes.insert(asset.notes.end(), notes.begin(), notes.end());
    asset.notes.push_back(geometryNote);
    if (colored)
        asset.notes.push_back(colorNote);
    // Without photos the save gets no folder, although an empty one exists.
    std::optional<std::filesystem::path> folder;
    if (!photos.empty())
        folder = images;
    auto save = environment.saveObject;
    if (!save)
        save = [](const ObjectAsset& a, const std::optional<std::filesystem::path>& f) {
            ObjectStore::shared().save(a, f);
        };
    objectQueue->async([this, asset = std::move(asset), folder, save] {
        std::string failure;
        try {
            save(asset, folder);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        onInterface(
            [asset, failure](State& s) {
                // A failed save skips shutDown() and removeFolder(), so the photos are still on
                // disk when finish() is called again.
                if (!failure.empty()) {
                    s.savingFailed(failure);
                    return;
                }
                s.state.saved = asset;
                s.state.phase = ObjectCapturePhase::saved;
                s.stopping = false;
                s.shutDown();
                s.removeFolder();
            },
            true);
    });
}

// Going to interrupted and clearing `stopping` is what lets finish() through for another attempt.
void ObjectCaptureModel::State::savingFailed(const std::string& message) {
    state.error = message;
    state.phase = ObjectCapturePhase::interrupted;
    stopping = false;
}

// --- The model -------------------------------------------------------------

ObjectCaptureModel::ObjectCaptureModel(Environment environment,
                                       std::function<void(const ObjectCaptureState&)> published)
    : state_(std::make_unique<State>(std::move(environment), std::move(published))) {
    State& s = *state_;
    // A failed query becomes "unknown" here, because writePhoto() calls this outside its try
    // blocks.
    if (!s.environment.freeSpace)
        s.environment.freeSpace =
            [](const std::filesystem::path& path) -> std::optional<std::uint64_t> {
            try {
                return platform::files::freeSpace(path);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
    if (s.camera()) {
        s.supported = s.camera()->support().meshReconstruction;
        // The high-resolution stills and the permission answer come here.
        s.camera()->setCallbacks({}, s.environment.interfaceThread);
    }
}

// Stops the timer and session first, so no new work is added, then empties the queues, and only
// then deletes the folder, which a queued photo or save may still be using.
ObjectCaptureModel::~ObjectCaptureModel() {
    State& s = *state_;
    s.shutDown();
    const std::optional<std::filesystem::path> images = s.images;
    // What is queued still runs (a save in flight completes); then no
    // temporary photos outlive the model.
    s.objectQueue.reset();
    s.photoQueue.reset();
    if (images) {
        std::error_code ignored;
        std::filesystem::remove_all(images->parent_path(), ignored);
    }
}

const ObjectCaptureState& ObjectCaptureModel::state() const {
    return state_->state;
}

bool ObjectCaptureModel::supported() const {
    return state_->supported;
}

Pose ObjectCaptureModel::region() const {
    return Pose(state_->region);
}

Point3 ObjectCaptureModel::regionSize() const {
    return state_->regionSize;
}

const std::vector<ObjectPhoto>& ObjectCaptureModel::photos() const {
    return state_->photos;
}

std::optional<std::filesystem::path> ObjectCaptureModel::images() const {
    return state_->images;
}

void ObjectCaptureModel::setName(std::string name) {
    state_->state.name = std::move(name);
    state_->publish();
}

// Read at two moments: each tick decides by it whether to take photos, and finishAfterPhotos()
// copies it for the build. Changing it during a build has no effect on that build.
void ObjectCaptureModel::setColored(bool colored) {
    state_->state.colored = colored;
    state_->publish();
}

// Distance and size reach the box on the next tick while positioning. Once capturing has begun,
// they change only the published values.
void ObjectCaptureModel::setDistance(double metres) {
    state_->state.distance = metres;
    state_->publish();
}

void ObjectCaptureModel::setSize(double width, double height, double depth) {
    state_->state.width = width;
    state_->state.height = height;
    state_->state.depth = depth;
    state_->publish();
}

void ObjectCaptureModel::clearError() {
    if (!state_->state.error)
        return;
    state_->state.error.reset();
    state_->publish();
}

// Asks for camera access; everything else waits for the answer. `permissionPending` keeps a second
// tap from asking twice.
void ObjectCaptureModel::start() {
    State& s = *state_;
    if (!s.supported || s.state.phase != ObjectCapturePhase::ready || s.permissionPending ||
        s.discarded)
        return;
    s.permissionPending = true;
    s.beginWork();
    s.camera()->requestAccess([&s, alive = std::weak_ptr<bool>(s.alive)](bool granted) {
        if (alive.expired())
            return;
        s.onInterface([granted](State& state) { state.permissionAnswered(granted); }, true);
    });
}

// Needs a box, which appears only after a tick with normal tracking and a usable heading. The next
// ticks then stop moving it.
void ObjectCaptureModel::beginCapture() {
    State& s = *state_;
    if (s.state.phase != ObjectCapturePhase::positioning || !s.state.box)
        return;
    s.state.phase = ObjectCapturePhase::capturing;
    s.publish();
}

// Ends capture, or saves what an interrupted scan holds. The timer is dropped before waiting for
// the photo job, so no tick can start another photo in the meantime.
void ObjectCaptureModel::finish() {
    State& s = *state_;
    if (s.stopping || (s.state.phase != ObjectCapturePhase::capturing &&
                       s.state.phase != ObjectCapturePhase::interrupted))
        return;
    s.stopping = true;
    s.state.phase = ObjectCapturePhase::saving;
    s.state.error.reset();
    s.timer.reset();
    s.publish();
    s.whenPhotoIdle([&s] {
        s.finishAfterPhotos();
        s.publish();
    });
}

// While positioning nothing worth keeping exists yet, so the scan is undone back to ready. While
// capturing, the box, photos and coverage are kept for finish(), and a note marks the gap. In
// other phases, saving included, it does nothing.
void ObjectCaptureModel::interrupt() {
    State& s = *state_;
    if (s.state.phase == ObjectCapturePhase::positioning) {
        s.shutDown();
        s.removeFolder();
        s.state.captureView = false;
        s.state.box.reset();
        s.state.phase = ObjectCapturePhase::ready;
    } else if (s.state.phase == ObjectCapturePhase::capturing) {
        s.state.phase = ObjectCapturePhase::interrupted;
        s.notes.push_back(interruptedNote);
        s.timer.reset();
        if (s.running && s.camera())
            s.camera()->pause();
        s.running = false;
        s.state.status = pausedMessage;
    } else {
        return;
    }
    s.publish();
}

// The flag is set at once, but the folder goes only after a running photo job. If finish() is
// waiting for that same job, its step runs first and stops at the flag.
void ObjectCaptureModel::discard() {
    State& s = *state_;
    s.discarded = true;
    s.shutDown();
    s.whenPhotoIdle([&s] { s.removeFolder(); });
    s.publish();
}

platform::depth::DepthSession* ObjectCaptureModel::camera() const {
    return state_->camera();
}

// Blocks until all counted work is done. That work ends in tasks given to `interfaceThread`, so a
// caller blocking the very thread that has to run them would wait forever.
void ObjectCaptureModel::waitUntilIdle() {
    State& s = *state_;
    std::unique_lock lock(s.workMutex);
    s.workChanged.wait(lock, [&s] { return s.pendingWork == 0; });
}

} // namespace vantrel
