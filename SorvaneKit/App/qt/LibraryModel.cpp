#include "SorvaneKit/App/qt/LibraryModel.h"

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/CaptureImport/CaptureImport.h"
#include "SorvaneKit/DemoClip/DemoClip.h"

#include <exception>
#include <filesystem>
#include <QDir>
#include <QVariantMap>
#include <utility>

namespace sorvane {

namespace {

QString idText(const Clip& clip) {
    return QString::fromStdString(clip.id().text());
}

QString messageOf(const std::exception& failure) {
    return QString::fromUtf8(failure.what());
}

// Runs a job that makes a recording and keeps its failure's own message,
// which the future would otherwise wrap in an exception of its own.
template <typename Job> LibraryModel::Outcome attempt(Job&& job) {
    try {
        return LibraryModel::Outcome{job(), QString()};
    } catch (const std::exception& failure) {
        return LibraryModel::Outcome{std::nullopt, messageOf(failure)};
    } catch (...) {
        return LibraryModel::Outcome{std::nullopt, QStringLiteral("Unknown failure.")};
    }
}

} // namespace

LibraryModel::LibraryModel(QObject* parent) : LibraryModel(ClipStorage(), parent) {}

LibraryModel::LibraryModel(ClipStorage storage, QObject* parent)
    : QObject(parent), storage_(std::move(storage)) {}

LibraryModel::~LibraryModel() {
    // A job posts its result to this object from the pool's thread; waiting
    // here keeps it from posting to a half-destroyed model (results still
    // queued are dropped with the object).
    pool_.waitForDone();
    if (review_)
        review_->stopWork();
}

QVariantList LibraryModel::clips() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(clips_.size()));
    for (const Clip& clip : clips_) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), idText(clip));
        row.insert(QStringLiteral("name"), QString::fromStdString(clip.manifest.name));
        row.insert(QStringLiteral("frameCount"), static_cast<int>(clip.manifest.frames.size()));
        row.insert(QStringLiteral("detail"), detailText(clip.manifest));
        row.insert(QStringLiteral("isDemo"), clip.manifest.isDemo);
        list.append(row);
    }
    return list;
}

QUrl LibraryModel::importStartFolder() {
    return QUrl::fromLocalFile(QDir::homePath());
}

QString LibraryModel::countText() const {
    return QString::number(count()) + QStringLiteral(" saved");
}

QString LibraryModel::detailText(const ClipManifest& manifest) {
    QString text = QString::number(manifest.frames.size()) + QStringLiteral(" frames · ") +
                   QString::number(manifest.duration(), 'f', 1) + QStringLiteral(" s");
    if (manifest.isDemo)
        text += QStringLiteral(" · SYNTHETIC");
    return text;
}

void LibraryModel::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

void LibraryModel::setCapturing(bool capturing) {
    if (capturing_ == capturing)
        return;
    capturing_ = capturing;
    emit capturingChanged();
}

void LibraryModel::setShowHelp(bool show) {
    if (showHelp_ == show)
        return;
    showHelp_ = show;
    emit showHelpChanged();
}

void LibraryModel::setCreatingDemo(bool value) {
    if (creatingDemo_ == value)
        return;
    creatingDemo_ = value;
    emit creatingDemoChanged();
}

void LibraryModel::setImportWorking(bool value) {
    if (importWorking_ == value)
        return;
    importWorking_ = value;
    emit importWorkingChanged();
}

void LibraryModel::setPendingID(const QString& id) {
    if (pendingID_ == id)
        return;
    pendingID_ = id;
    emit pendingIDChanged();
}

const Clip* LibraryModel::find(const QString& id) const {
    for (const Clip& clip : clips_)
        if (idText(clip).compare(id, Qt::CaseInsensitive) == 0)
            return &clip;
    return nullptr;
}

void LibraryModel::reload() {
    std::vector<Clip> listed;
    try {
        listed = storage_.clips();
    } catch (const std::exception& failure) {
        setError(messageOf(failure));
        return;
    }
    // The list is read again on every return to the program; an unchanged
    // list leaves the rows (and a menu open on one of them) alone.
    if (listed == clips_)
        return;
    clips_ = std::move(listed);
    emit clipsChanged();
}

