// Writing and reading a house archive whose reference video is 1 GiB, against
// SHA-256 alone over the same number of bytes and against a plain copy of the
// video with a final sync (what `dd if=IN of=OUT bs=1M conv=fsync` does). The
// archive hashes on a second thread while it copies, so its throughput should
// come close to the copy's. Reports MB/s, the ratio to hashing ("vs_sha256")
// and, for the archive runs, the ratio to a copy timed in the same iteration
// ("vs_dd", the copy's own figure as "dd_MB/s"): pairing them keeps the ratio
// fair on a machine whose load changes.
//
// The video file is made in a fresh folder under the temporary folder (about
// 3 GiB are needed there: video, archive, unpacked copy) and removed at exit.
#include "platform/crypto/Sha256.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/File.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/Models/TestHouses.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t videoSize = 1ull << 30;
constexpr std::size_t block = 1 << 20;

fs::path folder;
double sha256BytesPerSecond = 0;

std::vector<std::uint8_t> pseudoRandomBlock(std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(block);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

void makeVideo(const fs::path& path) {
    platform::files::File out(path, platform::files::File::Mode::truncateWrite);
    for (std::uint64_t i = 0; i < videoSize / block; ++i)
        out.write(pseudoRandomBlock(static_cast<std::uint32_t>(i)));
    out.sync();
    out.close();
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// MB/s of the video bytes and, for the archive runs, the ratio of that
// throughput to SHA-256 alone (measured by the first benchmark) and to the
// plain copies timed alongside (`copySeconds`, when there were any).
void report(benchmark::State& state, double seconds, bool compare, double copySeconds = 0) {
    const double bytes = static_cast<double>(videoSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB/s"] = bytes / seconds / 1e6;
    if (compare && sha256BytesPerSecond > 0)
        state.counters["vs_sha256"] = bytes / seconds / sha256BytesPerSecond;
    if (copySeconds > 0) {
        state.counters["dd_MB/s"] = bytes / copySeconds / 1e6;
        state.counters["vs_dd"] = copySeconds / seconds;
    }
}

// The dd copy: 1 MiB reads and writes into a new file, then fsync. Returns
// the seconds taken; the copy is removed afterwards.
double plainCopy(const fs::path& from, const fs::path& to) {
    std::vector<std::uint8_t> buffer(block);
    const auto start = Clock::now();
    {
        platform::files::File in(from, platform::files::File::Mode::read);
        platform::files::File out(to, platform::files::File::Mode::truncateWrite);
        while (const std::size_t n = in.read(buffer))
            out.write(platform::ByteView(buffer.data(), n));
        out.sync();
        out.close();
    }
    const double seconds = secondsSince(start);
    fs::remove(to);
    return seconds;
}

void Sha256Alone(benchmark::State& state) {
    const auto data = pseudoRandomBlock(7);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        platform::Sha256 sha;
        for (std::uint64_t i = 0; i < videoSize / block; ++i)
            sha.update(data);
        benchmark::DoNotOptimize(sha.finish());
        seconds += secondsSince(start);
    }
    sha256BytesPerSecond =
        static_cast<double>(videoSize) * static_cast<double>(state.iterations()) / seconds;
    report(state, seconds, false);
}

// Reading the video file and hashing it, without writing: the share of the
// archive's time that is reading and hashing.
void ReadAndHashVideo(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(block);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        platform::files::File in(folder / "video.mov", platform::files::File::Mode::read);
        platform::Sha256 sha;
        while (const std::size_t n = in.read(buffer))
            sha.update(platform::ByteView(buffer.data(), n));
        benchmark::DoNotOptimize(sha.finish());
        seconds += secondsSince(start);
    }
    report(state, seconds, true);
}

void PlainCopyWithSync(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        const double taken = plainCopy(folder / "video.mov", folder / "copy.mov");
        state.SetIterationTime(taken);
        seconds += taken;
    }
    report(state, seconds, false);
}

// Each iteration times a plain copy and the archive operation, alternating
// which goes first, so that both meet the same background (other writers,
// dirty pages of the previous step).
template <typename Operation>
void pairedWithCopy(benchmark::State& state, const fs::path& copied, Operation operation) {
    double seconds = 0;
    double copySeconds = 0;
    bool copyFirst = true;
    for (auto _ : state) {
        if (copyFirst)
            copySeconds += plainCopy(copied, folder / "copy.mov");
        const double taken = operation();
        state.SetIterationTime(taken);
        seconds += taken;
        if (!copyFirst)
            copySeconds += plainCopy(copied, folder / "copy.mov");
        copyFirst = !copyFirst;
    }
    report(state, seconds, true, copySeconds);
}

// Writes a fresh archive (the previous one is removed untimed).
void ArchiveWrite(benchmark::State& state) {
    const vantrel::HouseDocument house = vantrel::testing::sampleHouse();
    pairedWithCopy(state, folder / "video.mov", [&] {
        fs::remove(folder / "house.nestorvale");
        const auto start = Clock::now();
        vantrel::HouseArchive::write(house, folder / "video.mov", folder / "house.nestorvale");
        return secondsSince(start);
    });
}

// Unpacks the archive into a fresh folder; the copy is of the archive.
void ArchiveRead(benchmark::State& state) {
    if (!fs::exists(folder / "house.nestorvale"))
        vantrel::HouseArchive::write(vantrel::testing::sampleHouse(), folder / "video.mov",
                                     folder / "house.nestorvale");
    pairedWithCopy(state, folder / "house.nestorvale", [&] {
        fs::remove_all(folder / "unpacked");
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            vantrel::HouseArchive::read(folder / "house.nestorvale", folder / "unpacked"));
        return secondsSince(start);
    });
}

BENCHMARK(Sha256Alone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ReadAndHashVideo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PlainCopyWithSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(ArchiveWrite)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(ArchiveRead)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    folder = fs::temp_directory_path() / ("house-archive-bench-" + platform::Uuid::random().text());
    fs::create_directories(folder);
    int status = 0;
    try {
        makeVideo(folder / "video.mov");
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
