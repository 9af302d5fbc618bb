#include "VantrelKit/ObjectView/qt/ObjectRegionItem.h"

#include "SorvaneKit/Capture/qt/CameraPreview.h"

#include <algorithm>
#include <QPainter>
#include <QPen>

namespace vantrel {

ObjectRegionItem::ObjectRegionItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    timer_.setInterval(1000 / 30); // the preview's pace
    connect(&timer_, &QTimer::timeout, this, &ObjectRegionItem::refresh);
}

void ObjectRegionItem::setModel(ObjectScanModel* model) {
    if (model_ == model)
        return;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_)
        connect(model_, &ObjectScanModel::stateChanged, this, &ObjectRegionItem::refresh);
    frame_.reset();
    updateTimer();
    refresh();
    emit modelChanged();
}

QColor ObjectRegionItem::colour(bool locked) {
    return locked ? QColor(0x34, 0xc7, 0x59) : QColor(0xff, 0x95, 0x00);
}

void ObjectRegionItem::refresh() {
    platform::depth::FramePointer frame = model_ ? model_->latestFrame() : nullptr;
    const auto& box = model_ ? model_->state().box : std::nullopt;
    std::vector<OutlineSegment> segments;
    if (frame && box) {
        platform::depth::Mat4 transform;
        const Matrix4 m = box->matrix();
        std::copy(m.begin(), m.end(), transform.m.begin());
        const Point3& size = model_->state().boxSize;
        segments = RoomOutline::projectBox(transform, {size.x, size.y, size.z}, OutlineKind::object,
                                           frame->cameraTransform, frame->intrinsics,
                                           frame->imageWidth, frame->imageHeight);
    }
    const QSizeF size = frame ? QSizeF(frame->imageWidth, frame->imageHeight) : QSizeF();
    const bool locked = model_ && model_->boxLocked();
    frame_ = std::move(frame);
    if (segments == segments_ && size == imageSize_ && locked == locked_)
        return;
    const bool changed = segments.size() != segments_.size() || locked != locked_;
    segments_ = std::move(segments);
    imageSize_ = size;
    locked_ = locked;
    update();
    if (changed)
        emit segmentsChanged();
}

void ObjectRegionItem::paint(QPainter* painter) {
    // The same place the preview gives the picture in the same area.
    const QRectF shown =
        sorvane::CameraPreview::fittedRect(imageSize_, QRectF(0, 0, width(), height()));
    if (shown.isEmpty() || segments_.empty())
        return;
    const qreal scale = shown.width() / imageSize_.width();
    painter->setRenderHint(QPainter::Antialiasing);
    // A dark halo under each edge keeps the box visible on a bright picture.
    for (const bool halo : {true, false}) {
        QPen pen(halo ? QColor(0, 0, 0, 140) : colour(locked_), halo ? 5.0 : 2.5);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        for (const OutlineSegment& s : segments_)
            painter->drawLine(QPointF(shown.x() + s.x1 * scale, shown.y() + s.y1 * scale),
                              QPointF(shown.x() + s.x2 * scale, shown.y() + s.y2 * scale));
    }
}

void ObjectRegionItem::updateTimer() {
    const bool wanted = model_ && isVisible() && window();
    if (wanted && !timer_.isActive())
        timer_.start();
    else if (!wanted)
        timer_.stop();
}

void ObjectRegionItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateTimer();
}

} // namespace vantrel
