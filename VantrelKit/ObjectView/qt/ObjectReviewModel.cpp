/*
 * Drives the review of one object: it loads the scene, exports files, runs the photo
 * reconstruction and keeps an orbiting camera. load() and exportFile() start jobs on a single
 * worker thread with copies of what they need; each job turns failures into text and queues its
 * result back to this object's thread, where members change and signals are emitted. A revision
 * number taken at the start tells whether the result is still wanted. A finished reconstruction
 * replaces the asset and, if its photo model flag changed, loads the scene again.
 */
#include "VantrelKit/ObjectView/qt/ObjectReviewModel.h"

#include "platform/photogrammetry/UsdzModel.h"
#include "SorvaneKit/Capture/qt/InterfaceExecutor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <QMetaObject>
#include <QQmlEngine>
#include <utility>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Radians per degree: multiplying an angle in degrees by it gives radians.
constexpr float degrees = std::numbers::pi_v<float> / 180;
// Keeps the camera off the poles, where "up" would flip.
constexpr float pitchLimit = 85 * degrees;

// An exception_ptr cannot be inspected directly, so it is thrown again to reach its message. The
// jobs call this inside their catch blocks, which keeps exceptions from leaving the worker thread.
QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure.");
    }
}

std::optional<ObjectStore::Export> exportKind(const QString& kind) {
    if (kind == QLatin1String("model"))
        return ObjectStore::Export::model;
    if (kind == QLatin1String("surface"))
        return ObjectStore::Export::surface;
    if (kind == QLatin1String("obj"))
        return ObjectStore::Export::obj;
    if (kind == QLatin1String("photos"))
        return ObjectStore::Export::photos;
    return std::nullopt;
}

} // namespace

ObjectReviewModel::ObjectReviewModel(ObjectAsset asset, ObjectStore& store, QObject* parent,
                                     ObjectReconstruction::SessionFactory sessions)
    : QObject(parent), asset_(std::move(asset)), store_(&store) {
    // These three are members of this object, so the QML engine must never delete them.
    QQmlEngine::setObjectOwnership(&mesh_, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&photoModel_, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&atlas_, QQmlEngine::CppOwnership);
    // One thread runs jobs one at a time: an export started during a load waits for it.
    executor_.setMaxThreadCount(1);

    ObjectReconstruction::Environment environment;
    environment.interfaceThread = sorvane::interfaceExecutor(this);
    environment.store = store_;
    environment.makeSession = std::move(sessions);
    reconstruction_ = std::make_unique<ObjectReconstruction>(
        std::move(environment),
        [this](const ObjectReconstructionState& state) { reconstructionPublished(state); });
    // Only the initial value; the property can be set later. canBuildPhotoModel() also asks the
    // reconstruction itself, so setting the property to true cannot offer a build the engine does
    // not support.
    reconstructionSupported_ = reconstruction_->supported();
    resetCamera();
}

// Results still queued when this object dies are not delivered, because Qt discards events posted
// to a destroyed QObject.
ObjectReviewModel::~ObjectReviewModel() {
    // Cancels a running reconstruction and waits for its thread.
    reconstruction_.reset();
    // A job posts its result to this object from the executor's thread;
    // waiting keeps it from posting to a half-destroyed model.
    executor_.waitForDone();
}

QString ObjectReviewModel::id() const {
    return QString::fromStdString(asset_.id.text());
}

QString ObjectReviewModel::name() const {
    return QString::fromStdString(asset_.name);
}

QString ObjectReviewModel::countsText() const {
    return QString::number(static_cast<qlonglong>(asset_.triangleCount())) +
           QStringLiteral(" measured surface triangles · ") +
           QString::fromStdString(asset_.colorMode) + QStringLiteral(" · ") +
           QString::number(asset_.photoCount) + QStringLiteral(" photos");
}

QStringList ObjectReviewModel::notes() const {
    QStringList list;
    for (const std::string& note : asset_.notes)
        list.append(QString::fromStdString(note));
    return list;
}

QString ObjectReviewModel::photoModelNote() const {
    if (!asset_.hasPhotoModel)
        return {};
    return QStringLiteral("Viewing the photo-reconstructed model. The LiDAR surface is retained "
                          "for separate export.");
}

// The note and canBuildPhotoModel depend on this flag but notify through reconstructionChanged,
// hence the second signal.
void ObjectReviewModel::setReconstructionSupported(bool supported) {
    if (reconstructionSupported_ == supported)
        return;
    reconstructionSupported_ = supported;
    emit reconstructionSupportedChanged();
    emit reconstructionChanged();
}

bool ObjectReviewModel::canBuildPhotoModel() const {
    return reconstructionSupported_ && reconstruction_->supported() && !reconstructing() &&
           asset_.photoCount >= ObjectReconstruction::minimumPhotos && !asset_.hasPhotoModel;
}

