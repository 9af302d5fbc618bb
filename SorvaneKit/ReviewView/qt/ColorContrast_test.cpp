/*
 * Checks the contrast calculation against known figures, then uses it to prove that the colours
 * the app draws with are readable. The first two tests cover `ratio` and `readable` by themselves;
 * the last two rely on them to judge the theme's text and the object names in the picker. All of
 * it is plain colour arithmetic, with no window and nothing drawn.
 */
#include "SorvaneKit/App/qt/SorvaneTheme.h"
#include "SorvaneKit/ReviewView/qt/ColorContrast.h"
#include "SorvaneKit/ReviewView/qt/ObjectColors.h"
#include "SorvaneKit/ReviewView/qt/ReviewPresenter.h"

#include <QTest>

using sorvane::ColorContrast;
using sorvane::ObjectColors;
using sorvane::ReviewPresenter;
using sorvane::SorvaneTheme;

namespace {

// Names both colours with their alpha, so a failure in a loop shows which pair fell short and by
// how much.
QString describe(const QColor& text, const QColor& background) {
    return QStringLiteral("%1 on %2: %3 : 1")
        .arg(text.name(QColor::HexArgb), background.name(QColor::HexArgb))
        .arg(ColorContrast::ratio(text, background), 0, 'f', 2);
}

} // namespace

class ColorContrastTest : public QObject {
    Q_OBJECT

private slots:
    void ratiosMatchTheGuidelinesFigures() {
        struct Case {
            QColor a;
            QColor b;
            double ratio;
        };
        // Published reference values: black on white is 21, grey #777 on
        // white just misses 4.5, pure red on white is 4.0.
        const Case cases[] = {
            {Qt::black, Qt::white, 21.0},
            {Qt::white, Qt::black, 21.0},
            {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
            {Qt::red, Qt::white, 4.0},
            {QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99), 1.0},
            // White at 40 % over black is #666666.
            {QColor(255, 255, 255, 102), Qt::black, 3.66},
        };
        // The last pair shows that alpha is respected: #666666 has a luminance of about 0.133, and
        // 0.183 / 0.05 is 3.66. Taken as opaque, white would give 21.
        for (const Case& c : cases)
            QVERIFY2(std::abs(ColorContrast::ratio(c.a, c.b) - c.ratio) < 0.01,
                     qPrintable(describe(c.a, c.b)));
    }

    void readableKeepsGoodColoursAndRepairsPoorOnes() {
        // Already readable: unchanged.
        const QColor white(Qt::white);
        QCOMPARE(ColorContrast::readable(white, Qt::black), white);
        struct Case {
            QColor color;
            QColor background;
        };
        // Green on teal, dark blue on near-black, yellow on white.
        const Case cases[] = {
            {QColor(52, 199, 89), SorvaneTheme::mint()},
            {QColor(40, 40, 200), SorvaneTheme::background()},
            {QColor(255, 214, 10), Qt::white},
        };
        for (const Case& c : cases) {
            // Makes sure the pair really needs a repair; otherwise the checks below would prove
            // nothing.
            QVERIFY(ColorContrast::ratio(c.color, c.background) < 4.5);
            const QColor fixed = ColorContrast::readable(c.color, c.background);
            // A search for the least mix ends just above 4.5. Jumping straight to black would also
            // be readable on white, but at 21 : 1 and with the yellow gone.
            const double ratio = ColorContrast::ratio(fixed, c.background);
            QVERIFY2(ratio >= 4.5, qPrintable(describe(fixed, c.background)));
            // Only as far as needed: the hue survives the repair.
            QVERIFY2(ratio < 5.0, qPrintable(describe(fixed, c.background)));
        }
    }

    void theThemesTextIsReadableOnItsBackgrounds() {
        const QColor background = SorvaneTheme::background();
        // Flattened over the window background first, because `ratio` ignores the alpha of its
        // second colour.
        const QColor panel = ColorContrast::over(SorvaneTheme::panelFill(), background);
        const QColor header = SorvaneTheme::tableHeader();
        struct Case {
            const char* what;
            QColor text;
            QColor background;
        };
        const Case cases[] = {
            {"primary text", SorvaneTheme::primaryText(), background},
            {"secondary text", SorvaneTheme::secondaryText(), background},
            {"primary text on a panel", SorvaneTheme::primaryText(), panel},
            {"secondary text on a panel", SorvaneTheme::secondaryText(), panel},
            {"table header", SorvaneTheme::primaryText(), header},
            {"secondary text in the table header", SorvaneTheme::secondaryText(), header},
            {"destructive button", SorvaneTheme::red(), panel},
            {"lost track note", SorvaneTheme::orange(), panel},
            {"highlighted button", Qt::black, SorvaneTheme::mint()},
            {"demo banner", Qt::black, SorvaneTheme::orange()},
            {"highlighted choice", SorvaneTheme::highlightedText(), SorvaneTheme::highlight()},
        };
        for (const Case& c : cases) {
            // The same step for each pair; a background that is already opaque comes out
            // unchanged.
            const QColor opaque = ColorContrast::over(c.background, background);
            QVERIFY2(ColorContrast::ratio(c.text, opaque) >= 4.5,
                     qPrintable(QString::fromLatin1(c.what) + QStringLiteral(": ") +
                                describe(c.text, opaque)));
        }
    }

    void objectNamesAreReadableInThePicker() {
        // Every colour slot and every named colour, in the list and on the
        // highlighted entry.
        const QColor backgrounds[] = {SorvaneTheme::background(), SorvaneTheme::highlight()};
        for (const QColor& background : backgrounds) {
            // Slot -1 stands for an object given by a random id, the slots 0 to 39 for objects
            // given by their colour number alone.
            for (int slot = -1; slot < 40; ++slot) {
                const QString id =
                    slot < 0 ? QString::fromStdString(platform::Uuid::random().text()) : QString();
                const QColor text = ReviewPresenter::objectTextColor(id, slot, background);
                QVERIFY2(ColorContrast::ratio(text, background) >= 4.5,
                         qPrintable(describe(text, background)));
            }
        }
        // Readable object colours keep their own colour in the list.
        const QColor orange = ObjectColors::orange();
        // Exact equality: a colour that already passes must come back without even a rounding
        // difference.
        QCOMPARE(ColorContrast::readable(orange, SorvaneTheme::background()), orange);
    }
};

// `QColor` is a plain value type, so no GUI application is needed.
QTEST_GUILESS_MAIN(ColorContrastTest)
#include "ColorContrast_test.moc"
