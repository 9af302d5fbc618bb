#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"
#include "VantrelKit/ScanView/RoomOutline.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace vantrel {

// The object scan's region drawn over the live camera picture: the twelve
// edges of its box projected with the newest frame's camera pose and
// intrinsics, placed where the preview fits that frame's image into the same
// area. Orange while the box follows the camera, green once it is locked.
class ObjectRegionItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vantrel::ObjectScanModel* model READ model WRITE setModel NOTIFY modelChanged)
    // Edges drawn in the latest picture (0 before the box is placed).
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY segmentsChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY segmentsChanged)

public:
    explicit ObjectRegionItem(QQuickItem* parent = nullptr);

    ObjectScanModel* model() const { return model_; }
    void setModel(ObjectScanModel* model);
    int segmentCount() const { return static_cast<int>(segments_.size()); }
    bool locked() const { return locked_; }
    // The region's outline while it follows the camera and once locked.
    static QColor colour(bool locked);

    // Projects again from the newest frame and the region.
    Q_INVOKABLE void refresh();

    void paint(QPainter* painter) override;

signals:
    void modelChanged();
    void segmentsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateTimer();

    QPointer<ObjectScanModel> model_;
    QTimer timer_;
    platform::depth::FramePointer frame_;
    std::vector<OutlineSegment> segments_;
    QSizeF imageSize_;
    bool locked_ = false;
};

} // namespace vantrel