// With support, the note appears only when there are enough photos for a build. Without support, a
// single photo is enough for the desktop hint, since the photos can still be exported.
QString ObjectReviewModel::reconstructionNote() const {
    if (reconstructing())
        return {};
    if (reconstructionSupported_) {
        if (asset_.photoCount >= ObjectReconstruction::minimumPhotos && !asset_.hasPhotoModel)
            return QStringLiteral("Mobile reconstruction uses Apple's reduced detail level. Export "
                                  "source photos for higher-detail desktop processing.");
        return {};
    }
    if (asset_.photoCount < 1 || asset_.hasPhotoModel)
        return {};
    return QStringLiteral(
        "For a detailed textured model, export source photos and reconstruct them on a "
        "compatible Mac. This device's colored result uses photo-derived vertex colors on the "
        "LiDAR geometry.");
}

void ObjectReviewModel::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

QString ObjectReviewModel::shareText() const {
    return share_ ? QString::fromStdString(share_->location.string()) : QString();
}

// An empty path clears the share, which is how a consumed file is dismissed.
void ObjectReviewModel::setShareText(const QString& path) {
    std::optional<ShareFile> share;
    if (!path.isEmpty())
        share = ShareFile{fs::path(path.toStdString())};
    if (share_ == share)
        return;
    share_ = std::move(share);
    emit shareChanged();
}

QUrl ObjectReviewModel::shareURL() const {
    return share_ ? QUrl::fromLocalFile(QString::fromStdString(share_->location.string())) : QUrl();
}

void ObjectReviewModel::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    emit loadingChanged();
}

void ObjectReviewModel::setExporting(bool exporting) {
    if (exporting_ == exporting)
        return;
    exporting_ = exporting;
    // canExport and canExportPhotos are derived from this flag and have their own signal.
    emit exportingChanged();
    emit availabilityChanged();
}

void ObjectReviewModel::reconstructionPublished(const ObjectReconstructionState& state) {
    emit reconstructionChanged();
    emit availabilityChanged();
    // States are published repeatedly, so only a change of the reconstruction's error touches the
    // shown one. Otherwise a message dismissed through the error property would return with the
    // next state. A change to no error clears the message.
    if (state.error != reconstructionError_) {
        reconstructionError_ = state.error;
        setError(QString::fromStdString(state.error.value_or(std::string())));
    }
}

void ObjectReviewModel::buildPhotoModel() {
    if (!canBuildPhotoModel())
        return;
    reconstruction_->build(asset_, [this](std::optional<ObjectAsset> updated) {
        // Called on this thread by the reconstruction this model owns.
        if (!updated)
            return;
        // Compared before asset_ is overwritten, as afterwards the old flag is gone.
        const bool gained = updated->hasPhotoModel != asset_.hasPhotoModel;
        asset_ = std::move(*updated);
        emit assetChanged();
        emit reconstructionChanged();
        if (gained)
            load();
    });
}

void ObjectReviewModel::cancelReconstruction() {
    reconstruction_->cancel();
}

void ObjectReviewModel::load() {
    // Two quick calls get revisions 1 and 2. When the result of 1 arrives, loadRevision_ is 2, so
    // it is dropped without ending the loading state, which now belongs to call 2.
    const int revision = ++loadRevision_;
    setLoading(true);
    const std::optional<fs::path> textured =
        asset_.hasPhotoModel
            ? std::optional<fs::path>(store_->folder(asset_.id) / ObjectStore::texturedFileName)
            : std::nullopt;
    // The job works on its own copy of the asset because a finished reconstruction may replace
    // asset_ while it runs.
    executor_.start([this, revision, asset = asset_, textured]() {
        std::optional<ObjectMeshBuffers> surface;
        std::optional<ObjectPhotoModelBuffers> photoModel;
        QString failure;
        try {
            // Exactly one of surface and photoModel is filled on success; after an exception both
            // are empty and failure holds the text.
            if (textured)
                photoModel =
                    ObjectPhotoModelBuffers::build(platform::photogrammetry::readUsdz(*textured));
            else
                surface = ObjectMeshBuffers::build(asset);
        } catch (...) {
            failure = describe(std::current_exception());
        }
        // Geometries, members and signals are touched only in this queued call, on the thread this
        // object lives in.
        QMetaObject::invokeMethod(
            this,
            [this, revision, surface = std::move(surface), photoModel = std::move(photoModel),
             failure]() {
                if (revision != loadRevision_)
                    return;
                if (surface || photoModel) {
                    QVector3D lo, hi;
                    if (photoModel) {
                        photoModel_.set(*photoModel);
                        atlas_.set(*photoModel);
                        lo = photoModel->boundsMin;
                        hi = photoModel->boundsMax;
                    } else {
                        mesh_.set(*surface);
                        lo = surface->boundsMin;
                        hi = surface->boundsMax;
                    }
                    texturedScene_ = photoModel.has_value();
                    centre_ = (lo + hi) / 2;
                    // Bounds from (0,0,0) to (0.3,0.4,0) give a size of 0.5. The minimum keeps a
                    // tiny or empty scene from giving a zero size, which resetCamera() would turn
                    // into a division by zero.
                    size_ = std::max(0.2f, (hi - lo).length());
                    hasScene_ = true;
                    emit sceneChanged();
                    // Must follow the new size and centre, from which the camera is placed. A
                    // failed load skips all this and leaves the previous scene and view in place.
                    resetCamera();
                } else {
                    setError(failure);
                }
                setLoading(false);
            },
            Qt::QueuedConnection);
    });
}

