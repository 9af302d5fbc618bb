/*
 * Pins the presenter's exact texts and rules. Most tests call the static helpers with plain values
 * and need no model. One test builds a demo clip in a temporary folder, saves two tracks and
 * drives a ReviewModel with a presenter attached, comparing the marks after each step. The last
 * test asks a presenter that was never given a model.
 */
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/ReviewView/qt/ObjectColors.h"
#include "SorvaneKit/ReviewView/qt/ReviewPresenter.h"

#include <filesystem>
#include <limits>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

namespace {

// An object seen only on frame 5 of the demo, in `box`.
ObjectTrack seenOnFrame5(const char* name, NormalizedBox box, std::int64_t colorIndex) {
    ObjectTrack track;
    track.id = platform::Uuid::random();
    track.name = name;
    track.seedFrame = 5;
    track.colorIndex = colorIndex;
    // This one point stands at position 0 of the list though its frame is 5, so a lookup has to go
    // by the point's own frame number.
    track.points.push_back(
        TrackPoint{5, box, std::nullopt, TrackPointSource::seed, NormalizedPoint{box.x, box.y}, 5});
    return track;
}

// Gives the text form that ReviewPresenter::objectColor parses back into an id.
QString idText(const platform::Uuid& id) {
    return QString::fromStdString(id.text());
}

} // namespace

