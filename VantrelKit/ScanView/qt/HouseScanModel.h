#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/depth_session/CameraChoice.h"
#include "platform/depth_session/DepthSession.h"
#include "VantrelKit/Capture/ScanModel.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/ScanView/qt/ScanCameraFeed.h"
#include "VantrelKit/ScanView/ScanScreenText.h"

#include <functional>
#include <memory>
#include <optional>
#include <QEventLoopLocker>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

class HouseRepository;

// The house scan screen's face of a ScanModel: every field the screen shows
// as a property, the screen's composed texts (ScanScreenText), and the
// scan's operations. It films with the program's camera (the simulated one
// films the built-in "house" scene and says so in `simulated` and
// `cameraDescription`), saves into the house library and, when the saved
// house is there, emits `saved` with its id.
//
// A model made in QML sets itself up when its declaration is complete:
// with `existing` it loads that house from the library to add rooms to it,
// with `replacing` as well it records that room again.
class HouseScanModel : public ScanCameraFeed {
    Q_OBJECT
    QML_ELEMENT

    // Upper-case id of the saved house to continue (empty: a new house) and
    // of its room to record again (empty: rooms are added).
    Q_PROPERTY(QString existing READ existing WRITE setExisting NOTIFY settingChanged)
    Q_PROPERTY(QString replacing READ replacing WRITE setReplacing NOTIFY settingChanged)

    Q_PROPERTY(bool continuing READ continuing NOTIFY settingChanged)
    Q_PROPERTY(bool replacingRoom READ replacingRoom NOTIFY settingChanged)

    // "ready", "orienting", "doorway", "scanning", "processing",
    // "betweenRooms", "saving" or "saved".
    Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(QString houseName READ houseName WRITE setHouseName NOTIFY stateChanged)
    Q_PROPERTY(QString roomName READ roomName WRITE setRoomName NOTIFY stateChanged)
    Q_PROPERTY(bool recordVideo READ recordVideo WRITE setRecordVideo NOTIFY stateChanged)
    Q_PROPERTY(QString instruction READ instruction NOTIFY stateChanged)
    Q_PROPERTY(int objectCount READ objectCount NOTIFY stateChanged)
    Q_PROPERTY(int meshCount READ meshCount NOTIFY stateChanged)
    Q_PROPERTY(int completedRoomCount READ completedRoomCount NOTIFY stateChanged)
    Q_PROPERTY(bool interrupted READ interrupted NOTIFY stateChanged)
    // The live capture view exists: closing asks first.
    Q_PROPERTY(bool started READ started NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // Close can be pressed (not while a room is processed or the house saved).
    Q_PROPERTY(bool canClose READ canClose NOTIFY stateChanged)
    // Empty when there is nothing to show; the alert clears it.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // Upper-case id of the house once saved; empty before.
    Q_PROPERTY(QString savedHouseID READ savedHouseID NOTIFY stateChanged)

    // The screen's texts and visible parts (see ScanScreenText).
    Q_PROPERTY(QString mode READ mode NOTIFY stateChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY stateChanged)
    Q_PROPERTY(bool showStartPanel READ showStartPanel NOTIFY stateChanged)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY stateChanged)
    Q_PROPERTY(QString startSubtitle READ startSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString continuingNote READ continuingNote NOTIFY stateChanged)
    Q_PROPERTY(bool showHouseName READ showHouseName NOTIFY stateChanged)
    Q_PROPERTY(QString roomFieldLabel READ roomFieldLabel NOTIFY stateChanged)
    Q_PROPERTY(bool roomFieldEditable READ roomFieldEditable NOTIFY stateChanged)
    Q_PROPERTY(QString replacingNote READ replacingNote NOTIFY stateChanged)
    Q_PROPERTY(bool showRecordVideo READ showRecordVideo NOTIFY stateChanged)
    Q_PROPERTY(QString startButton READ startButton NOTIFY stateChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY stateChanged)
    Q_PROPERTY(QString unsupportedNote READ unsupportedNote NOTIFY stateChanged)
    Q_PROPERTY(QString scanningLine READ scanningLine NOTIFY stateChanged)
    Q_PROPERTY(QString positionLabel READ positionLabel NOTIFY stateChanged)
    Q_PROPERTY(QString positionSymbol READ positionSymbol NOTIFY stateChanged)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY stateChanged)
    Q_PROPERTY(bool keepOpen READ keepOpen NOTIFY stateChanged)
    Q_PROPERTY(QString roomsCapturedLine READ roomsCapturedLine NOTIFY stateChanged)
    Q_PROPERTY(QString roomNames READ roomNames NOTIFY stateChanged)
    Q_PROPERTY(bool canAddRoom READ canAddRoom NOTIFY stateChanged)
    Q_PROPERTY(bool showDoorwayButton READ showDoorwayButton NOTIFY stateChanged)
    Q_PROPERTY(bool showFinishRoom READ showFinishRoom NOTIFY stateChanged)
    Q_PROPERTY(QString saveButton READ saveButton NOTIFY stateChanged)
    Q_PROPERTY(QString discardQuestion READ discardQuestion NOTIFY stateChanged)

