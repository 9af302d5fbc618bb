/*
 * Keeps the projected edges of a followed scan up to date and paints them over the camera preview.
 * refresh() projects them from the newest frame; the timer, the scan's state changes and a change
 * of scan all lead to it. It asks for a repaint only when something visible differs, and paint()
 * then scales the stored edges without projecting anything.
 */
#include "VantrelKit/ScanView/qt/ScanOverlayItem.h"

#include "SorvaneKit/Capture/qt/CameraPreview.h"

#include <QPainter>
#include <utility>

namespace vantrel {

ScanOverlayItem::ScanOverlayItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    timer_.setInterval(1000 / 30); // the preview's pace
    connect(&timer_, &QTimer::timeout, this, &ScanOverlayItem::refresh);
}

void ScanOverlayItem::followed() {
    frame_.reset();
    updateTimer();
    refresh();
}

void ScanOverlayItem::refresh() {
    platform::depth::FramePointer frame = scan_ ? scan_->latestFrame() : nullptr;
    std::vector<OutlineSegment> segments;
    if (frame)
        segments = project(*frame);
    const QSizeF size = frame ? QSizeF(frame->imageWidth, frame->imageHeight) : QSizeF();
    // Asked on each refresh, ahead of the early return, because the call itself takes on the new
    // look.
    const bool lookChanged = updateLook();
    frame_ = std::move(frame);
    if (segments == segments_ && size == imageSize_ && !lookChanged)
        return;
    // Worked out before the old edges are overwritten. Edges that merely moved cause a repaint but
    // no signal.
    const bool changed = segments.size() != segments_.size() || lookChanged;
    segments_ = std::move(segments);
    imageSize_ = size;
    update();
    if (changed)
        emit segmentsChanged();
}

void ScanOverlayItem::paint(QPainter* painter) {
    // The same place the preview gives the picture in the same area.
    const QRectF shown =
        sorvane::CameraPreview::fittedRect(imageSize_, QRectF(0, 0, width(), height()));
    if (shown.isEmpty() || segments_.empty())
        return;
    // Image pixels to item pixels: an image 640 wide shown 320 wide gives 0.5, so x = 100 lands 50
    // from the left edge of the picture.
    const qreal scale = shown.width() / imageSize_.width();
    painter->setRenderHint(QPainter::Antialiasing);
    // Passes form the outer loop so that a later pass lies over the earlier strokes of all edges,
    // not just its own.
    for (int pass = 0; pass < passes(); ++pass)
        for (const OutlineSegment& s : segments_) {
            QPen segmentPen = pen(s, pass);
            segmentPen.setCapStyle(Qt::RoundCap);
            painter->setPen(segmentPen);
            painter->drawLine(QPointF(shown.x() + s.x1 * scale, shown.y() + s.y1 * scale),
                              QPointF(shown.x() + s.x2 * scale, shown.y() + s.y2 * scale));
        }
}

void ScanOverlayItem::updateTimer() {
    // The scan pointer is a QPointer and reads as null once the feed is destroyed, which stops the
    // timer at the next check.
    const bool wanted = scan_ && isVisible() && window();
    // Starting a running timer would begin its interval afresh, so it is left alone.
    if (wanted && !timer_.isActive())
        timer_.start();
    else if (!wanted)
        timer_.stop();
}

void ScanOverlayItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateTimer();
}

} // namespace vantrel
