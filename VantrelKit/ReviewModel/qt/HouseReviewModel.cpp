/*
 * Holds the house under review and turns calls from the interface into state changes, signals and
 * background jobs. Edits alter house_ and end in changed(), which raises the revision and queues a
 * save of a full copy. Saves, exports, picture decoding and video searches work on captured
 * values, so they never read house_ from another thread, and their answers come back through
 * continuations bound to the model. Playback and video searches both move through seekVideo(),
 * which does nothing until loadVideo() has opened a reader.
 */
#include "VantrelKit/ReviewModel/qt/HouseReviewModel.h"

#include "platform/base/PlatformError.h"
#include "platform/time/Dates.h"
#include "VantrelKit/HouseEditing/RoomEditing.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ModelExport/MeshExporter.h"
#include "VantrelKit/ModelExport/ModelExporter.h"
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/ReferenceVideo/VideoReader.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <QLocale>
#include <QPromise>
#include <QtConcurrent>
#include <utility>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

const QString trackingLimitedMessage = QStringLiteral(
    "Camera tracking was limited in this frame. Select an item from the inventory instead.");
const QString noItemMessage = QStringLiteral(
    "No mapped item at this point. Try another view, or mark the object on the LiDAR mesh.");
const QString unsavedPrefix = QStringLiteral("Changes have not been saved: ");
const QString customObjectName = QStringLiteral("Custom object");

// The fastest playback steps: about 30 frames a second.
constexpr double minimumPlaybackDelay = 0.033;

QString idText(const std::optional<platform::Uuid>& id) {
    return id ? QString::fromStdString(id->text()) : QString();
}

// Text that is not a valid id gives none, which the callers below take as "nothing selected" or as
// a reason to leave the document alone.
std::optional<platform::Uuid> parseID(const QString& text) {
    return platform::Uuid::parse(text.toStdString());
}

// A typed name as stored: trimmed, at most 200 characters (code points, so a
// character outside the basic plane is never cut in half); empty when only
// white space was typed.
std::string editedName(const QString& name) {
    // Trimming comes before the cut, so leading white space does not use up any of the allowed
    // length.
    const std::u32string characters = name.trimmed().toStdU32String();
    return QString::fromStdU32String(characters.substr(0, HouseDocument::maxEditedNameCharacters))
        .toStdString();
}

QString message(const std::exception& e) {
    return QString::fromStdString(e.what());
}

// The picture's own stride is passed on, so rows longer than width × 4 bytes are still read
// correctly.
QImage toQImage(const platform::Image& picture) {
    const QImage view(picture.data(), picture.width, picture.height,
                      static_cast<qsizetype>(picture.stride), QImage::Format_RGBA8888);
    // The view borrows the picture's pixels, which end with the job.
    return view.copy();
}

} // namespace

// What an export job hands back. A set location means success, otherwise error holds the text to
// show; finishExport decides by location alone.
struct HouseReviewModel::ExportOutcome {
    std::optional<fs::path> location;
    QString error;
};

HouseReviewModel::HouseReviewModel(HouseDocument house, HouseRepository& repository,
                                   QObject* parent)
    : QObject(parent), house_(std::move(house)), repository_(&repository) {
    // The first object starts out selected, and a house without objects starts with no selection.
    const auto objects = house_.objects();
    if (!objects.empty())
        selectedID_ = objects.front().id;
    videoPool_.setMaxThreadCount(1);
    savePool_.setMaxThreadCount(1);
    // Single shot, because the gap between frames varies: playbackStep arms the timer anew with
    // the delay of the frame being shown.
    playbackTimer_.setSingleShot(true);
    connect(&playbackTimer_, &QTimer::timeout, this, &HouseReviewModel::playbackTimeout);
}

// The stop requests come before the waits, so picture jobs still in the queue return without
// decoding. A search that is already running is not interrupted by its token and is waited for in
// full.
HouseReviewModel::~HouseReviewModel() {
    imageTask_.request_stop();
    findTask_.request_stop();
    videoPool_.waitForDone();
    workPool_.waitForDone();
    savePool_.waitForDone();
}

// MARK: - Fields

QString HouseReviewModel::selectedIDText() const {
    return idText(selectedID_);
}

QString HouseReviewModel::selectedRoomIDText() const {
    return idText(selectedRoomID_);
}

// Like the other setters here, it returns early when nothing changes, so a binding that writes
// back the same value causes no further signal. The field is set before the signal, so a slot
// reads the new value.
void HouseReviewModel::setSelectedRoomID(const std::optional<platform::Uuid>& roomID) {
    if (selectedRoomID_ == roomID)
        return;
    selectedRoomID_ = roomID;
    emit selectedRoomIDChanged();
}

// Text that does not parse as an id clears the filter.
void HouseReviewModel::setSelectedRoomIDText(const QString& roomID) {
    setSelectedRoomID(parseID(roomID));
}

void HouseReviewModel::setMode(MapMode mode) {
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit modeChanged();
}

void HouseReviewModel::setUnit(DisplayUnit unit) {
    if (unit_ == unit)
        return;
    unit_ = unit;
    emit unitChanged();
}

void HouseReviewModel::setPanning(bool panning) {
    if (panning_ == panning)
        return;
    panning_ = panning;
    emit panningChanged();
}

void HouseReviewModel::setError(const QString& message) {
    if (error_ == message)
        return;
    error_ = message;
    emit errorChanged();
}

void HouseReviewModel::setWorking(bool working) {
    if (working_ == working)
        return;
    working_ = working;
    emit workingChanged();
}

QString HouseReviewModel::shareText() const {
    return share_ ? QString::fromStdString(share_->location.string()) : QString();
}

void HouseReviewModel::setShareText(const QString& path) {
    std::optional<ShareFile> share;
    if (!path.isEmpty())
        share = ShareFile{fs::path(path.toStdString())};
    if (share_ == share)
        return;
    share_ = std::move(share);
    emit shareChanged();
}

void HouseReviewModel::setMeasuring(bool measuring) {
    if (measuring_ == measuring)
        return;
    measuring_ = measuring;
    emit measuringChanged();
}

QList<QVector3D> HouseReviewModel::pointList() const {
    QList<QVector3D> list;
    for (const Point3& p : points_)
        list.append(QVector3D(p.x, p.y, p.z));
    return list;
}

void HouseReviewModel::setCustomName(const QString& name) {
    if (customName_ == name)
        return;
    customName_ = name;
    emit customNameChanged();
}

// Starting does not seek: the current frame first gets its full delay, then the timer moves on.
// The timer is stopped on either change, so no timeout from an earlier run is left pending. The
// field is tested again after the signal, because a slot may already have changed it.
void HouseReviewModel::setPlaying(bool playing) {
    if (playing_ == playing)
        return;
    playing_ = playing;
    playbackTimer_.stop();
    emit playingChanged();
    if (playing_)
        playbackStep();
}

void HouseReviewModel::setVideoMessage(const QString& message) {
    if (videoMessage_ == message)
        return;
    videoMessage_ = message;
    emit videoMessageChanged();
}

void HouseReviewModel::setFindingVideo(bool finding) {
    if (findingVideo_ == finding)
        return;
    findingVideo_ = finding;
    emit findingVideoChanged();
}

void HouseReviewModel::setSearch(const QString& text) {
    if (search_ == text)
        return;
    search_ = text;
    emit searchChanged();
}

// Changes the selection only. select() also drops a room filter that would hide the item.
void HouseReviewModel::setSelectedID(const std::optional<platform::Uuid>& itemID) {
    if (selectedID_ == itemID)
        return;
    selectedID_ = itemID;
    emit selectedIDChanged();
}

// A counter rather than a flag, so asking twice in a row gives two changes that the view can react
// to.
void HouseReviewModel::incrementReset() {
    ++reset_;
    emit resetChanged();
}

// MARK: - Derived values

std::optional<HouseItem> HouseReviewModel::selected() const {
    if (!selectedID_)
        return std::nullopt;
    const auto it = std::find_if(house_.items.begin(), house_.items.end(),
                                 [&](const HouseItem& item) { return item.id == *selectedID_; });
    // The id can briefly name an item that is no longer there: replaceAfterCapture signals the new
    // house before it sets a new selection. Such an id counts as no selection.
    if (it == house_.items.end())
        return std::nullopt;
    return *it;
}

std::vector<HouseItem> HouseReviewModel::visibleObjects() const {
    const QLocale locale;
    // Both sides are lowered by the same locale, so the search ignores case: "SO" finds "Sofa".
    const QString needle = locale.toLower(search_);
    const auto matches = [&](const std::string& text) {
        return locale.toLower(QString::fromStdString(text)).contains(needle);
    };
    std::vector<HouseItem> visible;
    for (HouseItem& item : house_.objects()) {
        // An item without a room passes whichever room is chosen, so it does not vanish from the
        // inventory when a filter is set.
        const bool inRoom = !selectedRoomID_ || !item.roomID || *item.roomID == *selectedRoomID_;
        const bool found = search_.isEmpty() || matches(item.name) || matches(item.category);
        if (inRoom && found)
            visible.push_back(std::move(item));
    }
    return visible;
}

std::optional<VideoFrame> HouseReviewModel::frame() const {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number.
    if (videoIndex_ < 0 || static_cast<std::size_t>(videoIndex_) >= house_.videoFrames.size())
        return std::nullopt;
    return house_.videoFrames[static_cast<std::size_t>(videoIndex_)];
}

QString HouseReviewModel::measurementPrompt() const {
    // The number of marked points picks the step, so undoPoint also takes the prompt back by one.
    // The order of the prompts is the order in which saveMeasuredObject hands the points to
    // measuredBox; changing one means changing the other.
    switch (points_.size()) {
    case 0:
        return QStringLiteral("1 · Tap the object’s lower front-left corner on the mesh.");
    case 1:
        return QStringLiteral("2 · Tap the lower front-right corner to set its width.");
    case 2:
        return QStringLiteral("3 · Tap the top corner directly above the first point.");
    case 3:
        return QStringLiteral("4 · Tap the lower back corner directly behind the first point.");
    default:
        return QStringLiteral("Review the four points, name the object, then save it.");
    }
}

std::optional<double> HouseReviewModel::playbackDelay(const std::vector<VideoFrame>& frames,
                                                      int index) {
    // Adding one to the index, rather than taking one from the size, keeps an empty list from
    // wrapping round. With three frames, index 1 has a successor (2 < 3) and index 2 has none (3
    // >= 3).
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= frames.size())
        return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    // A gap of 0.020 s is raised to 0.033 s, and one of 0.100 s stays as it is. Equal or backward
    // times also give 0.033 s, so the delay is never zero or negative.
    return std::max(frames[i + 1].seconds() - frames[i].seconds(), minimumPlaybackDelay);
}

// MARK: - Selection and marking

void HouseReviewModel::select(const std::optional<platform::Uuid>& itemID) {
    // The selection is set first because selected() below looks up the new id.
    setSelectedID(itemID);
    const auto item = selected();
    if (item && selectedRoomID_ && item->roomID != selectedRoomID_) {
        // The item lies outside the filtered room: show the whole house.
        setSelectedRoomID(std::nullopt);
        incrementReset();
    }
}

void HouseReviewModel::select(const QString& itemID) {
    select(parseID(itemID));
}

void HouseReviewModel::beginMeasurement() {
    setMode(MapMode::mesh);
    setMeasuring(true);
    if (!points_.empty()) {
        points_.clear();
        emit pointsChanged();
    }
    setSelectedID(std::nullopt);
    setPlaying(false);
}

void HouseReviewModel::addPoint(const Point3& point) {
    // Points are taken only while marking, and a fifth is ignored: the box is made from four
    // corners.
    if (!measuring_ || points_.size() >= 4)
        return;
    points_.push_back(point);
    emit pointsChanged();
}

void HouseReviewModel::addPoint(const QVector3D& point) {
    addPoint(Point3{point.x(), point.y(), point.z()});
}

// Nothing in the document changes until measuredBox has accepted the points. A blank name falls
// back to the standard one, and the room chosen as filter, if there is one, is passed on for the
// new item.
void HouseReviewModel::saveMeasuredObject() {
    std::string name = editedName(customName_);
    if (name.empty())
        name = customObjectName.toStdString();
    HouseItem item;
    try {
        item = GeometryMath::measuredBox(points_, name, selectedRoomID_);
    } catch (const std::exception& e) {
        // The points stay, so that a wrong corner can be marked again.
        setError(message(e));
        return;
    }
    // Added before it is selected, so that a slot on selectedIDChanged finds the item through
    // selected().
    house_.items.push_back(item);
    setSelectedID(item.id);
    setMeasuring(false);
    points_.clear();
    emit pointsChanged();
    changed();
}

void HouseReviewModel::undoPoint() {
    if (points_.empty())
        return;
    points_.pop_back();
    emit pointsChanged();
}

void HouseReviewModel::cancelMeasurement() {
    setMeasuring(false);
    if (!points_.empty()) {
        points_.clear();
        emit pointsChanged();
    }
}

void HouseReviewModel::fitInView() {
    incrementReset();
}

// MARK: - Editing

void HouseReviewModel::updateItem(const platform::Uuid& itemID, const QString& name,
                                  const QString& notes) {
    // An unknown id ends here, with no new revision and no save.
    const auto it = std::find_if(house_.items.begin(), house_.items.end(),
                                 [&](const HouseItem& item) { return item.id == itemID; });
    if (it == house_.items.end())
        return;
    std::string newName = editedName(name);
    // A blank name keeps the old one, while the notes are replaced even by empty text, so notes
    // can be cleared and a name cannot.
    if (!newName.empty())
        it->name = std::move(newName);
    it->notes = notes.toStdString();
    changed();
}

void HouseReviewModel::updateItem(const QString& itemID, const QString& name,
                                  const QString& notes) {
    if (const auto id = parseID(itemID))
        updateItem(*id, name, notes);
}

void HouseReviewModel::removeObject(const platform::Uuid& itemID) {
    if (!house_.removeObject(itemID))
        return;
    if (selectedID_ == itemID)
        setSelectedID(std::nullopt);
    // A running search works on copies that still contain the removed object, so its answer is
    // dropped. As a cancelled search does not report back, the flag has to be cleared here.
    findTask_.request_stop();
    setFindingVideo(false);
    changed();
}

void HouseReviewModel::removeObject(const QString& itemID) {
    if (const auto id = parseID(itemID))
        removeObject(*id);
}

void HouseReviewModel::renameRoom(const platform::Uuid& roomID, const QString& name) {
    // The name goes to the document as typed, without the trimming and cutting that editedName
    // does for items and the house.
    house_.renameRoom(roomID, name.toStdString());
    // Recorded even when the name was refused, as every other edit.
    changed();
}

void HouseReviewModel::renameRoom(const QString& roomID, const QString& name) {
    if (const auto id = parseID(roomID))
        renameRoom(*id, name);
}

void HouseReviewModel::updateHouse(const QString& name, const QString& notes) {
    std::string newName = editedName(name);
    if (!newName.empty())
        house_.name = std::move(newName);
    house_.notes = notes.toStdString();
    changed();
}

// Raises the revision itself instead of calling changed(), which would stamp a new modification
// time and queue another save. The house is replaced before the selection, since the first object
// must come from the new list.
void HouseReviewModel::replaceAfterCapture(HouseDocument house) {
    house_ = std::move(house);
    ++revision_;
    emit houseChanged();
    emit revisionChanged();
    incrementReset();
    setSelectedRoomID(std::nullopt);
    const auto objects = house_.objects();
    setSelectedID(objects.empty() ? std::nullopt : std::optional(objects.front().id));
}

