/*
 * Checks FrameCanvas at two levels. The static helpers are called directly with plain numbers, and
 * render() paints hand-built State values into an image whose pixels are then compared with
 * expected colours. Other tests build a real item and send it mouse and key events, counting its
 * tapped signal with a spy. Sizes are chosen so that fitted positions come out at known pixels, so
 * a changed size or mark constant in the canvas can move the spots these checks look at.
 */
#include "SorvaneKit/ReviewView/qt/FrameCanvas.h"

#include <cmath>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using sorvane::FrameCanvas;

namespace {

// Compares channel by channel, since antialiasing and blending shift values a little; alpha is
// ignored.
bool near(QRgb pixel, QColor expected, int tolerance = 12) {
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QImage picture(QSize size, const FrameCanvas::State& state) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    FrameCanvas::render(painter, size, state);
    return out;
}

// QRect's bottom() and right() are the last row and column inside it, hence the <= bounds. The
// area has to lie inside the image.
int countNear(const QImage& image, QRect area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixel(x, y), colour, 30) ? 1 : 0;
    return n;
}

} // namespace

class FrameCanvasTest : public QObject {
    Q_OBJECT

private slots:
    void tapsAreNormalizedInsideTheShownImageOnly() {
        // A 4:3 picture fitted into a wide area (bars left and right) and into
        // a tall one (bars above and below).
        const QRectF wide = FrameCanvas::fittedRect(QSizeF(640, 480), QSizeF(800, 400));
        // Height is the limit: 400/480 scales 640 to 533.3, leaving 266.7 to split between the two
        // sides.
        QCOMPARE(wide, QRectF(400 - 800.0 / 3, 0, 1600.0 / 3, 400));
        const QRectF tall = FrameCanvas::fittedRect(QSizeF(640, 480), QSizeF(400, 800));
        QCOMPARE(tall, QRectF(0, 250, 400, 300));

        struct Case {
            const char* what;
            QRectF rect;
            QPointF tap;
            bool ready;
            std::optional<QPointF> expected;
        };
        // Edge cases carry the rule that 0 belongs to the image and 1 does not: the bottom edge at
        // 550 is (550 - 250) / 300 = 1 and is refused, while the top-left corner maps to 0 and is
        // taken.
        const Case cases[] = {
            {"centre", wide, QPointF(400, 200), true, QPointF(0.5, 0.5)},
            {"side bar", wide, QPointF(100, 200), true, std::nullopt},
            {"top-left corner", wide, wide.topLeft(), true, QPointF(0, 0)},
            {"right edge", wide, QPointF(wide.right(), 200), true, std::nullopt},
            {"just inside the right edge", wide, QPointF(wide.right() - 0.5, 399.5), true,
             QPointF(1 - 0.5 / wide.width(), 399.5 / 400)},
            {"bar above", tall, QPointF(200, 100), true, std::nullopt},
            {"bar below", tall, QPointF(200, 600), true, std::nullopt},
            {"bottom edge", tall, QPointF(200, 550), true, std::nullopt},
            {"inside", tall, QPointF(100, 325), true, QPointF(0.25, 0.25)},
            {"not ready", tall, QPointF(100, 325), false, std::nullopt},
            {"no image", QRectF(), QPointF(100, 325), true, std::nullopt},
        };
        for (const Case& c : cases) {
            const auto got = FrameCanvas::normalizedTap(c.tap, c.rect, c.ready);
            // Matching presence first makes it valid to read c.expected in the block below.
            QVERIFY2(got.has_value() == c.expected.has_value(), c.what);
            if (got) {
                QVERIFY2(std::abs(got->x() - c.expected->x()) < 1e-9, c.what);
                QVERIFY2(std::abs(got->y() - c.expected->y()) < 1e-9, c.what);
            }
        }
        QVERIFY(FrameCanvas::fittedRect(QSizeF(), QSizeF(800, 400)).isEmpty());
    }

