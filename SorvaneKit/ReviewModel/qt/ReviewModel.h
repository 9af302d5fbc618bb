#pragma once

#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"
#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/Models/NormalizedBox.h"
#include "SorvaneKit/Models/NormalizedPoint.h"
#include "SorvaneKit/Models/ObjectTrack.h"
#include "SorvaneKit/Models/SamplingSettings.h"
#include "SorvaneKit/ReviewModel/ObjectSeed.h"
#include "SorvaneKit/ReviewModel/qt/AnalysisRowListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <stop_token>
#include <vector>

namespace sorvane {

class ReviewWorker;

// Everything the review screen shows for one recording, and its operations.
// Lives on the interface thread; every file, image, depth and tracker job runs
// in the recording's ReviewWorker on a serial executor, and a result is
// applied only if it still answers the newest request (revision counters) and
// was not cancelled.
//
// Values for QML: points and boxes are normalized image coordinates (QPointF,
// QRectF); "none" is an invalid QPointF/QRectF together with the has* flag.
// Tracks and queued seeds are lists of maps with the keys id (upper-case UUID
// text), name, colorIndex (-1 when none), and for seeds also frame (0-based);
// overlays are maps with id, name, box (QRectF), ambiguous, queued and
// colorIndex. The measurement is a map with range, axialDepth, confidence
// (undefined when absent), validPixels, spread and status. What the screen
// makes of them (colours, labels, texts) is the ReviewPresenter's.
class ReviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A review model is created for a recording by the library.")

    // The recording.
    Q_PROPERTY(QString clipName READ clipName CONSTANT)
    Q_PROPERTY(QString clipID READ clipID CONSTANT)
    Q_PROPERTY(bool isDemo READ isDemo CONSTANT)
    Q_PROPERTY(int frameCount READ frameCount CONSTANT)
    Q_PROPERTY(QUrl movieURL READ movieURL CONSTANT)
    Q_PROPERTY(bool hasWorker READ hasWorker CONSTANT)

