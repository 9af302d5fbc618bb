/*
 * Leads a house scan from its first start to a saved or discarded end, one room at a time. The
 * phase goes from ready to scanning, processing and betweenRooms, with orienting and doorway in
 * between whenever the device must find its position again. The room capture is run, fed and
 * stopped on `scanQueue`, and slow file work goes to `worker`; their answers return to the
 * interface thread before they touch the state. The `alive` token drops answers that arrive after
 * destruction, and beginWork and endWork count the jobs that waitUntilIdle waits for.
 */
#include "VantrelKit/Capture/ScanModel.h"

#include "platform/depth_session/simulated/PositioningMap.h"
#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "platform/depth_session/VideoFormat.h"
#include "platform/room_capture/RoomBuilder.h"
#include "platform/text/Text.h"
#include "VantrelKit/Capture/ScanModelState.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vantrel {

using platform::depth::FramePointer;
using platform::roomcapture::CapturedRoom;
using platform::roomcapture::CapturedRoomData;
using platform::roomcapture::Instruction;

namespace {

constexpr double trackingInterval = 0.2; // seconds between tracking checks
constexpr double meshInterval = 3.0;     // seconds between mesh counts
constexpr double recentTracking = 1.0;   // seconds a tracking check stays fresh
constexpr double slowOrientation = 45.0; // seconds before the orientation hint changes

const std::string scanningInstruction =
    "Move slowly around the room. Capture furniture from several sides.";
const std::string orientationInstruction =
    "Walk slowly around an already scanned area. Point the camera at familiar walls and "
    "furniture while the iPad gets its bearings.";
const std::string orientingInstruction =
    "Walk slowly around the previously scanned area. Keep familiar walls and furniture in view "
    "while the iPad gets its bearings.";
const std::string slowOrientationInstruction =
    "Still finding your position. Return to the area where you ended the earlier scan, improve "
    "the lighting, and move slowly. You can close this screen and try again.";
const std::string doorwayInstruction =
    "Position confirmed. Stand at the doorway of the new room, point the camera inside, then "
    "start scanning.";
const std::string replacementDoorwayInstruction =
    "Position confirmed. Stand at this room\u2019s doorway, point the camera inside, then "
    "re-record it.";
const std::string roomCapturedInstruction = "Room captured. Add another room or save your house.";
const std::string replacementCapturedInstruction =
    "Review the re-recorded room, then replace it and save. Close to discard this replacement.";
const std::string backgroundInstruction =
    "Capture paused after leaving the app. Save the rooms already scanned; start a new house for "
    "more scanning.";
const std::string noPositioningMap =
    "This house has no usable positioning map. Start a new house scan instead.";
const std::string noWalls = "No room walls were captured. Scan the room again.";
const std::string noRoomCapture = "Room capture is not available on this device.";

std::string instructionText(Instruction instruction) {
    switch (instruction) {
    case Instruction::moveCloseToWall:
        return "Move closer to the wall.";
    case Instruction::moveAwayFromWall:
        return "Step back to see more of the room.";
    case Instruction::slowDown:
        return "Move more slowly.";
    case Instruction::turnOnLight:
        return "More light will improve the scan.";
    case Instruction::normal:
        return scanningInstruction;
    case Instruction::lowTexture:
        return "Point toward furniture or a textured surface.";
    }
    return "Continue scanning the room.";
}

// The platform's check that a saved map can be restored: the simulated
// camera reads its own format; a real device's maps are opaque here, and
// its session reports a map it cannot use when it runs.
void defaultPositioningMapCheck(const platform::depth::DepthSession* camera,
                                platform::ByteView map) {
    // The decoded map is not kept. Only an exception matters here, which openSession turns into
    // the error shown to the person.
    if (dynamic_cast<const platform::depth::sim::SimulatedDepthSession*>(camera) != nullptr)
        platform::depth::sim::PositioningMap::decode(map);
}

} // namespace

// State -----------------------------------------------------------------

ScanModel::State::State(Environment environment_, std::function<void(const ScanState&)> published_)
    : environment(std::move(environment_)), published(std::move(published_)),
      scanQueue(std::make_unique<platform::SerialQueue>("Vantrel.scan")),
      worker(std::make_unique<platform::SerialQueue>("Vantrel.save")) {}

