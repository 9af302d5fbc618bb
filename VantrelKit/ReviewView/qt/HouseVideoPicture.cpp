/*
 * Paints the current video frame inside the item and converts points between the item and the
 * picture. Painting, taps and markers all take their rectangle from pictureRect(), which works it
 * out afresh from the item's size and the stored image, so they agree without a cached copy to
 * keep in step.
 */
#include "VantrelKit/ReviewView/qt/HouseVideoPicture.h"

#include <QPainter>

namespace vantrel {

namespace {

constexpr qreal defaultAspect = 4.0 / 3.0;

} // namespace

HouseVideoPicture::HouseVideoPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void HouseVideoPicture::setImage(const QImage& image) {
    // Every decoded frame is a new picture, even when it equals the last.
    const bool aspectChanges = image.size() != image_.size();
    image_ = image;
    emit imageChanged();
    // This compares pixel sizes, so 320 × 240 after 160 × 120 also signals, though the rectangle
    // stays the same.
    if (aspectChanges)
        emit pictureRectChanged();
    update();
}

qreal HouseVideoPicture::aspectRatio() const {
    if (image_.isNull() || image_.height() == 0)
        return defaultAspect;
    return static_cast<qreal>(image_.width()) / image_.height();
}

QRectF HouseVideoPicture::fitted(QSizeF size, qreal aspect) {
    if (size.isEmpty() || aspect <= 0)
        return {};
    qreal width = size.width();
    qreal height = width / aspect;
    // An 800 × 300 item at 4 : 3 would need a height of 600, so the height of 300 decides instead
    // and gives a width of 400, starting at x = 200.
    if (height > size.height()) {
        height = size.height();
        width = height * aspect;
    }
    return {(size.width() - width) / 2, (size.height() - height) / 2, width, height};
}

QRectF HouseVideoPicture::pictureRect() const {
    return fitted(size(), aspectRatio());
}

QPointF HouseVideoPicture::normalisedPoint(QPointF position) const {
    const QRectF picture = pictureRect();
    // QRectF::contains counts the edges as inside, so a position on the right edge gives x = 1.
    if (picture.isEmpty() || !picture.contains(position))
        return {-1, -1};
    return {(position.x() - picture.x()) / picture.width(),
            (position.y() - picture.y()) / picture.height()};
}

QPointF HouseVideoPicture::itemPoint(QPointF normalised) const {
    const QRectF picture = pictureRect();
    return {picture.x() + normalised.x() * picture.width(),
            picture.y() + normalised.y() * picture.height()};
}

void HouseVideoPicture::paint(QPainter* painter) {
    if (image_.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(pictureRect(), image_);
}

void HouseVideoPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The rectangle is in item coordinates, so moving the item without resizing it changes nothing
    // here.
    if (newGeometry.size() != oldGeometry.size())
        emit pictureRectChanged();
}

} // namespace vantrel
