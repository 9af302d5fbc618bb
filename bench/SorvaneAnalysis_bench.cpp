// Figures for the motion tool's analysis: one distance measurement, table rows
// per frame for one and for three objects (every frame decoded once, shared by
// the objects), the workbook's text for 20,000 rows in memory, and the
// largest workbook (1,048,575 rows) and its CSV with their time and peak
// memory. The workbook's time over the CSV's is the ratio to watch; compare
// the two from one run (--benchmark_filter=LargestTable), since a busy disk
// or processor moves both.
//
// Run: build/<dir>/bench/SorvaneAnalysis_bench (Release build). The table
// benchmarks encode a demo movie first, which takes a few seconds. With
// ANALYSIS_BENCH_KEEP=DIR the largest workbook and CSV are left in DIR
// (largest.xlsx, largest.csv), so that two builds' files can be compared
// byte for byte.
#include "bench/DepthScene.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/Export/TableExporter.h"
#include "SorvaneKit/Export/WorkbookWriter.h"
#include "SorvaneKit/ReviewModel/DepthSampling.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>

namespace {

using namespace sorvane;
using orvex::bench::scenePlane;
namespace fs = std::filesystem;

constexpr CameraCalibration demoCamera{640, 480, 520, 520, 319.5, 239.5};

void Measure(benchmark::State& state) {
    const DepthPlane plane = scenePlane(1);
    SamplingSettings settings;
    settings.radius = state.range(0);
    settings.minimumConfidence = 0;
    const NormalizedPoint point{0.5, 0.5};
    for (auto _ : state)
        benchmark::DoNotOptimize(measure(plane, point, demoCamera, settings));
    state.SetLabel("radius " + std::to_string(settings.radius));
}
BENCHMARK(Measure)->Arg(0)->Arg(1)->Arg(2);

// A 90-frame recording: the demo's movie with LiDAR-sized depth frames.
struct Recording {
    fs::path folder;
    Clip clip;

    Recording() {
        std::string pattern = (fs::temp_directory_path() / "analysis-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        clip = DemoClip::create(folder / "demo", false, ClipStorage(folder));
        platform::files::File depth(clip.folder / "depth.bin",
                                    platform::files::File::Mode::truncateWrite);
        std::uint64_t offset = 0;
        for (FrameRecord& f : clip.manifest.frames) {
            const auto blob = DepthCodec::encode(scenePlane(static_cast<int>(f.id)));
            depth.write(blob.bytes);
            f.depthWidth = 256;
            f.depthHeight = 192;
            f.depthOffset = offset;
            f.depthLength = static_cast<std::int64_t>(blob.bytes.size());
            f.depthCodec = blob.codec;
            offset += blob.bytes.size();
        }
        depth.close();
    }
    ~Recording() { fs::remove_all(folder); }
};

Recording& recording() {
    static Recording r;
    return r;
}

ObjectTrack trackAt(double x, double y) {
    ObjectTrack t;
    t.id = platform::Uuid::random();
    t.name = "Object";
    for (std::int64_t i = 0; i < 90; ++i) {
        TrackPoint p;
        p.frame = i;
        p.source = i == 0 ? TrackPointSource::seed : TrackPointSource::vision;
        p.samplePoint = NormalizedPoint{x + 0.001 * static_cast<double>(i), y};
        p.confidence = 0.9;
        t.points.push_back(p);
    }
    return t;
}

void Rows(benchmark::State& state) {
    ReviewWorker worker(recording().clip, ClipStorage(recording().folder));
    std::vector<ObjectTrack> tracks;
    for (std::int64_t k = 0; k < state.range(0); ++k)
        tracks.push_back(trackAt(0.3 + 0.15 * static_cast<double>(k), 0.5));
    std::vector<std::int64_t> indices(90);
    for (std::int64_t i = 0; i < 90; ++i)
        indices[static_cast<std::size_t>(i)] = i;
    const std::uint64_t readsBefore = worker.depthReads();
    for (auto _ : state)
        benchmark::DoNotOptimize(worker.rows(tracks, indices, SamplingSettings()));
    // Items are frames: the time per item is the time per table frame.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 90);
    state.counters["depth_reads_per_frame"] =
        static_cast<double>(worker.depthReads() - readsBefore) /
        (static_cast<double>(state.iterations()) * 90);
    state.SetLabel(std::to_string(tracks.size()) + " tracks, 256x192 depth");
}
BENCHMARK(Rows)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Process memory figures from /proc/self/status, in MiB.
double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":"))
            return std::stod(line.substr(key.size() + 1)) / 1024;
    }
    return 0;
}

