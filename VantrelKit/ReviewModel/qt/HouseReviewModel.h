#pragma once

#include "platform/crypto/Uuid.h"
#include "VantrelKit/Models/DisplayUnit.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/Point3.h"
#include "VantrelKit/Models/VideoFrame.h"
#include "VantrelKit/ReviewModel/qt/MapMode.h"
#include "VantrelKit/ReviewModel/qt/ShareFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVector3D>
#include <stop_token>
#include <vector>

namespace vantrel {

class HouseRepository;
class VideoReader;

// The state behind the house review screen: one house under inspection and
// edit, the inventory's selection and filters, the marking of new objects on
// the surface mesh, the reference-video viewer and the export jobs.
//
// Lives on the interface thread. Every edit changes the document in memory at
// once and is then saved by a chain of background save jobs that reach the
// library strictly in change order. Video pictures are decoded by the
// VideoReader on a serial executor of their own; a picture is shown only if it
// answers the newest request (a revision counter) and was not cancelled.
//
// Values for QML: ids are upper-case UUID text, empty for none; `error`,
// `videoMessage` and `share` are empty when there is nothing to show.
class HouseReviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The house library makes one for the opened house.")

    Q_PROPERTY(vantrel::HouseDocument house READ house NOTIFY houseChanged)
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectedIDChanged)
    Q_PROPERTY(QString selectedRoomID READ selectedRoomIDText WRITE setSelectedRoomIDText NOTIFY
                   selectedRoomIDChanged)
    Q_PROPERTY(vantrel::review::MapMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(vantrel::DisplayUnit unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(int reset READ reset NOTIFY resetChanged)
    Q_PROPERTY(bool panning READ panning WRITE setPanning NOTIFY panningChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    // The finished export's local path; the sharing sheet clears it.
    Q_PROPERTY(QString share READ shareText WRITE setShareText NOTIFY shareChanged)
    Q_PROPERTY(bool measuring READ measuring WRITE setMeasuring NOTIFY measuringChanged)
    Q_PROPERTY(QList<QVector3D> points READ pointList NOTIFY pointsChanged)
    Q_PROPERTY(QString customName READ customName WRITE setCustomName NOTIFY customNameChanged)
    Q_PROPERTY(int videoIndex READ videoIndex NOTIFY videoIndexChanged)
    Q_PROPERTY(QImage videoImage READ videoImage NOTIFY videoImageChanged)
    Q_PROPERTY(bool hasVideoImage READ hasVideoImage NOTIFY videoImageChanged)
    Q_PROPERTY(int loadedVideoIndex READ loadedVideoIndex NOTIFY loadedVideoIndexChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(QString videoMessage READ videoMessage NOTIFY videoMessageChanged)
    Q_PROPERTY(bool findingVideo READ findingVideo NOTIFY findingVideoChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // Invalid until the first successful save.
    Q_PROPERTY(QDateTime savedAt READ savedAt NOTIFY savedAtChanged)

    Q_PROPERTY(QString measurementPrompt READ measurementPrompt NOTIFY pointsChanged)

public:
    enum class Export { house, inventory, model, mesh, video };
    Q_ENUM(Export)

    // The repository must outlive the model.
    HouseReviewModel(HouseDocument house, HouseRepository& repository, QObject* parent = nullptr);
    // Cancels the video jobs and waits for every running job, exports and
    // saves included, so that nothing outlives the model.
    ~HouseReviewModel() override;

    const HouseDocument& house() const { return house_; }
    const std::optional<platform::Uuid>& selectedID() const { return selectedID_; }
    QString selectedIDText() const;
    const std::optional<platform::Uuid>& selectedRoomID() const { return selectedRoomID_; }
    QString selectedRoomIDText() const;
    void setSelectedRoomID(const std::optional<platform::Uuid>& roomID);
    void setSelectedRoomIDText(const QString& roomID);
    MapMode mode() const { return mode_; }
    void setMode(MapMode mode);
    DisplayUnit unit() const { return unit_; }
    void setUnit(DisplayUnit unit);
    int revision() const { return revision_; }
    int reset() const { return reset_; }
    bool panning() const { return panning_; }
    void setPanning(bool panning);
    QString error() const { return error_; }
    void setError(const QString& message);
    bool working() const { return working_; }
    const std::optional<ShareFile>& share() const { return share_; }
    QString shareText() const;
    // Only clearing is meaningful: a share is made by an export.
    void setShareText(const QString& path);
    bool measuring() const { return measuring_; }
    void setMeasuring(bool measuring);
    const std::vector<Point3>& points() const { return points_; }
    QList<QVector3D> pointList() const;
    QString customName() const { return customName_; }
    void setCustomName(const QString& name);
    int videoIndex() const { return videoIndex_; }
    QImage videoImage() const { return videoImage_; }
    bool hasVideoImage() const { return !videoImage_.isNull(); }
    int loadedVideoIndex() const { return loadedVideoIndex_; }
    bool playing() const { return playing_; }
    // Starting walks through the frames at the recorded pace, never ahead of
    // the decoded pictures; it stops by itself on the last frame.
    void setPlaying(bool playing);
    QString videoMessage() const { return videoMessage_; }
    bool findingVideo() const { return findingVideo_; }
    QString search() const { return search_; }
    void setSearch(const QString& text);
    QDateTime savedAt() const { return savedAt_; }

    // Derived values.
    std::optional<HouseItem> selected() const;
    std::vector<HouseItem> visibleObjects() const;
    std::optional<VideoFrame> frame() const;
    QString measurementPrompt() const;
    // True once the video has been loaded (a house without frames never has one).
    bool hasVideoReader() const { return videoReader_ != nullptr; }

    // How long playback shows frame `index` before stepping on: the recorded
    // gap to the next frame, never less than 0.033 s (about 30 frames a
    // second); none when `index` is the last frame (or outside the list).
    static std::optional<double> playbackDelay(const std::vector<VideoFrame>& frames, int index);

    void select(const std::optional<platform::Uuid>& itemID);
    Q_INVOKABLE void select(const QString& itemID);

    Q_INVOKABLE void beginMeasurement();
    void addPoint(const Point3& point);
    Q_INVOKABLE void addPoint(const QVector3D& point);
    Q_INVOKABLE void saveMeasuredObject();
    // Takes back the last marked corner.
    Q_INVOKABLE void undoPoint();
    // Ends marking and forgets the marked corners.
    Q_INVOKABLE void cancelMeasurement();
    // Asks the 3D view to frame the whole house again.
    Q_INVOKABLE void fitInView();

    void updateItem(const platform::Uuid& itemID, const QString& name, const QString& notes);
    Q_INVOKABLE void updateItem(const QString& itemID, const QString& name, const QString& notes);
    void removeObject(const platform::Uuid& itemID);
    Q_INVOKABLE void removeObject(const QString& itemID);
    void renameRoom(const platform::Uuid& roomID, const QString& name);
    Q_INVOKABLE void renameRoom(const QString& roomID, const QString& name);
    Q_INVOKABLE void updateHouse(const QString& name, const QString& notes);
    // The house as a scan started from the review has saved it.
    void replaceAfterCapture(HouseDocument house);

    // Waits until the latest save job (and so every earlier one) has finished.
    Q_INVOKABLE void flush();

    void exportFile(Export kind, const std::optional<platform::Uuid>& roomID = std::nullopt);
    // `roomID` empty: the whole house.
    Q_INVOKABLE void exportFile(vantrel::HouseReviewModel::Export kind, const QString& roomID);

    Q_INVOKABLE void stop();

    Q_INVOKABLE void loadVideo();
    Q_INVOKABLE void seekVideo(int index);
    // `point` is a normalised point of the landscape picture (u, v in 0…1).
    Q_INVOKABLE void tapVideo(QPointF point);
    Q_INVOKABLE void findInVideo();

signals:
    void houseChanged();
    void selectedIDChanged();
    void selectedRoomIDChanged();
    void modeChanged();
    void unitChanged();
    void revisionChanged();
    void resetChanged();
    void panningChanged();
    void errorChanged();
    void workingChanged();
    void shareChanged();
    void measuringChanged();
    void pointsChanged();
    void customNameChanged();
    void videoIndexChanged();
    void videoImageChanged();
    void loadedVideoIndexChanged();
    void playingChanged();
    void videoMessageChanged();
    void findingVideoChanged();
    void searchChanged();
    void savedAtChanged();

private:
    struct ExportOutcome;

    void changed();
    void setSelectedID(const std::optional<platform::Uuid>& itemID);
    void setVideoMessage(const QString& message);
    void setFindingVideo(bool finding);
    void setWorking(bool working);
    void setLoadedVideo(int index, QImage image);
    void incrementReset();
    void playbackStep();
    void playbackTimeout();
    void finishExport(const ExportOutcome& outcome);
    // Applies a background job's answer through the event loop. A job that
    // has finished before its continuation is attached has that continuation
    // called at once, inside the very call that asked; an answer must never
    // land there (a seek would show its picture before a second seek could
    // supersede it).
    template <typename Apply> void later(Apply apply);

    HouseDocument house_;
    HouseRepository* repository_;
    std::optional<platform::Uuid> selectedID_;
    std::optional<platform::Uuid> selectedRoomID_;
    MapMode mode_ = MapMode::model;
    DisplayUnit unit_ = DisplayUnit::metres;
    int revision_ = 0;
    int reset_ = 0;
    bool panning_ = false;
    QString error_;
    bool working_ = false;
    std::optional<ShareFile> share_;
    bool measuring_ = false;
    std::vector<Point3> points_;
    QString customName_ = QStringLiteral("Custom object");
    int videoIndex_ = 0;
    QImage videoImage_;
    int loadedVideoIndex_ = -1;
    bool playing_ = false;
    QString videoMessage_;
    bool findingVideo_ = false;
    QString search_;
    QDateTime savedAt_;

    // Shared with the decoding jobs, which may still run when it is replaced.
    std::shared_ptr<VideoReader> videoReader_;
    // The running jobs: a stop source cancels one, a future awaits one.
    std::stop_source imageTask_;
    std::stop_source findTask_;
    QFuture<QString> saveTask_; // the save's failure message, empty on success
    std::uint64_t imageRevision_ = 0;

    // Serial executors: the VideoReader decodes one picture at a time, and
    // save jobs run one after another in the order the changes were made.
    QThreadPool videoPool_;
    QThreadPool savePool_;
    // Searches and exports, kept apart from the global pool so that the
    // destructor can wait for exactly them.
    QThreadPool workPool_;
    QTimer playbackTimer_;
    int playbackFrom_ = 0; // the frame whose successor playback shows next
};

} // namespace vantrel
