/*
 * Checks the fitted rectangle, the point conversions built on it and the pixels painted into it.
 * The fitting runs through the static function with a table of sizes, while the other tests give
 * an item a size and an image directly and need no window, the last one painting onto an in-memory
 * canvas.
 */
#include "VantrelKit/ReviewView/qt/HouseVideoPicture.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using vantrel::HouseVideoPicture;

class HouseVideoPictureTest : public QObject {
    Q_OBJECT

private slots:
    void fitsThePictureWholeAndCentred_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("aspect");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("exact") << QSizeF(400, 300) << 4.0 / 3 << QRectF(0, 0, 400, 300);
        QTest::newRow("wide item") << QSizeF(800, 300) << 4.0 / 3 << QRectF(200, 0, 400, 300);
        QTest::newRow("tall item") << QSizeF(400, 500) << 4.0 / 3 << QRectF(0, 100, 400, 300);
        QTest::newRow("empty item") << QSizeF(0, 300) << 4.0 / 3 << QRectF();
    }

    void fitsThePictureWholeAndCentred() {
        QFETCH(QSizeF, size);
        QFETCH(qreal, aspect);
        QFETCH(QRectF, expected);
        QCOMPARE(HouseVideoPicture::fitted(size, aspect), expected);
    }

    void mapsTapsAndMarkersThroughThePicture() {
        HouseVideoPicture picture;
        QSignalSpy rects(&picture, &HouseVideoPicture::pictureRectChanged);
        picture.setSize(QSizeF(800, 300));
        QCOMPARE(picture.aspectRatio(), 4.0 / 3); // until there is a picture
        QImage image(160, 120, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        picture.setImage(image);
        QCOMPARE(picture.pictureRect(), QRectF(200, 0, 400, 300));

        // The picture starts at x = 200, so (300 − 200) / 400 and 75 / 300 both give 0.25.
        QCOMPARE(picture.normalisedPoint(QPointF(300, 75)), QPointF(0.25, 0.25));
        QCOMPARE(picture.itemPoint(QPointF(0.25, 0.25)), QPointF(300, 75));
        // The empty bands beside the picture are no part of it.
        QCOMPARE(picture.normalisedPoint(QPointF(100, 150)), QPointF(-1, -1));

        // A portrait picture moves the rectangle.
        rects.clear();
        // Only the size of this image matters to the rectangle, so its pixels are left unfilled.
        picture.setImage(QImage(120, 160, QImage::Format_RGBA8888));
        QCOMPARE(rects.count(), 1);
        // At 3 : 4 the full height of 300 gives a width of 225, leaving (800 − 225) / 2 = 287.5 on
        // either side.
        QCOMPARE(picture.pictureRect(), QRectF(287.5, 0, 225, 300));
    }

    void drawsThePictureInItsRectangleOnly() {
        HouseVideoPicture picture;
        picture.setSize(QSizeF(200, 100));
        QImage image(40, 30, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        picture.setImage(image);
        QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so the alpha checks below depend on this fill.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        picture.paint(&painter);
        painter.end();
        // The picture is about 133 wide and spans x from 33 to 167, so 100 hits it while 10 and
        // 190 fall in the bands.
        QCOMPARE(canvas.pixelColor(100, 50), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(10, 50).alpha(), 0);
        QCOMPARE(canvas.pixelColor(190, 50).alpha(), 0);
    }
};

QTEST_MAIN(HouseVideoPictureTest)
#include "HouseVideoPicture_test.moc"
