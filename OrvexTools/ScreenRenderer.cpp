/*
 * Drives the program's window through a fixed list of screens and saves each one as a PNG. The
 * constructor fills the list; each step has a name, an action that brings the screen up and, where
 * needed, a check that it is ready. start() then goes through the list by way of begin(), poll()
 * and grab(), joined by single-shot timers so that the event loop can run between them. The steps
 * form one long session in which each builds on the state the one before left, so moving or
 * removing a step affects those after it. The run ends with the finished signal, true after the
 * last picture and false on a failure.
 */
#include "OrvexTools/ScreenRenderer.h"

#include "OrvexTools/ToolChooserModel.h"
#include "platform/files/DocumentsFolder.h"
#include "SorvaneKit/Capture/qt/CaptureModel.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectView/qt/ObjectLibraryModel.h"
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"
#include "VantrelKit/ScanView/qt/HouseScanModel.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>
#include <QVector3D>

namespace orvex {

namespace {

// Time for bindings, image loading and layout to settle before a grab.
constexpr int settleMs = 600;
// The gap between two looks at a ready check. Some checks also move a stepped camera on, so this
// sets their filming pace as well.
constexpr int pollMs = 100;
// Writing the demo recording and tracking it take a few seconds; filming the
// house demo's video takes one to two minutes in a sanitizer build on a busy
// machine. Far more means something is stuck.
constexpr qint64 readyTimeoutMs = 300'000;
const QSize wide(1280, 860);
const QSize narrow(620, 1000);
const QSize tall(1280, 1800);
// Where the review has to fit by height as well: a medium window that stacks
// its panels and a short, wide one.
const QSize medium(900, 860);
const QSize shortWide(1280, 560);

// Reaches QML functions and C++ invokables alike by name. A null object or an unknown method gives
// false. The steps ignore that result, so a misspelt name shows itself as a wrong picture or as a
// check that times out.
bool call(QObject* object, const char* method) {
    return object && QMetaObject::invokeMethod(object, method);
}

// Setting an undeclared name on a QObject creates a dynamic property instead of failing, so these
// names have to match the QML and C++ declarations exactly.
void set(QObject* object, const char* property, const QVariant& value) {
    if (object)
        object->setProperty(property, value);
}

// The method is looked up by its name together with the types named in the Q_ARG values, so those
// types have to match the declared parameters.
template <typename... Args> bool call(QObject* object, const char* method, Args... args) {
    return object && QMetaObject::invokeMethod(object, method, args...);
}

// Opened from the interface thread to let held reconstructions go on.
struct ReconstructionGate {
    // Guards open. The waiting side tests the flag under this lock, so an opening between its test
    // and its wait cannot be missed.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    // Opening is one-way: nothing sets the flag back, so later sessions that share the gate run
    // through without a stop.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// The photo engine's session, its outputs held back once half of the work
// is reported until the gate opens (or the build is cancelled), so that
// the picture of a running reconstruction shows it half-way every time.
class HalfwayHeldSession : public vantrel::ObjectReconstruction::Session {
public:
    // Takes over the engine session and shares the gate with the step that will open it.
    HalfwayHeldSession(std::unique_ptr<Session> engine, std::shared_ptr<ReconstructionGate> gate)
        : engine_(std::move(engine)), gate_(std::move(gate)) {}
    void process(std::vector<platform::photogrammetry::ModelFileRequest> requests) override {
        engine_->process(std::move(requests));
    }
    // The engine is told first, then the gate is opened to wake a thread that may be waiting in
    // nextOutput(). Without the release that thread would go on waiting after the cancel.
    void cancel() override {
        engine_->cancel();
        gate_->release();
    }
    // The hold takes effect one call late. With progress reports of 0.3 and 0.5, both are returned
    // at once, so that the screen can show the half-way mark, and the call after the 0.5 waits for
    // the gate.
    std::optional<platform::photogrammetry::Output> nextOutput() override {
        if (holding_) {
            std::unique_lock lock(gate_->mutex);
            // The condition covers wake-ups without cause and lets the call pass at once if the
            // gate opened in the meantime.
            gate_->changed.wait(lock, [&] { return gate_->open; });
            holding_ = false;
        }
        std::optional<platform::photogrammetry::Output> next = engine_->nextOutput();
        // Other kinds of output and smaller fractions pass through unchanged. Once the gate is
        // open, a report past one half no longer sets the hold.
        if (next && next->kind == platform::photogrammetry::Output::Kind::requestProgress &&
            next->fraction >= 0.5) {
            std::lock_guard lock(gate_->mutex);
            holding_ = !gate_->open;
        }
        return next;
    }

private:
    std::unique_ptr<Session> engine_;
    std::shared_ptr<ReconstructionGate> gate_;
    // Has no lock of its own: cancel() leaves it alone, and it belongs to the thread that calls
    // nextOutput().
    bool holding_ = false;
};

} // namespace

// Builds the list of steps and touches no screen yet. The stored actions look their objects up
// when they run, because most of those objects do not exist at this point.
ScreenRenderer::ScreenRenderer(QQuickWindow* window, ToolChooserModel* chooser, QDir folder,
                               QObject* parent)
    : QObject(parent), window_(window), chooser_(chooser), folder_(std::move(folder)) {
    steps_ = {
        {QStringLiteral("chooser"), [this] { window_->resize(wide); }, {}},
        {QStringLiteral("chooser-narrow"), [this] { window_->resize(narrow); }, {}},
    };
    // These calls fix the order of the pictures. handedFileSteps() goes back to the motion tool
    // and clears what the house steps left open, so it stands between the house and the object
    // tool.
    motionSteps();
    houseSteps();
    houseScanSteps();
    houseReviewSteps();
    handedFileSteps();
    objectSteps();
}

// Searches the whole tree below the window and returns null when no such object exists. Steps call
// it afresh each time, since screens come and go and a kept pointer could outlive its object.
QObject* ScreenRenderer::find(const char* objectName) const {
    return window_->findChild<QObject*>(QString::fromLatin1(objectName));
}

// The review model hangs on the library as a property; the result is null while the library is
// missing or holds no review.
QObject* ScreenRenderer::review() const {
    QObject* library = find("sorvaneLibrary");
    return library ? library->property("review").value<QObject*>() : nullptr;
}

// The motion tool from its empty library through capture, replay and review to import and guide.
// The clip recorded on the way is deleted before the demo is made.
void ScreenRenderer::motionSteps() {
    const auto library = [this] {
        return find("sorvaneLibrary");
    };
    // The image is taken as current when its frame number has caught up with the selected frame
    // and the measurement has left "loading". Otherwise a grab could pair an old image with new
    // numbers.
    const auto imageShown = [this] {
        QObject* model = review();
        return model &&
               model->property("imageFrame").toInt() == model->property("frameIndex").toInt() &&
               model->property("measurementStatus").toString() != QStringLiteral("loading");
    };
    steps_.push_back({QStringLiteral("motion-library-empty"),
                      [this] {
                          window_->resize(wide);
                          chooser_->choose(OrvexTool::motion);
                      },
                      {}});
    // The capture screen first without a depth camera, then with the
    // simulated one in stepped time, so that its pictures and counters are
    // the same every time.
    // The screen just opened: the one before it may linger until the event
    // loop deletes it.
    const auto captureOn = [this](bool (sorvane::CaptureModel::*camera)() const) {
        // Takes a test such as simulated or replayed and returns a lookup for the first capture
        // model that passes it, or null while there is none. The test is what tells the new screen
        // from one that still lingers.
        return [this, camera]() -> sorvane::CaptureModel* {
            const auto models = window_->findChildren<sorvane::CaptureModel*>();
            for (sorvane::CaptureModel* model : models)
                if ((model->*camera)())
                    return model;
            return nullptr;
        };
    };
    const auto capture = captureOn(&sorvane::CaptureModel::simulated);
    // Has no ready check: without a camera there are no frames to wait for, and the settling time
    // is enough.
    steps_.push_back({QStringLiteral("motion-capture"),
                      [library] {
                          sorvane::CaptureModel::setDefaultCamera(std::nullopt);
                          set(library(), "capturing", true);
                      },
                      {}});
    steps_.push_back({QStringLiteral("motion-capture-ready"),
                      [library, capture] {
                          set(library(), "capturing", false);
                          // The camera is replaced while the capture screen is closed; setting
                          // "capturing" again then opens a screen with the new one.
                          sorvane::CaptureModel::setDefaultCamera(sorvane::CaptureModel::camera(
                              platform::depth::CameraChoice{}, /*steppedTime=*/true));
                          set(library(), "capturing", true);
                      },
                      [capture] {
                          // Depth is ready a few frames after the start.
                          if (capture() && !capture()->depthReady())
                              capture()->stepCamera(1);
                          // The check does work as well as look: each poll moves the stepped
                          // camera on by one frame until depth is there.
                          return capture() && capture()->depthReady();
                      }});
    steps_.push_back({QStringLiteral("motion-capture-recording"),
                      [capture] {
                          // Methods called directly on the model need this test; call() and set()
                          // do it themselves.
                          if (!capture())
                              return;
                          // Recording has to begin before the camera is stepped, or the 45 frames
                          // would pass unrecorded.
                          capture()->beginRecording();
                          capture()->stepCamera(45); // a second and a half
                      },
                      [capture] {
                          return capture() && capture()->frameCount() > 0;
                      }});
    // Saving may finish after stopRecording() returns, so the step waits for the clip's ID. The
    // replay step needs that ID to find the recording.
    steps_.push_back({QStringLiteral("motion-capture-saved"),
                      [capture] {
                          if (capture())
                              capture()->stopRecording();
                      },
                      [capture] {
                          return capture() && !capture()->savedClipID().isEmpty();
                      }});
    // Short windows scroll the screen rather than cut it off.
    steps_.push_back(
        {QStringLiteral("motion-capture-short"), [this] { window_->resize(shortWide); }, {}});
    // The recording just saved, played back as the camera.
    const auto saved = std::make_shared<QString>();
    const auto replaying = captureOn(&sorvane::CaptureModel::replayed);
    // The ID lives behind a shared pointer because this step fills it while running and
    // "motion-review" reads it later. Captured by value, the string would have been copied empty
    // when the list was built.
    steps_.push_back({QStringLiteral("motion-capture-replay"),
                      [this, library, capture, saved] {
                          // The ID is read before "capturing" is turned off, since afterwards the
                          // capture model that holds it may be gone.
                          window_->resize(wide);
                          *saved = capture() ? capture()->savedClipID() : QString();
                          set(library(), "capturing", false);
                          platform::depth::CameraChoice choice;
                          choice.kind = platform::depth::CameraChoice::Kind::replay;
                          // Points at the recording's own folder: the documents folder, then
                          // "Recordings", then the clip's ID.
                          choice.capture =
                              platform::documentsFolder() / "Recordings" / saved->toStdString();
                          sorvane::CaptureModel::setDefaultCamera(
                              sorvane::CaptureModel::camera(choice, /*steppedTime=*/true));
                          set(library(), "capturing", true);
                      },
                      [replaying] {
                          if (replaying() && !replaying()->depthReady())
                              replaying()->stepCamera(1);
                          return replaying() && replaying()->depthReady();
                      }});
    steps_.push_back({QStringLiteral("motion-review"),
                      [this, library, saved] {
                          window_->resize(wide);
                          // The recording leaves again, so that the library
                          // shots show the demo alone.
                          set(library(), "capturing", false);
                          // The default camera is static and outlasts the screen, so it is reset
                          // here rather than left on a recording that is about to be deleted.
                          sorvane::CaptureModel::setDefaultCamera(std::nullopt);
                          // Without a saved clip there is nothing to delete. Deletion takes two
                          // calls, the question and its confirmation, as it does for a user.
                          if (!saved->isEmpty()) {
                              call(library(), "requestDelete", Q_ARG(QString, *saved));
                              call(library(), "confirmDelete");
                          }
                          call(library(), "createDemo");
                      },
                      imageShown});
    steps_.push_back({QStringLiteral("motion-review-tapped"),
                      [this] { // Tile A's centre on the first frame.
                          call(review(), "tap", Q_ARG(QPointF, QPointF(0.25, 0.5)));
                      },
                      [this] {
                          // Waits for the status "ok", so the picture shows a finished measurement
                          // at the tapped point.
                          QObject* model = review();
                          return model && model->property("measurementStatus").toString() ==
                                              QStringLiteral("ok");
                      }});
    steps_.push_back(
        {QStringLiteral("motion-review-medium"), [this] { window_->resize(medium); }, {}});
    steps_.push_back(
        {QStringLiteral("motion-review-short"), [this] { window_->resize(shortWide); }, {}});
    // Continues from the point tapped two pictures earlier: the object is named first, then the
    // review moves to frame 45, and tracking starts last.
    steps_.push_back({QStringLiteral("motion-review-tracked"),
                      [this] {
                          QObject* model = review();
                          call(model, "addObject", Q_ARG(QString, QStringLiteral("Tile A")));
                          call(model, "seek", Q_ARG(int, 45));
                          call(model, "trackPendingObjects");
                          // Tall enough to show the distance table too.
                          window_->resize(tall);
                      },
                      [this, imageShown] {
                          QObject* model = review();
                          // The two flags alone could pass before the work has begun or after it
                          // came to nothing. The track count shows that there is a result, and
                          // imageShown() that the frame on display is the current one.
                          return model && !model->property("tracking").toBool() &&
                                 !model->property("buildingTable").toBool() &&
                                 model->property("trackCount").toInt() > 0 && imageShown();
                      }});
    steps_.push_back(
        {QStringLiteral("motion-review-narrow"), [this] { window_->resize(narrow); }, {}});
    steps_.push_back({QStringLiteral("motion-library"),
                      [this, library] {
                          window_->resize(wide);
                          call(library(), "closeReview");
                      },
                      {}});
    steps_.push_back(
        {QStringLiteral("motion-import"), [this] { call(find("importPicker"), "open"); }, {}});
    steps_.push_back({QStringLiteral("motion-guide"),
                      [this, library] {
                          // Rejecting the picker clears the previous picture's dialog; the next
                          // step turns the guide off in the same way.
                          call(find("importPicker"), "reject");
                          set(library(), "showHelp", true);
                      },
                      {}});
    steps_.push_back({QStringLiteral("motion-library-narrow"),
                      [this, library] {
                          set(library(), "showHelp", false);
                          window_->resize(narrow);
                      },
                      {}});
}

// The house tool's library: empty, with the demo open and closed, under the guide, with the delete
// question, and last the scan screen. The wide window is set again after each narrow picture.
void ScreenRenderer::houseSteps() {
    const auto library = [this] {
        return find("houseLibrary");
    };
    // Also false while the library does not exist yet, so it waits both for the screen to open and
    // for its work to end.
    const auto idle = [library] {
        return library() && !library()->property("working").toBool();
    };
    steps_.push_back({QStringLiteral("house-library-empty"),
                      [this] {
                          window_->resize(wide);
                          // The motion tool is still open here, so it is closed before the house
                          // tool is chosen.
                          chooser_->closeTool();
                          chooser_->choose(OrvexTool::house);
                      },
                      idle});
    steps_.push_back(
        {QStringLiteral("house-library-empty-narrow"), [this] { window_->resize(narrow); }, {}});
    // Opens the demo house. Being idle is not enough, because the library may look idle with
    // nothing open, so a selected house is required too.
    steps_.push_back({QStringLiteral("house-opened"),
                      [this, library] {
                          window_->resize(wide);
                          call(library(), "demo");
                      },
                      [idle, library] {
                          return idle() && library()->property("hasSelected").toBool();
                      }});
    steps_.push_back({QStringLiteral("house-library"), [library] { call(library(), "closeHouse"); },
                      [idle, library] {
                          // Expects exactly one house, the demo. A documents folder that already
                          // holds others keeps this check false until the time limit ends the run.
                          return idle() && library()->property("count").toInt() == 1 &&
                                 !library()->property("hasSelected").toBool();
                      }});
    steps_.push_back(
        {QStringLiteral("house-library-narrow"), [this] { window_->resize(narrow); }, {}});
    steps_.push_back({QStringLiteral("house-guide"),
                      [this, library] {
                          window_->resize(wide);
                          set(library(), "showGuide", true);
                      },
                      {}});
    steps_.push_back({QStringLiteral("house-delete"),
                      [library] {
                          set(library(), "showGuide", false);
                          QObject* model = library();
                          // The ID comes from the first entry of the library's list. With an empty
                          // list no question is asked, and the picture shows the plain library.
                          const QVariantList houses =
                              model ? model->property("houses").toList() : QVariantList();
                          if (!houses.isEmpty())
                              call(model, "requestDelete",
                                   Q_ARG(QString, houses.first().toMap().value("id").toString()));
                      },
                      {}});
    steps_.push_back({QStringLiteral("house-scan"),
                      [library] {
                          // Takes the delete question back before the scan opens, so that the demo
                          // stays and the dialog does not cover the new screen.
                          call(library(), "cancelDelete");
                          call(library(), "scan");
                      },
                      {}});
}

// One scan in stepped time, from the opening of the screen to the start of a second room. Frames
// are requested from the steps and their checks, so what is filmed does not depend on the speed of
// the machine.
void ScreenRenderer::houseScanSteps() {
    const auto library = [this] {
        return find("houseLibrary");
    };
    const auto view = [this] {
        return find("houseScanView");
    };
    // The screen just opened: the one before it may linger until the event
    // loop deletes it.
    const auto scan = [this]() -> vantrel::HouseScanModel* {
        for (vantrel::HouseScanModel* model : window_->findChildren<vantrel::HouseScanModel*>())
            if (model->simulated())
                return model;
        return nullptr;
    };
    // Empty while there is no simulated model, so a comparison with a phase name then simply
    // fails.
    const auto phase = [scan] {
        return scan() ? scan()->phase() : QString();
    };
    steps_.push_back({QStringLiteral("house-scan-start"),
                      [library] {
                          // The scan screen from the library pictures is closed first; the camera
                          // is set in between, and the new screen opens with it.
                          call(library(), "closeScan");
                          vantrel::HouseScanModel::setDefaultCamera(
                              vantrel::HouseScanModel::camera(platform::depth::CameraChoice{},
                                                              /*steppedTime=*/true));
                          call(library(), "scan");
                      },
                      [scan] {
                          return scan() != nullptr;
                      }});
    // The room as the camera's path first shows it, with what the capture
    // has recognised of it drawn over the picture.
    const auto filmed = std::make_shared<int>(0);
    // Films ten frames per poll until the room can be seen, with the running total kept in filmed
    // from one poll to the next.
    steps_.push_back({QStringLiteral("house-scan-scanning"),
                      [scan] {
                          if (scan())
                              scan()->start();
                      },
                      [this, scan, phase, filmed] {
                          // A phase name implies a model, so beyond this line scan() can be used
                          // without a test.
                          if (phase() != QStringLiteral("scanning"))
                              return false;
                          const auto& room = scan()->state().liveRoom;
                          QObject* outlines = find("roomOutlines");
                          // Asks the data and the drawing: at least two walls and one object
                          // recognised, and line segments on screen for them.
                          const bool seen = room && room->walls.size() >= 2 &&
                                            !room->objects.empty() && outlines &&
                                            outlines->property("segmentCount").toInt() > 0;
                          // Caps the filming at about 900 frames, which is 90 polls when each one
                          // adds ten. After that the check goes on looking without filming, and
                          // the time limit ends the run if nothing turns up.
                          if (seen || *filmed >= 900)
                              return seen;
                          *filmed += scan()->stepCamera(10);
                          return false;
                      }});
    steps_.push_back(
        {QStringLiteral("house-scan-narrow"), [this] { window_->resize(narrow); }, {}});
    steps_.push_back({QStringLiteral("house-scan-between"),
                      [this, scan] {
                          window_->resize(wide);
                          // Ends the first room, and the check waits until the scan has moved to
                          // the pause between rooms.
                          if (scan())
                              scan()->finishRoom();
                      },
                      [phase] {
                          return phase() == QStringLiteral("betweenRooms");
                      }});
    // A short, wide window scrolls the panel rather than cut it off.
    steps_.push_back(
        {QStringLiteral("house-scan-short"), [this] { window_->resize(shortWide); }, {}});
    steps_.push_back({QStringLiteral("house-scan-close"),
                      [this, view] {
                          window_->resize(wide);
                          // Asks to close, which brings up the discard question. The next step
                          // closes that question without discarding, so the scan can go on.
                          call(view(), "requestClose");
                      },
                      {}});
    // The second room begins where the first ended: the position is
    // confirmed again before its doorway.
    steps_.push_back({QStringLiteral("house-scan-orienting"),
                      [this, scan] {
                          call(find("discardConfirmation"), "close");
                          if (!scan())
                              return;
                          // The name is set before the next room is prepared, and three frames are
                          // then filmed so that the new phase has a picture.
                          scan()->setRoomName(QStringLiteral("Kitchen"));
                          scan()->prepareNextRoom();
                          scan()->stepCamera(3);
                      },
                      [phase] {
                          // Either phase will do, since those few frames may already have carried
                          // the scan past orienting.
                          return phase() == QStringLiteral("orienting") ||
                                 phase() == QStringLiteral("doorway");
                      }});
}

// The review of a filmed demo house: video, measuring, editing, removing, exporting and selecting
// by a click. The screens share one open review, so most steps begin by undoing what the step
// before put on show.
void ScreenRenderer::houseReviewSteps() {
    const auto library = [this] {
        return find("houseLibrary");
    };
    const auto model = [library]() -> QObject* {
        return library() ? library()->property("review").value<QObject*>() : nullptr;
    };
    // The view keeps its state in a separate object, and the steps work on that object for tabs,
    // dialogs and exports.
    const auto screen = [this]() -> QObject* {
        QObject* view = find("houseReviewView");
        return view ? view->property("screen").value<QObject*>() : nullptr;
    };
    const auto selectedID = [model] {
        return model() ? model()->property("selectedID").toString() : QString();
    };
    // The demo filmed by the simulated camera, its first object selected.
    steps_.push_back({QStringLiteral("house-review"),
                      [this, library] {
                          // The scan before leaves without saving.
                          call(find("houseScanView"), "discardScan");
                          call(library(), "closeScan");
                          // Removes the stepped camera set for the scan pictures, so that the
                          // default does not carry over into what follows.
                          vantrel::HouseScanModel::setDefaultCamera(std::nullopt);
                          call(find("houseAlert"), "close");
                          set(library(), "error", QString());
                          window_->resize(wide);
                          call(library(), "demoWithVideo");
                      },
                      [library, model] {
                          // An index of 0 or more means that a video has been loaded. Filming
                          // takes far longer than the library needs to open, so the check covers
                          // both.
                          return library() && !library()->property("working").toBool() && model() &&
                                 model()->property("loadedVideoIndex").toInt() >= 0;
                      }});
    // The video at the recorded view that shows the selected item best.
    steps_.push_back({QStringLiteral("house-review-video"),
                      [model, screen] {
                          set(screen(), "view", QStringLiteral("Video"));
                          call(model(), "findInVideo");
                      },
                      [model, screen] {
                          // The search may end without a hit, so the step waits for the marker too
                          // and not just for the search to stop.
                          return model() && !model()->property("findingVideo").toBool() &&
                                 screen()->property("hasMarker").toBool();
                      }});
    // Marking clears the selection; the editor and the confirmation come
    // back to the item selected before.
    const auto remembered = std::make_shared<QString>();
    // Tall, so that the marking section under the map is in view.
    steps_.push_back({QStringLiteral("house-review-measuring"),
                      [this, model, screen, selectedID, remembered] {
                          // The selection is stored before measuring begins, while there still is
                          // one to store.
                          window_->resize(tall);
                          *remembered = selectedID();
                          set(screen(), "view", QStringLiteral("Map"));
                          call(model(), "beginMeasurement");
                          // The two points differ in x alone, from -3.7 to -2.7, so the marked
                          // line has a length of 1.
                          call(model(), "addPoint", Q_ARG(QVector3D, QVector3D(-3.7f, 0, -1.15f)));
                          call(model(), "addPoint", Q_ARG(QVector3D, QVector3D(-2.7f, 0, -1.15f)));
                      },
                      {}});
    steps_.push_back({QStringLiteral("house-review-editor"),
                      [this, model, screen, remembered] {
                          window_->resize(wide);
                          // Measuring has to end before the item is selected again and its editor
                          // opened; the ID comes from the step before.
                          call(model(), "cancelMeasurement");
                          call(model(), "select", Q_ARG(QString, *remembered));
                          call(screen(), "editItem", Q_ARG(QString, *remembered));
                      },
                      {}});
    steps_.push_back({QStringLiteral("house-review-remove"),
                      [screen, selectedID] {
                          call(screen(), "cancelEdit");
                          // The ID is read when the step runs and names the item that the editor
                          // step selected. This asks the question and removes nothing; the next
                          // step cancels it.
                          call(screen(), "requestRemove", Q_ARG(QString, selectedID()));
                      },
                      {}});
    steps_.push_back({QStringLiteral("house-review-share"),
                      [screen] {
                          call(screen(), "cancelRemove");
                          call(screen(), "exportFile", Q_ARG(QString, QStringLiteral("inventory")),
                               Q_ARG(QString, QString()));
                      },
                      [model] {
                          // A share value appears when the export has produced something. Testing
                          // it along with "working" keeps the picture from being taken before the
                          // export starts.
                          return model() && !model()->property("working").toBool() &&
                                 !model()->property("share").toString().isEmpty();
                      }});
    // One room exported as its own house file.
    steps_.push_back({QStringLiteral("house-review-room-export"),
                      [this, model, screen] {
                          // The sheet is closed and, below, the share value emptied. A value left
                          // from the inventory would satisfy this step's check at once, before the
                          // new file exists.
                          call(find("reviewShareSheet"), "close");
                          set(model(), "share", QString());
                          const QVariantList rooms = screen()->property("rooms").toList();
                          // Without rooms no export starts, and the emptied share value then keeps
                          // the check false until the time limit.
                          if (!rooms.isEmpty())
                              call(screen(), "exportFile", Q_ARG(QString, QStringLiteral("house")),
                                   Q_ARG(QString, rooms.first().toMap().value("id").toString()));
                      },
                      [model] {
                          return model() && !model()->property("working").toBool() &&
                                 !model()->property("share").toString().isEmpty();
                      }});
    // The top view of the second room.
    steps_.push_back({QStringLiteral("house-review-top"),
                      [this, screen] {
                          call(find("reviewShareSheet"), "close");
                          set(screen(), "modeIndex", 2);
                          set(screen(), "roomIndex", 2);
                      },
                      {}});
    // A click in the middle of the 3D model selects what it hits there.
    steps_.push_back({QStringLiteral("house-review-map-tap"),
                      [this, model, screen] {
                          set(screen(), "modeIndex", 0);
                          set(screen(), "roomIndex", 0);
                          // Clears the selection so that whatever the picture shows as selected
                          // comes from the tap. There is no check, so a tap that hits nothing
                          // still gives a picture.
                          call(model(), "select", Q_ARG(QString, QString()));
                          QObject* canvas = find("houseCanvas");
                          QObject* coordinator =
                              canvas ? canvas->property("coordinator").value<QObject*>() : nullptr;
                          // The size is read at this moment because the tap is given in the
                          // canvas's own coordinates. On a canvas of 800 by 600 it lands at (400,
                          // 330), a little below the middle.
                          const qreal width = canvas ? canvas->property("width").toReal() : 0;
                          const qreal height = canvas ? canvas->property("height").toReal() : 0;
                          call(coordinator, "tap", Q_ARG(qreal, width / 2),
                               Q_ARG(qreal, height * 0.55), Q_ARG(qreal, width),
                               Q_ARG(qreal, height));
                      },
                      {}});
    // A click on the sofa in a video frame selects it.
    steps_.push_back({QStringLiteral("house-review-video-tap"),
                      [model, screen] {
                          set(screen(), "view", QStringLiteral("Video"));
                          // With the selection emptied first, the ID the check waits for can only
                          // come from the tap on the video.
                          call(model(), "select", Q_ARG(QString, QString()));
                          call(model(), "tapVideo", Q_ARG(QPointF, QPointF(0.5, 0.5)));
                      },
                      [model, screen] {
                          return model() && !model()->property("selectedID").toString().isEmpty() &&
                                 screen()->property("hasMarker").toBool();
                      }});
    steps_.push_back({QStringLiteral("house-review-narrow"),
                      [this, screen] {
                          set(screen(), "view", QStringLiteral("Map"));
                          window_->resize(narrow);
                      },
                      {}});
}

// The object tool: an empty library, the demo's review and export, a coloured scan and its photo
// model, then the scan screen. It comes last in the list.
void ScreenRenderer::objectSteps() {
    const auto library = [this] {
        return find("objectLibrary");
    };
    const auto review = [library]() -> QObject* {
        QObject* model = library();
        return model ? model->property("review").value<QObject*>() : nullptr;
    };
    // Asks for "loaded" as well, so the empty library is not pictured before its contents have
    // been read.
    const auto idle = [library] {
        return library() && library()->property("loaded").toBool() &&
               !library()->property("working").toBool();
    };
    steps_.push_back({QStringLiteral("object-library-empty"),
                      [this] {
                          window_->resize(wide);
                          chooser_->closeTool();
                          chooser_->choose(OrvexTool::object);
                      },
                      idle});
    steps_.push_back(
        {QStringLiteral("object-library-empty-narrow"), [this] { window_->resize(narrow); }, {}});
    // The demo opens in review once it is saved; the picture waits for its
    // surface to be loaded into the 3D view.
    steps_.push_back({QStringLiteral("object-review"),
                      [this, library] {
                          window_->resize(wide);
                          call(library(), "demo");
                      },
                      [idle, review] {
                          // Needs the library to be idle, a review to be open and its scene to
                          // have arrived, in that order, so nothing is read from a missing review.
                          return idle() && review() && review()->property("hasScene").toBool() &&
                                 !review()->property("loading").toBool();
                      }});
    steps_.push_back(
        {QStringLiteral("object-review-narrow"), [this] { window_->resize(narrow); }, {}});
    steps_.push_back({QStringLiteral("object-review-share"),
                      [this, review] {
                          window_->resize(wide);
                          call(review(), "exportFile", Q_ARG(QString, QStringLiteral("obj")));
                      },
                      [review] {
                          // Waits for the export to end with something to share, which is what
                          // fills the sheet.
                          return review() && !review()->property("exporting").toBool() &&
                                 !review()->property("share").toString().isEmpty();
                      }});
    steps_.push_back({QStringLiteral("object-library"),
                      [this, library] {
                          call(find("objectShareSheet"), "close");
                          call(library(), "closeReview");
                      },
                      [idle, library, review] {
                          // The review must be gone and the demo must be the one object in the
                          // library, so this picture has to come before the coloured scan adds
                          // another.
                          return idle() && !review() && library()->property("count").toInt() == 1;
                      }});
    steps_.push_back(
        {QStringLiteral("object-library-narrow"), [this] { window_->resize(narrow); }, {}});

    // A colored scan of the simulated vase, made in stepped time at a small
    // picture size (more than 20 photos in a second or two), opened in
    // review; its reconstruction runs on the photo engine, held half-way
    // for one picture, then finished for the textured model.
    auto gate = std::make_shared<ReconstructionGate>();
    // Does three things in a fixed order: make and save the scan, install the held sessions, open
    // the scan by its ID. The sessions have to be in place before the next step presses the build
    // button.
    steps_.push_back(
        {QStringLiteral("object-review-colored"),
         [this, library, gate] {
             window_->resize(wide);
             vantrel::ScriptedObjectScanOptions options;
             options.scene = platform::depth::sim::Scene::builtIn("object");
             options.path = vantrel::ObjectScanPath::aroundVase(6);
             options.videoFormat = platform::depth::VideoFormat{320, 240, 4};
             options.name = "Striped vase";
             // Saving into the shared store is what lets the library open the object by its ID
             // further down.
             options.saveObject = [](const vantrel::ObjectAsset& asset,
                                     const std::optional<std::filesystem::path>& images) {
                 vantrel::ObjectStore::shared().save(asset, images);
             };
             std::string id;
             try {
                 // Runs the whole scan before it returns, so the window does not react in the
                 // meantime. The timer for the first check starts after that.
                 id = vantrel::runScriptedObjectScan(std::move(options)).saved.id.text();
             } catch (const std::exception& e) {
                 fail(QStringLiteral("The object scan failed: ") + QString::fromUtf8(e.what()));
                 // Leaves before the library is asked to open an ID that was never set. The
                 // failure is already recorded, and the pending poll() stops on it.
                 return;
             }
             // Wraps each session the engine makes in one that stops half-way. All of them share
             // one gate, so opening it once frees every build.
             if (auto* model = qobject_cast<vantrel::ObjectLibraryModel*>(library()))
                 model->setReconstructionSessions(
                     [gate, engine = vantrel::ObjectReconstruction::engineSessions()](
                         const std::filesystem::path& input,
                         platform::photogrammetry::Configuration configuration) {
                         return std::make_unique<HalfwayHeldSession>(
                             engine(input, std::move(configuration)), gate);
                     });
             call(library(), "open", Q_ARG(QString, QString::fromStdString(id)));
         },
         [idle, review] {
             // The last condition waits until the build button can be used, as the next step
             // presses it.
             return idle() && review() && review()->property("hasScene").toBool() &&
                    !review()->property("loading").toBool() &&
                    review()->property("canBuildPhotoModel").toBool();
         }});
    // "clicked" is the button's signal. Invoking it by name emits it, and the handlers run as
    // after a real press.
    steps_.push_back({QStringLiteral("object-review-reconstructing"),
                      // Pressed as a person would, so that the screen
                      // brings the progress into view.
                      [this] { call(find("buildPhotoModel"), "clicked"); },
                      [this, review] {
                          // The limit of 0.5 matches the one in nextOutput() above. The held
                          // session keeps the progress there until the next step opens the gate,
                          // so the two numbers have to change together.
                          if (!review() || !review()->property("reconstructing").toBool() ||
                              review()->property("reconstructionProgress").toDouble() < 0.5)
                              return false;
                          // Scrolled down to the progress, as a person
                          // watching it would (an inactive window moves no
                          // keyboard focus, which scrolls it otherwise).
                          if (QObject* page = find("reviewPage"))
                              page->setProperty(
                                  "contentY",
                                  std::max(0.0, page->property("contentHeight").toDouble() -
                                                    page->property("height").toDouble()));
                          // The page was moved to its end, content height less visible height and
                          // at least 0: 1400 and 860 give 540, 700 and 860 give 0. Returning true
                          // leaves settleMs before the grab for this to be drawn.
                          return true;
                      }});
    // Opens the gate for the rest of the build. The check asks for the textured scene by name,
    // because the coloured one was already on show and a build that failed would also stop
    // reconstructing.
    steps_.push_back({QStringLiteral("object-review-photomodel"), [gate] { gate->release(); },
                      [review] {
                          return review() && !review()->property("reconstructing").toBool() &&
                                 review()->property("texturedScene").toBool() &&
                                 !review()->property("loading").toBool();
                      }});
    steps_.push_back({QStringLiteral("object-review-photomodel-narrow"),
                      [this] { window_->resize(narrow); },
                      {}});
    // Added at the end because the scan screen opens from the library once the photo model's
    // review is closed.
    objectScanSteps();
}

// Follows one object scan from the opening of its screen to the question whether to discard it. As
// in the house scan, the checks film the frames themselves.
void ScreenRenderer::objectScanSteps() {
    const auto library = [this] {
        return find("objectLibrary");
    };
    // The screen just opened: the one before it may linger until the event
    // loop deletes it.
    const auto scan = [this]() -> vantrel::ObjectScanModel* {
        for (vantrel::ObjectScanModel* model : window_->findChildren<vantrel::ObjectScanModel*>())
            if (model->simulated())
                return model;
        return nullptr;
    };
    const auto phase = [scan] {
        return scan() ? scan()->phase() : QString();
    };
    // The simulated camera in stepped time at a modest size, so that the
    // pictures are the same every time and quick to film.
    steps_.push_back({QStringLiteral("object-scan-start"),
                      [this, library] {
                          window_->resize(wide);
                          // From the photo model's review, as a person would.
                          call(library(), "closeReview");
                          // The camera is chosen between closing the review and opening the scan,
                          // so that the new screen starts with it.
                          vantrel::ObjectScanModel::setDefaultCamera(
                              vantrel::ObjectScanModel::builtInSceneCamera({960, 720, 10},
                                                                           /*steppedTime=*/true));
                          call(library(), "scan");
                      },
                      [scan] {
                          return scan() != nullptr;
                      }});
    // The box fitted round the vase from where the scene's path begins.
    const auto filmed = std::make_shared<int>(0);
    steps_.push_back({QStringLiteral("object-scan-positioning"),
                      [scan] {
                          if (!scan())
                              return;
                          // Name, distance and box size are all set before start(), so the scan
                          // begins with the fitted box instead of its defaults.
                          scan()->setName(QStringLiteral("Striped vase"));
                          scan()->setDistance(0.86);
                          scan()->setWidth(0.34);
                          scan()->setHeight(0.42);
                          scan()->setDepth(0.34);
                          scan()->start();
                      },
                      [this, scan, phase, filmed] {
                          if (phase() != QStringLiteral("positioning"))
                              return false;
                          QObject* region = find("objectRegion");
                          // The box has to be placed in the model and drawn in the view; either
                          // one alone would give a picture without it.
                          const bool placed = scan()->boxPlaced() && region &&
                                              region->property("segmentCount").toInt() > 0;
                          // Stops filming at about 200 frames, 40 polls of five, while the check
                          // itself goes on until the time limit.
                          if (placed || *filmed >= 200)
                              return placed;
                          *filmed += scan()->stepCamera(5);
                          return false;
                      }});
    steps_.push_back({QStringLiteral("object-scan-capturing"),
                      [scan] {
                          if (scan())
                              scan()->beginCapture();
                      },
                      [scan, phase, filmed] {
                          if (phase() != QStringLiteral("capturing"))
                              return false;
                          // More than one photo from more than one direction, so that both
                          // counters in the picture have visibly moved.
                          const bool counted = scan()->photoCount() > 1 && scan()->directions() > 1;
                          // filmed goes on counting from the positioning step. If that took 30
                          // frames, about 370 are left here before the filming stops.
                          if (counted || *filmed >= 400)
                              return counted;
                          *filmed += scan()->stepCamera(5);
                          return false;
                      }});
    steps_.push_back(
        {QStringLiteral("object-scan-narrow"), [this] { window_->resize(narrow); }, {}});
    steps_.push_back({QStringLiteral("object-scan-discard"),
                      [this] {
                          window_->resize(wide);
                          // Leaves the question open: this is the last step, and grab() closes the
                          // tool after it.
                          call(find("objectScanView"), "requestClose");
                      },
                      {}});
}

// Shows a house file that arrives while another tool is open: first the notice about it, then the
// file opened in the house tool.
void ScreenRenderer::handedFileSteps() {
    steps_.push_back({QStringLiteral("house-file-ready"),
                      [this] {
                          // A house file arrives while the motion tool is open.
                          call(find("houseLibrary"), "cancelDelete");
                          set(find("houseLibrary"), "error", QString());
                          window_->resize(wide);
                          chooser_->closeTool();
                          // The motion tool must be open before the URL is handed over; with the
                          // house tool open there would be no waiting file to show.
                          chooser_->choose(OrvexTool::motion);
                          chooser_->openURL(handedFile());
                      },
                      {}});
    steps_.push_back({QStringLiteral("house"),
                      [this] {
                          // Going back from the motion tool opens the queued house file.
                          chooser_->dismissQueuedNotice();
                          // The notice is dismissed first, then leaving the motion tool brings up
                          // the house tool with the file.
                          chooser_->closeTool();
                      },
                      [this] {
                          // Waits for the house by its name, which handedFile() writes into the
                          // file. The two texts have to stay the same.
                          QObject* library = find("houseLibrary");
                          return library && !library->property("working").toBool() &&
                                 library->property("selectedName").toString() ==
                                     QStringLiteral("Two rooms");
                      }});
}

// Writes the demo house to a file under a new name and returns its URL. The URL is returned after
// a failed write as well, but fail() has then recorded the error, and poll() ends the run before a
// picture is taken.
QUrl ScreenRenderer::handedFile() {
    const QString path = handed_.filePath(QStringLiteral("Two rooms.nestorvale"));
    try {
        vantrel::HouseDocument house = vantrel::DemoHouse::make();
        house.name = "Two rooms";
        // Clears the mark of the built-in demo, so that the file reads as a house of the user's
        // own.
        house.isDemo = false;
        vantrel::HouseArchive::write(house, std::nullopt, path.toStdString());
    } catch (const std::exception& failure) {
        fail(QStringLiteral("Could not write the example house file: %1")
                 .arg(QString::fromStdString(failure.what())));
    }
    return QUrl::fromLocalFile(path);
}

void ScreenRenderer::start() {
    // Creates the folder itself along with missing parents, and succeeds if it is already there.
    if (!folder_.mkpath(QStringLiteral("."))) {
        // Here finished(false) is sent from within start(), so a receiver has to be connected
        // before the call.
        fail(QStringLiteral("Could not create the folder %1.").arg(folder_.absolutePath()));
        return;
    }
    begin(0);
}

// Runs the step's action and plans the first look at it. The clock starts after the action, so a
// long one, such as the scripted object scan, does not use up the waiting time.
void ScreenRenderer::begin(std::size_t index) {
    current_ = index;
    steps_[current_].prepare();
    waiting_.start();
    QTimer::singleShot(settleMs, this, &ScreenRenderer::poll);
}

// Looks once and either plans the grab, gives up or plans the next look. The next timer is set
// after the check has returned, so a check that films frames cannot overlap with another.
void ScreenRenderer::poll() {
    // A step that failed while preparing has ended the run.
    if (!error_.isEmpty())
        return;
    const Step& step = steps_[current_];
    // A step without a check has settled by now and is grabbed next, about 600 ms after its
    // action. One with a check waits settleMs again once it passes, so it takes at least 1200 ms.
    if (!step.ready || step.ready()) {
        // Let the screen draw what the finished work published.
        QTimer::singleShot(step.ready ? settleMs : 0, this, &ScreenRenderer::grab);
        return;
    }
    // Tested after the ready check, so a screen that gets ready late but before this look still
    // counts.
    if (waiting_.elapsed() > readyTimeoutMs) {
        fail(QStringLiteral("The screen %1 did not get ready.").arg(step.name));
        return;
    }
    QTimer::singleShot(pollMs, this, &ScreenRenderer::poll);
}

void ScreenRenderer::grab() {
    const Step& step = steps_[current_];
    // Renders the window's present state and gives a null image when that is not possible, which
    // the test below catches.
    const QImage image = window_->grabWindow();
    const QString path = folder_.filePath(step.name + QStringLiteral(".png"));
    // The data goes to a temporary file that replaces the target on commit, so a failed write
    // leaves no half-finished picture and keeps an older one.
    QSaveFile file(path);
    // The order matters: a null image opens no file, and a failed save is not committed.
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") ||
        !file.commit()) {
        fail(QStringLiteral("Could not write %1.").arg(path));
        return;
    }
    // Added after the commit, so the list names finished files in the order of the steps.
    written_.append(path);
    if (current_ + 1 == steps_.size()) {
        // The open tool is closed before the signal, so its screen is told to go before the
        // receiver can end the program.
        chooser_->closeTool();
        emit finished(true);
        return;
    }
    begin(current_ + 1);
}

// Stores the message before the signal, so it is set when the receiver runs. It does not stop the
// caller, which has to return by itself; a timer still pending finds the message in poll().
void ScreenRenderer::fail(const QString& message) {
    error_ = message;
    emit finished(false);
}

} // namespace orvex
