#include "VantrelKit/ScanView/qt/RoomOutlineItem.h"

#include "SorvaneKit/Capture/qt/CameraPreview.h"

#include <QPainter>
#include <QPen>

namespace vantrel {

RoomOutlineItem::RoomOutlineItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    timer_.setInterval(1000 / 30); // the preview's pace
    connect(&timer_, &QTimer::timeout, this, &RoomOutlineItem::refresh);
}

void RoomOutlineItem::setModel(HouseScanModel* model) {
    if (model_ == model)
        return;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_)
        connect(model_, &HouseScanModel::stateChanged, this, &RoomOutlineItem::refresh);
    frame_.reset();
    updateTimer();
    refresh();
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
    return Qt::white;
}

qreal RoomOutlineItem::lineWidth(OutlineKind kind) {
    return kind == OutlineKind::object ? 3.5 : 2.0;
}

void RoomOutlineItem::refresh() {
    platform::depth::FramePointer frame = model_ ? model_->latestFrame() : nullptr;
    const auto* room = model_ && model_->state().liveRoom ? &*model_->state().liveRoom : nullptr;
    std::vector<OutlineSegment> segments;
    if (frame && room)
        segments = RoomOutline::project(*room, frame->cameraTransform, frame->intrinsics,
                                        frame->imageWidth, frame->imageHeight);
    const QSizeF size = frame ? QSizeF(frame->imageWidth, frame->imageHeight) : QSizeF();
    frame_ = std::move(frame);
    if (segments == segments_ && size == imageSize_)
        return;
    const bool countChanged = segments.size() != segments_.size();
    segments_ = std::move(segments);
    imageSize_ = size;
    update();
    if (countChanged)
        emit segmentsChanged();
}

void RoomOutlineItem::paint(QPainter* painter) {
    // The same place the preview gives the picture in the same area.
    const QRectF shown =
        sorvane::CameraPreview::fittedRect(imageSize_, QRectF(0, 0, width(), height()));
    if (shown.isEmpty() || segments_.empty())
        return;
    const qreal scale = shown.width() / imageSize_.width();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const OutlineSegment& s : segments_) {
        QPen pen(colour(s.kind), lineWidth(s.kind));
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawLine(QPointF(shown.x() + s.x1 * scale, shown.y() + s.y1 * scale),
                          QPointF(shown.x() + s.x2 * scale, shown.y() + s.y2 * scale));
    }
}

void RoomOutlineItem::updateTimer() {
    const bool wanted = model_ && isVisible() && window();
    if (wanted && !timer_.isActive())
        timer_.start();
    else if (!wanted)
        timer_.stop();
}

void RoomOutlineItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateTimer();
}

} // namespace vantrel
