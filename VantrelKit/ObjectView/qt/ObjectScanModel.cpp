/*
 * Presents an object scan to a Qt interface. Setters and commands go to scan_, which reports its
 * whole state to apply(); that keeps a copy, derives the rules for panels and buttons and emits
 * stateChanged(), and the getters read the copy. The scan is made in setUp(), called either by the
 * constructor that takes a camera or later by componentComplete(). Until then scan_ is null, so
 * commands do nothing and getters answer from the initial state.
 */
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"

#include "platform/depth_session/simulated/SimulatedDepthSession.h"
#include "SorvaneKit/Capture/qt/InterfaceExecutor.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <QDir>
#include <utility>

namespace vantrel {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A slider's value within its range; none for a value that is no number.
std::optional<double> clamped(double value, const double (&range)[2]) {
    // Needed before the clamp: std::clamp hands a NaN back unchanged, since its comparisons are
    // false, and would turn an infinity into an end of the range.
    if (!std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, range[0], range[1]);
}

} // namespace

// Leaves scan_ empty; componentComplete() sets it up once the properties have been assigned.
ObjectScanModel::ObjectScanModel(QObject* parent) : ScanCameraFeed(sceneName, parent) {}

ObjectScanModel::ObjectScanModel(std::unique_ptr<platform::depth::DepthSession> camera,
                                 QString description, SaveObject save,
                                 std::filesystem::path temporaryFolder, bool steppedTime,
                                 QObject* parent)
    : ScanCameraFeed(sceneName, std::move(description), steppedTime, parent) {
    // The signals which setUp() emits here come before an owner can connect, so the owner has to
    // read the first state from the getters.
    setUp(std::move(camera), std::move(save), std::move(temporaryFolder));
}

ObjectScanModel::~ObjectScanModel() {
    // The scan stops its camera and queues here, before the model's signals
    // and the interface executor's target go away.
    scan_.reset();
}

ObjectScanModel::Camera ObjectScanModel::builtInSceneCamera(platform::depth::VideoFormat format,
                                                            bool steppedTime) {
    Camera camera;
    camera.steppedTime = steppedTime;
    // Captures by value, so the function can be called after this one has returned. Each call
    // builds a fresh scene and session.
    camera.open = [format, steppedTime]() -> std::unique_ptr<platform::depth::DepthSession> {
        platform::depth::sim::Scene scene = platform::depth::sim::Scene::builtIn(sceneName);
        scene.videoFormats = {format};
        platform::depth::sim::SimulationOptions options;
        options.steppedTime = steppedTime;
        // Must be read before the scene is moved into the session in the next statement.
        options.seed = scene.seed;
        return std::make_unique<platform::depth::sim::SimulatedDepthSession>(std::move(scene),
                                                                             options);
    };
    camera.description = builtInSceneDescription(sceneName);
    return camera;
}

void ObjectScanModel::componentComplete() {
    // A null session is passed on as well: setUp() then builds a scan that counts as unsupported,
    // and error() can show openingError_.
    std::unique_ptr<platform::depth::DepthSession> session =
        openCamera(programCamera_, openingError_);
    setUp(std::move(session), {}, {});
}

void ObjectScanModel::setUp(std::unique_ptr<platform::depth::DepthSession> camera, SaveObject save,
                            std::filesystem::path temporaryFolder) {
    // Order matters here: the clock needs the interface executor, and supported_ must be set
    // before apply(), because the rules are worked out from it.
    ObjectCaptureModel::Environment environment;
    environment.camera = std::move(camera);
    environment.interfaceThread = sorvane::interfaceExecutor(this);
    environment.clock = makeClock(environment.interfaceThread);
    environment.saveObject = std::move(save);
    environment.temporaryFolder = temporaryFolder.empty()
                                      ? std::filesystem::path(QDir::tempPath().toStdString())
                                      : std::move(temporaryFolder);
    // A desktop has no portable way to hold off the screen saver; the scan
    // keeps its picture moving on screen instead.
    environment.keepAwake = [](bool) {
    };
    // Noted now, because the environment and its camera are moved away in the next statement.
    const bool hasCamera = environment.camera != nullptr;
    // The callback holds a bare this, which is sound because the model owns the scan and the
    // destructor ends it first.
    scan_ = std::make_unique<ObjectCaptureModel>(
        std::move(environment), [this](const ObjectCaptureState& state) { apply(state); });
    supported_ = hasCamera && scan_->supported();
    apply(scan_->state());
    emit cameraChanged();
}

