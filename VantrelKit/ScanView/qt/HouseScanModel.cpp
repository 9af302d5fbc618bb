/*
 * Joins a ScanModel to the Qt screen. Calls from the screen are forwarded to the scan, and what
 * the scan publishes comes back through `apply`, which stores the state, composes the texts again
 * and emits the signals that make properties be read anew. Setup runs either in
 * `componentComplete`, for a model declared in QML, or directly in the second constructor. Until
 * `setUp` has made the scan, `scan_` is null and the forwarded operations do nothing.
 */
#include "VantrelKit/ScanView/qt/HouseScanModel.h"

#include "platform/depth_session/simulated/PositioningMap.h"
#include "SorvaneKit/Capture/qt/InterfaceExecutor.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <exception>
#include <QPointer>
#include <stdexcept>
#include <utility>

namespace vantrel {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `savedHouseID` and the `saved` signal both go through here, so the ids they give match as
// strings.
QString idText(const platform::Uuid& id) {
    return QString::fromStdString(id.text()).toUpper();
}

} // namespace

HouseScanModel::HouseScanModel(QObject* parent)
    : ScanCameraFeed(sceneName, parent), repository_(&HouseRepository::shared()) {
    // Composes the texts from the default state and setting, so properties read before setup is
    // complete already have their start panel wording.
    text_ = ScanScreenText::of(state_, setting_);
}

HouseScanModel::HouseScanModel(std::unique_ptr<platform::depth::DepthSession> camera,
                               QString description, HouseRepository& repository,
                               std::optional<HouseDocument> existing,
                               std::optional<platform::Uuid> replacing, bool steppedTime,
                               QObject* parent)
    : ScanCameraFeed(sceneName, std::move(description), steppedTime, parent),
      repository_(&repository) {
    // Signals emitted during this call come before the caller can connect to the new model, so the
    // caller has to read the properties once after construction.
    setUp(std::move(camera), std::move(existing), replacing);
}

HouseScanModel::~HouseScanModel() {
    // The scan stops its camera and queues here, before the model's signals
    // and the interface executor's target go away.
    scan_.reset();
}

// Only stores the id. The house is loaded in `componentComplete`, so a change after that has no
// effect on the scan already set up; the same holds for `setReplacing`.
void HouseScanModel::setExisting(const QString& id) {
    if (existing_ == id)
        return;
    existing_ = id;
    emit settingChanged();
}

void HouseScanModel::setReplacing(const QString& id) {
    if (replacing_ == id)
        return;
    replacing_ = id;
    emit settingChanged();
}

// Settles the house and room first and opens the camera only when that has worked. A malformed id
// and an exception from loading the house both end in the handler below.
void HouseScanModel::componentComplete() {
    // Which house: a new one, or one of the library's to continue.
    std::optional<HouseDocument> existing;
    std::optional<platform::Uuid> replacing;
    try {
        if (!existing_.isEmpty()) {
            const auto id = platform::Uuid::parse(existing_.toStdString());
            if (!id)
                throw std::runtime_error("The house to continue is not in the library.");
            existing = repository_->load(*id);
        }
        if (!replacing_.isEmpty()) {
            replacing = platform::Uuid::parse(replacing_.toStdString());
            // A room id without a house to continue is refused too, since there would be nothing
            // to replace it in.
            if (!replacing || !existing)
                throw std::runtime_error("The room to re-record is not in this house.");
        }
    } catch (const std::exception& failure) {
        // Nothing to scan into: the screen says why and offers no start.
        setError(fromUtf8(failure.what()));
        // `scan_` stays null on this path, so `canStart()` is false even though `text_` on its own
        // would allow a start.
        emit stateChanged();
        return;
    }

    QString failure;
    std::unique_ptr<platform::depth::DepthSession> session = openCamera(programCamera_, failure);
    // A camera failure doesn't stop the setup. The message survives the `apply` at the end of
    // `setUp` unless the scan publishes an error of its own, because `apply` touches the error
    // only when the scan's differs from `scanError_`.
    if (!failure.isEmpty())
        setError(failure);
    setUp(std::move(session), std::move(existing), replacing);
    emit cameraChanged();
}

// Fills in the scan's environment, then the setting, and only then makes the scan, whose callback
// runs `apply` and so reads `setting_`.
void HouseScanModel::setUp(std::unique_ptr<platform::depth::DepthSession> camera,
                           std::optional<HouseDocument> existing,
                           std::optional<platform::Uuid> replacing) {
    ScanModel::Environment environment;
    environment.camera = std::move(camera);
    environment.interfaceThread = sorvane::interfaceExecutor(this);
    // The clock is built on the executor, which therefore has to be assigned first.
    environment.clock = makeClock(environment.interfaceThread);
    environment.steppedVideo = steppedTime();
    // Captures the repository pointer and not the model, so the save itself doesn't touch this
    // object; the repository must outlive the scan.
    environment.saveHouse = [repository =
                                 repository_](const HouseDocument& house,
                                              const std::optional<std::filesystem::path>& video) {
        repository->save(house, video);
    };
    // The decoded map is dropped, so an exception is the only way this check can report a map that
    // can't be used.
    environment.checkPositioningMap = [](platform::ByteView map) {
        platform::depth::sim::PositioningMap::decode(map);
    };
    // The video is staged in the library's own folder: what a killed or
    // crashed program left there goes the next time the library is opened.
    environment.temporaryFolder = repository_->root();
    // A desktop has no portable way to hold off the screen saver; the scan
    // keeps its picture moving on screen instead.
    environment.keepAwake = [](bool) {
    };
    // Saving goes on even when the last window closes: the program stays
    // until the house is in the library.
    environment.backgroundWork = [model = QPointer<HouseScanModel>(this)](bool working) {
        // The QPointer turns null when the model is destroyed, so a late call does nothing instead
        // of reaching a dead object.
        if (model)
            model->setFinishing(working);
    };

    // Name and room count are copied here because `existing` is moved into the scan below.
    if (existing) {
        setting_.continuing = true;
        setting_.existingName = existing->name;
        setting_.existingRoomCount = static_cast<int>(existing->rooms.size());
    }
    setting_.replacing = replacing.has_value();
    // Has to be read before `environment` is moved from, since the camera pointer would be null
    // afterwards.
    const bool hasCamera = environment.camera != nullptr;
    scan_ = std::make_unique<ScanModel>(std::move(environment), std::move(existing), replacing,
                                        [this](const ScanState& state) { apply(state); });
    setting_.supported = hasCamera && scan_->supported();
    emit settingChanged();
    // Composes the texts again now that `supported` has its final value, and takes over the scan's
    // first state.
    apply(scan_->state());
}