void LibraryModel::createDemo() {
    if (creatingDemo_)
        return;
    setCreatingDemo(true);
    runInBackground([storage = storage_] { return DemoClip::create(std::nullopt, false, storage); },
                    [this](const Outcome& outcome) {
                        setCreatingDemo(false);
                        finish(outcome);
                    });
}

void LibraryModel::importFolder(const QUrl& folder) {
    if (importWorking_)
        return;
    setImportWorking(true);
    // A URL that names no local folder gives an empty path, which the import
    // rejects with its own message like any folder without a recording. A
    // capture (an .r3d file or a capture folder) is told apart by content.
    const std::filesystem::path source = folder.toLocalFile().toStdString();
    runInBackground(
        [storage = storage_, source] { return CaptureImport::importPath(source, storage); },
        [this](const Outcome& outcome) {
            setImportWorking(false);
            finish(outcome);
        });
}

template <typename Job, typename Done> void LibraryModel::runInBackground(Job job, Done done) {
    // The result always comes back through the event loop, even when the job
    // fails at once, so that a caller sees the work as running until then.
    pool_.start([this, job = std::move(job), done = std::move(done)]() mutable {
        Outcome outcome = attempt(job);
        QMetaObject::invokeMethod(
            this, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); },
            Qt::QueuedConnection);
    });
}

void LibraryModel::finish(const Outcome& outcome) {
    if (!outcome.clip) {
        setError(outcome.error);
        return;
    }
    reload();
    open(idText(*outcome.clip));
}

void LibraryModel::requestDelete(const QString& id) {
    const Clip* clip = find(id);
    if (!clip)
        return;
    deletingID_ = idText(*clip);
    deletingName_ = QString::fromStdString(clip->manifest.name);
    emit deletingChanged();
}

void LibraryModel::cancelDelete() {
    if (deletingID_.isEmpty())
        return;
    deletingID_.clear();
    deletingName_.clear();
    emit deletingChanged();
}

void LibraryModel::confirmDelete() {
    const QString id = deletingID_;
    cancelDelete();
    const Clip* clip = find(id);
    if (!clip)
        return;
    if (review_ && review_->clipID().compare(id, Qt::CaseInsensitive) == 0)
        closeReview();
    // The row goes at once; the storage takes the folder out of the listing
    // in one rename and removes the files in the background. The list is
    // read again when that is done, which also brings the row back with the
    // message if the deletion failed.
    const platform::Uuid clipID = clip->id();
    clips_.erase(clips_.begin() + (clip - clips_.data()));
    emit clipsChanged();
    pool_.start([this, storage = storage_, clipID] {
        QString failure;
        try {
            storage.remove(clipID);
        } catch (const std::exception& error) {
            failure = messageOf(error);
        }
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                if (!failure.isEmpty())
                    setError(failure);
                reload();
            },
            Qt::QueuedConnection);
    });
}

void LibraryModel::open(const QString& id) {
    const Clip* clip = find(id);
    if (!clip)
        return;
    if (review_) {
        review_->stopWork();
        review_->deleteLater();
    }
    review_ = new ReviewModel(*clip, storage_, this);
    emit reviewChanged();
}

void LibraryModel::closeReview() {
    if (!review_)
        return;
    ReviewModel* closing = review_;
    review_ = nullptr;
    closing->stopWork();
    closing->deleteLater();
    emit reviewChanged();
}

void LibraryModel::captureSaved(const QString& id) {
    setPendingID(id);
    setCapturing(false);
    reload();
    // The capture screen goes away with the event loop's next turn; the
    // review opens after it, never on top of it.
    QMetaObject::invokeMethod(this, &LibraryModel::openPending, Qt::QueuedConnection);
}

void LibraryModel::openPending() {
    const QString id = pendingID_;
    setPendingID(QString());
    if (!id.isEmpty() && !capturing_)
        open(id);
}

} // namespace sorvane