// MARK: - Saving

void HouseReviewModel::changed() {
    // Stamped before the snapshot below is copied, so the saved house carries this time too.
    house_.modifiedAt = platform::dates::now();
    ++revision_;
    emit houseChanged();
    emit revisionChanged();

    // One thread runs the save jobs in the order they were started. The
    // explicit wait for the previous job is what keeps the order when a job
    // is run elsewhere: a thread that awaits a queued job (flush, an export)
    // may take it from the queue and run it itself.
    QFuture<QString> previous = saveTask_;
    HouseRepository* repository = repository_;
    // The job owns a full copy of the house, so later edits cannot alter what it is writing. It
    // captures the repository pointer rather than the model, whose fields belong to the interface
    // thread.
    auto job = QtConcurrent::run(&savePool_,
                                 [snapshot = house_, previous, repository]() mutable -> QString {
                                     // Before the first edit this is a default-constructed future,
                                     // which counts as finished, so the wait returns at once.
                                     previous.waitForFinished();
                                     try {
                                         repository->save(snapshot);
                                         return {};
                                     } catch (const std::exception& e) {
                                         // The failure becomes the job's result instead of leaving
                                         // it as an exception. The next job's wait then ends
                                         // normally, and a failed save does not keep a newer
                                         // snapshot from being written.
                                         return message(e);
                                     }
                                 });
    saveTask_ = job;
    job.then(this, [this](const QString& failure) {
        // Empty text means success. A failure "disk full" is shown as "Changes have not been
        // saved: disk full".
        if (failure.isEmpty()) {
            savedAt_ = QDateTime::currentDateTimeUtc();
            emit savedAtChanged();
        } else {
            setError(unsavedPrefix + failure);
        }
    });
}

void HouseReviewModel::flush() {
    // The outcome is delivered through the event loop; only the write itself
    // is awaited here.
    QFuture<QString> latest = saveTask_;
    latest.waitForFinished();
}

// MARK: - Exports

void HouseReviewModel::exportFile(Export kind, const std::optional<platform::Uuid>& roomID) {
    // One export at a time: a second request is ignored until finishExport clears the flag.
    if (working_)
        return;
    setWorking(true);
    setPlaying(false);

    HouseRepository* repository = repository_;
    // The job waits for the save that was newest when the export began. Edits made later are
    // neither waited for nor part of the snapshot.
    QFuture<QString> pendingSave = saveTask_;
    QtConcurrent::run(
        &workPool_,
        [snapshot = house_, kind, roomID, repository, pendingSave]() mutable -> ExportOutcome {
            ExportOutcome outcome;
            try {
                // Narrowing to one room happens inside the job and inside the try, so it does not
                // hold up the interface and its failure is reported like one in writing. The whole
                // house can be moved out of the snapshot because the job runs once.
                HouseDocument document =
                    roomID ? exportingRoom(snapshot, *roomID) : std::move(snapshot);
                pendingSave.waitForFinished();
                const bool room = roomID.has_value();
                switch (kind) {
                case Export::house:
                    if (room) {
                        outcome.location = repository->exportURL("nestorvale", document.name);
                        HouseArchive::write(document, std::nullopt, *outcome.location);
                    } else {
                        outcome.location = repository->exportHouse(document);
                    }
                    break;
                case Export::inventory:
                    outcome.location = repository->exportInventory(document);
                    break;
                case Export::model:
                    outcome.location = repository->exportURL("usdz", document.name);
                    ModelExporter::usdz(document, *outcome.location);
                    break;
                case Export::mesh:
                    outcome.location = repository->exportURL("obj", document.name);
                    MeshExporter::obj(document.mesh, *outcome.location);
                    break;
                case Export::video:
                    // Shared in place: a copy of a long movie would
                    // double its size for nothing. A room document
                    // keeps the house's id, so this is the house's video.
                    outcome.location = repository->video(document.id);
                    // Nothing is written in this case, so a missing file would otherwise be
                    // offered for sharing. Throwing sends it through the same error path as a
                    // failed write.
                    if (!fs::is_regular_file(*outcome.location))
                        throw platform::PlatformError::fromErrno("Could not open",
                                                                 *outcome.location, ENOENT);
                    break;
                }
            } catch (const std::exception& e) {
                // Some cases set the location before they write the file. Left in place after a
                // failure, it would make finishExport report success.
                outcome.location.reset();
                outcome.error = message(e);
            }
            return outcome;
        })
        .then(this, [this](const ExportOutcome& outcome) { finishExport(outcome); });
}

