/*
 * Checks the review worker on an encoded demo recording: frame images, measurements, row building,
 * withdrawn points, damaged depth, cancellation and export. The demo's tile positions and depths
 * follow known formulas, so expected values are computed rather than stored. The recording is
 * shared by the tests, which alter the manifest in a local copy or the files in a copied folder,
 * and the exports folder is deleted after each test. Counts of depth reads show when the depth
 * file was left alone.
 */
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/Export/TableExporter.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/OperationCancelled.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"
#include "SorvaneKit/TrackSeparation/TrackSeparation.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <regex>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// One demo recording for the whole suite (encoding it takes a moment); tests
// that damage it work on a copy.
class ReviewWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters inside the string itself, so it needs a writable
        // buffer, and the pattern then holds the path of the created folder.
        std::string pattern = (fs::temp_directory_path() / "review-worker-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = new fs::path(pattern);
        demo_ = new Clip(DemoClip::create(*base_ / "demo", false, ClipStorage(*base_)));
    }
    static void TearDownTestSuite() {
        // The demo, its copies and the exports all lie under this folder, so one removal clears
        // them.
        fs::remove_all(*base_);
        delete demo_;
        delete base_;
    }
    // A test that expects no exports folder would fail if an earlier test's files were still
    // there.
    void TearDown() override { fs::remove_all(*base_ / "Exports"); }

    static ClipStorage storage() { return ClipStorage(*base_); }

    // A copy of the demo recording that a test may damage.
    static Clip copyOfDemo(const std::string& name) {
        Clip copy = *demo_;
        copy.folder = *base_ / name;
        // Copying without options reports an error for files that already exist, so an older
        // folder of the same name goes first.
        fs::remove_all(copy.folder);
        // Copies the files that lie directly in the folder; without the recursive option,
        // subfolders are left out.
        fs::copy(demo_->folder, copy.folder);
        return copy;
    }

    static inline fs::path* base_ = nullptr;
    static inline Clip* demo_ = nullptr;
};

// The centres of the demo's tiles on frame i, where the demo draws them.
NormalizedPoint tileA(int i) {
    // The tile moves right from x 0.25 on frame 0 to 0.75 on frame 89, while its y swings between
    // 0.4 and 0.6.
    return {0.25 + 0.5 * i / 89.0, 0.5 + 0.1 * std::sin(2 * std::numbers::pi * i / 89.0)};
}
// This tile moves the other way, from (0.75, 0.21) on frame 0 to x 0.25 on frame 89. Its y stays
// between 0.15 and 0.21, away from tile A's 0.4 to 0.6, so the centres never meet.
NormalizedPoint tileB(int i) {
    return {0.75 - 0.5 * i / 89.0, 0.18 + 0.03 * std::cos(2 * std::numbers::pi * i / 89.0)};
}

// Box and confidence are absent by default, so a test names just what its point carries.
TrackPoint point(std::int64_t frame, TrackPointSource source, std::optional<NormalizedPoint> sample,
                 std::optional<NormalizedBox> box = {}, std::optional<double> confidence = {}) {
    TrackPoint p;
    p.frame = frame;
    p.source = source;
    p.samplePoint = sample;
    p.box = box;
    p.confidence = confidence;
    return p;
}

// A track on tile B for every frame of the demo.
ObjectTrack followTileB() {
    // The points have no box, so their position comes from the sample point alone.
    ObjectTrack track;
    track.id = platform::Uuid::random();
    track.name = "Tile B";
    for (int i = 0; i < 90; ++i)
        track.points.push_back(point(i, i == 0 ? TrackPointSource::seed : TrackPointSource::vision,
                                     tileB(i), {}, 0.9));
    return track;
}

TEST_F(ReviewWorkerTest, ImageIsTheRecordedFrame) {
    ReviewWorker worker(*demo_, storage());
    // The order jumps forward twice and then back from the last frame to 36, so the reader cannot
    // pass by decoding straight ahead.
    for (const int i : {0, 37, 89, 36}) {
        const platform::Image image = worker.image(i);
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        // Lossy coding changes pixels a little; another frame would differ
        // where the tiles moved.
        const platform::Image drawn = DemoClip::picture(i);
        double difference = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                // Compares the first three channels and leaves out alpha.
                for (int c = 0; c < 3; ++c)
                    difference += std::abs(image.pixel(x, y)[c] - drawn.pixel(x, y)[c]);
            }
        }
        // The mean runs over 640 × 480 × 3 = 921,600 channel values, so the sum must stay below
        // 2,764,800.
        EXPECT_LT(difference / (640 * 480 * 3), 3.0) << "frame " << i;
    }
}

