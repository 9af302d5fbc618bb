// Figures for the motion library's storage with one long recording in it (a
// 200,000-frame manifest, the most frames the import accepts; about 90 MB of
// JSON as written here) beside a short one: listing reads every manifest,
// while a command about the short recording opens it by id. The way commands
// found a recording before, by listing and picking, is measured beside it.
// Also the cost of the sweep a storage makes when it starts, on a library of
// 100 recordings and 200 export folders with nothing left to remove.
#include "bench/LongManifest.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"
#include "platform/files/StaleSweep.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/RecordingJson.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace sorvane;

ClipManifest recording(std::int64_t frames) {
    return orvex::bench::longManifest(frames);
}

// A documents folder made once for all benchmarks and removed at exit.
struct Library {
    fs::path documents;
    platform::Uuid shortID;
    std::uint64_t longManifestBytes = 0;

    Library() {
        std::string pattern = (fs::temp_directory_path() / "clip-storage-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        documents = pattern;
        const fs::path recordings = documents / "Recordings";
        for (const ClipManifest& m : {recording(200'000), recording(90)}) {
            fs::create_directories(recordings / m.id.text());
            const std::string json = RecordingJson::encodeManifest(m);
            platform::files::writeAtomically(recordings / m.id.text() / "manifest.json", json);
            if (m.frames.size() == 90)
                shortID = m.id;
            else
                longManifestBytes = json.size();
        }
    }
    ~Library() { fs::remove_all(documents); }

    static Library& shared() {
        static Library library;
        return library;
    }
};

void ListAll(benchmark::State& state) {
    const Library& library = Library::shared();
    const ClipStorage storage(library.documents);
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.clips());
    state.counters["long_manifest_MB"] = static_cast<double>(library.longManifestBytes) / 1e6;
}
BENCHMARK(ListAll)->Unit(benchmark::kMillisecond);

// How a command found its recording before: list, then pick by id.
void FindShortByListing(benchmark::State& state) {
    const Library& library = Library::shared();
    const ClipStorage storage(library.documents);
    for (auto _ : state) {
        for (Clip& clip : storage.clips())
            if (clip.id() == library.shortID)
                benchmark::DoNotOptimize(clip);
    }
}
BENCHMARK(FindShortByListing)->Unit(benchmark::kMillisecond);

void OpenShortById(benchmark::State& state) {
    const Library& library = Library::shared();
    const ClipStorage storage(library.documents);
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.clip(library.shortID));
}
BENCHMARK(OpenShortById)->Unit(benchmark::kMillisecond);

// The sweep when nothing is left to remove, the usual case at a start.
void SweepAtStart(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "clip-sweep-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path documents = pattern;
    for (int i = 0; i < 100; ++i) {
        const fs::path folder = documents / "Recordings" / platform::Uuid::random().text();
        fs::create_directories(folder);
        for (const char* name : {"manifest.json", "video.mov", "depth.bin", "tracks.json"})
            platform::files::writeAtomically(folder / name, std::string_view("x"));
    }
    for (int i = 0; i < 200; ++i) {
        const fs::path folder = documents / "Exports" / platform::Uuid::random().text();
        fs::create_directories(folder);
        platform::files::writeAtomically(folder / "House.nestorvale", std::string_view("x"));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::files::sweepStale(documents / "Recordings"));
        benchmark::DoNotOptimize(platform::files::sweepStale(documents / "Exports"));
    }
    fs::remove_all(documents);
}
BENCHMARK(SweepAtStart)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
