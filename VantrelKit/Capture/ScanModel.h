#pragma once

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"
#include "platform/depth_session/DepthSession.h"
#include "platform/room_capture/RoomCapture.h"
#include "VantrelKit/Capture/HouseAssembly.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/ReferenceVideo/ReferenceRecorder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Where a house scan stands, in the order a scan walks through them.
enum class ScanPhase {
    ready,
    orienting,
    doorway,
    scanning,
    processing,
    betweenRooms,
    saving,
    saved
};

// What the scan screen shows. Changed only on the interface thread.
struct ScanState {
    ScanPhase phase = ScanPhase::ready;
    std::string houseName = "My house";
    std::string roomName = "Room 1";
    bool recordVideo = true;
    std::string instruction =
        "Move slowly. Scan each room, then walk into the next without closing this screen.";
    std::vector<platform::roomcapture::CapturedRoom> rooms; // finished in this scan, in order
    std::vector<std::string> names;                         // one per finished room
    int objectCount = 0; // objects recognised so far in the current room
    std::optional<std::string> error;
    bool interrupted = false;
    bool captureEnded = false; // saving has begun; no more rooms
    std::optional<HouseDocument> saved;
    int meshCount = 0;

    // The session has started (the live capture view exists): closing the
    // screen now asks first.
    bool started = false;
    // The room being scanned as captured so far; none outside `scanning`
    // and `processing`. What the live view draws as outlines.
    std::optional<platform::roomcapture::CapturedRoom> liveRoom;

    bool busy() const { return phase == ScanPhase::processing || phase == ScanPhase::saving; }
    friend bool operator==(const ScanState&, const ScanState&) = default;
};

// A repeating timer on the interface thread; stops when destroyed.
class ScanTimer {
public:
    virtual ~ScanTimer() = default;
};

// The scan's sense of time: wall-clock seconds for its timeouts, and
// repeating timers whose ticks arrive on the interface thread. Stepped runs
// (the command line, tests) hand in a clock that follows frame time.
struct ScanClock {
    std::function<double()> now; // seconds on a steady clock
    std::function<std::unique_ptr<ScanTimer>(double interval, std::function<void()> tick)> repeat;

    // Real time: a steady clock and platform::RepeatingTimer firings queued
    // through `interfaceThread`.
    static ScanClock realTime(platform::depth::Executor interfaceThread);
};

// A clock for stepped runs: time moves only in advance(), which fires the
// timers that fell due, in time order, on the calling thread (the interface
// thread). Timers made through clock() share this clock's time.
class SteppedScanClock {
public:
    explicit SteppedScanClock(double start = 0);
    SteppedScanClock(const SteppedScanClock&) = delete;
    SteppedScanClock& operator=(const SteppedScanClock&) = delete;

    ScanClock clock() const;
    double now() const;
    void advance(double seconds);

    struct Timers; // shared with the timers it made

private:
    std::shared_ptr<Timers> timers_;
};

// One house scan: owns the depth-camera session, the room-capture service,
// the reference-video recorder and the raw mesh patches, and walks the
// person through rooms one at a time. Rooms of one scan share one
// coordinate system because the depth session keeps running between rooms.
// A scan can also continue a saved house (rooms added after its positioning
// map is restored) or re-record one of its rooms.
//
// Plain C++, so that the screen and the command line scan through the same
// code. Every public operation is called on the interface thread; the depth
// session's and the service's callbacks, timer ticks and the answers of
// background work are moved there before they change anything.
class ScanModel {
public:
    struct Environment {
        // The camera; none: the device has no depth camera.
        std::unique_ptr<platform::depth::DepthSession> camera;
        // The room-capture service for the camera; defaults to
        // platform::roomcapture::makeRoomCaptureSession.
        std::function<std::unique_ptr<platform::roomcapture::RoomCaptureSession>(
            platform::depth::DepthSession&)>
            roomCapture;
        // Queues a task on the interface thread; called from any thread.
        platform::depth::Executor interfaceThread;
        ScanClock clock;
        // Saves the finished house with the captured video's file (when it
        // has video frames) into the house library; throws with a message for
        // the person. Defaults to HouseRepository::shared(). Runs on the
        // saving worker ("Vantrel.save").
        std::function<void(const HouseDocument&, const std::optional<std::filesystem::path>&)>
            saveHouse;
        // Checks that a saved positioning map can be restored on this device;
        // throws with the platform's message. Defaults to the simulated
        // camera's own decoding; another camera's maps are opaque here and
        // its session reports one it cannot use when it runs. An empty map
        // never gets this far.
        std::function<void(platform::ByteView)> checkPositioningMap;
        // Merges several rooms; defaults to the service's structure builder.
        StructureMerge merge;
        // Where the staging folder is made, as a working folder
        // ("Vantrel-" + UUID + ".partial", see platform::files::WorkingFolder);
        // empty: the system's temporary folder. Give the house library's
        // folder, whose sweep removes what a killed scan staged.
        std::filesystem::path temporaryFolder;
        std::string appName = "Nestorvale";
        ReferenceRecorder::FreeSpace freeSpace;
        // The recorder samples only through stepVideo() (stepped runs).
        bool steppedVideo = false;
        // Interface thread: keep the screen awake (true) or let it sleep.
        std::function<void(bool)> keepAwake;
        // Interface thread: the background-work grant "Save Vantrel" begins
        // (true) or ends (false).
        std::function<void(bool)> backgroundWork;
    };

    // A new house, or `existing` continued: rooms added, or its room
    // `replacing` re-recorded. `published` is called on the interface thread
    // after every change of state().
    ScanModel(Environment environment, std::optional<HouseDocument> existing,
              std::optional<platform::Uuid> replacing,
              std::function<void(const ScanState&)> published);
    ~ScanModel(); // shuts a running session down and removes the staging folder

    // Interface thread.
    const ScanState& state() const;
    bool supported() const;
    bool continuing() const;
    bool replacingRoom() const;
    int completedRoomCount() const;

    void setHouseName(std::string name);
    void setRoomName(std::string name);
    void setRecordVideo(bool record);
    void clearError();

    void start();
    void finishRoom(bool andSave);
    void prepareNextRoom();
    void finishHouse();
    void handleBackground();
    void discard();

    // The camera (none without one), for the live view and for drivers that
    // move a simulated camera.
    platform::depth::DepthSession* camera() const;
    // The latest frame the session delivered; any thread.
    platform::depth::FramePointer latestFrame() const;

    // For stepped runs. Samples the camera's current frame into the
    // reference video, waiting for the encoder (nothing without a
    // recorder). Any thread but the interface thread.
    void stepVideo();
    // Returns once every frame handed to the scan so far has been passed to
    // the room capture and the background work begun so far (the camera
    // permission, an ending room and its building, the saving job's steps,
    // removing the staging folder) has come back to the interface thread.
    // Any thread but the interface thread, which must keep running.
    void waitUntilIdle();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantrel
