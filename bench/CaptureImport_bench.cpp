// Figures for importing phone captures as motion recordings: the demo's
// frames (640 × 480 colour, 80 × 60 depth) as an .r3d file and as a capture
// folder, imported whole (reading, decoding, encoding the movie, packing the
// depth, renaming into place). Reported per captured frame.
#include "SorvaneKit/CaptureImport/CaptureImport.h"
#include "SorvaneKit/CaptureImport/TestCaptures.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace sorvane;

// The captures, made once and removed at exit.
struct Captures {
    fs::path folder;
    Captures() {
        std::string pattern = (fs::temp_directory_path() / "capture-import-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        testing::writeZip(folder / "capture.r3d", testing::r3dEntries({}));
        testing::writeCaptureFolder(folder / "capture", {});
    }
    ~Captures() { fs::remove_all(folder); }
};

const Captures& captures() {
    static const Captures made;
    return made;
}

void importOnce(benchmark::State& state, const fs::path& source, std::int64_t frames) {
    const ClipStorage storage(captures().folder / "documents");
    for (auto _ : state) {
        const Clip clip = CaptureImport::importPath(source, storage);
        state.PauseTiming();
        fs::remove_all(clip.folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_ImportR3d(benchmark::State& state) {
    importOnce(state, captures().folder / "capture.r3d", testing::frames);
}
BENCHMARK(BM_ImportR3d)->Unit(benchmark::kMillisecond);

void BM_ImportCaptureFolder(benchmark::State& state) {
    importOnce(state, captures().folder / "capture",
               static_cast<std::int64_t>(testing::FolderOptions{}.listed.size()));
}
BENCHMARK(BM_ImportCaptureFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
