// The scan's saving job: build the house, attach a fresh positioning map and
// the reference video's frame records, and save it into the library. Each
// slow step runs off the interface thread and comes back to it, where the
// job goes on only while the scan is still saving and not discarded.

#include "VantrelKit/Capture/ScanModelState.h"

namespace vantrel {

namespace {

const std::string mapNotSaved = "Could not save an updated positioning map: ";
const std::string trackingNotReady = "Tracking was not ready to save a positioning map.";
const std::string mapTooLarge = "Positioning map exceeded its size limit.";
const std::string videoUnavailable = "Reference video unavailable: ";

} // namespace

void ScanModel::State::finishHouse() {
    if (discardRequested)
        return;
    if (state.phase == ScanPhase::scanning) {
        // Saving follows once the room has been built.
        finishRoom(true);
        return;
    }
    if (state.phase != ScanPhase::betweenRooms || state.rooms.empty())
        return;
    state.phase = ScanPhase::saving;
    state.captureEnded = true;
    state.error.reset();
    takeMeshSnapshot();
    stopTimers();
    if (!backgroundTask) {
        backgroundTask = true;
        // "Save Vantrel": when the grant expires it only ends.
        if (environment.backgroundWork)
            environment.backgroundWork(true);
    }
    saveJob();
}

void ScanModel::State::saveJob() {
    if (pendingSave) {
        // An earlier attempt built the document and took the map and the
        // video; a retry saves exactly that.
        saveDocument(*pendingSave);
        return;
    }
    HouseAssemblyInput input;
    input.rooms = state.rooms;
    input.names = state.names;
    input.houseName = state.houseName;
    input.patches = patches;
    input.meshLimitReached = meshLimitReached;
    input.interrupted = state.interrupted;
    input.existing = existing;
    input.replacementRoomID = replacementRoomID;
    inBackground<HouseDocument>(
        [input = std::move(input), merge = environment.merge] { return buildHouse(input, merge); },
        [](State& s, std::optional<HouseDocument> document, const std::string& error) {
            if (s.saveCancelled())
                return;
            if (!document)
                s.saveFailed(error);
            else
                s.attachPositioningMap(std::move(*document));
        });
}

void ScanModel::State::attachPositioningMap(HouseDocument document) {
    platform::depth::DepthSession* session = camera();
    if (session && state.started && !state.interrupted) {
        const platform::depth::FramePointer frame = session->currentFrame();
        const platform::depth::MappingStatus status = session->mappingStatus();
        const bool ready = frame &&
                           frame->tracking.kind == platform::depth::TrackingState::Kind::normal &&
                           (status == platform::depth::MappingStatus::mapped ||
                            status == platform::depth::MappingStatus::extending);
        if (ready) {
            beginWork();
            // Answered on the scan queue.
            session->getPositioningMap([this, alive = std::weak_ptr<bool>(alive), document](
                                           std::optional<platform::Bytes> map, std::string error) {
                if (alive.expired())
                    return;
                onInterface(
                    [document, map = std::move(map), error](State& s) mutable {
                        if (s.saveCancelled())
                            return;
                        if (!map)
                            document.captureNotes.push_back(mapNotSaved + error);
                        else if (map->size() > HouseDocument::maxWorldMapBytes)
                            document.captureNotes.push_back(mapNotSaved + mapTooLarge);
                        else
                            document.worldMap = std::move(*map);
                        s.camera()->pause();
                        s.attachVideo(std::move(document));
                    },
                    true);
            });
            return;
        }
        document.captureNotes.push_back(mapNotSaved + trackingNotReady);
    }
    if (session)
        session->pause();
    attachVideo(std::move(document));
}

void ScanModel::State::attachVideo(HouseDocument document) {
    if (!video) {
        pendingSave = document;
        saveDocument(document);
        return;
    }
    std::shared_ptr<ReferenceRecorder> recorder = std::move(video);
    setVideo(nullptr);
    // The worker lets go of the recorder once the movie is finished.
    inBackground<ReferenceRecorder::Result>(
        [recorder = std::move(recorder)]() mutable {
            std::shared_ptr<ReferenceRecorder> finishing = std::move(recorder);
            return finishing->finish();
        },
        [document](State& s, std::optional<ReferenceRecorder::Result> result,
                   const std::string& error) mutable {
            if (s.saveCancelled())
                return;
            if (result) {
                document.videoFrames = std::move(result->frames);
                if (result->notice)
                    document.captureNotes.push_back(*result->notice);
            } else {
                document.captureNotes.push_back(videoUnavailable + error);
            }
            s.pendingSave = document;
            s.saveDocument(document);
        });
}

void ScanModel::State::saveDocument(const HouseDocument& document) {
    // Frames kept from a continued house are the library's own video; only
    // a movie recorded in this scan is handed over.
    std::optional<std::filesystem::path> capturedVideo;
    if (!document.videoFrames.empty() && !videoURL.empty())
        capturedVideo = videoURL;
    inBackground<bool>(
        [save = environment.saveHouse, document, capturedVideo] {
            save(document, capturedVideo);
            return true;
        },
        [document](State& s, std::optional<bool> saved, const std::string& error) {
            if (s.saveCancelled())
                return;
            if (!saved) {
                s.saveFailed(error);
                return;
            }
            s.state.saved = document;
            s.state.phase = ScanPhase::saved;
            s.shutDownSession();
            s.cleanUp();
            s.endBackgroundTask();
        });
}

void ScanModel::State::saveFailed(const std::string& message) {
    state.phase = ScanPhase::betweenRooms;
    state.error = "Could not save the house: " + message +
                  " Your rooms are retained here; try Save house again.";
    endBackgroundTask();
}

} // namespace vantrel
