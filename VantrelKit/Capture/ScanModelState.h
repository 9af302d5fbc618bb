#pragma once

// The scan model's private state, shared by ScanModel.cpp (the state
// machine) and ScanSaving.cpp (the saving job). Not for other includes.

#include "platform/dispatch/SerialQueue.h"
#include "platform/files/WorkingFolder.h"
#include "VantrelKit/Capture/MeshSnapshot.h"
#include "VantrelKit/Capture/RoomReadiness.h"
#include "VantrelKit/Capture/ScanModel.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vantrel {

struct ScanModel::State {
    Environment environment;
    std::function<void(const ScanState&)> published;

    // Interface thread.
    ScanState state;
    bool supported = false;
    std::optional<HouseDocument> existing;
    std::optional<platform::Uuid> replacementRoomID;

    std::unique_ptr<platform::roomcapture::RoomCaptureSession> captureView;
    bool delegateAttached = false;
    RoomReadiness readiness;
    std::unique_ptr<ScanTimer> trackingTimer;
    std::unique_ptr<ScanTimer> meshTimer;
    double lastTrackingUpdate = -1e300; // the distant past
    double lastTrackingTimestamp = -1;
    double orientationStarted = 0;
    // Shared with the worker while it finishes or discards the movie.
    std::shared_ptr<ReferenceRecorder> video;
    std::filesystem::path videoURL;
    std::optional<std::filesystem::path> staging;
    // Holds the staging folder under its working name (and its lock, so
    // that a sweep of its parent keeps it while this process lives and
    // removes it once the process is gone, killed or crashed). Shared with
    // the worker, which removes it after what it still does with the movie.
    std::shared_ptr<platform::files::WorkingFolder> stagingFolder;
    StoredPatches patches;
    bool meshLimitReached = false;
    std::string pendingName;
    bool pendingFinish = false;
    bool discardRequested = false;
    bool backgroundTask = false;
    std::optional<HouseDocument> pendingSave;

    bool permissionPending = false; // a start() waits for the camera permission
    bool awaitingRoomEnd = false;   // the room capture was stopped; its end is due
    bool shutDown = false;

    // Tasks queued for the interface thread run only while this lives; the
    // model is made and destroyed on that thread, so checking it there is
    // enough.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Background work that has not come back to the interface thread yet
    // (for waitUntilIdle).
    std::mutex workMutex;
    std::condition_variable workChanged;
    int pendingWork = 0;

    // "Vantrel.scan": the depth session's callbacks; the room capture's
    // operations and its frames. Owned by the queue.
    platform::roomcapture::RoomCaptureSession* captureOnQueue = nullptr;
    mutable std::mutex latestMutex;
    platform::depth::FramePointer latest;
    // The recorder as stepVideo() sees it (under latestMutex).
    std::shared_ptr<ReferenceRecorder> steppedVideo;

    // Declared last, so that they go first: their remaining tasks (the
    // movie's finishing, the staging folder's removal) still run while the
    // camera and the recorder exist.
    std::unique_ptr<platform::SerialQueue> scanQueue;
    std::unique_ptr<platform::SerialQueue> worker;

    State(Environment environment, std::function<void(const ScanState&)> published);

    platform::depth::DepthSession* camera() const { return environment.camera.get(); }
    bool continuing() const { return existing.has_value(); }
    bool replacing() const { return replacementRoomID.has_value(); }
    int completedRoomCount() const;

    void publish() {
        if (published)
            published(state);
    }
    void keepAwake(bool on) {
        if (environment.keepAwake)
            environment.keepAwake(on);
    }
    void endBackgroundTask() {
        if (!backgroundTask)
            return;
        backgroundTask = false;
        if (environment.backgroundWork)
            environment.backgroundWork(false);
    }

    void setVideo(std::shared_ptr<ReferenceRecorder> recorder) {
        video = recorder;
        std::lock_guard lock(latestMutex);
        steppedVideo = std::move(recorder);
    }

    void beginWork();
    void endWork();
    // Runs `change` on the interface thread while the model lives, then
    // publishes; ends one piece of background work when `counted`.
    void onInterface(std::function<void(State&)> change, bool counted = false);

    // Runs `work` on the worker and hands its result (or its failure's
    // message) to `then` on the interface thread.
    template <typename T>
    void inBackground(std::function<T()> work,
                      std::function<void(State&, std::optional<T>, const std::string&)> then) {
        beginWork();
        worker->async([this, work = std::move(work), then = std::move(then),
                       alive = std::weak_ptr<bool>(alive),
                       toInterface = environment.interfaceThread]() mutable {
            std::optional<T> value;
            std::string error;
            try {
                value.emplace(work());
            } catch (const std::exception& e) {
                error = e.what();
            }
            toInterface([this, alive, then = std::move(then), value = std::move(value),
                         error = std::move(error)]() mutable {
                if (!alive.lock())
                    return;
                then(*this, std::move(value), error);
                publish();
                endWork();
            });
        });
    }

    // ScanModel.cpp
    void start();
    void permissionAnswered(bool granted);
    bool openSession();
    void beginOrientation();
    void trackingCheck();
    void beginRoom();
    void finishRoom(bool andSave);
    void roomEnded(std::optional<platform::roomcapture::CapturedRoomData> data,
                   const std::string& error);
    void roomFailed(const std::string& message, bool interrupted);
    void roomBuilt(platform::roomcapture::CapturedRoom room);
    void leaveCapture(); // orienting or doorway: back to ready or betweenRooms
    void sessionFailed(const std::string& message);
    void takeMeshSnapshot();
    void stopTimers();
    void shutDownSession();
    void cleanUp();
    void discard();

    // ScanSaving.cpp
    void finishHouse();
    void saveJob();
    void attachPositioningMap(HouseDocument document);
    void attachVideo(HouseDocument document);
    void saveDocument(const HouseDocument& document);
    void saveFailed(const std::string& message);
    bool saveCancelled() const { return discardRequested || state.phase != ScanPhase::saving; }
};

} // namespace vantrel