TEST_F(ReviewWorkerTest, MeasureWrapsTheSampler) {
    Clip clip = *demo_;
    // Changed before the worker takes its copy of the clip. The depth file itself is untouched, so
    // the status asserted for frame 4 has to come from the manifest.
    clip.manifest.frames[4].depthCodec = "missing";
    ReviewWorker worker(clip, storage());
    const SamplingSettings settings;

    EXPECT_EQ(worker.measure(0, std::nullopt, settings),
              Measurement::missing(MeasurementStatus::noTrackedPoint));
    const Measurement m = worker.measure(0, tileA(0), settings);
    EXPECT_EQ(m.status, MeasurementStatus::ok);
    // The expected depth is a float widened to double: 1.2f becomes about 1.20000005, so an exact
    // comparison with the double 1.2 would fail.
    EXPECT_EQ(m.axialDepth, static_cast<double>(1.2f));
    // One read after two calls: the reading without a point asked for no depth.
    EXPECT_EQ(worker.depthReads(), 1u);
    // No depth stored: answered from the manifest without reading the file.
    EXPECT_EQ(worker.measure(4, tileA(4), settings),
              Measurement::missing(MeasurementStatus::noDepth));
    EXPECT_EQ(worker.depthReads(), 1u);
    // Tile A's depth grows from 1.2 on frame 0 to 1.2 + 2.0 × 89 / 89 = 3.2 on the last frame.
    EXPECT_EQ(worker.measure(89, tileA(89), settings).axialDepth, static_cast<double>(3.2f));
}

TEST_F(ReviewWorkerTest, RowsFollowTheTrackPoints) {
    ObjectTrack a;
    a.id = platform::Uuid::random();
    a.name = "Tile A";
    // Half of the 0.1 size is taken off the centre, so the middle of the box falls on tile A in
    // frame 1 and measuring there gives that tile's depth.
    const NormalizedBox box{tileA(1).x - 0.05, tileA(1).y - 0.05, 0.1, 0.1};
    a.points = {
        point(0, TrackPointSource::seed, tileA(0)),
        point(1, TrackPointSource::vision, std::nullopt, box, 0.8), // measured at the box centre
        point(2, TrackPointSource::objectOverlap, std::nullopt, box),
        point(3, TrackPointSource::identityUncertain, std::nullopt),
        // frame 4: lost
        point(5, TrackPointSource::manual, tileA(5)),
        point(6, TrackPointSource::vision, std::nullopt, std::nullopt, 0.7), // no usable point
    };
    Clip clip = *demo_;
    clip.manifest.frames[7].depthCodec = "missing";
    ReviewWorker worker(clip, storage());
    const std::vector<std::int64_t> indices{0, 1, 2, 3, 4, 5, 6, 7};
    const auto lists = worker.rows({a, followTileB()}, indices, SamplingSettings());
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), indices.size());
    ASSERT_EQ(lists[1].size(), indices.size());

    struct Expected {
        TrackPointSource source;
        std::optional<NormalizedPoint> point;
        std::optional<double> confidence;
        MeasurementStatus status;
    };
    // One entry per selected frame. An overlapped or uncertain point takes its status from its
    // source, while the vision point with neither sample nor box keeps its confidence but measures
    // as having no tracked point.
    const Expected expected[] = {
        {TrackPointSource::seed, tileA(0), {}, MeasurementStatus::ok},
        {TrackPointSource::vision, NormalizedPoint{box.x + 0.05, box.y + 0.05}, 0.8,
         MeasurementStatus::ok},
        {TrackPointSource::objectOverlap, {}, {}, MeasurementStatus::objectOverlap},
        {TrackPointSource::identityUncertain, {}, {}, MeasurementStatus::identityUncertain},
        {TrackPointSource::lost, {}, {}, MeasurementStatus::noTrackedPoint},
        {TrackPointSource::manual, tileA(5), {}, MeasurementStatus::ok},
        {TrackPointSource::vision, {}, 0.7, MeasurementStatus::noTrackedPoint},
        {TrackPointSource::lost,
         {},
         {},
         MeasurementStatus::noTrackedPoint}, // no point, so depth is never asked for
    };
    // The selected frames are 0 to 7 in order, so k serves both as list position and as frame
    // number.
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const AnalysisRow& row = lists[0][k];
        const FrameRecord& frame = clip.manifest.frames[k];
        EXPECT_EQ(row.frame, static_cast<std::int64_t>(k));
        EXPECT_EQ(row.seconds, frame.seconds());
        EXPECT_EQ(row.cameraTracking, "synthetic");
        EXPECT_EQ(row.source, expected[k].source) << k;
        EXPECT_EQ(row.point, expected[k].point) << k;
        EXPECT_EQ(row.trackingConfidence, expected[k].confidence) << k;
        EXPECT_EQ(row.measurement.status, expected[k].status) << k;
        if (row.measurement.status == MeasurementStatus::ok) {
            // For frame 5 this is 1.2 + 10 / 89, about 1.3124. The tolerance absorbs the rounding
            // of depths held as float.
            EXPECT_NEAR(*row.measurement.axialDepth, 1.2 + 2.0 * static_cast<double>(k) / 89, 1e-6);
        }

        // Tile B has a point on every frame, so on frame 7 its reading gets as far as the missing
        // depth, where the other track already stops at its missing point.
        const AnalysisRow& other = lists[1][k];
        EXPECT_EQ(other.measurement.status,
                  k == 7 ? MeasurementStatus::noDepth : MeasurementStatus::ok)
            << k;
    }
    // Both tracks share one depth decode per frame with depth: frames 0 to 6.
    EXPECT_EQ(worker.depthReads(), 7u);

    // The single-track form gives the same rows, in the order of the indices.
    const std::vector<std::int64_t> backwards{5, 0};
    const auto single = worker.rows(a, backwards, SamplingSettings());
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[0], lists[0][5]);
    EXPECT_EQ(single[1], lists[0][0]);
}

