#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace vantrel {

// The reference video's current picture on the review screen, drawn whole
// at its own aspect ratio and centred in the item (the rest stays empty).
// Taps and the selected item's marker speak normalised picture points
// (0…1 from the picture's top-left corner), which are what the frame
// records use; the item converts between them and its own coordinates.
class HouseVideoPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    // Width over height of the picture; 4 : 3 until there is one.
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY imageChanged)
    // Where the picture lies in the item.
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)

public:
    explicit HouseVideoPicture(QQuickItem* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    qreal aspectRatio() const;
    QRectF pictureRect() const;

    // The picture's rectangle inside an item of `size` for a picture of
    // `aspect` (width over height): as large as fits, centred.
    static QRectF fitted(QSizeF size, qreal aspect);

    // The normalised picture point under `position` (item coordinates), or
    // (−1, −1) when the position is outside the picture.
    Q_INVOKABLE QPointF normalisedPoint(QPointF position) const;
    // The item position of a normalised picture point.
    Q_INVOKABLE QPointF itemPoint(QPointF normalised) const;

    void paint(QPainter* painter) override;

signals:
    void imageChanged();
    void pictureRectChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QImage image_;
};

} // namespace vantrel