// Qt Test runs each private slot as a test, in the order declared, within one process.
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
        // Zero is a real measurement and must keep its decimals, while a NaN that is present must
        // read like a missing value. German would write 1,241 for the first case.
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
        // The default locale belongs to the whole process, so German must not stay set for the
        // tests that follow.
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
        // The table also tells cutting from rounding: 0.126 must give 12, not 13, and 0.999 must
        // not show as 100 before the work is complete.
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
        // Without a confidence only the word turns into a dash; the pixel count is still shown.
        ok.confidence = std::nullopt;
        QCOMPARE(ReviewPresenter::depthConfidenceText(ok),
                 QStringLiteral("Depth confidence: — · 1 pixels"));

        QCOMPARE(ReviewPresenter::trackObjectsText(1), QStringLiteral("Track 1 object"));
        QCOMPARE(ReviewPresenter::trackObjectsText(3), QStringLiteral("Track 3 objects"));
        QCOMPARE(ReviewPresenter::rowsText(90, 88),
                 QStringLiteral("90 rows · 88 valid distances · actual timestamps"));
        QCOMPARE(ReviewPresenter::pointSourceText(TrackPointSource::vision),
                 QStringLiteral("This frame: vision"));
        // Apart from `lost`, a source appears as the plain word from toText, underscore included.
        QCOMPARE(ReviewPresenter::pointSourceText(TrackPointSource::identityUncertain),
                 QStringLiteral("This frame: identity_uncertain"));
        QCOMPARE(ReviewPresenter::pointSourceText(TrackPointSource::lost),
                 QStringLiteral("This frame: tracking lost — tap to correct"));
        QCOMPARE(ReviewPresenter::seedFrameText(0), QStringLiteral("Frame 1"));
        QCOMPARE(ReviewPresenter::removeSeedText(QStringLiteral("Ball")),
                 QStringLiteral("Remove Ball from tracking queue"));
    }

    // Follows one screen through its states: A selected on frame 0 with no other marks, B's mark
    // on frame 5, a fresh tap, that tap queued as a seed, and finally no model.
    void marksTakeTheirObjectsColoursAndNames() {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const std::filesystem::path root = base.path().toStdString();
        const ClipStorage storage(root);
        const Clip demo = DemoClip::create(root / "demo", false, storage);
        const ObjectTrack a = seenOnFrame5("A", {0.1, 0.1, 0.1, 0.1}, 0);
        const ObjectTrack b = seenOnFrame5("B", {0.6, 0.6, 0.1, 0.1}, 3);
        // The tracks have to be saved before the model is made, because the first checks expect A
        // to be selected right after construction.
        storage.saveTracks({a, b}, demo);

        ReviewModel model(demo, storage);
        ReviewPresenter screen;
        screen.setModel(&model);
        QCOMPARE(screen.selectionLabel(), QStringLiteral("A"));
        QCOMPARE(screen.selectionColor(), ObjectColors::objectColor(a.id, 0));
        QVERIFY(screen.overlays().isEmpty()); // B has no point on frame 0

        model.seek(5);
        // The image for the new frame arrives later than seek returns, so the event loop runs
        // until it is there and sampling is possible, for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(model.imageFrame() == 5 && model.canSample(), 20000);
        QVariantList overlays = screen.overlays();
        // A has a point on frame 5 as well, but as the selected object it is left out of the
        // overlays, so B stands alone.
        QCOMPARE(overlays.size(), 1);
        QCOMPARE(overlays[0].toMap()["name"].toString(), QStringLiteral("B"));
        QCOMPARE(overlays[0].toMap()["color"].value<QColor>(), ObjectColors::objectColor(b.id, 3));
        QCOMPARE(overlays[0].toMap()["box"].toRectF(), QRectF(0.6, 0.6, 0.1, 0.1));

        // A fresh tap is white until it becomes an object.
        model.tap({0.5, 0.85});
        QCOMPARE(screen.selectionColor(), QColor(Qt::white));
        QCOMPARE(screen.selectionLabel(), QStringLiteral("New selection"));
        model.addObject(QStringLiteral("Cup"));
        QCOMPARE(model.pendingSeedCount(), 1);
        const ObjectSeed& seed = model.pendingSeedValues().front();
        // Slots 0 and 3 are taken, and the new seed gets 4 rather than the gap at 1.
        QCOMPARE(seed.colorIndex, std::optional<std::int64_t>(4));
        // Queuing uses up the probe, so the selection falls back to A and the seed shows up as a
        // second overlay.
        QCOMPARE(screen.selectionLabel(), QStringLiteral("A"));
        overlays = screen.overlays();
        QCOMPARE(overlays.size(), 2);
        QCOMPARE(overlays[1].toMap()["name"].toString(), QStringLiteral("Cup · queued"));
        QCOMPARE(overlays[1].toMap()["color"].value<QColor>(),
                 ObjectColors::objectColor(seed.id, 4));

        // The rows of the object picker and of the queue ask by id and slot.
        const QVariantMap queued = model.seedList().front().toMap();
        QCOMPARE(
            ReviewPresenter::objectColor(queued["id"].toString(), queued["colorIndex"].toInt()),
            ObjectColors::objectColor(seed.id, 4));
        // With -1 the slot is absent and B's colour comes from its id, even though the track
        // itself has slot 3.
        QCOMPARE(ReviewPresenter::objectColor(idText(b.id), -1),
                 ObjectColors::objectColor(b.id, std::nullopt));
        // An empty text is no id, and without a slot either the colour falls back to mint.
        QCOMPARE(ReviewPresenter::objectColor(QString(), -1), ObjectColors::mint());

        screen.setModel(nullptr);
        QVERIFY(screen.overlays().isEmpty());
        QCOMPARE(screen.selectionColor(), ObjectColors::mint());
        QCOMPARE(screen.selectionLabel(), QString());
    }

    void revealingMovesTheViewAsLittleAsPossible() {
        struct Case {
            const char* what;
            double offset, viewport, top, height, content, expected;
        };
        // Three cases depend on the final limits. For "never past the end" the bottom edge asks
        // for 1900 + 400 - 500 = 1800, but the content allows 2000 - 500 = 1500. A top of -20 is
        // raised to 0, and content of 400 in a view of 500 leaves 0 as the only offset.
        const Case cases[] = {
            {"already in view", 100, 500, 200, 100, 2000, 100},
            {"below: bottom edges meet", 0, 500, 600, 100, 2000, 200},
            {"above: top edges meet", 800, 500, 300, 100, 2000, 300},
            {"taller than the view: its top", 0, 500, 300, 900, 2000, 300},
            {"never past the end", 0, 500, 1900, 400, 2000, 1500},
            {"never before the start", 50, 500, -20, 100, 2000, 0},
            {"content shorter than the view", 0, 500, 300, 100, 400, 0},
        };
        for (const Case& c : cases)
            QCOMPARE(
                ReviewPresenter::revealOffset(c.offset, c.viewport, c.top, c.height, c.content),
                c.expected);
    }

    void namesMustHaveSomethingBesidesSpace() {
        // Tabs and line breaks count as space too; each string doubles as the message on failure.
        for (const char* blank : {"", " ", "\t \n"})
            QVERIFY2(!ReviewPresenter::isUsableName(QString::fromLatin1(blank)), blank);
        // Space around a name does not rule it out as long as something remains between.
        for (const char* name : {"Ball", "  Ball ", "1"})
            QVERIFY2(ReviewPresenter::isUsableName(QString::fromLatin1(name)), name);
    }

    // A new presenter holds no model and its getters must still answer: leaving is allowed,
    // actions are not, and texts take their fallback.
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

// A core application is enough, as QColor needs no window system, and it supplies the event loop
// that the wait for the image runs on.
QTEST_GUILESS_MAIN(ReviewPresenterTest)
#include "ReviewPresenter_test.moc"