// A replacement takes the place of a room already counted. With 4 saved rooms and 1 new one this
// gives 5 when adding, but stays at 4 when replacing.
int ScanModel::State::completedRoomCount() const {
    const int earlier = existing ? static_cast<int>(existing->rooms.size()) : 0;
    return earlier + (replacing() ? 0 : static_cast<int>(state.rooms.size()));
}

// Each call needs exactly one endWork, on whichever path the job ends; a missing one would leave
// waitUntilIdle waiting, and a second one would let it return too early.
void ScanModel::State::beginWork() {
    std::lock_guard lock(workMutex);
    ++pendingWork;
}

void ScanModel::State::endWork() {
    {
        std::lock_guard lock(workMutex);
        --pendingWork;
    }
    workChanged.notify_all();
}

// Runs `change` on the interface thread and publishes the result. With `counted` the caller must
// already have called beginWork; the count is given back after publishing, so whoever waits for
// idle finds the change already announced.
void ScanModel::State::onInterface(std::function<void(State&)> change, bool counted) {
    environment.interfaceThread(
        [this, alive = std::weak_ptr<bool>(alive), change = std::move(change), counted] {
            if (!alive.lock())
                return;
            change(*this);
            publish();
            if (counted)
                endWork();
        });
}

// Starting --------------------------------------------------------------

void ScanModel::State::start() {
    // `permissionPending` keeps a second tap from asking again while the first answer is still on
    // its way.
    if (discardRequested || !supported || state.interrupted || state.captureEnded ||
        permissionPending)
        return;
    if (state.phase != ScanPhase::ready && state.phase != ScanPhase::doorway)
        return;
    permissionPending = true;
    beginWork();
    // The answer comes on the scan queue; everything after it belongs to
    // the interface thread.
    camera()->requestAccess([this, alive = std::weak_ptr<bool>(alive)](bool granted) {
        if (alive.expired())
            return;
        onInterface([granted](State& s) { s.permissionAnswered(granted); }, true);
    });
}

void ScanModel::State::permissionAnswered(bool granted) {
    permissionPending = false;
    // The phase is checked again because the person may have discarded the scan or left the app
    // while the permission question was open.
    if (discardRequested || (state.phase != ScanPhase::ready && state.phase != ScanPhase::doorway))
        return;
    if (!granted) {
        state.error =
            "Allow Camera access in Settings \u2192 " +
            (environment.appName.empty() ? std::string("Nestorvale") : environment.appName) +
            " to scan.";
        return;
    }
    // `captureView` doubles as the sign that the session is open, so the setup runs for the first
    // room only, and runs again on the next start if it failed before making the capture.
    if (!captureView && !openSession())
        return;
    // A saved house has coordinates of its own, so the device must first find itself in the old
    // map. A new house skips this and goes straight to its first room.
    if (continuing() && state.phase == ScanPhase::ready) {
        keepAwake(true);
        beginOrientation();
        return;
    }
    // Being in the doorway phase is not proof enough, since tracking may have been lost after the
    // last check. The room starts only if the current frame tracks normally and a new frame was
    // checked within the last second, which is five check intervals; otherwise orientation begins
    // again.
    if (state.phase == ScanPhase::doorway) {
        const FramePointer frame = camera()->currentFrame();
        const bool normal =
            frame && frame->tracking.kind == platform::depth::TrackingState::Kind::normal;
        if (!normal || environment.clock.now() - lastTrackingUpdate >= recentTracking) {
            beginOrientation();
            return;
        }
    }
    beginRoom();
}

