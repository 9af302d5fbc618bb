#include "VantrelKit/ObjectView/qt/ObjectReviewModel.h"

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

constexpr float degrees = std::numbers::pi_v<float> / 180;
// Keeps the camera off the poles, where "up" would flip.
constexpr float pitchLimit = 85 * degrees;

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

ObjectReviewModel::ObjectReviewModel(ObjectAsset asset, ObjectStore& store, QObject* parent)
    : QObject(parent), asset_(std::move(asset)), store_(&store) {
    QQmlEngine::setObjectOwnership(&mesh_, QQmlEngine::CppOwnership);
    executor_.setMaxThreadCount(1);
    resetCamera();
}

ObjectReviewModel::~ObjectReviewModel() {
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

void ObjectReviewModel::setReconstructionSupported(bool supported) {
    if (reconstructionSupported_ == supported)
        return;
    reconstructionSupported_ = supported;
    emit reconstructionSupportedChanged();
}

QString ObjectReviewModel::reconstructionNote() const {
    if (reconstructionSupported_ || asset_.photoCount < 1 || asset_.hasPhotoModel)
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
    emit exportingChanged();
}

void ObjectReviewModel::load() {
    const int revision = ++loadRevision_;
    setLoading(true);
    executor_.start([this, revision, asset = asset_]() {
        std::optional<ObjectMeshBuffers> buffers;
        QString failure;
        try {
            buffers = ObjectMeshBuffers::build(asset);
        } catch (...) {
            failure = describe(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, revision, buffers = std::move(buffers), failure]() {
                if (revision != loadRevision_)
                    return;
                if (buffers) {
                    mesh_.set(*buffers);
                    centre_ = (buffers->boundsMin + buffers->boundsMax) / 2;
                    size_ = std::max(0.2f, (buffers->boundsMax - buffers->boundsMin).length());
                    hasScene_ = true;
                    emit sceneChanged();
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
    if (exporting_)
        return;
    if (*chosen == ObjectStore::Export::photos && asset_.photoCount <= 0) {
        setError(QStringLiteral("This scan has no source photos."));
        return;
    }
    const int revision = ++exportRevision_;
    setExporting(true);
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

QVector3D ObjectReviewModel::cameraPosition() const {
    const QVector3D direction(std::cos(pitch_) * std::sin(yaw_), std::sin(pitch_),
                              std::cos(pitch_) * std::cos(yaw_));
    return centre_ + direction * distance_;
}

QQuaternion ObjectReviewModel::cameraRotation() const {
    // A Quick 3D camera looks along its -z: its back axis points from the
    // centre to the camera.
    const QVector3D back = (cameraPosition() - centre_).normalized();
    const QVector3D right = QVector3D::crossProduct(QVector3D(0, 1, 0), back).normalized();
    const QVector3D up = QVector3D::crossProduct(back, right);
    return QQuaternion::fromAxes(right, up, back);
}

void ObjectReviewModel::resetCamera() {
    const QVector3D offset = QVector3D(0.6f, 0.4f, 1.1f) * size_;
    distance_ = offset.length();
    yaw_ = std::atan2(offset.x(), offset.z());
    pitch_ = std::asin(offset.y() / distance_);
    emit cameraChanged();
}

void ObjectReviewModel::orbit(float yawDegrees, float pitchDegrees) {
    if (!std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees))
        return;
    yaw_ = std::remainder(yaw_ + yawDegrees * degrees, 2 * std::numbers::pi_v<float>);
    pitch_ = std::clamp(pitch_ + pitchDegrees * degrees, -pitchLimit, pitchLimit);
    emit cameraChanged();
}

void ObjectReviewModel::zoom(float factor) {
    if (!std::isfinite(factor) || factor <= 0)
        return;
    // From just outside the object to far enough to see it small.
    distance_ = std::clamp(distance_ * factor, 0.25f * size_, 20 * size_);
    emit cameraChanged();
}

} // namespace vantrel