    void drawsTheFittedImageWithMarksOrOnlyTheLoadingCover() {
        QImage frame(100, 100, QImage::Format_RGB32);
        frame.fill(QColor(200, 40, 40));
        const QColor overlayColour(40, 220, 60);
        const QColor selectionColour(40, 90, 250);
        FrameCanvas::State state;
        state.image = frame;
        // Shown at x 50…150 in a 200 × 100 area.
        state.overlays.push_back(
            {QStringLiteral("Ball"), QRectF(0.2, 0.4, 0.6, 0.4), false, overlayColour});
        state.box = QRectF(0.1, 0.1, 0.2, 0.2);
        state.selectionColor = selectionColour;
        state.point = QPointF(0.75, 0.25);

        const QImage drawn = picture(QSize(200, 100), state);
        QVERIFY(near(drawn.pixel(10, 50), Qt::black));
        QVERIFY(near(drawn.pixel(190, 50), Qt::black));
        // Inside the overlay box, which spans y 40 to 80, the frame shows unchanged because boxes
        // are not filled.
        QVERIFY(near(drawn.pixel(100, 70), QColor(200, 40, 40)));
        // The overlay's top edge (y 40, x 70…130) is dashed: some of it in the
        // object colour, some of the picture showing through the gaps.
        const QRect topEdge(75, 40, 50, 1);
        // Dashes of 4 and gaps of 3 pixels colour about 29 of the 50 pixels; the limits rule out
        // both a solid line and a missing one.
        const int dashes = countNear(drawn, topEdge, overlayColour);
        QVERIFY2(dashes > 10 && dashes < 45, qPrintable(QString::number(dashes)));
        // Its tag stands above the box, so the colour also appears there.
        QVERIFY(countNear(drawn, QRect(70, 16, 30, 8), overlayColour) > 20);
        // The selection outline is solid.
        QCOMPARE(countNear(drawn, QRect(66, 10, 8, 1), selectionColour), 8);
        // A dark edge along it keeps it visible on a surface of its own
        // colour; the picture further inside is untouched.
        QVERIFY2(qRed(drawn.pixel(70, 12)) < 170,
                 qPrintable(QString::number(qRed(drawn.pixel(70, 12)))));
        // The halo ends at y 12.5 and the overlay's tag begins at 18, so 15 lies between them.
        QVERIFY(near(drawn.pixel(70, 15), QColor(200, 40, 40)));
        // The marker: dark disc with a mint plus at the point (125, 25).
        QVERIFY(near(drawn.pixel(125, 25), QColor(102, 212, 207), 40));
        // Four left and three down from the centre is on the disc but clear of the plus; black at
        // 0.6 over 200, 40, 40 leaves 80, 16, 16.
        QVERIFY(near(drawn.pixel(121, 28), QColor(80, 16, 16), 20));

        state.loading = true;
        const QImage loading = picture(QSize(200, 100), state);
        // The cover is black at 0.3, so 200, 40, 40 drops to 140, 28, 28.
        QVERIFY(near(loading.pixel(100, 70), QColor(140, 28, 28), 4));
        QVERIFY(near(loading.pixel(10, 50), Qt::black));
        QCOMPARE(countNear(loading, QRect(0, 0, 200, 100), overlayColour), 0);
        QCOMPARE(countNear(loading, QRect(0, 0, 200, 100), selectionColour), 0);
        QCOMPARE(countNear(loading, QRect(115, 15, 20, 20), QColor(102, 212, 207)), 0);
    }

    void ambiguousOverlaysCarryTheOverlapTag() {
        // The tag grows by the suffix; measure its coloured width on one row.
        QImage frame(100, 100, QImage::Format_RGB32);
        frame.fill(Qt::black);
        const QColor colour(250, 200, 30);
        // The box top is at y 50 and its tag at 28, so row 30 falls in the 4 pixel padding above
        // the text, where no glyph breaks the coloured run.
        const auto tagWidth = [&](bool ambiguous) {
            FrameCanvas::State state;
            state.image = frame;
            state.overlays.push_back(
                {QStringLiteral("A"), QRectF(0.05, 0.5, 0.2, 0.2), ambiguous, colour});
            const QImage drawn = picture(QSize(400, 100), state);
            return countNear(drawn, QRect(0, 30, 400, 1), colour);
        };
        QVERIFY(tagWidth(true) > tagWidth(false) + 30);
    }

