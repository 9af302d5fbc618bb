#pragma once

#include "VantrelKit/ObjectCore/ObjectAsset.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectView/qt/ObjectMeshGeometry.h"
#include "VantrelKit/ReviewModel/qt/ShareFile.h"

#include <optional>
#include <QObject>
#include <QQuaternion>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVector3D>

namespace vantrel {

// The review of one stored object: its counts and notes, its surface as a
// Quick 3D geometry with an orbiting viewpoint, and its exports. Loading
// and exporting run on a serial executor of the model's own; every result
// is applied here on the interface thread, and a result that arrives after
// a newer request of the same kind is dropped.
//
// `share` and `error` are empty when there is nothing to show.
class ObjectReviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the object library for the object it opens.")

    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isDemo READ isDemo CONSTANT)
    Q_PROPERTY(int photoCount READ photoCount CONSTANT)
    Q_PROPERTY(bool hasPhotoModel READ hasPhotoModel CONSTANT)
    // Triangles, colour mode and photos in one line.
    Q_PROPERTY(QString countsText READ countsText CONSTANT)
    Q_PROPERTY(QStringList notes READ notes CONSTANT)
    Q_PROPERTY(QString photoModelNote READ photoModelNote CONSTANT)
    // Whether this device can build a photo model. Off until the photo
    // engine decides it; the notes for an unsupported device follow it.
    Q_PROPERTY(bool reconstructionSupported READ reconstructionSupported WRITE
                   setReconstructionSupported NOTIFY reconstructionSupportedChanged)
    Q_PROPERTY(
        QString reconstructionNote READ reconstructionNote NOTIFY reconstructionSupportedChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    // The export menu and its photos entry.
    Q_PROPERTY(bool canExport READ canExport NOTIFY exportingChanged)
    Q_PROPERTY(bool canExportPhotos READ canExportPhotos NOTIFY exportingChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // The exported file waiting for the share sheet; only clearing it from
    // outside is meaningful.
    Q_PROPERTY(QString share READ shareText WRITE setShareText NOTIFY shareChanged)
    Q_PROPERTY(QUrl shareURL READ shareURL NOTIFY shareChanged)

    // The loaded scene and its viewpoint (hasScene false: none yet).
    Q_PROPERTY(vantrel::ObjectMeshGeometry* mesh READ mesh CONSTANT)
    Q_PROPERTY(bool hasScene READ hasScene NOTIFY sceneChanged)
    Q_PROPERTY(QVector3D centre READ centre NOTIFY sceneChanged)
    Q_PROPERTY(QVector3D cameraPosition READ cameraPosition NOTIFY cameraChanged)
    Q_PROPERTY(QQuaternion cameraRotation READ cameraRotation NOTIFY cameraChanged)
    Q_PROPERTY(float nearPlane READ nearPlane CONSTANT)
    Q_PROPERTY(float farPlane READ farPlane CONSTANT)

public:
    ObjectReviewModel(ObjectAsset asset, ObjectStore& store, QObject* parent = nullptr);
    // Waits for running work, whose results are then dropped.
    ~ObjectReviewModel() override;

    const ObjectAsset& asset() const { return asset_; }
    QString id() const;
    QString name() const;
    bool isDemo() const { return asset_.isDemo; }
    int photoCount() const { return static_cast<int>(asset_.photoCount); }
    bool hasPhotoModel() const { return asset_.hasPhotoModel; }
    QString countsText() const;
    QStringList notes() const;
    QString photoModelNote() const;
    bool reconstructionSupported() const { return reconstructionSupported_; }
    void setReconstructionSupported(bool supported);
    QString reconstructionNote() const;

    bool loading() const { return loading_; }
    bool exporting() const { return exporting_; }
    bool canExport() const { return !exporting_; }
    bool canExportPhotos() const { return canExport() && asset_.photoCount > 0; }
    QString error() const { return error_; }
    void setError(const QString& error);
    const std::optional<ShareFile>& share() const { return share_; }
    QString shareText() const;
    void setShareText(const QString& path);
    QUrl shareURL() const;

    ObjectMeshGeometry* mesh() { return &mesh_; }
    bool hasScene() const { return hasScene_; }
    QVector3D centre() const { return centre_; }
    QVector3D cameraPosition() const;
    QQuaternion cameraRotation() const;
    float nearPlane() const { return 0.001f; }
    float farPlane() const { return 1000.0f; }
    // The scene's size: the bounds' diagonal, at least 0.2 m.
    float sceneSize() const { return size_; }

    // Reads the surface into the geometry and places the camera at
    // centre + (0.6, 0.4, 1.1) × size, looking at the centre.
    Q_INVOKABLE void load();
    // "model", "surface", "obj" or "photos"; anything else is refused with
    // a message.
    Q_INVOKABLE void exportFile(const QString& kind);
    // Turns the camera around the centre (degrees) and moves it nearer
    // (factor below 1) or farther.
    Q_INVOKABLE void orbit(float yawDegrees, float pitchDegrees);
    Q_INVOKABLE void zoom(float factor);
    Q_INVOKABLE void resetCamera();

signals:
    void reconstructionSupportedChanged();
    void loadingChanged();
    void exportingChanged();
    void errorChanged();
    void shareChanged();
    void sceneChanged();
    void cameraChanged();

private:
    void setLoading(bool loading);
    void setExporting(bool exporting);

    ObjectAsset asset_;
    ObjectStore* store_;
    bool reconstructionSupported_ = false;
    bool loading_ = false;
    bool exporting_ = false;
    QString error_;
    std::optional<ShareFile> share_;

    ObjectMeshGeometry mesh_;
    bool hasScene_ = false;
    QVector3D centre_;
    float size_ = 0.2f;
    float yaw_ = 0;
    float pitch_ = 0;
    float distance_ = 1;
    int loadRevision_ = 0;
    int exportRevision_ = 0;
    QThreadPool executor_;
};

} // namespace vantrel
