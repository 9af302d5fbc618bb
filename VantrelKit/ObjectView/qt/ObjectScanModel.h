#pragma once

#include "platform/depth_session/CameraChoice.h"
#include "platform/depth_session/DepthSession.h"
#include "platform/depth_session/VideoFormat.h"
#include "VantrelKit/ObjectCapture/ObjectCaptureModel.h"
#include "VantrelKit/ScanView/qt/ScanCameraFeed.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

// The object scan screen's face of an ObjectCaptureModel: every published
// field as a property, the screen's composed texts and which of its panels
// and buttons apply in each phase, the slider ranges, and the scan's
// operations. It films with the program's camera (the simulated one films
// the built-in "object" scene and says so in `simulated` and
// `cameraDescription`), saves into the object library and, when the object
// is saved, emits `saved` with its id.
//
// A model made in QML sets itself up when its declaration is complete.
class ObjectScanModel : public ScanCameraFeed {
    Q_OBJECT
    QML_ELEMENT

    // Empty when the camera can capture surfaces.
    Q_PROPERTY(QString unsupportedNote READ unsupportedNote NOTIFY cameraChanged)

    // "ready", "positioning", "capturing", "interrupted", "saving" or "saved".
    Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY stateChanged)
    Q_PROPERTY(bool colored READ colored WRITE setColored NOTIFY stateChanged)
    // Metres, kept within the sliders' ranges.
    Q_PROPERTY(double distance READ distance WRITE setDistance NOTIFY stateChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY stateChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY stateChanged)
    Q_PROPERTY(double depth READ depth WRITE setDepth NOTIFY stateChanged)
    Q_PROPERTY(bool captureView READ captureView NOTIFY stateChanged)
    Q_PROPERTY(int photoCount READ photoCount NOTIFY stateChanged)
    Q_PROPERTY(int directions READ directions NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    // Empty when there is nothing to show; the alert clears it.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY stateChanged)
    // Upper-case id of the object once saved; empty before.
    Q_PROPERTY(QString savedObjectID READ savedObjectID NOTIFY stateChanged)
    // The box has been placed once (it can be locked) and is locked.
    Q_PROPERTY(bool boxPlaced READ boxPlaced NOTIFY stateChanged)
    Q_PROPERTY(bool boxLocked READ boxLocked NOTIFY stateChanged)

    // The screen's texts.
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY stateChanged)
    Q_PROPERTY(QString countsLine READ countsLine NOTIFY stateChanged)
    Q_PROPERTY(QString distanceText READ distanceText NOTIFY stateChanged)
    Q_PROPERTY(QString widthText READ widthText NOTIFY stateChanged)
    Q_PROPERTY(QString heightText READ heightText NOTIFY stateChanged)
    Q_PROPERTY(QString depthText READ depthText NOTIFY stateChanged)

    // What the screen shows and lets be pressed.
    Q_PROPERTY(bool showSetup READ showSetup NOTIFY stateChanged)
    Q_PROPERTY(bool showPositioning READ showPositioning NOTIFY stateChanged)
    Q_PROPERTY(bool showSaving READ showSaving NOTIFY stateChanged)
    Q_PROPERTY(bool showFinish READ showFinish NOTIFY stateChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY stateChanged)
    Q_PROPERTY(bool canLockBox READ canLockBox NOTIFY stateChanged)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY stateChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY stateChanged)
    // Close asks before it discards (anything but `ready`).
    Q_PROPERTY(bool closeAsks READ closeAsks NOTIFY stateChanged)

    Q_PROPERTY(double minimumDistance READ minimumDistance CONSTANT)
    Q_PROPERTY(double maximumDistance READ maximumDistance CONSTANT)
    Q_PROPERTY(double minimumSize READ minimumSize CONSTANT)
    Q_PROPERTY(double maximumSize READ maximumSize CONSTANT)

