#pragma once

#include "VantrelKit/ObjectCore/ObjectAsset.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectReconstruction/ObjectReconstruction.h"
#include "VantrelKit/ObjectView/qt/ObjectMeshGeometry.h"
#include "VantrelKit/ObjectView/qt/ObjectPhotoModelGeometry.h"
#include "VantrelKit/ReviewModel/qt/ShareFile.h"

#include <memory>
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

// The review of one stored object: its counts and notes, its surface (or,
// once made, its textured photo model) as a Quick 3D geometry with an
// orbiting viewpoint, its exports and the photo reconstruction. Loading and
// exporting run on a serial executor of the model's own; every result is
// applied here on the interface thread, and a result that arrives after a
// newer request of the same kind is dropped. The reconstruction's state is
// its own (ObjectReconstruction), republished here.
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
    Q_PROPERTY(bool hasPhotoModel READ hasPhotoModel NOTIFY assetChanged)
    // Triangles, colour mode and photos in one line.
    Q_PROPERTY(QString countsText READ countsText CONSTANT)
    Q_PROPERTY(QStringList notes READ notes CONSTANT)
    Q_PROPERTY(QString photoModelNote READ photoModelNote NOTIFY assetChanged)
    // Whether this device can build a photo model: the photo engine's
    // answer at first; the notes for an unsupported device follow it.
    Q_PROPERTY(bool reconstructionSupported READ reconstructionSupported WRITE
                   setReconstructionSupported NOTIFY reconstructionSupportedChanged)
    Q_PROPERTY(QString reconstructionNote READ reconstructionNote NOTIFY reconstructionChanged)

    // The reconstruction: running, its progress (0…1), and whether "Build
    // textured photo model" is offered (supported, at least 20 photos, no
    // photo model yet, nothing running).
    Q_PROPERTY(bool reconstructing READ reconstructing NOTIFY reconstructionChanged)
    Q_PROPERTY(
        double reconstructionProgress READ reconstructionProgress NOTIFY reconstructionChanged)
    Q_PROPERTY(bool canBuildPhotoModel READ canBuildPhotoModel NOTIFY reconstructionChanged)
    // "Objects" leads back unless a reconstruction runs.
    Q_PROPERTY(bool canClose READ canClose NOTIFY reconstructionChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    // The export menu and its photos entry.
    Q_PROPERTY(bool canExport READ canExport NOTIFY availabilityChanged)
    Q_PROPERTY(bool canExportPhotos READ canExportPhotos NOTIFY availabilityChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // The exported file waiting for the share sheet; only clearing it from
    // outside is meaningful.
    Q_PROPERTY(QString share READ shareText WRITE setShareText NOTIFY shareChanged)
    Q_PROPERTY(QUrl shareURL READ shareURL NOTIFY shareChanged)

    // The loaded scene and its viewpoint (hasScene false: none yet).
    Q_PROPERTY(vantrel::ObjectMeshGeometry* mesh READ mesh CONSTANT)
    // The photo model and its atlas, shown instead of `mesh` when
    // `texturedScene` is true.
    Q_PROPERTY(vantrel::ObjectPhotoModelGeometry* photoModel READ photoModel CONSTANT)
    Q_PROPERTY(vantrel::ObjectAtlasTexture* atlas READ atlas CONSTANT)
    Q_PROPERTY(bool texturedScene READ texturedScene NOTIFY sceneChanged)
    Q_PROPERTY(bool hasScene READ hasScene NOTIFY sceneChanged)
    Q_PROPERTY(QVector3D centre READ centre NOTIFY sceneChanged)
    Q_PROPERTY(QVector3D cameraPosition READ cameraPosition NOTIFY cameraChanged)
    Q_PROPERTY(QQuaternion cameraRotation READ cameraRotation NOTIFY cameraChanged)
    Q_PROPERTY(float nearPlane READ nearPlane CONSTANT)
    Q_PROPERTY(float farPlane READ farPlane CONSTANT)

public:
    // `sessions` makes the reconstruction's engine sessions; empty: the
    // photo engine's.
    ObjectReviewModel(ObjectAsset asset, ObjectStore& store, QObject* parent = nullptr,
                      ObjectReconstruction::SessionFactory sessions = {});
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
    bool reconstructing() const { return reconstruction_->state().working; }
    double reconstructionProgress() const { return reconstruction_->state().progress; }
    bool canBuildPhotoModel() const;
    bool canClose() const { return !reconstructing(); }

    bool loading() const { return loading_; }
    bool exporting() const { return exporting_; }
    bool canExport() const { return !exporting_ && !reconstructing(); }
    bool canExportPhotos() const { return canExport() && asset_.photoCount > 0; }
    QString error() const { return error_; }
    void setError(const QString& error);
    const std::optional<ShareFile>& share() const { return share_; }
    QString shareText() const;
    void setShareText(const QString& path);
    QUrl shareURL() const;

    ObjectMeshGeometry* mesh() { return &mesh_; }
    ObjectPhotoModelGeometry* photoModel() { return &photoModel_; }
    ObjectAtlasTexture* atlas() { return &atlas_; }
    bool texturedScene() const { return texturedScene_; }
    bool hasScene() const { return hasScene_; }
    QVector3D centre() const { return centre_; }
    QVector3D cameraPosition() const;
    QQuaternion cameraRotation() const;
    float nearPlane() const { return 0.001f; }
    float farPlane() const { return 1000.0f; }
    // The scene's size: the bounds' diagonal, at least 0.2 m.
    float sceneSize() const { return size_; }

    // Reads the photo model ("textured.usdz") when the object has one,
    // otherwise the surface, into its geometry and places the camera at
    // centre + (0.6, 0.4, 1.1) × size, looking at the centre. Runs again
    // whenever the object gains a photo model.
    Q_INVOKABLE void load();
    // "Build textured photo model": starts the reconstruction when it is
    // offered; the object returned replaces the one shown.
    Q_INVOKABLE void buildPhotoModel();
    // "Cancel reconstruction".
    Q_INVOKABLE void cancelReconstruction();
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
    void reconstructionChanged();
    void assetChanged();
    void availabilityChanged();
    void loadingChanged();
    void exportingChanged();
    void errorChanged();
    void shareChanged();
    void sceneChanged();
    void cameraChanged();

private:
    void setLoading(bool loading);
    void setExporting(bool exporting);
    void reconstructionPublished(const ObjectReconstructionState& state);

    ObjectAsset asset_;
    ObjectStore* store_;
    bool reconstructionSupported_ = false;
    bool loading_ = false;
    bool exporting_ = false;
    QString error_;
    std::optional<ShareFile> share_;

    std::unique_ptr<ObjectReconstruction> reconstruction_;
    std::optional<std::string> reconstructionError_;

    ObjectMeshGeometry mesh_;
    ObjectPhotoModelGeometry photoModel_;
    ObjectAtlasTexture atlas_;
    bool texturedScene_ = false;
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