    void theItemReportsTapsOnlyInsideTheImage() {
        FrameCanvas canvas;
        canvas.setSize(QSizeF(800, 400));
        QImage frame(640, 480, QImage::Format_RGB32);
        canvas.setImage(frame);
        QCOMPARE(canvas.imageRect(), FrameCanvas::fittedRect(frame.size(), QSizeF(800, 400)));
        canvas.setReady(true);
        QSignalSpy taps(&canvas, &FrameCanvas::tapped);
        const auto click = [&](QPointF at) {
            // Sent straight to the item, so no window is needed; the release is delivered even
            // when the press was ignored, which also tests that handler's own check.
            QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &release);
        };
        click(QPointF(400, 100));
        click(QPointF(50, 100));
        QCOMPARE(taps.count(), 1);
        QCOMPARE(taps.at(0).at(0).toPointF(), QPointF(0.5, 0.25));
        canvas.setReady(false);
        click(QPointF(400, 100));
        QCOMPARE(taps.count(), 1);
    }

    // Arrow keys move the crosshair by a fiftieth of the image (Shift: a
    // fifth of that) and never off the image; other keys leave it.
    void arrowKeysMoveTheAimWithinTheImage_data() {
        // Qt Test runs this before the function of the same name and then calls that once per row;
        // column names and types have to match its QFETCH lines.
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QPointF>("to");

        QTest::newRow("right") << QPointF(0.5, 0.5) << int(Qt::Key_Right) << false
                               << QPointF(0.52, 0.5);
        QTest::newRow("up, fine") << QPointF(0.5, 0.5) << int(Qt::Key_Up) << true
                                  << QPointF(0.5, 0.496);
        QTest::newRow("left edge")
            << QPointF(0.01, 0.3) << int(Qt::Key_Left) << false << QPointF(0, 0.3);
        QTest::newRow("bottom edge")
            << QPointF(0.3, 0.99) << int(Qt::Key_Down) << false << QPointF(0.3, 0.999);
        QTest::newRow("other key")
            << QPointF(0.25, 0.75) << int(Qt::Key_A) << false << QPointF(0.25, 0.75);
    }
    void arrowKeysMoveTheAimWithinTheImage() {
        QFETCH(QPointF, from);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QPointF, to);
        const QPointF moved =
            FrameCanvas::movedAim(from, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        // Steps of 0.02 and 0.004 are not exact in binary, hence the tolerance.
        QVERIFY2(std::abs(moved.x() - to.x()) < 1e-9 && std::abs(moved.y() - to.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
    }

    // Enter taps where the crosshair stands, once the canvas can sample; the
    // crosshair is drawn only while the canvas has the keyboard.
    void enterTapsAtTheAim() {
        FrameCanvas canvas;
        canvas.setSize(QSizeF(800, 400));
        canvas.setImage(QImage(640, 480, QImage::Format_RGB32));
        QSignalSpy taps(&canvas, &FrameCanvas::tapped);
        const auto press = [&](int key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &event);
            return event.isAccepted();
        };
        QVERIFY(canvas.activeFocusOnTab());
        // The crosshair starts at the middle, and one step right and down takes it to 0.52, 0.52
        // even before the canvas is ready.
        QVERIFY(press(Qt::Key_Right));
        QVERIFY(press(Qt::Key_Down));
        QVERIFY(press(Qt::Key_Return));
        QCOMPARE(taps.count(), 0); // not ready yet
        canvas.setReady(true);
        QVERIFY(press(Qt::Key_Enter));
        QCOMPARE(taps.count(), 1);
        const QPointF at = taps.at(0).at(0).toPointF();
        QVERIFY(std::abs(at.x() - 0.52) < 1e-9 && std::abs(at.y() - 0.52) < 1e-9);
        QVERIFY(!press(Qt::Key_Space)); // left to the screen (play)

        // The crosshair: white at its arm, only when asked for.
        FrameCanvas::State state;
        // Same size as the area, so image and canvas pixels coincide.
        QImage frame(400, 300, QImage::Format_RGB32);
        frame.fill(QColor(60, 60, 60));
        state.image = frame;
        // The right arm of a crosshair centred on pixel (200, 150).
        const QRect arm(206, 150, 6, 1);
        QCOMPARE(countNear(picture(QSize(400, 300), state), arm, Qt::white), 0);
        // The added half puts the cross on the middle of pixel (200, 150); its right arm then runs
        // from 204.5 to 214.5, over the area checked.
        state.aim = QPointF(200.5 / 400, 150.5 / 300);
        QVERIFY(countNear(picture(QSize(400, 300), state), arm, Qt::white) > 0);
    }
};

// Provides main() with an application object, which the fonts used for tags need; the moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FrameCanvasTest)
#include "FrameCanvas_test.moc"
