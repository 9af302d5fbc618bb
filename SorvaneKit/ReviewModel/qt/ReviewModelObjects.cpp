/*
 * Edits the recording's tracks and its seed queue, and turns seeds into tracks through a
 * background pass. Each change to the tracks is made on a copy, written to storage, and only then
 * put into the model, so a failed write leaves the shown state as it was. Adding, continuing and
 * correcting start from the current probe and selection box. Queued objects and a continued track
 * share one tracking routine, whose result handler merges, stores and selects the new tracks.
 */
#include "platform/text/Text.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModelJobs.h"
#include "SorvaneKit/ReviewModel/TrackingRules.h"

#include <algorithm>
#include <QMetaObject>
#include <QPointer>

// The objects of a recording: renaming and deleting tracks, the tracking
// queue and the tracking passes.

namespace sorvane {

// Objects --------------------------------------------------------------------

bool ReviewModel::storeTracks(const std::vector<ObjectTrack>& tracks) {
    // Turns a storage exception into a message in `error` and a false result, so callers only need
    // to return before they change the model.
    try {
        storage_.saveTracks(tracks, clip_);
        return true;
    } catch (const std::exception& e) {
        setError(QString::fromStdString(e.what()));
        return false;
    }
}

void ReviewModel::renameSelected() {
    const ObjectTrack* track = selectedTrack();
    if (!track)
        return;
    const std::string name = platform::text::trimmed(objectNameText_.toStdString());
    if (name.empty())
        return;
    std::vector<ObjectTrack> tracks = tracks_;
    // The offset into `tracks_` also fits the copy, which has the same order: a pointer to the
    // third element gives index 2.
    const auto index = static_cast<std::size_t>(track - tracks_.data());
    tracks[index].name = platform::text::prefixCharacters(name, TrackingRules::maximumNameLength);
    if (!storeTracks(tracks))
        return;
    setTracksValue(std::move(tracks));
}

void ReviewModel::deleteTrack() {
    const ObjectTrack* track = selectedTrack();
    if (!track)
        return;
    std::vector<ObjectTrack> tracks = tracks_;
    tracks.erase(tracks.begin() + (track - tracks_.data()));
    if (!storeTracks(tracks))
        return;
    // `track` points into the old vector, so it must not be used after this call.
    setTracksValue(std::move(tracks));
    // Reads `tracks_` after the update, so the first remaining track is selected, or none when the
    // last one was deleted.
    setSelectedTrackIDValue(tracks_.empty() ? std::nullopt
                                            : std::optional<platform::Uuid>(tracks_.front().id));
    setProbeValue(std::nullopt);
    refreshMeasurement();
    rebuildTable();
}

void ReviewModel::addObject(const QString& name) {
    const std::optional<NormalizedBox> box = selectionBox();
    if (!probe_ || !box || !canSample() || exporting_)
        return;
    ObjectSeed seed;
    seed.id = platform::Uuid::random();
    // Name and colour are chosen against both the tracks and the queue, so seeds not yet tracked
    // count too.
    seed.name = TrackingRules::objectName(name.toStdString(), tracks_, pendingSeeds_);
    seed.frame = frameIndex_;
    seed.box = *box;
    seed.point = *probe_;
    seed.colorIndex = TrackingRules::nextColorIndex(tracks_, pendingSeeds_);
    if (const auto refusal = TrackingRules::queueingRefusal(seed, tracks_, pendingSeeds_)) {
        setError(QString::fromStdString(*refusal));
        return;
    }
    std::vector<ObjectSeed> seeds = pendingSeeds_;
    seeds.push_back(std::move(seed));
    setPendingSeedsValue(std::move(seeds));
    setProbeValue(std::nullopt);
    refreshMeasurement();
}

void ReviewModel::removePendingObject(const QString& id) {
    const auto parsed = platform::Uuid::parse(id.toStdString());
    if (tracking_ || !parsed)
        return;
    std::vector<ObjectSeed> seeds = pendingSeeds_;
    std::erase_if(seeds, [&](const ObjectSeed& s) { return s.id == *parsed; });
    // An id that is not in the queue erases nothing, and then no change is signalled.
    if (seeds.size() != pendingSeeds_.size())
        setPendingSeedsValue(std::move(seeds));
}

void ReviewModel::trackPendingObjects() {
    runTracking(pendingSeeds_, std::nullopt);
}

void ReviewModel::continueSelectedTrack() {
    const ObjectTrack* track = selectedTrack();
    const std::optional<NormalizedBox> box = selectionBox();
    if (!track || !probe_ || !box || !canSample())
        return;
    ObjectSeed seed;
    // The seed keeps the track's id, which lets the pass leave the old track out of the others and
    // put the result in its place.
    seed.id = track->id;
    seed.name = track->name;
    seed.frame = frameIndex_;
    seed.box = *box;
    seed.point = *probe_;
    seed.colorIndex = track->colorIndex;
    runTracking({seed}, *track);
}

void ReviewModel::correctFrame() {
    const ObjectTrack* track = selectedTrack();
    const std::optional<NormalizedBox> box = selectionBox();
    if (!probe_ || !box || !track || tracking_)
        return;
    std::optional<std::vector<ObjectTrack>> tracks =
        TrackingRules::corrected(tracks_, track->id, frameIndex_, *box, *probe_);
    // An empty result from the correction rules ends here without a message; a failed write has
    // already set `error`.
    if (!tracks || !storeTracks(*tracks))
        return;
    setTracksValue(std::move(*tracks));
    setProbeValue(std::nullopt);
    refreshMeasurement();
    rebuildTable();
}

void ReviewModel::cancelTracking() {
    // Only asks the job to stop. `tracking_` stays true until the pass's result handler runs, so
    // no second pass can start before then.
    if (tracking_)
        trackTask_.request_stop();
}

void ReviewModel::runTracking(std::vector<ObjectSeed> seeds, std::optional<ObjectTrack> replacing) {
    if (!worker_ || seeds.empty() || tracking_ || exporting_)
        return;
    const std::optional<platform::Uuid> replacingID =
        replacing ? std::optional<platform::Uuid>(replacing->id) : std::nullopt;
    // The track being continued is left out of the check, since its own seed carries the same id.
    if (const auto refusal =
            TrackingRules::startRefusal(seeds, TrackingRules::otherTracks(tracks_, replacingID))) {
        setError(QString::fromStdString(*refusal));
        return;
    }
    setPlaying(false);
    // Each outcome of the pass ends with a table rebuild, which makes up for the build dropped
    // here.
    cancelTableBuild();
    setTrackingValue(true);
    setProgressValue(0);

    const std::uint64_t pass = ++passRevision_;
    QPointer<ReviewModel> self(this);
    const auto report = [self, pass](double value) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, pass, value] {
                // A report still queued from pass 1 while pass 2 runs compares 1 with 2 and is
                // dropped.
                if (self && self->tracking_ && self->passRevision_ == pass)
                    self->setProgressValue(value);
            },
            Qt::QueuedConnection);
    };
    submit(
        trackTask_,
        [seeds = std::move(seeds), report](ReviewWorker& worker, std::stop_token stop) {
            return worker.track(seeds, report, stop);
        },
        [this, replacing = std::move(replacing),
         replacingID](Outcome<std::vector<ObjectTrack>> outcome) {
            // A pass cancelled after it finished still counts as cancelled: the
            // user asked for nothing to change.
            if (outcome.cancelled) {
                setTrackingValue(false);
                rebuildTable();
                return;
            }
            if (!outcome.value) {
                setTrackingValue(false);
                setError(outcome.error);
                rebuildTable();
                return;
            }
            // Read before the result is moved into the merge below. A pass that returns no tracks
            // leaves this empty, which clears the selection.
            const std::optional<platform::Uuid> lastNew =
                outcome.value->empty() ? std::nullopt
                                       : std::optional<platform::Uuid>(outcome.value->back().id);
            // The other tracks as they are now, not as they were when the pass
            // started.
            std::vector<ObjectTrack> tracks =
                TrackingRules::combined(TrackingRules::otherTracks(tracks_, replacingID),
                                        std::move(*outcome.value), replacing);
            // On failure the queue and the old tracks stay in the model, so the pass can be
            // started again.
            if (!storeTracks(tracks)) {
                setTrackingValue(false);
                rebuildTable();
                return;
            }
            // Continuing a track used its own seed, not the queue, so waiting objects are kept in
            // that case.
            if (!replacing)
                setPendingSeedsValue({});
            setTracksValue(std::move(tracks));
            setSelectedTrackIDValue(lastNew);
            setProbeValue(std::nullopt);
            setTrackingValue(false);
            refreshMeasurement();
            rebuildTable();
        });
}

} // namespace sorvane
