// Base64 speed on a 100 MB blob, the size the largest mesh blobs reach.
// Reports MB/s (10^6 bytes of binary data per second) for both directions.
#include "platform/crypto/Base64.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr std::size_t blobSize = 100'000'000;

const platform::Bytes& blob() {
    static const platform::Bytes data = [] {
        platform::Bytes bytes(blobSize);
        std::mt19937_64 random(1);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t v = random();
            for (int k = 0; k < 8; ++k)
                bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
        return bytes;
    }();
    return data;
}

void report(benchmark::State& state) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(blobSize) *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void Base64Encode(benchmark::State& state) {
    const platform::Bytes& data = blob();
    for (auto _ : state) {
        std::string text = platform::base64::encode(data);
        benchmark::DoNotOptimize(text.data());
    }
    report(state);
}
BENCHMARK(Base64Encode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same into a string whose memory is already in use: the coding loop
// alone, without the cost of fresh pages (large on virtual machines).
void Base64EncodeReusedOutput(benchmark::State& state) {
    const platform::Bytes& data = blob();
    std::string text;
    platform::base64::encodeAppend(data, text);
    for (auto _ : state) {
        text.clear();
        platform::base64::encodeAppend(data, text);
        benchmark::DoNotOptimize(text.data());
    }
    report(state);
}
BENCHMARK(Base64EncodeReusedOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void Base64Decode(benchmark::State& state) {
    const std::string text = platform::base64::encode(blob());
    for (auto _ : state) {
        auto bytes = platform::base64::decode(text);
        if (!bytes || bytes->size() != blobSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(bytes->data());
    }
    report(state);
}
BENCHMARK(Base64Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