// A point that separation withdrew beyond a crossing stays withdrawn once
// stored and read back: never sampled, never taken over by a continuation,
// exported with its own word as source and status.
TEST_F(ReviewWorkerTest, WithdrawnPointStaysWithdrawnFromStorageToExport) {
    // The tracks are saved for this copy, so the shared demo gets none.
    const Clip clip = copyOfDemo("withdrawn");
    ObjectTrack stored = followTileB();
    // A tracks file may still carry the old sample point; the source decides.
    stored.points[3].source = TrackPointSource::identityUncertain;
    storage().saveTracks({stored}, clip);
    const std::vector<ObjectTrack> back = storage().tracks(clip);
    ASSERT_EQ(back, std::vector<ObjectTrack>{stored});
    const TrackPoint& withdrawn = back[0].points[3];
    EXPECT_TRUE(withdrawn.withdrawn());
    // The sample point was set and saved, yet point() gives nothing because the source marks it as
    // withdrawn.
    EXPECT_FALSE(withdrawn.point().has_value());

    // A continuation keeps the earlier point where its own was withdrawn.
    const ObjectTrack earlier = followTileB();
    EXPECT_EQ(TrackSeparation::merged(earlier, back[0]).points[3], earlier.points[3]);

    ReviewWorker worker(clip, storage());
    // Frames 2 and 4 lie on either side of the withdrawn point and must still measure, so the
    // withdrawal affects its own row alone.
    const auto rows = worker.rows(back[0], {2, 3, 4}, SamplingSettings());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].source, TrackPointSource::identityUncertain);
    EXPECT_FALSE(rows[1].point.has_value());
    EXPECT_EQ(rows[1].measurement, Measurement::missing(MeasurementStatus::identityUncertain));
    EXPECT_EQ(rows[0].measurement.status, MeasurementStatus::ok);
    EXPECT_EQ(rows[2].measurement.status, MeasurementStatus::ok);
    EXPECT_EQ(worker.depthReads(), 2u); // frame 3's depth is never read

    // From 3 to 3 selects a single frame, so the words searched for below must come from the
    // withdrawn point's row.
    const fs::path csv = worker.exportTable(back, SamplingSettings(), 3, 3, 1, false);
    const platform::Bytes bytes = platform::files::readAll(csv);
    const std::string text(bytes.begin(), bytes.end());
    // Source, status and camera tracking are neighbouring columns, so one search covers all three,
    // quotes and commas included.
    EXPECT_NE(text.find(R"(,"identity_uncertain","identity_uncertain","synthetic",)"),
              std::string::npos)
        << text;
}

