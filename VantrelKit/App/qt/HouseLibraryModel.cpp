/*
 * Holds the state of the library screen and moves repository work off the interface thread. An
 * operation hands run() a job, which fills an Outcome on the executor's single thread, and a done
 * step, which applies it on the model's own thread through the event loop. Jobs capture the
 * repository pointer and plain values but not the model, so its members need no lock. Opens,
 * imports and demos meet in finishOpening(), which updates rows and selection before the work
 * count drops.
 */
#include "VantrelKit/App/qt/HouseLibraryModel.h"

#include "platform/crypto/Uuid.h"
#include "platform/time/Dates.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/DemoHouse/DemoHouseVideo.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QVariantMap>
#include <utility>

namespace vantrel {

namespace {

QString idText(const platform::Uuid& id) {
    return QString::fromStdString(id.text());
}

// Turns what the job throws into an error text, so that a failing job does not let its exception
// out of the pool thread. The outcome is reset first, which drops results filled in before the
// throw: an import whose following list() fails arrives with an error and no house.
template <typename Job> HouseLibraryModel::Outcome attempt(Job& job) {
    HouseLibraryModel::Outcome outcome;
    try {
        job(outcome);
    } catch (const std::exception& failure) {
        outcome = HouseLibraryModel::Outcome{};
        outcome.error = QString::fromUtf8(failure.what());
    } catch (...) {
        outcome = HouseLibraryModel::Outcome{};
        outcome.error = QStringLiteral("Unknown failure.");
    }
    return outcome;
}

// A file URL names its local file; text without a scheme is taken as a path.
std::filesystem::path localPath(const QUrl& url) {
    if (url.isLocalFile())
        return url.toLocalFile().toStdString();
    if (url.scheme().isEmpty())
        return url.path().toStdString();
    return {};
}

} // namespace

HouseLibraryModel::HouseLibraryModel(QObject* parent)
    : HouseLibraryModel(HouseRepository::shared(), parent) {}

HouseLibraryModel::HouseLibraryModel(HouseRepository& repository, QObject* parent)
    : QObject(parent), repository_(&repository) {
    // One thread turns the pool into a queue: a list() asked for after a save runs after it, and
    // results arrive in the order of the requests.
    executor_.setMaxThreadCount(1);
}

HouseLibraryModel::~HouseLibraryModel() {
    // A job posts its result to this object from the executor's thread;
    // waiting keeps it from posting to a half-destroyed model.
    executor_.waitForDone();
}

// Builds new row maps on each read, so housesChanged replaces the rows on the screen;
// applyHouses() holds it back when nothing differs.
QVariantList HouseLibraryModel::houses() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(houses_.size()));
    for (const HouseSummary& summary : houses_) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), idText(summary.id));
        row.insert(QStringLiteral("name"), QString::fromStdString(summary.name));
        row.insert(QStringLiteral("detail"), detailText(summary));
        row.insert(QStringLiteral("date"), dateText(summary));
        row.insert(QStringLiteral("isDemo"), summary.isDemo);
        row.insert(QStringLiteral("hasVideo"), summary.hasVideo);
        list.append(row);
    }
    return list;
}

QUrl HouseLibraryModel::openStartFolder() {
    return QUrl::fromLocalFile(QDir::homePath());
}

QString HouseLibraryModel::countText() const {
    return QString::number(count()) + QStringLiteral(" saved");
}

QString HouseLibraryModel::detailText(const HouseSummary& summary) {
    QString text = QString::number(summary.rooms) + QStringLiteral(" rooms · ") +
                   QString::number(summary.objects) + QStringLiteral(" objects");
    if (summary.hasVideo)
        text += QStringLiteral(" · video");
    if (summary.isDemo)
        text += QStringLiteral(" · SYNTHETIC");
    return text;
}

QString HouseLibraryModel::dateText(const HouseSummary& summary) {
    // Abbreviated month, day, hour and minute in the order, separators and
    // hour cycle of the user's locale (as the screen's other texts follow
    // QLocale's default).
    return QString::fromStdString(platform::dates::skeletonText(summary.modifiedAt, "MMMdjmm",
                                                                QLocale().name().toStdString()));
}

// The same message twice in a row emits nothing the second time, so a repeated failure is
// announced again only if the error was cleared in between.
void HouseLibraryModel::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

void HouseLibraryModel::setShowGuide(bool show) {
    if (showGuide_ == show)
        return;
    showGuide_ = show;
    emit showGuideChanged();
}

