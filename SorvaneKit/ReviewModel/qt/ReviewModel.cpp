/*
 * Holds the state of one recording under review and keeps the picture, the measurement, the
 * selected track and the distance table in step with each other. A user action changes state
 * through the small setters, which emit the signals, and then submits work to a ReviewWorker; the
 * result comes back as an Outcome and is stored through the same setters. Image, measurement and
 * table requests each take a new revision number and stop the previous task, so a late result for
 * an older request is dropped. The probe, when set, takes precedence over the tracked point. Call
 * load() after construction to request the first image and table.
 */
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"

#include "SorvaneKit/ReviewModel/FrameSelection.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModelJobs.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"
#include "SorvaneKit/ReviewModel/TrackingRules.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace sorvane {

namespace {

QString uuidText(const platform::Uuid& id) {
    return QString::fromStdString(id.text());
}

QVariant optionalNumber(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRectF rectOf(const NormalizedBox& box) {
    return QRectF(box.x, box.y, box.width, box.height);
}

// Deep copy: the worker's buffer is gone once the job ends.
QImage toQImage(const platform::Image& image) {
    if (image.empty())
        return {};
    const QImage view(image.data(), image.width, image.height, static_cast<qsizetype>(image.stride),
                      QImage::Format_RGBA8888);
    return view.copy();
}

} // namespace

ReviewModel::ReviewModel(Clip clip, ClipStorage storage, QObject* parent)
    : QObject(parent), clip_(std::move(clip)), storage_(std::move(storage)),
      rows_(new AnalysisRowListModel(this)) {
    // With a single thread, jobs in the pool run one after another.
    pool_.setMaxThreadCount(1);
    // The range fields count from 1, so the frame count is also the number of the last frame.
    endFrame_ = frameCount();
    playTimer_.setSingleShot(true);
    playTimer_.setTimerType(Qt::PreciseTimer);
    connect(&playTimer_, &QTimer::timeout, this, &ReviewModel::step);

    // A failure leaves the worker empty and the model still usable: later calls test for that and
    // do no work. The moved-from parameters must not be used here, only the members.
    try {
        worker_ = std::make_shared<ReviewWorker>(clip_, storage_);
    } catch (const std::exception& e) {
        error_ = QString::fromStdString(e.what());
    }
    try {
        tracks_ = storage_.tracks(clip_);
        if (!tracks_.empty())
            selectedTrackID_ = tracks_.front().id;
    } catch (const std::exception& e) {
        // If both steps fail, this message replaces the earlier one. No signal is needed, as
        // nothing can be connected yet during construction.
        error_ = QString::fromStdString(e.what());
    }
}

// Requests every stop first and only then waits, so that running jobs can end early and none is
// left using the pool once the members are destroyed.
ReviewModel::~ReviewModel() {
    playTimer_.stop();
    for (std::stop_source* task :
         {&imageTask_, &measureTask_, &rowsTask_, &trackTask_, &exportTask_})
        task->request_stop();
    pool_.waitForDone();
}

// Recording ------------------------------------------------------------------

QString ReviewModel::clipName() const {
    return QString::fromStdString(clip_.manifest.name);
}

QString ReviewModel::clipID() const {
    return uuidText(clip_.id());
}

QUrl ReviewModel::movieURL() const {
    return QUrl::fromLocalFile(QString::fromStdString(clip_.movieURL().string()));
}

// Readers --------------------------------------------------------------------

double ReviewModel::currentSeconds() const {
    const auto& frames = clip_.manifest.frames;
    // An index outside the recording, such as 0 when there are no frames, reads as time 0.
    if (frameIndex_ < 0 || static_cast<std::size_t>(frameIndex_) >= frames.size())
        return 0;
    return frames[static_cast<std::size_t>(frameIndex_)].seconds();
}

QVariantMap ReviewModel::measurementMap() const {
    const Measurement& m = measurement_;
    // Missing numbers become invalid variants, which QML sees as undefined, so they stay distinct
    // from a real 0.
    return {
        {QStringLiteral("range"), optionalNumber(m.range)},
        {QStringLiteral("axialDepth"), optionalNumber(m.axialDepth)},
        {QStringLiteral("confidence"),
         m.confidence ? QVariant(static_cast<int>(*m.confidence)) : QVariant()},
        {QStringLiteral("validPixels"), static_cast<int>(m.validPixels)},
        {QStringLiteral("spread"), optionalNumber(m.spread)},
        {QStringLiteral("status"), qText(toText(m.status))},
    };
}

QString ReviewModel::measurementStatus() const {
    return qText(toText(measurement_.status));
}

QPointF ReviewModel::probePoint() const {
    // NaN marks the absence of a probe, because (0, 0) is a real corner of the image.
    return probe_ ? QPointF(probe_->x, probe_->y) : QPointF(qQNaN(), qQNaN());
}

QVariantList ReviewModel::trackList() const {
    QVariantList list;
    for (const ObjectTrack& t : tracks_) {
        list.append(QVariantMap{
            {QStringLiteral("id"), uuidText(t.id)},
            {QStringLiteral("name"), QString::fromStdString(t.name)},
            {QStringLiteral("colorIndex"), t.colorIndex ? static_cast<int>(*t.colorIndex) : -1},
        });
    }
    return list;
}

QVariantList ReviewModel::seedList() const {
    QVariantList list;
    for (const ObjectSeed& s : pendingSeeds_) {
        list.append(QVariantMap{
            {QStringLiteral("id"), uuidText(s.id)},
            {QStringLiteral("name"), QString::fromStdString(s.name)},
            {QStringLiteral("colorIndex"), s.colorIndex ? static_cast<int>(*s.colorIndex) : -1},
            {QStringLiteral("frame"), static_cast<int>(s.frame)},
        });
    }
    return list;
}

QString ReviewModel::selectedTrackID() const {
    return selectedTrackID_ ? uuidText(*selectedTrackID_) : QString();
}

// Derived values -------------------------------------------------------------

const ObjectTrack* ReviewModel::selectedTrack() const {
    if (!selectedTrackID_)
        return nullptr;
    const auto found = std::find_if(tracks_.begin(), tracks_.end(), [&](const ObjectTrack& t) {
        return t.id == *selectedTrackID_;
    });
    return found == tracks_.end() ? nullptr : &*found;
}

const TrackPoint* ReviewModel::currentTrackPoint() const {
    const ObjectTrack* track = selectedTrack();
    return track ? TrackingRules::pointAt(*track, frameIndex_) : nullptr;
}

// The tapped probe hides the tracked point until something clears it, such as a seek or a new
// selection.
std::optional<NormalizedPoint> ReviewModel::currentPoint() const {
    if (probe_)
        return probe_;
    const TrackPoint* p = currentTrackPoint();
    return p ? p->point() : std::nullopt;
}

std::optional<NormalizedBox> ReviewModel::selectionBox() const {
    if (probe_) {
        // Square in image pixels: the frame's own aspect ratio.
        double aspect = 1;
        const auto& frames = clip_.manifest.frames;
        if (static_cast<std::size_t>(frameIndex_) < frames.size()) {
            const CameraCalibration& c = frames[static_cast<std::size_t>(frameIndex_)].calibration;
            if (c.width > 0 && c.height > 0)
                aspect = static_cast<double>(c.width) / static_cast<double>(c.height);
        }
        // The box follows the probe and its size setting. A calibration of 1920 by 1440 passes an
        // aspect of 1.333, and without a usable calibration the aspect stays 1.
        return NormalizedBox::around(*probe_, boxFraction_, aspect);
    }
    const TrackPoint* p = currentTrackPoint();
    return p ? p->box : std::nullopt;
}

QString ReviewModel::selectedTrackName() const {
    const ObjectTrack* track = selectedTrack();
    return track ? QString::fromStdString(track->name) : QString();
}

QPointF ReviewModel::currentPointValue() const {
    const auto p = currentPoint();
    return p ? QPointF(p->x, p->y) : QPointF(qQNaN(), qQNaN());
}

QRectF ReviewModel::selectionBoxValue() const {
    const auto box = selectionBox();
    return box ? rectOf(*box) : QRectF();
}

QString ReviewModel::currentPointSource() const {
    const TrackPoint* p = currentTrackPoint();
    return p ? qText(toText(p->source)) : QString();
}

bool ReviewModel::canSample() const {
    // After a seek the old picture stays on screen until the new one arrives. Comparing the frames
    // prevents a tap on the old picture from being measured in the new frame.
    return imageFrame_ == frameIndex_ && !image_.isNull() && !tracking_;
}

bool ReviewModel::canExport() const {
    // A single export needs a selected track and a finished, non-empty table. Exporting all
    // objects needs neither, only that some track exists.
    return selectedTrack() != nullptr && rows_->rowCountValue() > 0 && !tracking_ &&
           !buildingTable_ && !exporting_;
}

bool ReviewModel::canExportAll() const {
    return !tracks_.empty() && !tracking_ && !exporting_;
}

QString ReviewModel::nextObjectName() const {
    return QString::fromStdString(TrackingRules::nextObjectName(tracks_, pendingSeeds_));
}

QVariantList ReviewModel::overlays() const {
    QVariantList list;
    for (const ObjectTrack& t : tracks_) {
        // The selected track is left out here, since its box is already offered by selectionBox().
        if (selectedTrackID_ && t.id == *selectedTrackID_)
            continue;
        const TrackPoint* p = TrackingRules::pointAt(t, frameIndex_);
        if (!p || !p->box)
            continue;
        list.append(QVariantMap{
            {QStringLiteral("id"), uuidText(t.id)},
            {QStringLiteral("name"), QString::fromStdString(t.name)},
            {QStringLiteral("box"), rectOf(*p->box)},
            {QStringLiteral("ambiguous"), p->source == TrackPointSource::objectOverlap},
            {QStringLiteral("queued"), false},
            {QStringLiteral("colorIndex"), t.colorIndex ? static_cast<int>(*t.colorIndex) : -1},
        });
    }
    for (const ObjectSeed& s : pendingSeeds_) {
        // A queued seed has a box on its own starting frame only, so it shows up nowhere else.
        if (s.frame != frameIndex_)
            continue;
        list.append(QVariantMap{
            {QStringLiteral("id"), uuidText(s.id)},
            {QStringLiteral("name"), QString::fromStdString(s.name)},
            {QStringLiteral("box"), rectOf(s.box)},
            {QStringLiteral("ambiguous"), false},
            {QStringLiteral("queued"), true},
            {QStringLiteral("colorIndex"), s.colorIndex ? static_cast<int>(*s.colorIndex) : -1},
        });
    }
    return list;
}

// Writable properties --------------------------------------------------------

void ReviewModel::setFrameStep(int step) {
    // With 100 frames, 0 becomes 1 and 500 becomes 100. The inner maximum keeps the upper bound at
    // 1 for an empty recording, because std::clamp needs its bounds in order.
    const int clamped = std::clamp(step, 1, std::max(frameCount(), 1));
    if (clamped == frameStep_) {
        // The field shows what was typed; make it read the clamped value.
        if (step != clamped)
            emit frameStepChanged();
        return;
    }
    frameStep_ = clamped;
    emit frameStepChanged();
    rebuildTable();
}

void ReviewModel::setStartFrame(int frame) {
    const int clamped = std::clamp(frame, 1, std::max(frameCount(), 1));
    if (clamped == startFrame_) {
        if (frame != clamped)
            emit startFrameChanged();
        return;
    }
    startFrame_ = clamped;
    emit startFrameChanged();
    // The range may not be reversed: with 20 to 50 set, a start of 60 moves the end to 60 as well.
    // The table is rebuilt once, after both ends agree.
    if (endFrame_ < startFrame_) {
        endFrame_ = startFrame_;
        emit endFrameChanged();
    }
    rebuildTable();
}

void ReviewModel::setEndFrame(int frame) {
    const int clamped = std::clamp(frame, 1, std::max(frameCount(), 1));
    if (clamped == endFrame_) {
        if (frame != clamped)
            emit endFrameChanged();
        return;
    }
    endFrame_ = clamped;
    emit endFrameChanged();
    // The mirror case: with 20 to 50 set, an end of 10 pulls the start down to 10.
    if (startFrame_ > endFrame_) {
        startFrame_ = endFrame_;
        emit startFrameChanged();
    }
    rebuildTable();
}

void ReviewModel::setMinimumConfidence(int value) {
    // The limits match the three confidence levels 0, 1 and 2, and keep the narrowing cast below
    // from losing anything.
    const int clamped = std::clamp(value, 0, 2);
    if (clamped == settings_.minimumConfidence) {
        if (value != clamped)
            emit settingsValuesChanged();
        return;
    }
    settings_.minimumConfidence = static_cast<std::uint8_t>(clamped);
    emit settingsValuesChanged();
    settingsChanged();
}

void ReviewModel::setRadius(int value) {
    const int clamped = std::clamp(value, 0, 2);
    if (clamped == settings_.radius) {
        if (value != clamped)
            emit settingsValuesChanged();
        return;
    }
    settings_.radius = clamped;
    emit settingsValuesChanged();
    settingsChanged();
}

void ReviewModel::setBoxFraction(double value) {
    // NaN and infinity keep the current fraction. They also differ from it, so the signal below
    // still fires and the input field returns to the old value.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.04, 0.40) : boxFraction_;
    if (clamped == boxFraction_) {
        if (value != clamped)
            emit boxFractionChanged();
        return;
    }
    boxFraction_ = clamped;
    emit boxFractionChanged();
    // The size only affects the box drawn around the probe, so no measurement or table has to be
    // redone.
    emit derivedChanged();
}

void ReviewModel::setError(const QString& message) {
    if (message == error_)
        return;
    error_ = message;
    emit errorChanged();
}

void ReviewModel::setShareURL(const QUrl& url) {
    if (url == shareURL_)
        return;
    shareURL_ = url;
    emit shareURLChanged();
}

void ReviewModel::setRenaming(bool renaming) {
    if (renaming == renaming_)
        return;
    renaming_ = renaming;
    emit renamingChanged();
}

void ReviewModel::setObjectNameText(const QString& text) {
    if (text == objectNameText_)
        return;
    objectNameText_ = text;
    emit objectNameTextChanged();
}

// Playback -------------------------------------------------------------------

void ReviewModel::setPlaying(bool playing) {
    if (playing == playing_)
        return;
    // Set before scheduleStep(), which may call back with false when the current frame is the
    // last; that call must find the flag already true to switch it off again.
    playing_ = playing;
    emit playingChanged();
    if (playing_)
        scheduleStep();
    else
        playTimer_.stop();
}

void ReviewModel::scheduleStep() {
    const auto& frames = clip_.manifest.frames;
    const int next = frameIndex_ + 1;
    if (next < 1 || static_cast<std::size_t>(next) >= frames.size()) {
        setPlaying(false);
        return;
    }
    // The recorded pace, gaps included, but never faster than ~30 frames/s.
    const double wait = std::max(frames[static_cast<std::size_t>(next)].seconds() -
                                     frames[static_cast<std::size_t>(frameIndex_)].seconds(),
                                 0.033);
    // Two frames 0.1 seconds apart wait 100 ms, while frames 0.01 seconds apart wait the minimum
    // of 33 ms. The starting frame is remembered so that step() can tell whether it has been shown
    // or left in the meantime.
    playFrom_ = frameIndex_;
    playTimer_.start(static_cast<int>(std::lround(wait * 1000)));
}

// If the picture is late, or the user moved elsewhere, no frame is advanced and the timer is
// simply armed again from the current position.
void ReviewModel::step() {
    if (!playing_)
        return;
    // Only step once the frame that was current is on screen, so playback
    // never runs ahead of decoding.
    if (imageFrame_ == playFrom_ && frameIndex_ == playFrom_)
        seek(playFrom_ + 1);
    scheduleStep();
}

// State changes --------------------------------------------------------------

void ReviewModel::setFrameIndexValue(int index) {
    if (index != frameIndex_) {
        frameIndex_ = index;
        emit frameIndexChanged();
    }
    // Sent even for an unchanged index, so bindings that depend on several pieces of state are
    // read again after each seek.
    emit derivedChanged();
}

void ReviewModel::setImageValue(QImage image, int frame) {
    // Image and frame number change together before any signal, since canSample() and step()
    // compare that number with the current frame.
    image_ = std::move(image);
    imageFrame_ = frame;
    emit imageChanged();
    emit derivedChanged();
}

void ReviewModel::setMeasurementValue(Measurement measurement) {
    if (measurement == measurement_)
        return;
    measurement_ = std::move(measurement);
    emit measurementChanged();
}

void ReviewModel::setProbeValue(std::optional<NormalizedPoint> probe) {
    if (probe == probe_)
        return;
    probe_ = probe;
    emit probeChanged();
    emit derivedChanged();
}

// Only stores and signals; it starts neither a measurement nor a table build, so a caller that
// needs those has to ask for them.
void ReviewModel::setTracksValue(std::vector<ObjectTrack> tracks) {
    tracks_ = std::move(tracks);
    emit tracksChanged();
    emit derivedChanged();
}

void ReviewModel::setPendingSeedsValue(std::vector<ObjectSeed> seeds) {
    pendingSeeds_ = std::move(seeds);
    emit pendingSeedsChanged();
    emit derivedChanged();
}

void ReviewModel::setSelectedTrackIDValue(std::optional<platform::Uuid> id) {
    if (id != selectedTrackID_) {
        selectedTrackID_ = id;
        emit selectedTrackIDChanged();
    }
    emit derivedChanged();
}

void ReviewModel::setTrackingValue(bool tracking) {
    if (tracking == tracking_)
        return;
    tracking_ = tracking;
    emit trackingChanged();
    emit derivedChanged();
}

void ReviewModel::setProgressValue(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    emit progressChanged();
}

void ReviewModel::setBuildingTableValue(bool building) {
    if (building == buildingTable_)
        return;
    buildingTable_ = building;
    emit buildingTableChanged();
    emit derivedChanged();
}

void ReviewModel::setExportingValue(bool exporting) {
    if (exporting == exporting_)
        return;
    exporting_ = exporting;
    emit exportingChanged();
    emit derivedChanged();
}

void ReviewModel::setRowsValue(std::vector<AnalysisRow> rows) {
    rows_->setRows(std::move(rows));
    emit derivedChanged();
}

// Frames, taps and measurements ----------------------------------------------

void ReviewModel::load() {
    // Seeking to the current index is not a no-op: it requests the image even though the position
    // stays the same.
    seek(frameIndex_);
    rebuildTable();
}

void ReviewModel::seek(int index) {
    // For an empty recording both bounds are 0, so the index becomes 0 although no such frame
    // exists; the frame count is checked again below.
    const int target = std::clamp(index, 0, std::max(frameCount() - 1, 0));
    setFrameIndexValue(target);
    setProbeValue(std::nullopt);
    setMeasurementValue(Measurement::missing(MeasurementStatus::loading));

    // The number is copied into the callback. Stopping alone is not enough, because the old job
    // may already have finished with its result still on the way.
    const std::uint64_t revision = ++imageRevision_;
    imageTask_.request_stop();
    measureTask_.request_stop();
    // A recording without frames has no image to ask for.
    if (!worker_ || frameCount() == 0)
        return;

    submit(
        imageTask_,
        [target](ReviewWorker& worker, std::stop_token) { return toQImage(worker.image(target)); },
        [this, target, revision](Outcome<QImage> outcome) {
            if (outcome.cancelled || revision != imageRevision_)
                return;
            if (outcome.value) {
                setImageValue(std::move(*outcome.value), target);
                // The measurement waits for the picture, so its request goes out only for a frame
                // that is actually shown.
                refreshMeasurement();
            } else {
                // The empty image is still recorded under this frame, which lets playback move
                // past a frame that cannot be decoded, while canSample() stays false because the
                // image is null.
                setImageValue(QImage(), target);
                setError(outcome.error);
            }
        });
}

void ReviewModel::tap(QPointF point) {
    const NormalizedPoint p{point.x(), point.y()};
    // Taps are ignored while the picture is out of date or tracking runs, and when they fall
    // outside the image.
    if (!canSample() || !p.isInImage())
        return;
    setPlaying(false);
    setProbeValue(p);
    refreshMeasurement();
}

void ReviewModel::select(const QString& id) {
    // The selection must change first, because both the measurement and the table read the
    // selected track. Clearing the probe lets the new track's own point be measured.
    setSelectedTrackIDValue(platform::Uuid::parse(id.toStdString()));
    setProbeValue(std::nullopt);
    refreshMeasurement();
    rebuildTable();
}

void ReviewModel::settingsChanged() {
    refreshMeasurement();
    rebuildTable();
}

void ReviewModel::refreshMeasurement() {
    // Raised before the early returns below, so an older result cannot overwrite the withdrawn
    // status set there.
    const std::uint64_t revision = ++measurementRevision_;
    measureTask_.request_stop();
    if (!worker_)
        return;
    if (!probe_) {
        // Separation withdrew this frame's point: say why instead of sampling.
        if (const TrackPoint* p = currentTrackPoint()) {
            if (const auto withdrawn = withdrawalStatus(p->source)) {
                setMeasurementValue(Measurement::missing(*withdrawn));
                return;
            }
        }
    }
    const std::optional<NormalizedPoint> point = currentPoint();
    // Shown until the job answers: loading when there is a point to measure, otherwise a prompt to
    // tap an object.
    setMeasurementValue(
        Measurement::missing(point ? MeasurementStatus::loading : MeasurementStatus::tapAnObject));
    const int frame = frameIndex_;
    // Catches the empty recording, where the current index is 0 but there is no frame 0 to
    // measure.
    if (frame >= frameCount())
        return;
    submit(
        measureTask_,
        [frame, point, settings = settings_](ReviewWorker& worker, std::stop_token) {
            return worker.measure(frame, point, settings);
        },
        [this, revision](Outcome<Measurement> outcome) {
            // A failed measurement is dropped without an error message, as is one that was
            // cancelled or overtaken.
            if (outcome.cancelled || revision != measurementRevision_ || !outcome.value)
                return;
            setMeasurementValue(std::move(*outcome.value));
        });
}

void ReviewModel::cancelTableBuild() {
    // Raising the revision makes the callback of the running build return early, before it clears
    // the building flag, so the flag has to be cleared here.
    ++rowsRevision_;
    rowsTask_.request_stop();
    setBuildingTableValue(false);
}

void ReviewModel::rebuildTable() {
    const std::uint64_t revision = ++rowsRevision_;
    rowsTask_.request_stop();
    const ObjectTrack* track = selectedTrack();
    if (!worker_ || !track) {
        // Without a worker or a selected track there is nothing to compute. The rows of the
        // previous selection are removed so they cannot be taken for the current one.
        setRowsValue({});
        setBuildingTableValue(false);
        return;
    }
    setBuildingTableValue(true);
    // The fields count from 1 and the frames from 0: a range of 1 to 10 is passed on as 0 to 9.
    std::vector<std::int64_t> indices =
        FrameSelection::indices(frameCount(), startFrame_ - 1, endFrame_ - 1, frameStep_);
    submit(
        rowsTask_,
        [track = *track, indices = std::move(indices), settings = settings_](ReviewWorker& worker,
                                                                             std::stop_token stop) {
            return worker.rows(track, indices, settings, stop);
        },
        [this, revision](Outcome<std::vector<AnalysisRow>> outcome) {
            // An overtaken build leaves the building flag alone, because by then it belongs to the
            // newer request.
            if (outcome.cancelled || revision != rowsRevision_)
                return;
            if (outcome.value)
                setRowsValue(std::move(*outcome.value));
            else
                setError(outcome.error);
            setBuildingTableValue(false);
        });
}

// Stops playback, image, measurement, tracking and table work. An export is left running here; the
// destructor stops that one too.
void ReviewModel::stopWork() {
    setPlaying(false);
    imageTask_.request_stop();
    measureTask_.request_stop();
    trackTask_.request_stop();
    // A cancelled build publishes nothing, so it must not leave the table
    // marked as building.
    cancelTableBuild();
}

// Export ---------------------------------------------------------------------

void ReviewModel::exportTable(bool xlsx, bool allObjects) {
    if (!worker_)
        return;
    std::vector<ObjectTrack> list;
    if (allObjects) {
        if (!canExportAll())
            return;
        list = tracks_;
    } else {
        if (!canExport())
            return;
        // canExport() has just confirmed that a track is selected, so the pointer is not null.
        list.push_back(*selectedTrack());
    }
    if (list.empty())
        return;
    setPlaying(false);
    // Set before the job is submitted: canExport() and canExportAll() are false from now on, so a
    // second request is turned away until this one ends.
    setExportingValue(true);
    submit(
        exportTask_,
        [list = std::move(list), settings = settings_, first = startFrame_ - 1,
         last = endFrame_ - 1, step = frameStep_,
         xlsx](ReviewWorker& worker, std::stop_token stop) {
            return worker.exportTable(list, settings, first, last, step, xlsx, stop);
        },
        [this](Outcome<std::filesystem::path> outcome) {
            if (outcome.value)
                setShareURL(QUrl::fromLocalFile(QString::fromStdString(outcome.value->string())));
            else if (!outcome.cancelled)
                setError(outcome.error);
            // Cleared on success, failure and cancellation alike, or exporting would stay blocked.
            // A cancelled export reports neither a file nor an error.
            setExportingValue(false);
        });
}

} // namespace sorvane
