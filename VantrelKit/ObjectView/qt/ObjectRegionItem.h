#pragma once

#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"
#include "VantrelKit/ScanView/qt/ScanOverlayItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

// The object scan's region drawn over the live camera picture: the twelve
// edges of its box (none before the box is placed). Orange while the box
// follows the camera, green once it is locked.
class ObjectRegionItem : public ScanOverlayItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vantrel::ObjectScanModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY segmentsChanged)

public:
    explicit ObjectRegionItem(QQuickItem* parent = nullptr) : ScanOverlayItem(parent) {}

    ObjectScanModel* model() const { return static_cast<ObjectScanModel*>(scan()); }
    void setModel(ObjectScanModel* model);
    bool locked() const { return locked_; }
    // The region's outline while it follows the camera and once locked.
    static QColor colour(bool locked);

signals:
    void modelChanged();

protected:
    std::vector<OutlineSegment> project(const platform::depth::DepthFrame& frame) const override;
    bool updateLook() override;
    // A dark halo under each edge first keeps the box visible on a bright
    // picture.
    int passes() const override { return 2; }
    QPen pen(const OutlineSegment& segment, int pass) const override;

private:
    bool locked_ = false;
};

} // namespace vantrel
