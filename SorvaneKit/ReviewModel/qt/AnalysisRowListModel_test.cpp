/*
 * Checks the row model's frame lookup, its cell texts and its change signals. The cell test pairs
 * each input row with its expected texts, loads all rows at once and reads them back through the
 * role names, the way QML would, so a wrong name in the role table fails as well. It then empties
 * the same model, which is why the signal count at the end builds on the first load.
 */
#include "SorvaneKit/ReviewModel/qt/AnalysisRowListModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace sorvane;

class AnalysisRowListModelTest : public QObject {
    Q_OBJECT

private slots:
    void rowOfAFrame() {
        // Every third frame, as a frame step of 3 selects them.
        std::vector<sorvane::AnalysisRow> rows(4);
        for (int i = 0; i < 4; ++i)
            rows[i].frame = 3 * i;
        sorvane::AnalysisRowListModel model;
        model.setRows(rows);
        // The hits are the first, second and last rows. The misses cover a gap (4 falls between 3
        // and 6), a frame before the first row and one after the last.
        const std::pair<int, int> cases[] = {{0, 0}, {3, 1}, {9, 3}, {4, -1}, {-1, -1}, {12, -1}};
        for (const auto& [frame, index] : cases)
            QCOMPARE(model.indexOfFrame(frame), index);
    }

    void cellTexts() {
        const auto row = [](std::int64_t frame, std::optional<double> confidence,
                            TrackPointSource source, Measurement m) {
            AnalysisRow r;
            r.frame = frame;
            // Times assume 30 frames per second: frame 44 gives 1.4667 seconds, shown as "1.467".
            r.seconds = frame / 30.0;
            r.trackingConfidence = confidence;
            r.source = source;
            r.measurement = std::move(m);
            return r;
        };
        // The digits are chosen to show rounding to three decimals: 1.2345678 becomes "1.235" and
        // 1.0004 becomes "1.000", with the trailing zeros kept.
        Measurement ok{1.2345678, 1.0004, 1, 9, 0.01, MeasurementStatus::ok};
        Measurement low = ok;
        low.confidence = 0;
        Measurement odd = ok;
        // 7 is outside the known levels 0 to 2, so the quality must show a dash while the row
        // still counts as valid.
        odd.confidence = 7;

        struct Case {
            AnalysisRow row;
            const char* frame;
            const char* time;
            const char* distance;
            const char* axial;
            const char* quality;
            const char* track;
            const char* status;
        };
        // The first three rows have status ok and the others carry no measurement, which is where
        // the expected valid count of 3 comes from. Only the first has a confidence; the others
        // fall back to their source word.
        const Case cases[] = {
            {row(0, 0.876, TrackPointSource::vision, ok), "1", "0.000", "1.235", "1.000", "Medium",
             "0.88", "ok"},
            {row(44, std::nullopt, TrackPointSource::seed, low), "45", "1.467", "1.235", "1.000",
             "Low", "Seed", "ok"},
            {row(2, std::nullopt, TrackPointSource::manual, odd), "3", "0.067", "1.235", "1.000",
             "—", "Manual", "ok"},
            {row(3, std::nullopt, TrackPointSource::lost,
                 Measurement::missing(MeasurementStatus::noTrackedPoint)),
             "4", "0.100", "—", "—", "—", "Lost", "no_tracked_point"},
            {row(4, std::nullopt, TrackPointSource::objectOverlap,
                 Measurement::missing(MeasurementStatus::objectOverlap)),
             "5", "0.133", "—", "—", "—", "Object_overlap", "object_overlap"},
            {row(5, std::nullopt, TrackPointSource::identityUncertain,
                 Measurement::missing(MeasurementStatus::noDepth)),
             "6", "0.167", "—", "—", "—", "Identity_uncertain", "no_depth"},
        };
        std::vector<AnalysisRow> rows;
        for (const Case& c : cases)
            rows.push_back(c.row);

        AnalysisRowListModel model;
        QSignalSpy counts(&model, &AnalysisRowListModel::countChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setRows(rows);
        // One load must give exactly one reset and one count signal, however many rows it brings.
        QCOMPARE(counts.count(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCountValue(), 6);
        QCOMPARE(model.validCount(), 3);

        const QHash<int, QByteArray> roles = model.roleNames();
        const auto cell = [&](int i, const char* role) {
            // Looks the role number up from its name, a reverse search of the hash that relies on
            // the names being unique.
            return model.data(model.index(i), roles.key(role));
        };
        for (int i = 0; i < 6; ++i) {
            const Case& c = cases[i];
            QCOMPARE(cell(i, "frame").toInt(), static_cast<int>(c.row.frame));
            QCOMPARE(cell(i, "frameText").toString(), QString(c.frame));
            QCOMPARE(cell(i, "timeText").toString(), QString(c.time));
            QCOMPARE(cell(i, "distanceText").toString(), QString(c.distance));
            QCOMPARE(cell(i, "axialText").toString(), QString(c.axial));
            QCOMPARE(cell(i, "qualityText").toString(), QString(c.quality));
            QCOMPARE(cell(i, "trackText").toString(), QString(c.track));
            QCOMPARE(cell(i, "status").toString(), QString(c.status));
            QCOMPARE(cell(i, "statusOk").toBool(), QString(c.status) == "ok");
            // The expected dash doubles as the expectation for hasDistance, so the flag and the
            // text cannot drift apart unnoticed.
            QCOMPARE(cell(i, "hasDistance").toBool(), QString(c.distance) != "—");
        }
        // Row 6 is one past the last, so no valid value may come back.
        QVERIFY(!model.data(model.index(6), roles.key("frameText")).isValid());

        model.setRows({});
        QCOMPARE(model.indexOfFrame(0), -1);
        QCOMPARE(model.rowCountValue(), 0);
        QCOMPARE(model.validCount(), 0);
        // Emptying the model signals again, making two in total since the spy was attached.
        QCOMPARE(counts.count(), 2);
    }
};

// The guiless main runs the test without a display. The moc file has to be included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AnalysisRowListModelTest)
#include "AnalysisRowListModel_test.moc"