void ObjectScanModel::apply(const ObjectCaptureState& state) {
    // Compared with the old state, so it has to come before the assignment. saved() goes out once,
    // when a saved object first appears; later states that still carry it emit nothing. It follows
    // the assignment because savedObjectID() reads the new state.
    const bool newlySaved = state.saved && !state_.saved;
    state_ = state;
    rules_ = rules(state_, supported_);
    emit stateChanged();
    if (newlySaved)
        emit saved(savedObjectID());
}

bool ObjectScanModel::supported() const {
    return supported_;
}

QString ObjectScanModel::unsupportedNote() const {
    if (supported_)
        return {};
    return QStringLiteral("A LiDAR-equipped iPad is required for surface capture.");
}

QString ObjectScanModel::phaseText(ObjectCapturePhase phase) {
    switch (phase) {
    case ObjectCapturePhase::ready:
        return QStringLiteral("ready");
    case ObjectCapturePhase::positioning:
        return QStringLiteral("positioning");
    case ObjectCapturePhase::capturing:
        return QStringLiteral("capturing");
    case ObjectCapturePhase::interrupted:
        return QStringLiteral("interrupted");
    case ObjectCapturePhase::saving:
        return QStringLiteral("saving");
    case ObjectCapturePhase::saved:
        return QStringLiteral("saved");
    }
    // Reached just for a value outside the enumeration. Without a default label the compiler can
    // warn when a new phase has no text.
    return {};
}

QString ObjectScanModel::phase() const {
    return phaseText(state_.phase);
}

QString ObjectScanModel::name() const {
    return fromUtf8(state_.name);
}

void ObjectScanModel::setName(const QString& name) {
    // Writing back the current name stops here, so a text field bound to name() does not set off
    // another change.
    if (scan_ && name != this->name())
        scan_->setName(name.toStdString());
}

void ObjectScanModel::setColored(bool colored) {
    if (scan_ && colored != state_.colored)
        scan_->setColored(colored);
}

void ObjectScanModel::setDistance(double metres) {
    // Example: the distance is at the upper end and the slider is pushed beyond it. The clamped
    // value equals the state, so the scan is not called, and the signal alone makes the slider
    // read its value again. A value that is no number is ignored without a signal.
    const std::optional<double> value = clamped(metres, distanceRange);
    if (scan_ && value && *value != state_.distance)
        scan_->setDistance(*value);
    else if (value && *value != metres)
        emit stateChanged(); // a slider past the range goes back to its end
}

// The three sides go to the scan in one call, so each setter passes its own new value and the
// other two from the state. One side that is no number rejects the whole change.
void ObjectScanModel::applySize(double width, double height, double depth) {
    const auto w = clamped(width, sizeRange), h = clamped(height, sizeRange),
               d = clamped(depth, sizeRange);
    if (!w || !h || !d)
        return;
    if (scan_ && (*w != state_.width || *h != state_.height || *d != state_.depth))
        scan_->setSize(*w, *h, *d);
    else if (*w != width || *h != height || *d != depth)
        emit stateChanged();
}

void ObjectScanModel::setWidth(double metres) {
    applySize(metres, state_.height, state_.depth);
}

void ObjectScanModel::setHeight(double metres) {
    applySize(state_.width, metres, state_.depth);
}

void ObjectScanModel::setDepth(double metres) {
    applySize(state_.width, state_.height, metres);
}

QString ObjectScanModel::status() const {
    return fromUtf8(state_.status);
}