void HouseReviewModel::exportFile(Export kind, const QString& roomID) {
    exportFile(kind, roomID.isEmpty() ? std::nullopt : parseID(roomID));
}

void HouseReviewModel::finishExport(const ExportOutcome& outcome) {
    if (outcome.location) {
        // Assigned directly, without comparing, so a second export to the same path is announced
        // again.
        share_ = ShareFile{*outcome.location};
        emit shareChanged();
    } else {
        setError(outcome.error);
    }
    // Cleared last: an export started from a slot on shareChanged or errorChanged is still
    // refused.
    setWorking(false);
}

// MARK: - Reference video

template <typename Apply> void HouseReviewModel::later(Apply apply) {
    // A queued call also goes away with the model, as Qt drops events posted to an object that is
    // destroyed.
    QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
}

// Ends the video work only; saves and exports run on. A later seekVideo or findInVideo makes a
// fresh stop source, so viewing can resume after this.
void HouseReviewModel::stop() {
    setPlaying(false);
    imageTask_.request_stop();
    findTask_.request_stop();
    // A cancelled search never reports back, so it ends here.
    setFindingVideo(false);
}

void HouseReviewModel::loadVideo() {
    if (house_.videoFrames.empty())
        return;
    try {
        // If opening throws, the assignment does not happen and an earlier reader stays in use.
        videoReader_ = std::make_shared<VideoReader>(repository_->video(house_.id));
    } catch (const std::exception& e) {
        setVideoMessage(message(e));
        setPlaying(false);
        return;
    }
    seekVideo(0);
}

void HouseReviewModel::seekVideo(int index) {
    if (house_.videoFrames.empty() || !videoReader_)
        return;
    const int last = static_cast<int>(house_.videoFrames.size()) - 1;
    // With ten frames, 12 becomes 9 and -3 becomes 0. The empty list was ruled out above, so the
    // upper bound is never below the lower one.
    const int clamped = std::clamp(index, 0, last);
    // Only the signal depends on a change of index; the decoding below runs either way. loadVideo
    // relies on this, as its seek to 0 usually finds the index at 0 already.
    if (videoIndex_ != clamped) {
        videoIndex_ = clamped;
        emit videoIndexChanged();
    }
    const std::uint64_t revision = ++imageRevision_;
    imageTask_.request_stop();
    // A stop request cannot be withdrawn, so each seek needs a new source, or its own job would
    // start out cancelled.
    imageTask_ = std::stop_source();
    setVideoMessage(QString());

    struct Picture {
        QImage image;
        QString error;
    };
    const std::stop_token token = imageTask_.get_token();
    // Read here, on the interface thread, so that the job needs only the number and not the
    // document.
    const std::int64_t ticks = house_.videoFrames[static_cast<std::size_t>(clamped)].ticks;
    QtConcurrent::run(&videoPool_, [reader = videoReader_, ticks, token]() -> Picture {
        // Superseded while it waited: skip the decoding.
        if (token.stop_requested())
            return {};
        try {
            return {toQImage(reader->image(ticks)), {}};
        } catch (const std::exception& e) {
            return {{}, message(e)};
        }
    }).then(this, [this, revision, token, clamped](const Picture& picture) {
        later([this, revision, token, clamped, picture] {
            // A job that was skipped returns an empty picture without an error, which would pass
            // for a success below. This test keeps it from blanking the viewer.
            if (token.stop_requested() || revision != imageRevision_)
                return;
            if (picture.error.isEmpty()) {
                setLoadedVideo(clamped, picture.image);
            } else {
                // An index of -1 matches no frame, so taps are ignored until another picture has
                // loaded.
                setLoadedVideo(-1, QImage());
                setVideoMessage(picture.error);
                setPlaying(false);
            }
        });
    });
}