public:
    // Made in QML: set up when the declaration is complete, on the shared
    // house library and the program's camera.
    explicit HouseScanModel(QObject* parent = nullptr);
    // Set up at once on `repository` (which must outlive the model) with
    // `camera` (none: the device has none). Stepped time: frames come only
    // from stepCamera() and the scan's timers follow frame time.
    HouseScanModel(std::unique_ptr<platform::depth::DepthSession> camera, QString description,
                   HouseRepository& repository, std::optional<HouseDocument> existing,
                   std::optional<platform::Uuid> replacing, bool steppedTime,
                   QObject* parent = nullptr);
    ~HouseScanModel() override;

    // The camera of the models QML creates, set by main() before the
    // screens load; none: the platform's own (none on this desktop build).
    static void setDefaultCamera(std::optional<Camera> camera) {
        programCamera_ = std::move(camera);
    }
    // The chosen camera: a simulated one films `choice`'s scene file or the
    // built-in "house" scene.
    static Camera camera(const platform::depth::CameraChoice& choice, bool steppedTime = false) {
        return sceneCamera(choice, sceneName, steppedTime);
    }

    QString existing() const { return existing_; }
    void setExisting(const QString& id);
    QString replacing() const { return replacing_; }
    void setReplacing(const QString& id);

    bool supported() const override;
    bool continuing() const { return setting_.continuing; }
    bool replacingRoom() const { return setting_.replacing; }

    QString phase() const;
    QString houseName() const;
    void setHouseName(const QString& name);
    QString roomName() const;
    void setRoomName(const QString& name);
    bool recordVideo() const { return state_.recordVideo; }
    void setRecordVideo(bool record);
    QString instruction() const;
    int objectCount() const { return state_.objectCount; }
    int meshCount() const { return state_.meshCount; }
    int completedRoomCount() const;
    bool interrupted() const { return state_.interrupted; }
    bool started() const { return state_.started; }
    bool busy() const { return state_.busy(); }
    bool canClose() const { return !state_.busy(); }
    QString error() const { return error_; }
    void setError(const QString& error);
    QString savedHouseID() const;

    QString mode() const { return text(text_.mode); }
    QString statusLine() const { return text(text_.statusLine); }
    bool showStartPanel() const { return text_.showStartPanel; }
    QString startTitle() const { return text(text_.startTitle); }
    QString startSubtitle() const { return text(text_.startSubtitle); }
    QString continuingNote() const { return text(text_.continuingNote); }
    bool showHouseName() const { return text_.showHouseName; }
    QString roomFieldLabel() const { return text(text_.roomFieldLabel); }
    bool roomFieldEditable() const { return text_.roomFieldEditable; }
    QString replacingNote() const { return text(text_.replacingNote); }
    bool showRecordVideo() const { return text_.showRecordVideo; }
    QString startButton() const { return text(text_.startButton); }
    bool canStart() const { return scan_ && text_.canStart; }
    QString unsupportedNote() const { return text(text_.unsupportedNote); }
    QString scanningLine() const { return text(text_.scanningLine); }
    QString positionLabel() const { return text(text_.positionLabel); }
    QString positionSymbol() const { return text(text_.positionSymbol); }
    QString progressLine() const { return text(text_.progressLine); }
    bool keepOpen() const { return text_.keepOpen; }
    QString roomsCapturedLine() const { return text(text_.roomsCapturedLine); }
    QString roomNames() const { return text(text_.roomNames); }
    bool canAddRoom() const { return text_.canAddRoom; }
    bool showDoorwayButton() const { return text_.showDoorwayButton; }
    bool showFinishRoom() const { return text_.showFinishRoom; }
    QString saveButton() const { return text(text_.saveButton); }
    QString discardQuestion() const { return text(text_.discardQuestion); }

    // The scan as last published, and the house once saved.
    const ScanState& state() const { return state_; }
    const std::optional<HouseDocument>& savedHouse() const { return state_.saved; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void finishRoom();
    Q_INVOKABLE void prepareNextRoom();
    Q_INVOKABLE void finishHouse();
    Q_INVOKABLE void handleBackground();
    Q_INVOKABLE void discard();

    platform::depth::FramePointer latestFrame() const override;

    void componentComplete() override;

signals:
    void settingChanged();
    void stateChanged();
    void errorChanged();
    // The scan's house is saved in the library; `houseID` upper-case.
    void saved(const QString& houseID);

protected:
    platform::depth::DepthSession* scanCamera() const override;
    void waitForScan() override;
    // Room capture and reference video both take each stepped frame.
    void takeSteppedFrame() override;

private:
    // The built-in scene a simulated camera films for the house tool.
    static constexpr const char* sceneName = "house";
    static inline std::optional<Camera> programCamera_;

    static QString text(const std::string& value) { return QString::fromStdString(value); }
    void setUp(std::unique_ptr<platform::depth::DepthSession> camera,
               std::optional<HouseDocument> existing, std::optional<platform::Uuid> replacing);
    void apply(const ScanState& state);
    void setFinishing(bool finishing);

    HouseRepository* repository_;
    QString existing_;
    QString replacing_;
    ScanScreenText::Setting setting_;
    ScanState state_;
    ScanScreenText text_;
    // The scan's own error as last published, so that an error the alert
    // cleared is not shown again by the next, unrelated change.
    std::optional<std::string> scanError_;
    QString error_;
    std::unique_ptr<QEventLoopLocker> finishing_;
    std::unique_ptr<ScanModel> scan_;
};

} // namespace vantrel