public:
    static constexpr double distanceRange[2] = {0.2, 3.0};
    static constexpr double sizeRange[2] = {0.1, 3.0};

    // Which panels the screen shows and what can be pressed, by phase.
    struct Rules {
        bool showSetup = false;       // the setup panel (no camera view yet)
        bool showPositioning = false; // status, the four sliders, "Lock box & scan"
        bool showSaving = false;      // the spinner and its texts
        bool showFinish = false;      // status, the coverage note, "Finish & save object"
        bool canStart = false;
        bool canLockBox = false;
        bool canFinish = false;
        bool canClose = false;
        bool closeAsks = false; // Close asks before it discards the scan
        friend bool operator==(const Rules&, const Rules&) = default;
    };
    static Rules rules(const ObjectCaptureState& state, bool supported);

    // Saves a finished object with a copy of its photo folder (when there
    // are photos); runs off the interface thread.
    using SaveObject =
        std::function<void(const ObjectAsset&, const std::optional<std::filesystem::path>&)>;

    // Made in QML: set up when the declaration is complete, on the shared
    // object store and the program's camera.
    explicit ObjectScanModel(QObject* parent = nullptr);
    // Set up at once with `camera` (none: the device has none), saving with
    // `save` and keeping the photos under `temporaryFolder` (empty: the
    // system's). Stepped time: frames come only from stepCamera() and the
    // tick follows frame time.
    ObjectScanModel(std::unique_ptr<platform::depth::DepthSession> camera, QString description,
                    SaveObject save, std::filesystem::path temporaryFolder, bool steppedTime,
                    QObject* parent = nullptr);
    // Shuts the scan down: timer stopped, camera paused, photos removed
    // unless they were saved.
    ~ObjectScanModel() override;

    // The camera of the models QML creates, set by main() before the
    // screens load; none: the platform's own (none on this desktop build).
    static void setDefaultCamera(std::optional<Camera> camera) {
        programCamera_ = std::move(camera);
    }
    // The chosen camera: a simulated one films `choice`'s scene file or the
    // built-in "object" scene.
    static Camera camera(const platform::depth::CameraChoice& choice, bool steppedTime = false) {
        return sceneCamera(choice, sceneName, steppedTime);
    }
    // A simulated camera filming the built-in "object" scene at one video
    // format only (its photos too), for pictures and screen tests that must
    // stay quick.
    static Camera builtInSceneCamera(platform::depth::VideoFormat format, bool steppedTime);

    bool supported() const override;
    QString unsupportedNote() const;

    QString phase() const;
    static QString phaseText(ObjectCapturePhase phase);
    QString name() const;
    void setName(const QString& name);
    bool colored() const { return state_.colored; }
    void setColored(bool colored);
    double distance() const { return state_.distance; }
    void setDistance(double metres);
    double width() const { return state_.width; }
    void setWidth(double metres);
    double height() const { return state_.height; }
    void setHeight(double metres);
    double depth() const { return state_.depth; }
    void setDepth(double metres);
    bool captureView() const { return state_.captureView; }
    int photoCount() const { return state_.photoCount; }
    int directions() const { return state_.directions; }
    QString status() const;
    QString error() const;
    void setError(const QString& error);
    QString savedObjectID() const;
    bool boxPlaced() const { return state_.box.has_value(); }
    bool boxLocked() const;

    QString modeLabel() const;
    QString countsLine() const;
    static QString metres(double value);
    QString distanceText() const { return metres(state_.distance); }
    QString widthText() const { return metres(state_.width); }
    QString heightText() const { return metres(state_.height); }
    QString depthText() const { return metres(state_.depth); }

    bool showSetup() const { return rules_.showSetup; }
    bool showPositioning() const { return rules_.showPositioning; }
    bool showSaving() const { return rules_.showSaving; }
    bool showFinish() const { return rules_.showFinish; }
    bool canStart() const { return rules_.canStart; }
    bool canLockBox() const { return rules_.canLockBox; }
    bool canFinish() const { return rules_.canFinish; }
    bool canClose() const { return rules_.canClose; }
    bool closeAsks() const { return rules_.closeAsks; }

    static double minimumDistance() { return distanceRange[0]; }
    static double maximumDistance() { return distanceRange[1]; }
    static double minimumSize() { return sizeRange[0]; }
    static double maximumSize() { return sizeRange[1]; }

    // The scan as last published, and the object once saved.
    const ObjectCaptureState& state() const { return state_; }
    const std::optional<ObjectAsset>& savedObject() const { return state_.saved; }
    // The photo folder's "Images" (none before start or once removed).
    std::optional<std::filesystem::path> images() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void beginCapture();
    Q_INVOKABLE void finish();
    // The program left the foreground.
    Q_INVOKABLE void interrupt();
    Q_INVOKABLE void discard();

    platform::depth::FramePointer latestFrame() const override;

    void componentComplete() override;

signals:
    void stateChanged();
    // The object is saved in the library; `objectID` upper-case.
    void saved(const QString& objectID);

protected:
    platform::depth::DepthSession* scanCamera() const override;
    // The photos, saving and removing the photos.
    void waitForScan() override;

private:
    // The built-in scene a simulated camera films for the object tool.
    static constexpr const char* sceneName = "object";
    static inline std::optional<Camera> programCamera_;

    void setUp(std::unique_ptr<platform::depth::DepthSession> camera, SaveObject save,
               std::filesystem::path temporaryFolder);
    void apply(const ObjectCaptureState& state);
    void applySize(double width, double height, double depth);

    bool supported_ = false;
    // A camera could not be opened: said once the screen is up.
    QString openingError_;
    ObjectCaptureState state_;
    Rules rules_ = rules(state_, false);
    std::unique_ptr<ObjectCaptureModel> scan_;
};

} // namespace vantrel