// Needs a matching endWork(), which finishOpening() supplies on success and on failure. With two
// imports queued the count runs 1, 2, 1, 0 and workingChanged goes out at the first and the last
// step.
void HouseLibraryModel::beginWork() {
    if (++running_ == 1)
        emit workingChanged();
}

void HouseLibraryModel::endWork() {
    if (--running_ == 0)
        emit workingChanged();
}

// Swaps the opened house and its review together. Both members are set before selectedChanged goes
// out, so a binding that reacts to it finds a review that matches the house.
void HouseLibraryModel::setSelected(std::optional<HouseDocument> house) {
    if (!house && !selected_)
        return;
    HouseReviewModel* previous = review_;
    selected_ = std::move(house);
    review_ = selected_ ? new HouseReviewModel(*selected_, *repository_, this) : nullptr;
    emit selectedChanged();
    if (previous) {
        // The screen lets go of it with this change; its bindings may still
        // read it until the event loop runs.
        previous->stop();
        // Flushing before control returns lets closeHouse() queue its reload behind the saved
        // edits.
        previous->flush();
        previous->deleteLater();
    }
}

QString HouseLibraryModel::selectedID() const {
    return selected_ ? idText(selected_->id) : QString();
}

QString HouseLibraryModel::selectedName() const {
    return selected_ ? QString::fromStdString(selected_->name) : QString();
}

// Goes through HouseSummary so that the text comes from the same code as a row's second line.
QString HouseLibraryModel::selectedDetail() const {
    return selected_ ? detailText(HouseSummary::from(*selected_)) : QString();
}

// One file can wait at a time: another URL set before the first listing replaces it. Once the
// library has been read, the file is taken within this call.
void HouseLibraryModel::setIncomingURL(const QUrl& url) {
    if (incomingURL_ == url)
        return;
    incomingURL_ = url;
    emit incomingURLChanged();
    takeIncoming();
}

void HouseLibraryModel::takeIncoming() {
    if (!appeared_ || incomingURL_.isEmpty())
        return;
    // Copied and cleared before the import starts, so that a later appear() or a handler of the
    // signal does not find the URL again and import the file twice.
    const QUrl url = incomingURL_;
    incomingURL_ = QUrl();
    emit incomingURLChanged();
    importHouse(url);
}