void ObjectReviewModel::exportFile(const QString& kind) {
    const std::optional<ObjectStore::Export> chosen = exportKind(kind);
    if (!chosen) {
        setError(QStringLiteral("“%1” is not an export of an object.").arg(kind));
        return;
    }
    // The menu is disabled meanwhile; a late call changes nothing.
    if (exporting_ || reconstructing())
        return;
    if (*chosen == ObjectStore::Export::photos && asset_.photoCount <= 0) {
        setError(QStringLiteral("This scan has no source photos."));
        return;
    }
    const int revision = ++exportRevision_;
    setExporting(true);
    // The job uses the store through a plain pointer, so the store must outlive this model; the
    // destructor waits for the job.
    executor_.start([this, revision, kind = *chosen, asset = asset_, store = store_]() {
        std::optional<fs::path> location;
        QString failure;
        try {
            location = store->exportFile(asset, kind);
        } catch (...) {
            failure = describe(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, revision, location = std::move(location), failure]() {
                // A dropped result leaves the exporting flag alone, as in load().
                if (revision != exportRevision_)
                    return;
                if (location)
                    setShareText(QString::fromStdString(location->string()));
                else
                    setError(failure);
                setExporting(false);
            },
            Qt::QueuedConnection);
    });
}

// Yaw turns around the vertical axis and pitch lifts from the horizontal plane. With both zero the
// camera sits on the +z side of the centre; a yaw of 90 degrees moves it to +x.
QVector3D ObjectReviewModel::cameraPosition() const {
    const QVector3D direction(std::cos(pitch_) * std::sin(yaw_), std::sin(pitch_),
                              std::cos(pitch_) * std::cos(yaw_));
    return centre_ + direction * distance_;
}

QQuaternion ObjectReviewModel::cameraRotation() const {
    // A Quick 3D camera looks along its -z: its back axis points from the
    // centre to the camera.
    const QVector3D back = (cameraPosition() - centre_).normalized();
    // The cross product with the vertical vanishes if the camera is straight above or below, which
    // the pitch limit in orbit() rules out. Back and right are perpendicular unit vectors, so up
    // needs no normalising.
    const QVector3D right = QVector3D::crossProduct(QVector3D(0, 1, 0), back).normalized();
    const QVector3D up = QVector3D::crossProduct(back, right);
    return QQuaternion::fromAxes(right, up, back);
}

// The size cancels out of both angles and scales only the distance: yaw is about 28.6 degrees,
// pitch about 17.7, and a size of 1 gives a distance of about 1.32.
void ObjectReviewModel::resetCamera() {
    const QVector3D offset = QVector3D(0.6f, 0.4f, 1.1f) * size_;
    distance_ = offset.length();
    yaw_ = std::atan2(offset.x(), offset.z());
    pitch_ = std::asin(offset.y() / distance_);
    emit cameraChanged();
}

void ObjectReviewModel::orbit(float yawDegrees, float pitchDegrees) {
    // A NaN stored in an angle would persist through all later turns until the camera is reset.
    if (!std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees))
        return;
    // Wraps yaw into one turn around zero so that it does not grow without end: 170 plus 20
    // degrees becomes -170. Pitch is clamped instead, so 80 plus 10 stops at 85.
    yaw_ = std::remainder(yaw_ + yawDegrees * degrees, 2 * std::numbers::pi_v<float>);
    pitch_ = std::clamp(pitch_ + pitchDegrees * degrees, -pitchLimit, pitchLimit);
    emit cameraChanged();
}

void ObjectReviewModel::zoom(float factor) {
    // A zero or negative factor has no meaning as a scale and leaves the camera unmoved.
    if (!std::isfinite(factor) || factor <= 0)
        return;
    // From just outside the object to far enough to see it small.
    distance_ = std::clamp(distance_ * factor, 0.25f * size_, 20 * size_);
    emit cameraChanged();
}

} // namespace vantrel