// First start: the staging folder, the depth session, the room capture, the
// recorder and the mesh count. False (with `error` set) when it cannot.
bool ScanModel::State::openSession() {
    // The folder survives a failure further down, so the next attempt uses it again instead of
    // making another.
    if (!staging) {
        std::filesystem::path base = environment.temporaryFolder;
        std::error_code ec;
        if (base.empty())
            base = std::filesystem::temp_directory_path(ec);
        if (!ec)
            std::filesystem::create_directories(base, ec);
        if (ec) {
            state.error = ec.message();
            return false;
        }
        // A working folder: whatever ends this process, the next sweep of
        // `base` (the house library's start, when `base` is its folder)
        // removes what it staged.
        try {
            stagingFolder = std::make_shared<platform::files::WorkingFolder>(
                base, "Vantrel-" + platform::Uuid::random().text());
        } catch (const std::exception& e) {
            state.error = e.what();
            return false;
        }
        staging = stagingFolder->path();
    }

    platform::depth::DepthSession& session = *camera();
    const platform::depth::DeviceSupport support = session.support();
    platform::depth::DepthConfiguration configuration;
    configuration.horizontalPlaneDetection = true;
    configuration.verticalPlaneDetection = true;
    configuration.meshReconstruction = support.meshReconstruction;
    // The room capture measures the room through the frames' depth.
    configuration.sceneDepth = support.sceneDepth;
    const std::vector<platform::depth::VideoFormat> formats = session.supportedVideoFormats();
    configuration.videoFormat = platform::depth::recordingFormat(formats);

    // Continuing works only from the map stored with the house, so a missing, empty or unreadable
    // one ends the start here, before any capture is made or the session runs.
    if (existing) {
        if (!existing->worldMap || existing->worldMap->empty()) {
            state.error = noPositioningMap;
            return false;
        }
        try {
            if (environment.checkPositioningMap)
                environment.checkPositioningMap(*existing->worldMap);
            else
                defaultPositioningMapCheck(&session, *existing->worldMap);
        } catch (const std::exception& e) {
            state.error = e.what();
            return false;
        }
        configuration.initialPositioningMap = *existing->worldMap;
    }

    captureView = environment.roomCapture ? environment.roomCapture(session)
                                          : platform::roomcapture::makeRoomCaptureSession(session);
    if (!captureView) {
        state.error = noRoomCapture;
        return false;
    }
    platform::roomcapture::RoomCaptureCallbacks callbacks;
    callbacks.roomUpdated = [this](const CapturedRoom& room) {
        // Set to false by shutDownSession, so that a report still under way cannot change a scan
        // that has ended.
        if (!delegateAttached)
            return;
        state.objectCount = static_cast<int>(room.objects.size());
        // The phase test keeps a late update from bringing back the live room that roomBuilt or
        // roomFailed has just cleared.
        if (state.phase == ScanPhase::scanning || state.phase == ScanPhase::processing)
            state.liveRoom = room;
        publish();
    };
    callbacks.instructionProvided = [this](Instruction instruction) {
        if (!delegateAttached || state.interrupted || state.phase != ScanPhase::scanning)
            return;
        state.instruction = instructionText(instruction);
        publish();
    };
    callbacks.ended = [this](std::optional<CapturedRoomData> data, const std::string& error) {
        if (!delegateAttached)
            return;
        roomEnded(std::move(data), error);
        publish();
    };
    // The service calls back on the scan queue; its callbacks hop to the
    // interface thread before they touch anything.
    captureView->setCallbacks(std::move(callbacks), [alive = std::weak_ptr<bool>(alive),
                                                     toInterface = environment.interfaceThread](
                                                        std::function<void()> task) {
        toInterface([alive, task = std::move(task)] {
            if (alive.lock())
                task();
        });
    });
    delegateAttached = true;
    // The pointer is written on the scan queue because the frame callback reads it there without a
    // lock. It is queued before the session runs, so it is in place ahead of the frames of this
    // run.
    scanQueue->async([this, capture = captureView.get()] { captureOnQueue = capture; });
    session.run(configuration);
    // From here on setRecordVideo refuses changes, because the recorder is made, or left out, just
    // below.
    state.started = true;

    if (state.recordVideo) {
        videoURL = *staging / "reference.mov";
        setVideo(std::make_shared<ReferenceRecorder>(session, videoURL, environment.freeSpace));
        // With stepped video the recorder is not started here; stepVideo moves it forward instead.
        if (!environment.steppedVideo)
            video->start();
    }
    meshTimer = environment.clock.repeat(meshInterval, [this, alive = std::weak_ptr<bool>(alive)] {
        if (!alive.lock())
            return;
        const FramePointer frame = camera()->currentFrame();
        state.meshCount =
            frame ? static_cast<int>(frame->anchors.size()) : static_cast<int>(patches.size());
        publish();
    });
    return true;
}

