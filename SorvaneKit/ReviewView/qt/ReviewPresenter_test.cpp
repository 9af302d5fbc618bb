#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/ReviewView/qt/ReviewPresenter.h"

#include <limits>
#include <QTest>

using sorvane::Measurement;
using sorvane::MeasurementStatus;
using sorvane::ReviewPresenter;
using sorvane::TrackPointSource;

class ReviewPresenterTest : public QObject {
    Q_OBJECT

private slots:
    void numbersUseAPointAndADashWhenMissing() {
        // Whatever the user's language, the decimal separator stays a point.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        struct Case {
            std::optional<double> value;
            QString text;
        };
        const Case cases[] = {
            {1.240775, QStringLiteral("1.241")},
            {0.0, QStringLiteral("0.000")},
            {12.3456, QStringLiteral("12.346")},
            {std::nullopt, QStringLiteral("—")},
            {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("—")},
        };
        for (const Case& c : cases)
            QCOMPARE(ReviewPresenter::decimalText(c.value), c.text);
        QCOMPARE(ReviewPresenter::secondsText(1.5), QStringLiteral("1.500 s"));
        QCOMPARE(ReviewPresenter::frameText(0, 90), QStringLiteral("Frame 1 / 90"));
        QCOMPARE(ReviewPresenter::frameText(89, 90), QStringLiteral("Frame 90 / 90"));
        QLocale::setDefault(QLocale::c());
    }

    void percentagesAreCutToWholeNumbers() {
        struct Case {
            double fraction;
            int percent;
        };
        // 0.29 and 0.57 are stored just below their value; the slider's
        // steps must still read as 29 % and 57 %.
        const Case cases[] = {{0.12, 12},  {0.04, 4},  {0.40, 40}, {0.29, 29}, {0.57, 57},
                              {0.999, 99}, {1.0, 100}, {0.0, 0},   {0.126, 12}};
        for (const Case& c : cases)
            QVERIFY2(ReviewPresenter::wholePercent(c.fraction) == c.percent,
                     qPrintable(QString::number(c.fraction)));
        QCOMPARE(ReviewPresenter::wholePercent(std::numeric_limits<double>::quiet_NaN()), 0);
    }

    void inspectorTexts() {
        Measurement ok;
        ok.status = MeasurementStatus::ok;
        ok.range = 1.240775;
        ok.axialDepth = 1.2;
        ok.confidence = 2;
        ok.validPixels = 9;
        QCOMPARE(ReviewPresenter::axialDepthText(ok), QStringLiteral("Axial depth 1.200 m"));
        QCOMPARE(ReviewPresenter::depthConfidenceText(ok),
                 QStringLiteral("Depth confidence: High · 9 pixels"));
        ok.confidence = 0;
        ok.validPixels = 1;
        QCOMPARE(ReviewPresenter::depthConfidenceText(ok),
                 QStringLiteral("Depth confidence: Low · 1 pixels"));
        ok.confidence = std::nullopt;
        QCOMPARE(ReviewPresenter::depthConfidenceText(ok),
                 QStringLiteral("Depth confidence: — · 1 pixels"));

        QCOMPARE(ReviewPresenter::trackObjectsText(1), QStringLiteral("Track 1 object"));
        QCOMPARE(ReviewPresenter::trackObjectsText(3), QStringLiteral("Track 3 objects"));
        QCOMPARE(ReviewPresenter::rowsText(90, 88),
                 QStringLiteral("90 rows · 88 valid distances · actual timestamps"));
        QCOMPARE(ReviewPresenter::pointSourceText(TrackPointSource::vision),
                 QStringLiteral("This frame: vision"));
        QCOMPARE(ReviewPresenter::pointSourceText(TrackPointSource::identityUncertain),
                 QStringLiteral("This frame: identity_uncertain"));
        QCOMPARE(ReviewPresenter::pointSourceText(TrackPointSource::lost),
                 QStringLiteral("This frame: tracking lost — tap to correct"));
        QCOMPARE(ReviewPresenter::seedFrameText(0), QStringLiteral("Frame 1"));
        QCOMPARE(ReviewPresenter::removeSeedText(QStringLiteral("Ball")),
                 QStringLiteral("Remove Ball from tracking queue"));
    }

    void withoutAModelNothingCanBeDone() {
        ReviewPresenter presenter;
        QVERIFY(presenter.canLeave());
        QVERIFY(!presenter.canStepBack());
        QVERIFY(!presenter.canStepForward());
        QVERIFY(!presenter.canAddObject());
        QVERIFY(!presenter.canOpenExportMenu());
        QVERIFY(!presenter.canEditRange());
        QCOMPARE(presenter.rangeText(), QStringLiteral("—"));
        QCOMPARE(presenter.tableSubtitle(), QStringLiteral("Track an object to build a table"));
    }
};

QTEST_GUILESS_MAIN(ReviewPresenterTest)
#include "ReviewPresenter_test.moc"
