/*
 * Keeps the list of stored objects and the one open in review, and signals the interface when
 * either changes. Store calls are handed to run() as jobs, which fill an Outcome on a one-thread
 * pool; a queued call then brings it back to the model's thread, where applyObjects, setSelected
 * or setError takes it over. Opening an object and making the demo raise a counter that turns
 * further such requests away until finishOpening lowers it. A plain reload stays outside that
 * counter.
 */
#include "VantrelKit/ObjectView/qt/ObjectLibraryModel.h"

#include "platform/crypto/Uuid.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectReconstruction/ObjectReconstruction.h"

#include <exception>
#include <QMetaObject>
#include <QVariantMap>
#include <utility>

namespace vantrel {

namespace {

// Exceptions must not leave a pool thread, so they become text here. The outcome is reset first:
// the receivers tell success from failure by which optional is filled, and a half-done job must
// fill none.
template <typename Job> ObjectLibraryModel::Outcome attempt(Job& job) {
    ObjectLibraryModel::Outcome outcome;
    try {
        job(outcome);
    } catch (const std::exception& failure) {
        outcome = ObjectLibraryModel::Outcome{};
        outcome.error = QString::fromUtf8(failure.what());
    } catch (...) {
        outcome = ObjectLibraryModel::Outcome{};
        outcome.error = QStringLiteral("Unknown failure.");
    }
    return outcome;
}

} // namespace

ObjectLibraryModel::ObjectLibraryModel(QObject* parent)
    : ObjectLibraryModel(ObjectStore::shared(), parent) {}

ObjectLibraryModel::ObjectLibraryModel(ObjectStore& store, QObject* parent)
    : QObject(parent), store_(&store),
      reconstructionSupported_(ObjectReconstruction::isSupported()) {
    // With one thread, jobs run in the order they were started, so a list read queued after a save
    // includes it.
    executor_.setMaxThreadCount(1);
}

ObjectLibraryModel::~ObjectLibraryModel() {
    // A job posts its result to this object from the executor's thread;
    // waiting keeps it from posting to a half-destroyed model.
    executor_.waitForDone();
}

QVariantList ObjectLibraryModel::objects() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(objects_.size()));
    for (const ObjectSummary& summary : objects_) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(summary.id.text()));
        row.insert(QStringLiteral("name"), QString::fromStdString(summary.name));
        row.insert(QStringLiteral("detail"), detailText(summary));
        row.insert(QStringLiteral("isDemo"), summary.isDemo);
        list.append(row);
    }
    return list;
}

QString ObjectLibraryModel::detailText(const ObjectSummary& summary) {
    QString text = QString::number(summary.triangleCount) + QStringLiteral(" triangles · ") +
                   QString::fromStdString(summary.colorMode);
    if (summary.isDemo)
        text += QStringLiteral(" · SYNTHETIC");
    return text;
}

QString ObjectLibraryModel::deviceNote() const {
    if (reconstructionSupported_)
        return QStringLiteral("Photo reconstruction is available on this iPad for colored scans "
                              "with enough photos.");
    return QStringLiteral("This iPad can capture LiDAR geometry and photo colors. Detailed photo "
                          "reconstruction requires compatible hardware; export source photos to "
                          "process on a Mac.");
}

// A repeated message emits nothing while the first still stands; it has to be cleared before the
// same text can signal again.
void ObjectLibraryModel::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

void ObjectLibraryModel::setReconstructionSupported(bool supported) {
    if (reconstructionSupported_ == supported)
        return;
    reconstructionSupported_ = supported;
    // The open review is told before the signal, so handlers that read both find them in
    // agreement.
    if (review_)
        review_->setReconstructionSupported(supported);
    emit reconstructionSupportedChanged();
}

// Signals only on the step from 0 to 1, as endWork does from 1 to 0; every call needs its matching
// endWork, or working() stays true.
void ObjectLibraryModel::beginWork() {
    if (++running_ == 1)
        emit workingChanged();
}

void ObjectLibraryModel::endWork() {
    if (--running_ == 0)
        emit workingChanged();
}