// The picture is replaced before the index, so a slot on loadedVideoIndexChanged already sees the
// image that belongs to it.
void HouseReviewModel::setLoadedVideo(int index, QImage image) {
    videoImage_ = std::move(image);
    emit videoImageChanged();
    if (loadedVideoIndex_ != index) {
        loadedVideoIndex_ = index;
        emit loadedVideoIndexChanged();
    }
}

void HouseReviewModel::playbackStep() {
    if (!playing_)
        return;
    const auto delay = playbackDelay(house_.videoFrames, videoIndex_);
    if (!delay) {
        // Stays on the last frame.
        setPlaying(false);
        return;
    }
    playbackFrom_ = videoIndex_;
    // The half rounds to the nearest millisecond: 0.0416 s gives 42.1 and so 42 ms, where plain
    // truncation would give 41.
    playbackTimer_.start(static_cast<int>(*delay * 1000.0 + 0.5));
}

void HouseReviewModel::playbackTimeout() {
    if (!playing_)
        return;
    // Steps on only once the frame is on screen: slow decoding makes playback
    // wait instead of skipping pictures.
    if (loadedVideoIndex_ == playbackFrom_)
        seekVideo(playbackFrom_ + 1);
    // After a step from frame 4 to 5 this arms the delay of frame 5, or ends playback if 5 is the
    // last. If the picture was not ready, it waits the current frame's delay once more and tries
    // again.
    playbackStep();
}

void HouseReviewModel::tapVideo(QPointF point) {
    const auto current = frame();
    // The tap is matched against the data of the current frame, so it counts only when that
    // frame's picture is the one on screen, not while a newer one is being decoded.
    if (loadedVideoIndex_ != videoIndex_ || !current)
        return;
    setPlaying(false);
    if (current->tracking != "normal") {
        setVideoMessage(trackingLimitedMessage);
        return;
    }
    const ImagePoint imagePoint{static_cast<float>(point.x()), static_cast<float>(point.y())};
    // All items are candidates here, not just those passing the room filter or the search text.
    // select() lifts the room filter when the hit lies in another room.
    if (const auto hit = GeometryMath::itemAt(imagePoint, *current, house_.items)) {
        select(*hit);
        setVideoMessage(QString());
    } else {
        setVideoMessage(noItemMessage);
    }
}

void HouseReviewModel::findInVideo() {
    const auto item = selected();
    if (!item)
        return;
    // A new search replaces the old one. The old job still runs to its end, but its token makes
    // the answer below be dropped.
    findTask_.request_stop();
    findTask_ = std::stop_source();
    setPlaying(false);
    setFindingVideo(true);

    const std::stop_token token = findTask_.get_token();
    QThreadPool* pool = &workPool_;
    // The item, the frames and the items are copied, so edits during the search do not reach it.
    QtConcurrent::run(pool, [item = *item, frames = house_.videoFrames, items = house_.items]() {
        return GeometryMath::bestVideoFrame(item, frames, items);
    }).then(this, [this, token, itemID = item->id](std::optional<std::size_t> answer) {
        later([this, token, itemID, answer] {
            if (token.stop_requested())
                return;
            // Cleared before the selection is compared; otherwise choosing another item during the
            // search would leave the flag set for good.
            setFindingVideo(false);
            if (selectedID_ != itemID)
                return;
            if (answer)
                seekVideo(static_cast<int>(*answer));
            else
                setVideoMessage(QString::fromUtf8(noClearViewMessage));
        });
    });
}

} // namespace vantrel
