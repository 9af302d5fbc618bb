#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "SorvaneKit/Capture/qt/CameraFeed.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace platform {
struct Image;
}

namespace sorvane {

// The live picture of the capture screen: the newest camera frame of the
// model's session, fitted without distortion on black. Frames are pulled at
// the camera's pace and only a new one costs work: it is reduced in C++ to
// about the size it is shown at and handed to the scene graph as a texture,
// which also draws with the software renderer.
class CameraPreview : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(sorvane::CameraFeed* model READ model WRITE setModel NOTIFY modelChanged)
    // How often to look for a new frame.
    Q_PROPERTY(int framesPerSecond READ framesPerSecond WRITE setFramesPerSecond NOTIFY
                   framesPerSecondChanged)
    // Frames shown so far, and where the picture lies in item coordinates
    // (empty before the first frame).
    Q_PROPERTY(int shownFrames READ shownFrames NOTIFY shownFramesChanged)
    Q_PROPERTY(QRectF imageRect READ imageRect NOTIFY shownFramesChanged)

public:
    explicit CameraPreview(QQuickItem* parent = nullptr);

    CameraFeed* model() const { return model_; }
    void setModel(CameraFeed* model);
    int framesPerSecond() const { return framesPerSecond_; }
    void setFramesPerSecond(int framesPerSecond);
    int shownFrames() const { return shownFrames_; }
    QRectF imageRect() const;

    // `image` averaged over whole blocks of pixels so that it is no smaller
    // than `atLeast` in either direction (kept whole when it already fits):
    // the scene graph's filtering then needs to shrink it by less than half.
    static QImage reduced(const platform::Image& image, QSize atLeast);
    // `source` fitted into `area` without distortion, centred.
    static QRectF fittedRect(QSizeF source, QRectF area);

    // Looks for a new frame now.
    Q_INVOKABLE void refresh();

signals:
    void modelChanged();
    void framesPerSecondChanged();
    void shownFramesChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateTimer();
    void prepare();

    QPointer<CameraFeed> model_;
    int framesPerSecond_ = 30;
    QTimer timer_;
    platform::depth::FramePointer frame_; // the frame shown
    QSize frameSize_;                     // its image's size
    QImage pending_;                      // for the next paint
    bool newImage_ = false;
    int shownFrames_ = 0;
};

} // namespace sorvane
