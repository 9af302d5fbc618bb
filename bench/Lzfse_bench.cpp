// LZFSE encode and decode speed and compressed size on depth planes.
//
// Run from the repository root (vectors found at testdata/) or set
// ORVEX_TESTDATA:  build/<dir>/bench/Lzfse_bench
// Counters: "ratio" is compressed / raw size, "vs_reference" our compressed
// size over the reference encoder's stream for the same plane.

#include "platform/compression/Lzfse.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using platform::Bytes;

std::filesystem::path testdataFolder() {
    if (const char* folder = std::getenv("ORVEX_TESTDATA")) {
        return folder;
    }
    return std::filesystem::path("testdata");
}

Bytes readVector(const std::string& name) {
    const std::filesystem::path path = testdataFolder() / "lzfse" / name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string() +
                                 " (set ORVEX_TESTDATA or run from the repository root)");
    }
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

void encodePlane(benchmark::State& state, const std::string& name) {
    const Bytes raw = readVector(name + ".bin");
    const Bytes reference = readVector(name + ".lzfse");
    // The capacity depth storage uses: packed length plus 4096 bytes.
    Bytes out(raw.size() + 4096);
    std::size_t size = 0;
    for (auto _ : state) {
        size = platform::lzfse::encode(raw, out);
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
    if (size == 0) {
        state.SkipWithError("encoding failed");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
    state.counters["compressed"] = static_cast<double>(size);
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(raw.size());
    state.counters["vs_reference"] =
        static_cast<double>(size) / static_cast<double>(reference.size());
}

void decodePlane(benchmark::State& state, const std::string& name) {
    const Bytes raw = readVector(name + ".bin");
    const Bytes stream = readVector(name + ".lzfse");
    // Depth frames are decoded into a buffer of exactly the plane's size.
    Bytes out(raw.size());
    platform::lzfse::DecodeResult result{};
    for (auto _ : state) {
        result = platform::lzfse::decode(stream, out);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    if (result.status != platform::lzfse::DecodeStatus::ok || out != raw) {
        state.SkipWithError("decoding failed");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
    state.counters["compressed"] = static_cast<double>(stream.size());
    state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(raw.size());
}

BENCHMARK_CAPTURE(encodePlane, depth_80x60, std::string("depth_80x60"));
BENCHMARK_CAPTURE(encodePlane, depth_256x192, std::string("depth_256x192"));
BENCHMARK_CAPTURE(decodePlane, depth_80x60, std::string("depth_80x60"));
BENCHMARK_CAPTURE(decodePlane, depth_256x192, std::string("depth_256x192"));

} // namespace

BENCHMARK_MAIN();
