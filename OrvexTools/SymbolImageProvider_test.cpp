/*
 * Checks through requestImage() that symbols from the default folders come out in the asked size
 * and colour, and that bad names come out as null images.
 */
#include "OrvexTools/SymbolImageProvider.h"

#include <QTest>

using orvex::SymbolImageProvider;

class SymbolImageProviderTest : public QObject {
    Q_OBJECT

private slots:
    void drawsEachSymbolInTheAskedColour() {
        SymbolImageProvider provider;
        for (const char* name : {"arrow.up.right", "chevron.left", "doc"}) {
            QSize size;
            const QImage image = provider.requestImage(QString::fromLatin1(name) + "?color=ff0000",
                                                       &size, QSize(48, 48));
            QVERIFY2(!image.isNull(), name);
            QCOMPARE(size, QSize(48, 48));
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Only full coverage is compared, because half-transparent edge pixels can
                    // lose a little colour to premultiplied rounding.
                    if (pixel.alpha() == 255) {
                        ++drawn;
                        QCOMPARE(pixel.rgb(), qRgb(255, 0, 0));
                    }
                }
            }
            // An empty image would pass the colour check without comparing a single pixel, so a
            // minimum of drawn pixels is required.
            QVERIFY2(drawn > 20, name);
        }
    }

    void unknownOrMalformedNamesGiveNoImage() {
        SymbolImageProvider provider;
        QSize size;
        // The first name is well formed but in no folder. The others break the name pattern: a
        // slash, a capital letter, or no character at all.
        for (const char* id : {"no.such.symbol", "../ToolsIcon", "Doc", "", "doc/"})
            QVERIFY2(provider.requestImage(QString::fromLatin1(id), &size, {}).isNull(), id);
    }
};

QTEST_MAIN(SymbolImageProviderTest)
#include "SymbolImageProvider_test.moc"