// Holds at most one locker, so repeated calls with true don't pile up and a single false releases
// it. While it exists, Qt doesn't quit the program on the last window closing.
void HouseScanModel::setFinishing(bool finishing) {
    if (finishing && !finishing_)
        finishing_ = std::make_unique<QEventLoopLocker>();
    else if (!finishing)
        finishing_.reset();
}

void HouseScanModel::apply(const ScanState& state) {
    // Has to be compared before `state_` is overwritten. It is true only on the change from
    // unsaved to saved, so later states that still carry the house don't emit `saved` again.
    const bool newlySaved = state.saved && !state_.saved;
    state_ = state;
    // State and texts are both replaced before the signal, so a handler never sees new state with
    // old wording.
    text_ = ScanScreenText::of(state_, setting_);
    emit stateChanged();
    if (scanError_ != state.error) {
        scanError_ = state.error;
        setError(state.error ? fromUtf8(*state.error) : QString());
    }
    if (newlySaved) {
        // The hold on the program is released before listeners hear of the saved house.
        setFinishing(false);
        emit saved(idText(state.saved->id));
    }
}

bool HouseScanModel::supported() const {
    return setting_.supported;
}

// These strings are what the screen compares against, so they must stay in step with it. There is
// no default case, which lets compilers warn when a new phase is not handled.
QString HouseScanModel::phase() const {
    switch (state_.phase) {
    case ScanPhase::ready:
        return QStringLiteral("ready");
    case ScanPhase::orienting:
        return QStringLiteral("orienting");
    case ScanPhase::doorway:
        return QStringLiteral("doorway");
    case ScanPhase::scanning:
        return QStringLiteral("scanning");
    case ScanPhase::processing:
        return QStringLiteral("processing");
    case ScanPhase::betweenRooms:
        return QStringLiteral("betweenRooms");
    case ScanPhase::saving:
        return QStringLiteral("saving");
    case ScanPhase::saved:
        return QStringLiteral("saved");
    }
    return {};
}

QString HouseScanModel::houseName() const {
    return fromUtf8(state_.houseName);
}

// Compares with the last published name, so writing back the value already shown doesn't reach the
// scan. `state_` isn't changed here; the property follows when the scan publishes.
void HouseScanModel::setHouseName(const QString& name) {
    if (scan_ && name != houseName())
        scan_->setHouseName(name.toStdString());
}

QString HouseScanModel::roomName() const {
    return fromUtf8(state_.roomName);
}

void HouseScanModel::setRoomName(const QString& name) {
    if (scan_ && name != roomName())
        scan_->setRoomName(name.toStdString());
}

void HouseScanModel::setRecordVideo(bool record) {
    if (scan_ && record != state_.recordVideo)
        scan_->setRecordVideo(record);
}

QString HouseScanModel::instruction() const {
    return fromUtf8(state_.instruction);
}

int HouseScanModel::completedRoomCount() const {
    return ScanScreenText::completedRoomCount(state_, setting_);
}

void HouseScanModel::setError(const QString& error) {
    if (error_ == error)
        return;
    // Stored before the scan is told: if clearing its error publishes a state at once, the nested
    // `setError` finds nothing changed and returns.
    error_ = error;
    // The alert's OK clears the scan's error too, as the scan itself
    // would be told.
    if (error.isEmpty() && scan_ && state_.error)
        scan_->clearError();
    emit errorChanged();
}

QString HouseScanModel::savedHouseID() const {
    return state_.saved ? idText(state_.saved->id) : QString();
}

void HouseScanModel::start() {
    if (scan_)
        scan_->start();
}

void HouseScanModel::finishRoom() {
    if (scan_)
        scan_->finishRoom(false);
}

void HouseScanModel::prepareNextRoom() {
    if (scan_)
        scan_->prepareNextRoom();
}

void HouseScanModel::finishHouse() {
    if (scan_)
        scan_->finishHouse();
}

void HouseScanModel::handleBackground() {
    if (scan_)
        scan_->handleBackground();
}

void HouseScanModel::discard() {
    if (scan_)
        scan_->discard();
}

// Null before setup, after a failed one, or when the scan itself has no frame to give.
platform::depth::FramePointer HouseScanModel::latestFrame() const {
    return scan_ ? scan_->latestFrame() : nullptr;
}

platform::depth::DepthSession* HouseScanModel::scanCamera() const {
    return scan_ ? scan_->camera() : nullptr;
}

void HouseScanModel::waitForScan() {
    if (scan_)
        scan_->waitUntilIdle();
}

// Waits until the scan is idle before stepping the video, so the work under way for the frame is
// done first.
void HouseScanModel::takeSteppedFrame() {
    waitForScan();
    if (scan_)
        scan_->stepVideo();
}

} // namespace vantrel
