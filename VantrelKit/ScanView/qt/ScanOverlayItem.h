#pragma once

#include "platform/depth_session/DepthFrame.h"
#include "VantrelKit/ScanView/qt/ScanCameraFeed.h"
#include "VantrelKit/ScanView/RoomOutline.h"

#include <QPen>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace vantrel {

// Edges of what a scan sees, drawn over its live camera picture: projected
// with the newest frame's camera pose and intrinsics and placed where the
// preview fits that frame's image into the same area. Projects again at the
// preview's pace while shown, and whenever the scan changes.
class ScanOverlayItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS

    // Edges drawn in the latest picture.
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY segmentsChanged)

public:
    int segmentCount() const { return static_cast<int>(segments_.size()); }

    // Projects again from the newest frame and the scan.
    Q_INVOKABLE void refresh();

    void paint(QPainter* painter) override;

signals:
    // The number of edges or their look changed.
    void segmentsChanged();

protected:
    explicit ScanOverlayItem(QQuickItem* parent);

    // Draws over `scan`'s pictures from now on; false when it already did.
    template <typename Scan> bool follow(Scan* scan) {
        if (scan_ == scan)
            return false;
        if (scan_)
            disconnect(scan_, nullptr, this, nullptr);
        scan_ = scan;
        if (scan)
            connect(scan, &Scan::stateChanged, this, &ScanOverlayItem::refresh);
        followed();
        return true;
    }
    ScanCameraFeed* scan() const { return scan_; }

    // The edges to draw over `frame`, in pixels of its image.
    virtual std::vector<OutlineSegment> project(const platform::depth::DepthFrame& frame) const = 0;
    // Takes on the scan's look for the edges; true when it changed.
    virtual bool updateLook() { return false; }
    // The edges are drawn this many times over, each time all of them.
    virtual int passes() const { return 1; }
    virtual QPen pen(const OutlineSegment& segment, int pass) const = 0;

    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void followed();
    void updateTimer();

    QPointer<ScanCameraFeed> scan_;
    QTimer timer_;
    platform::depth::FramePointer frame_;
    std::vector<OutlineSegment> segments_;
    QSizeF imageSize_;
};

} // namespace vantrel