// Orientation -----------------------------------------------------------

void ScanModel::State::beginOrientation() {
    // Time and distance gathered before do not count: every orientation needs its full stretch of
    // normal tracking and walking.
    readiness = {};
    orientationStarted = environment.clock.now();
    state.phase = ScanPhase::orienting;
    state.instruction = orientationInstruction;
    trackingTimer.reset();
    trackingTimer =
        environment.clock.repeat(trackingInterval, [this, alive = std::weak_ptr<bool>(alive)] {
            if (!alive.lock())
                return;
            trackingCheck();
        });
}

void ScanModel::State::trackingCheck() {
    if (state.phase != ScanPhase::orienting && state.phase != ScanPhase::doorway)
        return;
    const FramePointer frame = camera()->currentFrame();
    // A frame seen before proves nothing new. Leaving here also keeps `lastTrackingUpdate` from
    // advancing when the camera stalls, which permissionAnswered relies on to notice stale
    // tracking.
    if (!frame || frame->timestamp <= lastTrackingTimestamp)
        return;
    lastTrackingTimestamp = frame->timestamp;
    lastTrackingUpdate = environment.clock.now();
    const bool normal = frame->tracking.kind == platform::depth::TrackingState::Kind::normal;
    const platform::depth::Vec3 p = frame->cameraTransform.position();
    const bool ready = readiness.update({p.x, p.y, p.z}, frame->timestamp, normal);
    // The checks go on after the doorway is reached, so losing normal tracking there takes the
    // person back to orienting. The update above has already reset `readiness` in that case.
    if (!normal && state.phase == ScanPhase::doorway)
        state.phase = ScanPhase::orienting;
    if (ready) {
        state.phase = ScanPhase::doorway;
        state.instruction = replacing() ? replacementDoorwayInstruction : doorwayInstruction;
    } else if (state.phase == ScanPhase::orienting) {
        // Counted from beginOrientation, not from the last loss of tracking: a person who reaches
        // the doorway and loses the position after 50 seconds gets the slow hint at once.
        state.instruction = environment.clock.now() - orientationStarted > slowOrientation
                                ? slowOrientationInstruction
                                : orientingInstruction;
    }
    publish();
}

// Rooms -----------------------------------------------------------------

void ScanModel::State::beginRoom() {
    // The tracking checks belong to orienting and doorway only, and trackingCheck would ignore the
    // phases that follow.
    trackingTimer.reset();
    // Asks the session to drop the anchors gathered while finding the position, before the room
    // capture runs. It applies to every room of a continued house, not just the first.
    if (continuing())
        if (const FramePointer frame = camera()->currentFrame())
            for (const auto& anchor : frame->anchors)
                camera()->removeAnchor(anchor->id);
    state.instruction = scanningInstruction;
    // The name is fixed when the scan begins, so typing in the field during the scan does not
    // rename this room. Blank input becomes a number: with 3 rooms complete it is "Room 4".
    pendingName = platform::text::trimmed(state.roomName);
    if (pendingName.empty())
        pendingName = "Room " + std::to_string(completedRoomCount() + 1);
    state.objectCount = 0;
    state.liveRoom.reset();
    state.phase = ScanPhase::scanning;
    keepAwake(true);
    scanQueue->async([this] {
        if (captureOnQueue)
            captureOnQueue->run({});
    });
}

// Only asks for the end. The room itself arrives later through roomEnded and roomBuilt, and
// `andSave` is remembered in `pendingFinish` until then.
void ScanModel::State::finishRoom(bool andSave) {
    if (discardRequested || state.phase != ScanPhase::scanning)
        return;
    pendingFinish = andSave;
    state.phase = ScanPhase::processing;
    // Taken while the session is still running; handleBackground, for one, pauses the camera right
    // after this method returns.
    takeMeshSnapshot();
    // Only the room capture stops: the depth session keeps running, so that
    // the next room shares its coordinates.
    if (!awaitingRoomEnd) {
        awaitingRoomEnd = true;
        beginWork();
    }
    scanQueue->async([this] {
        if (captureOnQueue)
            captureOnQueue->stop();
    });
}