    // Observable state.
    Q_PROPERTY(int frameIndex READ frameIndex NOTIFY frameIndexChanged)
    Q_PROPERTY(double currentSeconds READ currentSeconds NOTIFY frameIndexChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(int imageFrame READ imageFrame NOTIFY imageChanged)
    Q_PROPERTY(QVariantMap measurement READ measurementMap NOTIFY measurementChanged)
    Q_PROPERTY(QString measurementStatus READ measurementStatus NOTIFY measurementChanged)
    Q_PROPERTY(bool hasProbe READ hasProbe NOTIFY probeChanged)
    Q_PROPERTY(QPointF probe READ probePoint NOTIFY probeChanged)
    Q_PROPERTY(QVariantList tracks READ trackList NOTIFY tracksChanged)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY tracksChanged)
    Q_PROPERTY(QVariantList pendingSeeds READ seedList NOTIFY pendingSeedsChanged)
    Q_PROPERTY(int pendingSeedCount READ pendingSeedCount NOTIFY pendingSeedsChanged)
    Q_PROPERTY(QString selectedTrackID READ selectedTrackID NOTIFY selectedTrackIDChanged)
    Q_PROPERTY(sorvane::AnalysisRowListModel* rows READ rows CONSTANT)
    Q_PROPERTY(int frameStep READ frameStep WRITE setFrameStep NOTIFY frameStepChanged)
    Q_PROPERTY(int startFrame READ startFrame WRITE setStartFrame NOTIFY startFrameChanged)
    Q_PROPERTY(int endFrame READ endFrame WRITE setEndFrame NOTIFY endFrameChanged)
    // Sampling settings: minimum confidence 0…2, radius 0…2 (range fixed).
    Q_PROPERTY(int minimumConfidence READ minimumConfidence WRITE setMinimumConfidence NOTIFY
                   settingsValuesChanged)
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY settingsValuesChanged)
    Q_PROPERTY(double boxFraction READ boxFraction WRITE setBoxFraction NOTIFY boxFractionChanged)
    Q_PROPERTY(bool tracking READ tracking NOTIFY trackingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool buildingTable READ buildingTable NOTIFY buildingTableChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    // Empty when there is nothing to show; QML clears it when the alert closes.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // Empty when there is nothing to share; the sharing sheet clears it.
    Q_PROPERTY(QUrl shareURL READ shareURL WRITE setShareURL NOTIFY shareURLChanged)
    Q_PROPERTY(bool renaming READ renaming WRITE setRenaming NOTIFY renamingChanged)
    Q_PROPERTY(
        QString objectName READ objectNameText WRITE setObjectNameText NOTIFY objectNameTextChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)

    // Derived values; they change with the state they are made of (the
    // NOTIFY signal is emitted whenever any input may have changed).
    Q_PROPERTY(QString selectedTrackName READ selectedTrackName NOTIFY derivedChanged)
    Q_PROPERTY(bool hasCurrentPoint READ hasCurrentPoint NOTIFY derivedChanged)
    Q_PROPERTY(QPointF currentPoint READ currentPointValue NOTIFY derivedChanged)
    Q_PROPERTY(bool hasSelectionBox READ hasSelectionBox NOTIFY derivedChanged)
    Q_PROPERTY(QRectF selectionBox READ selectionBoxValue NOTIFY derivedChanged)
    // Source word of the selected track's point on this frame; empty if none.
    Q_PROPERTY(QString currentPointSource READ currentPointSource NOTIFY derivedChanged)
    Q_PROPERTY(bool canSample READ canSample NOTIFY derivedChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY derivedChanged)
    Q_PROPERTY(bool canExportAll READ canExportAll NOTIFY derivedChanged)
    Q_PROPERTY(QString nextObjectName READ nextObjectName NOTIFY derivedChanged)
    // The other objects' boxes on this frame: every track but the selected
    // one, then the seeds queued on this frame.
    Q_PROPERTY(QVariantList overlays READ overlays NOTIFY derivedChanged)

public:
    // Opens the recording's worker (a failure goes to `error` and the model
    // works without one) and reads its tracks.
    explicit ReviewModel(Clip clip, ClipStorage storage = ClipStorage(), QObject* parent = nullptr);
    // Cancels and waits for the worker's running job.
    ~ReviewModel() override;

    QString clipName() const;
    QString clipID() const;
    bool isDemo() const { return clip_.manifest.isDemo; }
    int frameCount() const { return static_cast<int>(clip_.manifest.frames.size()); }
    QUrl movieURL() const;
    bool hasWorker() const { return worker_ != nullptr; }

    int frameIndex() const { return frameIndex_; }
    double currentSeconds() const;
    QImage image() const { return image_; }
    int imageFrame() const { return imageFrame_; }
    QVariantMap measurementMap() const;
    QString measurementStatus() const;
    bool hasProbe() const { return probe_.has_value(); }
    QPointF probePoint() const;
    QVariantList trackList() const;
    int trackCount() const { return static_cast<int>(tracks_.size()); }
    QVariantList seedList() const;
    int pendingSeedCount() const { return static_cast<int>(pendingSeeds_.size()); }
    QString selectedTrackID() const;
    AnalysisRowListModel* rows() const { return rows_; }
    int frameStep() const { return frameStep_; }
    void setFrameStep(int step);
    int startFrame() const { return startFrame_; }
    void setStartFrame(int frame);
    int endFrame() const { return endFrame_; }
    void setEndFrame(int frame);
    int minimumConfidence() const { return settings_.minimumConfidence; }
    void setMinimumConfidence(int value);
    int radius() const { return static_cast<int>(settings_.radius); }
    void setRadius(int value);
    double boxFraction() const { return boxFraction_; }
    void setBoxFraction(double value);
    bool tracking() const { return tracking_; }
    double progress() const { return progress_; }
    bool buildingTable() const { return buildingTable_; }
    bool exporting() const { return exporting_; }
    QString error() const { return error_; }
    void setError(const QString& message);
    QUrl shareURL() const { return shareURL_; }
    void setShareURL(const QUrl& url);
    bool renaming() const { return renaming_; }
    void setRenaming(bool renaming);
    QString objectNameText() const { return objectNameText_; }
    void setObjectNameText(const QString& text);
    bool playing() const { return playing_; }
    // Starting walks through the frames at the recorded pace, never ahead of
    // the decoded images; stops by itself after the last frame.
    void setPlaying(bool playing);

    QString selectedTrackName() const;
    bool hasCurrentPoint() const { return currentPoint().has_value(); }
    QPointF currentPointValue() const;
    bool hasSelectionBox() const { return selectionBox().has_value(); }
    QRectF selectionBoxValue() const;
    QString currentPointSource() const;
    bool canSample() const;
    bool canExport() const;
    bool canExportAll() const;
    QString nextObjectName() const;
    QVariantList overlays() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void seek(int index);
    Q_INVOKABLE void tap(QPointF point);
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void settingsChanged();
    Q_INVOKABLE void refreshMeasurement();
    Q_INVOKABLE void rebuildTable();
    Q_INVOKABLE void exportTable(bool xlsx, bool allObjects);
    Q_INVOKABLE void renameSelected();
    Q_INVOKABLE void deleteTrack();
    Q_INVOKABLE void stopWork();

    Q_INVOKABLE void addObject(const QString& name);
    Q_INVOKABLE void removePendingObject(const QString& id);
    Q_INVOKABLE void trackPendingObjects();
    Q_INVOKABLE void continueSelectedTrack();
    Q_INVOKABLE void correctFrame();
    Q_INVOKABLE void cancelTracking();
    // `replacing`: the track being continued (its id is the seeds' id).
    void runTracking(std::vector<ObjectSeed> seeds, std::optional<ObjectTrack> replacing);

    // For tests and the C++ side.
    const std::vector<ObjectTrack>& trackValues() const { return tracks_; }
    const std::vector<ObjectSeed>& pendingSeedValues() const { return pendingSeeds_; }
    const Measurement& measurementValue() const { return measurement_; }
    const std::optional<NormalizedPoint>& probeValue() const { return probe_; }
    const SamplingSettings& settings() const { return settings_; }
    const ObjectTrack* selectedTrack() const;
    const TrackPoint* currentTrackPoint() const;
    std::optional<NormalizedPoint> currentPoint() const;
    std::optional<NormalizedBox> selectionBox() const;

signals:
    void frameIndexChanged();
    void imageChanged();
    void measurementChanged();
    void probeChanged();
    void tracksChanged();
    void pendingSeedsChanged();
    void selectedTrackIDChanged();
    void frameStepChanged();
    void startFrameChanged();
    void endFrameChanged();
    void settingsValuesChanged();
    void boxFractionChanged();
    void trackingChanged();
    void progressChanged();
    void buildingTableChanged();
    void exportingChanged();
    void errorChanged();
    void shareURLChanged();
    void renamingChanged();
    void objectNameTextChanged();
    void playingChanged();
    void derivedChanged();

private:
    template <typename T> struct Outcome;

    // Runs `job(worker, token)` on the serial executor under a fresh stop
    // source kept in `slot`, then `apply(outcome)` on the interface thread.
    template <typename Job, typename Apply>
    void submit(std::stop_source& slot, Job job, Apply apply);

    // State changes; each emits its signals, and derivedChanged.
    void setFrameIndexValue(int index);
    void setImageValue(QImage image, int frame);
    void setMeasurementValue(Measurement measurement);
    void setProbeValue(std::optional<NormalizedPoint> probe);
    void setTracksValue(std::vector<ObjectTrack> tracks);
    void setPendingSeedsValue(std::vector<ObjectSeed> seeds);
    void setSelectedTrackIDValue(std::optional<platform::Uuid> id);
    void setTrackingValue(bool tracking);
    void setProgressValue(double progress);
    void setBuildingTableValue(bool building);
    void setExportingValue(bool exporting);
    void setRowsValue(std::vector<AnalysisRow> rows);

    // Stores `tracks` in the recording's tracks file; false (and `error`
    // set) when that fails.
    bool storeTracks(const std::vector<ObjectTrack>& tracks);
    void cancelTableBuild();
    void scheduleStep();
    void step();

    Clip clip_;
    ClipStorage storage_;
    std::shared_ptr<ReviewWorker> worker_;

    int frameIndex_ = 0;
    QImage image_;
    int imageFrame_ = -1;
    Measurement measurement_ = Measurement::missing(MeasurementStatus::tapAnObject);
    std::optional<NormalizedPoint> probe_;
    std::vector<ObjectTrack> tracks_;
    std::vector<ObjectSeed> pendingSeeds_;
    std::optional<platform::Uuid> selectedTrackID_;
    AnalysisRowListModel* rows_;
    int frameStep_ = 1;
    int startFrame_ = 1;
    int endFrame_ = 0;
    SamplingSettings settings_;
    double boxFraction_ = 0.12;
    bool tracking_ = false;
    double progress_ = 0;
    bool buildingTable_ = false;
    bool exporting_ = false;
    QString error_;
    QUrl shareURL_;
    bool renaming_ = false;
    QString objectNameText_;
    bool playing_ = false;

    std::stop_source imageTask_;
    std::stop_source measureTask_;
    std::stop_source rowsTask_;
    std::stop_source trackTask_;
    std::stop_source exportTask_;
    std::uint64_t imageRevision_ = 0;
    std::uint64_t measurementRevision_ = 0;
    std::uint64_t rowsRevision_ = 0;
    // Tells progress reports of a finished pass from those of the running one.
    std::uint64_t passRevision_ = 0;

    // Playback: the frame that was current when the wait began.
    QTimer playTimer_;
    int playFrom_ = 0;

    // One thread: the worker's operations run one at a time, in request
    // order. Declared last so that it is torn down first.
    QThreadPool pool_;
};

} // namespace sorvane
