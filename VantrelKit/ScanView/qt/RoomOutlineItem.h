#pragma once

#include "VantrelKit/ScanView/qt/HouseScanModel.h"
#include "VantrelKit/ScanView/qt/ScanOverlayItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

// The elements recognised so far in the room being scanned, drawn as
// outlines over the live camera picture (none without a room being
// scanned). Colours follow the element's kind; objects are drawn thicker
// than the room's shell.
class RoomOutlineItem : public ScanOverlayItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vantrel::HouseScanModel* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit RoomOutlineItem(QQuickItem* parent = nullptr) : ScanOverlayItem(parent) {}

    HouseScanModel* model() const { return static_cast<HouseScanModel*>(scan()); }
    void setModel(HouseScanModel* model);

    // The colour and width (in item pixels) of an edge of `kind`.
    static QColor colour(OutlineKind kind);
    static qreal lineWidth(OutlineKind kind);

signals:
    void modelChanged();

protected:
    std::vector<OutlineSegment> project(const platform::depth::DepthFrame& frame) const override;
    QPen pen(const OutlineSegment& segment, int pass) const override;
};

} // namespace vantrel