void ScanModel::State::roomEnded(std::optional<CapturedRoomData> data, const std::string& error) {
    // shutDownSession has already given back the count for an awaited end, so leaving early here
    // loses nothing.
    if (discardRequested)
        return;
    // The service may also end a capture by itself, without finishRoom. Such an end was never
    // counted, so endWork below must run only for one that was awaited.
    const bool wasAwaited = awaitingRoomEnd;
    awaitingRoomEnd = false;
    if (!data) {
        // Ending without data marks the scan as interrupted, which blocks further rooms. A room
        // that merely fails to build, or has no walls, does not, and the person can scan it again.
        roomFailed("Room capture stopped: " + error, true);
    } else {
        inBackground<CapturedRoom>(
            [data = std::move(*data)] { return platform::roomcapture::RoomBuilder().build(data); },
            [](State& s, std::optional<CapturedRoom> room, const std::string& failure) {
                if (s.discardRequested)
                    return;
                if (!room)
                    s.roomFailed(failure, false);
                else if (room->walls.empty())
                    s.roomFailed(noWalls, false);
                else
                    s.roomBuilt(std::move(*room));
            });
    }
    if (wasAwaited)
        endWork();
}

// Falls back to where the person can still act: with finished rooms they can be saved, without any
// the scan is at its beginning again.
void ScanModel::State::roomFailed(const std::string& message, bool interrupted) {
    state.phase = state.rooms.empty() ? ScanPhase::ready : ScanPhase::betweenRooms;
    state.liveRoom.reset();
    if (interrupted)
        state.interrupted = true;
    state.error = message;
    // Saving waits for a room that is not coming; the person saves again.
    pendingFinish = false;
}

void ScanModel::State::roomBuilt(CapturedRoom room) {
    // `rooms` and `names` are parallel lists, so both must grow together: the entry at one index
    // belongs to the same room in each.
    state.rooms.push_back(std::move(room));
    state.names.push_back(pendingName);
    state.liveRoom.reset();
    // Suggested after the new room was added, so the first room of a new house leads to "Room 2".
    state.roomName = "Room " + std::to_string(completedRoomCount() + 1);
    state.phase = ScanPhase::betweenRooms;
    // A room finished because the person left the app keeps the pause
    // instruction: it says why "add room" is gone.
    if (!state.interrupted)
        state.instruction = replacing() ? replacementCapturedInstruction : roomCapturedInstruction;
    if (pendingFinish) {
        // Cleared before the save starts, so that one request to save is used only once.
        pendingFinish = false;
        finishHouse();
    }
}

void ScanModel::State::leaveCapture() {
    trackingTimer.reset();
    state.phase = state.rooms.empty() ? ScanPhase::ready : ScanPhase::betweenRooms;
}

// The depth session stopped with an error: like leaving the app, the rooms
// finished so far can still be saved.
void ScanModel::State::sessionFailed(const std::string& message) {
    if (discardRequested || shutDown)
        return;
    const ScanPhase phase = state.phase;
    // Before the first room and once saving has begun, a stopped camera takes nothing away, so no
    // error is shown.
    if (phase == ScanPhase::ready || phase == ScanPhase::saving || phase == ScanPhase::saved)
        return;
    state.interrupted = true;
    state.error = message;
    // A room being scanned is ended normally, so what was captured up to the failure can still be
    // built and kept. In the processing phase the end is already under way and only the flag and
    // the message change.
    if (phase == ScanPhase::scanning)
        finishRoom(false);
    else if (phase == ScanPhase::orienting || phase == ScanPhase::doorway)
        leaveCapture();
}

void ScanModel::State::takeMeshSnapshot() {
    const FramePointer frame = camera() ? camera()->currentFrame() : nullptr;
    try {
        vantrel::takeMeshSnapshot(frame.get(), patches, meshLimitReached);
    } catch (const std::exception&) {
        // A damaged anchor leaves the patches as they were; the rooms, which
        // are what the house is made of, do not depend on the mesh.
    }
}

// Ending ----------------------------------------------------------------