// The job runs on the pool thread and must not touch the model's members, which is why callers
// capture the store pointer instead of this. Done runs on the model's thread; with this as
// context, a call still queued when the model is destroyed is dropped.
template <typename Job, typename Done> void ObjectLibraryModel::run(Job job, Done done) {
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

void ObjectLibraryModel::applyObjects(std::vector<ObjectSummary> listed) {
    // A first read that finds nothing equals the initial empty list, so this signal is the only
    // sign that reading has finished.
    if (!loaded_) {
        loaded_ = true;
        emit loadedChanged();
    }
    // An unchanged list leaves the rows (and the keyboard focus on one of
    // them) alone.
    if (listed == objects_)
        return;
    objects_ = std::move(listed);
    emit objectsChanged();
}

void ObjectLibraryModel::setSelected(std::optional<ObjectAsset> asset) {
    if (!asset && !review_)
        return;
    ObjectReviewModel* previous = review_;
    review_ = nullptr;
    if (asset) {
        review_ = new ObjectReviewModel(std::move(*asset), *store_, this, sessions_);
        review_->setReconstructionSupported(reconstructionSupported_);
    }
    emit selectedChanged();
    // The screen lets go of it with this change; its bindings may still
    // read it until the event loop runs.
    if (previous)
        previous->deleteLater();
}

void ObjectLibraryModel::reload() {
    run([store = store_](Outcome& outcome) { outcome.objects = store->summaries(); },
        [this](Outcome outcome) {
            // An empty library still arrives as a filled optional holding zero rows; only a failed
            // read leaves it unset.
            if (outcome.objects)
                applyObjects(std::move(*outcome.objects));
            else
                setError(outcome.error);
        });
}

// Only the demo brings a new list, and it goes in first so that the row exists when the review
// appears. The work ends last, once the review or the error is in place.
void ObjectLibraryModel::finishOpening(Outcome outcome) {
    if (outcome.objects)
        applyObjects(std::move(*outcome.objects));
    if (outcome.asset)
        setSelected(std::move(outcome.asset));
    else
        setError(outcome.error);
    endWork();
}

void ObjectLibraryModel::open(const QString& id) {
    if (working())
        return;
    // The text is parsed before any work begins, so a bad id such as "vase" sets the error at once
    // and working() never changes.
    const std::optional<platform::Uuid> uuid = platform::Uuid::parse(id.toStdString());
    if (!uuid) {
        setError(QStringLiteral("“%1” is not the id of a stored object.").arg(id));
        return;
    }
    beginWork();
    run([store = store_, uuid](Outcome& outcome) { outcome.asset = store->load(*uuid); },
        [this](Outcome outcome) { finishOpening(std::move(outcome)); });
}

void ObjectLibraryModel::demo() {
    if (working())
        return;
    beginWork();
    run(
        [store = store_](Outcome& outcome) {
            ObjectAsset asset = ObjectGeometry::demo();
            // Saved before the list is read, so the new object is in it. If either call throws,
            // neither list nor review changes.
            store->save(asset);
            outcome.objects = store->summaries();
            outcome.asset = std::move(asset);
        },
        [this](Outcome outcome) { finishOpening(std::move(outcome)); });
}

void ObjectLibraryModel::closeReview() {
    setSelected(std::nullopt);
    reload();
}

void ObjectLibraryModel::scan() {
    if (scanning_)
        return;
    scanning_ = true;
    emit scanningChanged();
}

// A scan that saved nothing leaves an object already waiting in place.
void ObjectLibraryModel::scanSaved(ObjectScanModel* scan) {
    if (scan && scan->savedObject())
        pending_ = scan->savedObject();
}

void ObjectLibraryModel::closeScan() {
    if (scanning_) {
        scanning_ = false;
        emit scanningChanged();
    }
    reload();
    // Taking the object out of pending_ opens it only once, even if the screen reports closing
    // twice. The review opens at once, while the reload's list arrives later through the event
    // loop.
    if (std::optional<ObjectAsset> saved = std::exchange(pending_, std::nullopt))
        setSelected(std::move(saved));
}

} // namespace vantrel
