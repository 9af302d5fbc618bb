/*
 * Supplies what the overlay base class leaves open for a room scan: which edges to draw and with
 * which pen. The base calls project() with the newest frame on a refresh and pen() for the stored
 * edges while painting.
 */
#include "VantrelKit/ScanView/qt/RoomOutlineItem.h"

namespace vantrel {

void RoomOutlineItem::setModel(HouseScanModel* model) {
    if (follow(model))
        emit modelChanged();
}

QColor RoomOutlineItem::colour(OutlineKind kind) {
    switch (kind) {
    case OutlineKind::wall:
        return QColor(255, 255, 255, 220);
    case OutlineKind::door:
        return QColor(0xff, 0xb3, 0x40);
    case OutlineKind::window:
        return QColor(0x5a, 0xc8, 0xfa);
    case OutlineKind::opening:
        return QColor(0x6e, 0xe7, 0xb7);
    case OutlineKind::floor:
        return QColor(0xa0, 0xa8, 0xb0, 200);
    case OutlineKind::object:
        return QColor(0xff, 0xd6, 0x0a);
    }
    // Reached only by a value outside the listed kinds; leaving out a default case lets the
    // compiler warn about a new one.
    return Qt::white;
}

qreal RoomOutlineItem::lineWidth(OutlineKind kind) {
    return kind == OutlineKind::object ? 3.5 : 2.0;
}

std::vector<OutlineSegment>
RoomOutlineItem::project(const platform::depth::DepthFrame& frame) const {
    const HouseScanModel* scan = model();
    // Returning no edges makes the base class clear the outlines that were drawn before.
    if (!scan || !scan->state().liveRoom)
        return {};
    return RoomOutline::project(*scan->state().liveRoom, frame.cameraTransform, frame.intrinsics,
                                frame.imageWidth, frame.imageHeight);
}

QPen RoomOutlineItem::pen(const OutlineSegment& segment, int) const {
    return QPen(colour(segment.kind), lineWidth(segment.kind));
}

} // namespace vantrel
