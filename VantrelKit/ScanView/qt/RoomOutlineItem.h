#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "VantrelKit/ScanView/qt/HouseScanModel.h"
#include "VantrelKit/ScanView/RoomOutline.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace vantrel {

// The elements recognised so far in the room being scanned, drawn as
// outlines over the live camera picture: projected with the newest frame's
// camera pose and intrinsics and placed where the preview fits that frame's
// image into the same area. Colours follow the element's kind; objects are
// drawn thicker than the room's shell.
class RoomOutlineItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vantrel::HouseScanModel* model READ model WRITE setModel NOTIFY modelChanged)
    // Edges drawn in the latest picture (0 without a room being scanned).
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY segmentsChanged)

public:
    explicit RoomOutlineItem(QQuickItem* parent = nullptr);

    HouseScanModel* model() const { return model_; }
    void setModel(HouseScanModel* model);
    int segmentCount() const { return static_cast<int>(segments_.size()); }

    // The colour and width (in item pixels) of an edge of `kind`.
    static QColor colour(OutlineKind kind);
    static qreal lineWidth(OutlineKind kind);

    // Projects again from the newest frame and the room as captured so far.
    Q_INVOKABLE void refresh();

    void paint(QPainter* painter) override;

signals:
    void modelChanged();
    void segmentsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateTimer();

    QPointer<HouseScanModel> model_;
    QTimer timer_;
    platform::depth::FramePointer frame_;
    std::vector<OutlineSegment> segments_;
    QSizeF imageSize_;
};

} // namespace vantrel