TEST_F(ReviewWorkerTest, DamagedDepthFrameFailsOnlyThatFrame) {
    const Clip clip = copyOfDemo("damaged");
    const FrameRecord& damaged = clip.manifest.frames[3];
    {
        // Overwrite the middle of frame 3's blob in place.
        const platform::Bytes original = platform::files::readAll(clip.folder / "depth.bin");
        platform::Bytes bytes = original;
        // The first and last 8 bytes are kept and the length does not change, so the offsets of
        // later frames still fit. In a blob of 100 bytes, bytes 8 to 91 would be replaced.
        for (std::int64_t k = 8; k < damaged.depthLength - 8; ++k)
            bytes[damaged.depthOffset + static_cast<std::uint64_t>(k)] = 0xA5;
        platform::files::writeAtomically(clip.folder / "depth.bin", bytes);
    }
    // Created after the damage is written, so the worker opens the altered file.
    ReviewWorker worker(clip, storage());
    const auto rows = worker.rows(followTileB(), {2, 3, 4}, SamplingSettings());
    EXPECT_EQ(rows[0].measurement.status, MeasurementStatus::ok);
    EXPECT_EQ(rows[1].measurement, Measurement::missing(MeasurementStatus::depthReadError));
    // Frame 4 is read after the failed one, so the reader has to stay usable after an error.
    EXPECT_EQ(rows[2].measurement.status, MeasurementStatus::ok);
}

TEST_F(ReviewWorkerTest, CancelledRowsStop) {
    ReviewWorker worker(*demo_, storage());
    std::stop_source stop;
    // Requested before the call, so the test ahead of the first frame throws and no row is built.
    stop.request_stop();
    EXPECT_THROW(worker.rows(followTileB(), {0, 1}, SamplingSettings(), stop.get_token()),
                 OperationCancelled);
    // Nothing selected: nothing to cancel.
    EXPECT_TRUE(worker.rows(followTileB(), {}, SamplingSettings(), stop.get_token()).empty());
}

TEST_F(ReviewWorkerTest, ExportNamesTheFileInTheExportsFolder) {
    ReviewWorker worker(*demo_, storage());
    const ObjectTrack track = followTileB();
    const SamplingSettings settings;
    const std::regex name(R"(Sorvane-[0-9A-F]{8}\.(csv|xlsx))");

    // Steps of 3 from 10 give 10, 13, 16 and 19, so the last selected frame is also the end of the
    // range.
    const fs::path csv = worker.exportTable({track}, settings, 10, 19, 3, false);
    EXPECT_EQ(csv.parent_path(), *base_ / "Exports");
    EXPECT_TRUE(std::regex_match(csv.filename().string(), name)) << csv;
    EXPECT_EQ(csv.extension(), ".csv");
    // Built by hand to match what the export should record: step 3, first frame 10, last frame 19,
    // and the demo mark set.
    ExportContext context{demo_->id().text(),
                          demo_->manifest.name,
                          "Tile B",
                          track.id.text(),
                          settings,
                          3,
                          10,
                          19,
                          true};
    const std::vector<ExportSeries> series{
        {worker.rows(track, {10, 13, 16, 19}, settings), context}};
    // The file is compared whole with the text made from separately built rows, so a difference in
    // any cell or line fails the test.
    const platform::Bytes bytes = platform::files::readAll(csv);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), TableExporter::csvText(series));

    // The same track given twice makes two series of 90 rows, 180 in all and far below the
    // workbook limit.
    const fs::path xlsx = worker.exportTable({track, track}, settings, 0, 89, 1, true);
    EXPECT_TRUE(std::regex_match(xlsx.filename().string(), name)) << xlsx;
    EXPECT_EQ(xlsx.extension(), ".xlsx");
    EXPECT_NE(xlsx.filename(), csv.filename());
    EXPECT_GT(fs::file_size(xlsx), 0u);
}

TEST_F(ReviewWorkerTest, WorkbookRowLimitIsCheckedBeforeAnyRow) {
    ReviewWorker worker(*demo_, storage());
    // 90 frames × 11,651 objects = 1,048,590 rows. With the token already
    // stopped, building rows would end in a cancellation instead.
    const std::vector<ObjectTrack> tracks(11'651, ObjectTrack{});
    std::stop_source stop;
    stop.request_stop();
    // Caught by hand so that the message can be compared. OperationCancelled is not a
    // SorvaneError, so a cancellation would escape this handler and fail the test.
    try {
        worker.exportTable(tracks, SamplingSettings(), 0, 89, 1, true, stop.get_token());
        FAIL() << "no error";
    } catch (const SorvaneError& e) {
        EXPECT_EQ(e.message(),
                  "Excel supports at most 1,048,575 data rows. Increase the frame step.");
    }
    // The limit is checked before storage is prepared, so a rejected export leaves no folder
    // behind.
    EXPECT_FALSE(fs::exists(*base_ / "Exports"));
    // A CSV has no such limit.
    EXPECT_THROW(worker.exportTable(tracks, SamplingSettings(), 0, 89, 1, false, stop.get_token()),
                 OperationCancelled);
}

} // namespace
} // namespace sorvane
