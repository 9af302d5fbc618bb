/*
 * Outlines the scanned object's box over the camera picture. project() turns the box of the scan's
 * state into segments for one depth frame, while updateLook() caches the lock state that pen()
 * reads, so the colour changes only after updateLook() has run.
 */
#include "VantrelKit/ObjectView/qt/ObjectRegionItem.h"

#include <algorithm>

namespace vantrel {

void ObjectRegionItem::setModel(ObjectScanModel* model) {
    if (follow(model))
        emit modelChanged();
}

QColor ObjectRegionItem::colour(bool locked) {
    return locked ? QColor(0x34, 0xc7, 0x59) : QColor(0xff, 0x95, 0x00);
}

std::vector<OutlineSegment>
ObjectRegionItem::project(const platform::depth::DepthFrame& frame) const {
    const ObjectScanModel* scan = model();
    if (!scan || !scan->state().box)
        return {};
    platform::depth::Mat4 transform;
    const Matrix4 m = scan->state().box->matrix();
    std::copy(m.begin(), m.end(), transform.m.begin());
    const Point3& size = scan->state().boxSize;
    return RoomOutline::projectBox(transform, {size.x, size.y, size.z}, OutlineKind::object,
                                   frame.cameraTransform, frame.intrinsics, frame.imageWidth,
                                   frame.imageHeight);
}

// Returns true only when the lock state differs from the cached one.
bool ObjectRegionItem::updateLook() {
    const bool locked = model() && model()->boxLocked();
    if (locked == locked_)
        return false;
    locked_ = locked;
    return true;
}

QPen ObjectRegionItem::pen(const OutlineSegment&, int pass) const {
    // The 5 wide halo lies under the 2.5 wide line, leaving 1.25 visible on each side.
    const bool halo = pass == 0;
    return QPen(halo ? QColor(0, 0, 0, 140) : colour(locked_), halo ? 5.0 : 2.5);
}

} // namespace vantrel