void ScanModel::State::stopTimers() {
    trackingTimer.reset();
    meshTimer.reset();
}

void ScanModel::State::shutDownSession() {
    stopTimers();
    // Once this is false the `ended` callback returns before roomEnded, so the count of an awaited
    // room has to be given back right here.
    delegateAttached = false;
    if (awaitingRoomEnd) {
        awaitingRoomEnd = false;
        endWork();
    }
    if (state.phase == ScanPhase::scanning)
        scanQueue->async([this] {
            if (captureOnQueue && captureOnQueue->running())
                captureOnQueue->stop();
        });
    if (camera())
        camera()->pause();
    keepAwake(false);
    // Tells sessionFailed to stay quiet about errors that the session reports after its own
    // shutdown.
    shutDown = true;
}

void ScanModel::State::cleanUp() {
    if (!staging)
        return;
    // After whatever the worker still does with the movie inside it.
    beginWork();
    // The folder lock moves into the job, and the worker runs jobs in order, so the removal
    // follows a recorder discard queued earlier.
    worker->async([this, folder = std::move(stagingFolder), alive = std::weak_ptr<bool>(alive),
                   toInterface = environment.interfaceThread]() mutable {
        // Removed while still locked, so that no sweep races the removal.
        folder.reset();
        toInterface([this, alive] {
            if (alive.lock())
                endWork();
        });
    });
    // Makes a second cleanUp return at once.
    staging.reset();
}

void ScanModel::State::discard() {
    // Set first, because the answers still on their way check it before they change anything.
    discardRequested = true;
    if (video) {
        beginWork();
        // The job keeps its own reference to the recorder, which therefore outlives
        // setVideo(nullptr) below. It must be queued before cleanUp, so that the movie is given up
        // before its folder is removed.
        worker->async([recorder = video, alive = std::weak_ptr<bool>(alive),
                       toInterface = environment.interfaceThread, this] {
            recorder->discard();
            toInterface([this, alive] {
                if (alive.lock())
                    endWork();
            });
        });
        setVideo(nullptr);
    }
    endBackgroundTask();
    shutDownSession();
    cleanUp();
}

// ScanModel ---------------------------------------------------------------

ScanModel::ScanModel(Environment environment, std::optional<HouseDocument> existing,
                     std::optional<platform::Uuid> replacing,
                     std::function<void(const ScanState&)> published)
    : state_(std::make_unique<State>(std::move(environment), std::move(published))) {
    State& s = *state_;
    if (!s.environment.saveHouse)
        s.environment.saveHouse = [](const HouseDocument& document,
                                     const std::optional<std::filesystem::path>& video) {
            HouseRepository::shared().save(document, video);
        };
    s.existing = std::move(existing);
    s.replacementRoomID = replacing;
    platform::depth::DepthSession* camera = s.camera();
    s.supported = camera != nullptr && camera->support().roomCapture &&
                  (s.environment.roomCapture || platform::roomcapture::isSupported(*camera));
    if (s.existing) {
        s.state.houseName = s.existing->name;
        s.state.recordVideo = false;
        s.state.roomName = "Room " + std::to_string(s.existing->rooms.size() + 1);
        // A room being recorded again keeps the name it has in the house instead of the next free
        // number.
        if (s.replacementRoomID)
            for (const RoomRecord& room : s.existing->rooms)
                if (room.id == *s.replacementRoomID)
                    s.state.roomName = room.name;
    }
    // `supported` is false in this case, so start() never gets as far as using the camera.
    if (!camera)
        return;
    platform::depth::DepthSessionCallbacks callbacks;
    callbacks.frameUpdated = [&s](const FramePointer& frame) {
        {
            // Other threads may ask for the latest frame, hence the lock. It ends before the frame
            // goes to the room capture, so a long analysis does not hold up latestFrame.
            std::lock_guard lock(s.latestMutex);
            s.latest = frame;
        }
        if (frame && s.captureOnQueue)
            s.captureOnQueue->frameUpdated(frame);
    };
    callbacks.failed = [&s](const std::string& message) {
        s.onInterface([message](State& state) { state.sessionFailed(message); });
    };
    camera->setCallbacks(std::move(callbacks), s.scanQueue->executor());
}

