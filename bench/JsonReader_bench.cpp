// Reading a house-sized JSON document: ~160 MB, almost all of it Base64 mesh
// blobs inside a few hundred small records. Reports MB/s of JSON text.
#include "platform/crypto/Base64.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <benchmark/benchmark.h>

namespace {

// The static builds the text once, on the first call. The benchmark library may run a benchmark
// function several times to settle its iteration count, and those runs share this copy.
const std::string& document() {
    static const std::string text = [] {
        platform::Bytes blob(600'000);
        // The bytes depend on the index alone, so each run parses the same blobs: for i = 1 the
        // shifted product is 324027, whose low byte, 187, is stored.
        for (std::size_t i = 0; i < blob.size(); ++i)
            blob[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        const std::string encoded = platform::base64::encode(blob);
        platform::json::Writer w;
        // 600,000 bytes become 800,000 Base64 characters, or 160,000,000 over 200 patches, which
        // leaves 10,000,000 for keys, identifiers and numbers.
        w.reserve(170'000'000);
        w.beginObject().key("meshes").beginArray();
        for (int patch = 0; patch < 200; ++patch) {
            w.beginObject().key("identifier").plainString("123E4567-E89B-12D3-A456-426614174000");
            w.key("transform").beginObject().key("values").beginArray();
            for (int k = 0; k < 16; ++k)
                w.float32(static_cast<float>(k) * 0.1f + static_cast<float>(patch));
            w.endArray().endObject();
            w.key("vertices").plainString(encoded);
            w.endObject();
        }
        w.endArray().endObject();
        return w.take();
    }();
    return text;
}

void JsonParseLargeDocument(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        const auto parsed = platform::json::Document::parse(text);
        const auto meshes = parsed.root().object()["meshes"].array();
        std::size_t total = 0;
        // Reading the transform numbers and the blob lengths puts value access into the timing
        // along with parsing; the Base64 itself is not decoded.
        meshes.forEach([&](const platform::json::Value& mesh) {
            const auto object = mesh.object();
            total += object["vertices"].stringView().size();
            object["transform"].object()["values"].array().forEach(
                [&](const platform::json::Value& v) { benchmark::DoNotOptimize(v.float32()); });
        });
        benchmark::DoNotOptimize(total);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    // A rate counter is divided by the elapsed time, wall time here because of UseRealTime: ten
    // parses of 160 MB in 2 s give 800 MB/s.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(JsonParseLargeDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