// Lets VmHWM start again from the current resident size (Linux 4.0 and later).
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// 1,048,575 rows, the workbook's limit, in three objects.
std::vector<ExportSeries> largestTable() {
    std::vector<ExportSeries> series;
    constexpr std::int64_t perObject = 349'525;
    for (int k = 0; k < 3; ++k) {
        ExportContext c;
        c.recordingID = "0A1B2C3D-0000-4000-8000-00000000000A";
        c.recordingName = "Recording · Mar 14, 09:26:53";
        c.objectName = "Object " + std::to_string(k + 1);
        // Fixed, so that two runs write the same bytes.
        c.objectID = "11111111-2222-4333-8444-55555555555" + std::to_string(k + 1);
        c.endFrame = perObject - 1;
        ExportSeries s;
        s.context = c;
        s.rows.reserve(perObject);
        for (std::int64_t i = 0; i < perObject; ++i) {
            AnalysisRow row;
            row.frame = i;
            row.seconds = static_cast<double>(i) * 2001 / 60000;
            row.source = TrackPointSource::vision;
            row.cameraTracking = "normal";
            if (i % 10 == 9) {
                row.measurement = Measurement::missing(MeasurementStatus::lowDepthConfidence);
            } else {
                row.point = NormalizedPoint{0.3 + 1e-6 * static_cast<double>(i), 0.51234567};
                row.trackingConfidence = 0.87654321;
                row.measurement.status = MeasurementStatus::ok;
                row.measurement.axialDepth = 1.5 + 1e-7 * static_cast<double>(i);
                row.measurement.range = *row.measurement.axialDepth * 1.0123456;
                row.measurement.confidence = 2;
                row.measurement.validPixels = 9;
                row.measurement.spread = 0.0123;
            }
            s.rows.push_back(std::move(row));
        }
        series.push_back(std::move(s));
    }
    return series;
}

// The workbook's parts in memory for the first 20,000 rows of the largest
// table: the sheet text alone, without the file system, for comparing ways of
// writing it.
void WorkbookText(benchmark::State& state) {
    std::vector<ExportSeries> series = largestTable();
    series.resize(1);
    series.front().rows.resize(20'000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto parts = WorkbookWriter::parts(series);
        bytes = parts[5].text.size();
        benchmark::DoNotOptimize(parts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(20'000 * state.iterations());
}
BENCHMARK(WorkbookText)->Unit(benchmark::kMillisecond);

void LargestTable(benchmark::State& state) {
    const bool xlsx = state.range(0) == 1;
    const fs::path file =
        fs::temp_directory_path() / (xlsx ? "analysis-bench.xlsx" : "analysis-bench.csv");
    const std::vector<ExportSeries> series = largestTable();
    const double rowsMiB = statusMiB("VmRSS");
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        if (xlsx)
            TableExporter::xlsx(series, file);
        else
            TableExporter::csv(series, file);
        peak = std::max(peak, statusMiB("VmHWM"));
    }
    // Both files end with a sync to storage, so on a slow disk their times
    // follow their sizes; bytes per second shows when that is the case.
    const auto fileSize = static_cast<std::int64_t>(fs::file_size(file));
    state.SetBytesProcessed(fileSize * state.iterations());
    state.counters["file_MiB"] = static_cast<double>(fileSize) / (1024 * 1024);
    state.counters["rss_with_rows_MiB"] = rowsMiB;
    state.counters["peak_MiB"] = peak;
    state.counters["export_peak_MiB"] = peak - rowsMiB;
    state.SetLabel(xlsx ? "xlsx, 1,048,575 rows" : "csv, 1,048,575 rows");
    if (const char* keep = std::getenv("ANALYSIS_BENCH_KEEP"))
        fs::copy_file(file, fs::path(keep) / (xlsx ? "largest.xlsx" : "largest.csv"),
                      fs::copy_options::overwrite_existing);
    fs::remove(file);
}
BENCHMARK(LargestTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