// `job` runs on the pool thread and must not touch the model's members; `done` may. The captured
// `this` stays valid because the destructor waits for the pool, and Qt discards calls still queued
// for a destroyed object.
template <typename Job, typename Done> void HouseLibraryModel::run(Job job, Done done) {
    executor_.start([this, job = std::move(job), done = std::move(done)]() mutable {
        Outcome outcome = attempt(job);
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done), outcome = std::move(outcome)]() mutable {
                done(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

void HouseLibraryModel::applyHouses(std::vector<HouseSummary> listed) {
    // The list is read again after every operation; an unchanged list
    // leaves the rows (and the keyboard focus on one of them) alone.
    if (listed == houses_)
        return;
    houses_ = std::move(listed);
    emit housesChanged();
}

// appeared_ is tested when the result arrives, so after several appearances just the first result
// emits loadedChanged. A failed listing counts as well: its error is shown and a waiting file is
// still imported.
void HouseLibraryModel::appear() {
    run([repository = repository_](Outcome& outcome) { outcome.houses = repository->list(); },
        [this](Outcome outcome) {
            if (outcome.houses)
                applyHouses(std::move(*outcome.houses));
            else
                setError(outcome.error);
            if (appeared_)
                return;
            appeared_ = true;
            emit loadedChanged();
            takeIncoming();
        });
}

// Does not count as work, so an open or a demo is accepted while it is queued and runs after it.
void HouseLibraryModel::reload() {
    run([repository = repository_](Outcome& outcome) { outcome.houses = repository->list(); },
        [this](Outcome outcome) {
            if (outcome.houses)
                applyHouses(std::move(*outcome.houses));
            else
                setError(outcome.error);
        });
}

// The rows come first, so a newly saved house is listed by the time selectedChanged goes out; a
// plain open brings no list and leaves them alone. endWork() comes last, so the selection or the
// error is in place when working turns false.
void HouseLibraryModel::finishOpening(Outcome outcome) {
    if (outcome.houses)
        applyHouses(std::move(*outcome.houses));
    if (outcome.house)
        setSelected(std::move(outcome.house));
    else
        setError(outcome.error);
    endWork();
}

void HouseLibraryModel::open(const QString& id) {
    const std::optional<platform::Uuid> uuid = platform::Uuid::parse(id.toStdString());
    // An id that does not parse, or a request during other work, is dropped without a message.
    if (!uuid || working())
        return;
    beginWork();
    run([repository = repository_,
         uuid](Outcome& outcome) { outcome.house = repository->load(*uuid); },
        [this](Outcome outcome) { finishOpening(std::move(outcome)); });
}

void HouseLibraryModel::importHouse(const QUrl& url) {
    // Unlike open() and the demos, an import does not check working(): a file handed over during
    // another operation waits in the queue instead of being lost.
    beginWork();
    // A URL that names no local file gives an empty path, which the import
    // rejects with its own message.
    const std::filesystem::path archive = localPath(url);
    run(
        [repository = repository_, archive](Outcome& outcome) {
            outcome.house = repository->importHouse(archive);
            outcome.houses = repository->list();
        },
        [this](Outcome outcome) { finishOpening(std::move(outcome)); });
}

void HouseLibraryModel::demo() {
    if (working())
        return;
    beginWork();
    run(
        [repository = repository_](Outcome& outcome) {
            HouseDocument house = DemoHouse::make();
            repository->save(house);
            outcome.houses = repository->list();
            // Moved last, because save() still needs the house.
            outcome.house = std::move(house);
        },
        [this](Outcome outcome) { finishOpening(std::move(outcome)); });
}

void HouseLibraryModel::demoWithVideo() {
    if (working())
        return;
    beginWork();
    run(
        [repository = repository_](Outcome& outcome) {
            outcome.house = DemoHouseVideo::save(*repository);
            outcome.houses = repository->list();
        },
        [this](Outcome outcome) { finishOpening(std::move(outcome)); });
}

void HouseLibraryModel::requestDelete(const QString& id) {
    for (const HouseSummary& summary : houses_) {
        if (idText(summary.id).compare(id, Qt::CaseInsensitive) != 0)
            continue;
        // Taken from the summary and not from the caller, so the stored id has the upper-case form
        // of the rows whatever case was passed. An id that is not listed changes nothing.
        deletingID_ = idText(summary.id);
        deletingName_ = QString::fromStdString(summary.name);
        emit deletingChanged();
        return;
    }
}

void HouseLibraryModel::cancelDelete() {
    if (deletingID_.isEmpty())
        return;
    deletingID_.clear();
    deletingName_.clear();
    emit deletingChanged();
}

void HouseLibraryModel::confirmDelete() {
    // Parsed before cancelDelete(), which empties deletingID_.
    const std::optional<platform::Uuid> uuid = platform::Uuid::parse(deletingID_.toStdString());
    cancelDelete();
    if (!uuid)
        return;
    run(
        [repository = repository_, uuid](Outcome& outcome) {
            // Caught here because attempt() would discard the whole outcome, and a failed removal
            // has to deliver both its message and the fresh list. The result step therefore checks
            // the two separately.
            try {
                repository->remove(*uuid);
            } catch (const std::exception& failure) {
                outcome.error = QString::fromUtf8(failure.what());
            }
            // Read again either way: a failed removal keeps its row.
            outcome.houses = repository->list();
        },
        [this](Outcome outcome) {
            if (outcome.houses)
                applyHouses(std::move(*outcome.houses));
            if (!outcome.error.isEmpty())
                setError(outcome.error);
        });
}

// The order matters: deselecting flushes the review, and the listing queued after it then reads
// the saved edits.
void HouseLibraryModel::closeHouse() {
    setSelected(std::nullopt);
    reload();
}

void HouseLibraryModel::scan() {
    if (scanning_ || working() || selected_)
        return;
    // A house left from an earlier scan must not open when this one closes without saving.
    pending_.reset();
    scanning_ = true;
    emit scanningChanged();
}

void HouseLibraryModel::scanSaved(HouseScanModel* scan) {
    if (scan && scan->savedHouse())
        pending_ = scan->savedHouse();
}

void HouseLibraryModel::closeScan() {
    if (!scanning_)
        return;
    scanning_ = false;
    emit scanningChanged();
    reload();
    if (pending_) {
        setSelected(std::move(pending_));
        // Moving from an optional leaves it engaged with an emptied house, so the reset is what
        // makes it hold none.
        pending_.reset();
    }
}

} // namespace vantrel