ScanModel::~ScanModel() {
    State& s = *state_;
    // A model that goes away without a save gives up its recording and its staging folder.
    if (s.state.phase != ScanPhase::saved && !s.discardRequested)
        s.discard();
    s.alive.reset(); // what is queued for the interface thread is dropped
    if (s.camera())
        s.camera()->pause();
    // The room capture goes on its queue, after the frames handed to it.
    s.scanQueue->sync([&s] { s.captureOnQueue = nullptr; });
    s.scanQueue.reset();
    s.captureView.reset();
    // The worker ends what it holds (a movie being finished, the staging
    // folder's removal) before the recorder and the camera go.
    s.worker.reset();
    s.setVideo(nullptr);
}

const ScanState& ScanModel::state() const {
    return state_->state;
}
bool ScanModel::supported() const {
    return state_->supported;
}
bool ScanModel::continuing() const {
    return state_->continuing();
}
bool ScanModel::replacingRoom() const {
    return state_->replacing();
}
int ScanModel::completedRoomCount() const {
    return state_->completedRoomCount();
}

void ScanModel::setHouseName(std::string name) {
    state_->state.houseName = std::move(name);
    state_->publish();
}
void ScanModel::setRoomName(std::string name) {
    state_->state.roomName = std::move(name);
    state_->publish();
}
void ScanModel::setRecordVideo(bool record) {
    // Only before the recorder would be made; continuing never records.
    if (state_->state.started || state_->continuing())
        return;
    state_->state.recordVideo = record;
    state_->publish();
}
void ScanModel::clearError() {
    state_->state.error.reset();
    state_->publish();
}

void ScanModel::start() {
    state_->start();
    state_->publish();
}

void ScanModel::finishRoom(bool andSave) {
    state_->finishRoom(andSave);
    state_->publish();
}

void ScanModel::prepareNextRoom() {
    State& s = *state_;
    // A replacement consists of a single room, so there is no next one.
    if (s.replacing() || s.discardRequested)
        return;
    // Only leads to the doorway; the room itself begins with the next start().
    if (s.state.phase == ScanPhase::betweenRooms && !s.state.interrupted && !s.state.captureEnded)
        s.beginOrientation();
    s.publish();
}

void ScanModel::finishHouse() {
    state_->finishHouse();
    state_->publish();
}

void ScanModel::handleBackground() {
    State& s = *state_;
    const ScanPhase phase = s.state.phase;
    if (phase == ScanPhase::ready || phase == ScanPhase::saved || s.discardRequested)
        return;
    // Set before finishRoom, because roomBuilt looks at it later to keep the pause instruction set
    // here.
    s.state.interrupted = true;
    s.state.instruction = backgroundInstruction;
    if (phase == ScanPhase::scanning)
        s.finishRoom(false);
    else if (phase == ScanPhase::orienting || phase == ScanPhase::doorway)
        s.leaveCapture();
    // Paused only after the stop has been queued, so a room in progress still gets its end
    // requested.
    if (s.camera())
        s.camera()->pause();
    s.publish();
}

void ScanModel::discard() {
    state_->discard();
    state_->publish();
}

platform::depth::DepthSession* ScanModel::camera() const {
    return state_->camera();
}

FramePointer ScanModel::latestFrame() const {
    std::lock_guard lock(state_->latestMutex);
    return state_->latest;
}

void ScanModel::stepVideo() {
    std::shared_ptr<ReferenceRecorder> recorder;
    {
        std::lock_guard lock(state_->latestMutex);
        recorder = state_->steppedVideo;
    }
    // Stepped outside the lock, which the frame callback also needs; the local reference keeps the
    // recorder alive meanwhile.
    if (recorder)
        recorder->step();
}

// Blocks until the scan queue is empty and the counted jobs are done. Those jobs finish through
// `interfaceThread`, so that executor must be able to run while this call waits.
void ScanModel::waitUntilIdle() {
    State& s = *state_;
    s.scanQueue->drain();
    std::unique_lock lock(s.workMutex);
    s.workChanged.wait(lock, [&s] { return s.pendingWork == 0; });
}

} // namespace vantrel
