/*
 * Checks how an object's colour follows from an optional id and an optional colour slot. One test
 * pins hue, saturation and value for given slots; the other pins the named colour that the id
 * bytes select when there is no slot. The calls are static, so the tests share no state.
 */
#include "SorvaneKit/ReviewView/qt/ObjectColors.h"

#include <QTest>

using sorvane::ObjectColors;

class ObjectColorsTest : public QObject {
    Q_OBJECT

private slots:
    void slotsStepTheHueByTheGoldenRatio() {
        struct Case {
            std::int64_t slot;
            double hue;
        };
        // frac(n × 0.61803398875 + 0.44)
        const Case cases[] = {{0, 0.44}, {1, 0.05803398875}, {2, 0.6760679775}, {7, 0.76623792125}};
        // QColor stores its components as 16-bit integers, so what it gives back is compared with
        // a tolerance.
        for (const Case& c : cases) {
            const QColor color = ObjectColors::objectColor(std::nullopt, c.slot);
            QVERIFY2(std::abs(color.hsvHueF() - c.hue) < 1e-3, qPrintable(QString::number(c.slot)));
            QVERIFY(std::abs(color.hsvSaturationF() - 0.65) < 1e-3);
            QVERIFY(std::abs(color.valueF() - 0.96) < 1e-3);
            QCOMPARE(color.alphaF(), 1.0f);
        }
        // Neighbouring slots are far apart on the colour wheel.
        const double a = ObjectColors::objectColor(std::nullopt, 3).hsvHueF();
        const double b = ObjectColors::objectColor(std::nullopt, 4).hsvHueF();
        // Hue wraps at 1, so the shorter way round counts: slots 3 and 4 land near 0.294 and
        // 0.912, which is 0.618 apart directly but 0.382 across the wrap.
        QVERIFY(std::min(std::abs(a - b), 1 - std::abs(a - b)) > 0.3);
    }

    void withoutASlotTheIdBytesPickANamedColour() {
        const auto id = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
            // The other 13 bytes stay zero, so only the three arguments can make a difference.
            std::array<std::uint8_t, 16> bytes{};
            bytes[0] = b0;
            bytes[1] = b1;
            bytes[2] = b2;
            return platform::Uuid(bytes);
        };
        QCOMPARE(ObjectColors::objectColor(id(0, 0, 0), std::nullopt), ObjectColors::mint());
        QCOMPARE(ObjectColors::objectColor(id(1, 0, 0), std::nullopt), ObjectColors::orange());
        // (0 + 3 × 1 + 7 × 1) mod 7 = 3
        QCOMPARE(ObjectColors::objectColor(id(0, 1, 1), std::nullopt), ObjectColors::pink());
        // (255 + 3 × 255 + 7 × 255) mod 7 = 2805 mod 7 = 5
        QCOMPARE(ObjectColors::objectColor(id(255, 255, 255), std::nullopt),
                 ObjectColors::purple());
        // A slot wins over the id.
        QVERIFY(ObjectColors::objectColor(id(1, 0, 0), 0) != ObjectColors::orange());
        // With neither id nor slot the result is the same as for an id of zero bytes.
        QCOMPARE(ObjectColors::objectColor(std::nullopt, std::nullopt), ObjectColors::mint());
    }
};

QTEST_GUILESS_MAIN(ObjectColorsTest)
#include "ObjectColors_test.moc"