QString ObjectScanModel::error() const {
    // The scan's own error comes first; the one from opening the camera shows when the scan has
    // none.
    return state_.error ? fromUtf8(*state_.error) : openingError_;
}

void ObjectScanModel::setError(const QString& error) {
    // Only the alert sets it, to clear what it showed.
    if (!error.isEmpty())
        return;
    const bool hadOpeningError = !openingError_.isEmpty();
    openingError_.clear();
    // Both errors are cleared by one call. When the scan has one, clearError() is left to bring
    // the update; otherwise the signal is emitted here, and just if there was something to clear.
    if (scan_ && state_.error)
        scan_->clearError();
    else if (hadOpeningError)
        emit stateChanged();
}

QString ObjectScanModel::savedObjectID() const {
    return state_.saved ? QString::fromStdString(state_.saved->id.text()).toUpper() : QString();
}

bool ObjectScanModel::boxLocked() const {
    // While positioning, a box may exist but is still movable, so it counts as locked from the
    // next phase on.
    return state_.box && state_.phase != ObjectCapturePhase::positioning;
}

QString ObjectScanModel::modeLabel() const {
    return state_.colored ? QStringLiteral("COLORED") : QStringLiteral("PURE LIDAR");
}

QString ObjectScanModel::countsLine() const {
    return QStringLiteral("%1 photos · %2/%3 directions")
        .arg(state_.photoCount)
        .arg(state_.directions)
        .arg(ObjectCaptureModel::directionBins);
}

QString ObjectScanModel::metres(double value) {
    // Two decimals with a point whatever the locale: 1.234 gives "1.23 m".
    return QString::asprintf("%.2f m", value);
}

// Depends on its two arguments alone, so the same state gives the same rules. Example: interrupted
// shows the finish panel and allows finishing, and closing is possible but asks first.
ObjectScanModel::Rules ObjectScanModel::rules(const ObjectCaptureState& state, bool supported) {
    using Phase = ObjectCapturePhase;
    const Phase phase = state.phase;
    Rules rules;
    rules.showSetup = phase == Phase::ready;
    rules.showPositioning = phase == Phase::positioning;
    rules.showSaving = phase == Phase::saving;
    // The saved scan keeps its last panel until the screen closes.
    rules.showFinish =
        phase == Phase::capturing || phase == Phase::interrupted || phase == Phase::saved;
    rules.canStart = supported && phase == Phase::ready;
    rules.canLockBox = phase == Phase::positioning && state.box.has_value();
    rules.canFinish = phase == Phase::capturing || phase == Phase::interrupted;
    // Closing is barred while the object is being written; in the other phases it is allowed.
    rules.canClose = phase != Phase::saving;
    rules.closeAsks = phase != Phase::ready;
    return rules;
}

std::optional<std::filesystem::path> ObjectScanModel::images() const {
    return scan_ ? scan_->images() : std::nullopt;
}

void ObjectScanModel::start() {
    // Like the commands below, this returns no result: what comes of it arrives through apply().
    if (scan_)
        scan_->start();
}

void ObjectScanModel::beginCapture() {
    if (scan_)
        scan_->beginCapture();
}

void ObjectScanModel::finish() {
    if (scan_)
        scan_->finish();
}

void ObjectScanModel::interrupt() {
    if (scan_)
        scan_->interrupt();
}

void ObjectScanModel::discard() {
    if (scan_)
        scan_->discard();
}

platform::depth::FramePointer ObjectScanModel::latestFrame() const {
    // A frame is handed out just while the state asks for the capture view. The camera is checked
    // too, since a scan can exist without one.
    return scan_ && scan_->camera() && state_.captureView ? scan_->camera()->currentFrame()
                                                          : nullptr;
}

platform::depth::DepthSession* ObjectScanModel::scanCamera() const {
    // The pointer is borrowed: the camera was handed to the scan, so it must not be used after
    // this model is gone.
    return scan_ ? scan_->camera() : nullptr;
}

void ObjectScanModel::waitForScan() {
    if (scan_)
        scan_->waitUntilIdle();
}

} // namespace vantrel
