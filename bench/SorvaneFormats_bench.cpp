// Figures for the motion tool's file formats: depth blob coding for one
// 256 × 192 frame, a cached versus an uncached depth read, manifest and tracks
// coding for a ten-minute recording, and CRC-32 / ZIP writing throughput.
#include "bench/DepthScene.h"
#include "bench/LongManifest.h"
#include "platform/crypto/Crc32.h"
#include "platform/files/Files.h"
#include "platform/zip/ZipWriter.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/RecordingJson.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using namespace sorvane;
using orvex::bench::scenePlane;

// Each pass encodes the same plane, so size after the loop is the blob length for that one input.
// The ratio divides it by five bytes per pixel, 5 × 256 × 192 = 245,760, so a value below 1 means
// the blob is smaller than that.
void DepthEncode(benchmark::State& state) {
    const DepthPlane plane = scenePlane(1);
    std::size_t size = 0;
    for (auto _ : state) {
        auto blob = DepthCodec::encode(plane);
        size = blob.bytes.size();
        benchmark::DoNotOptimize(blob);
    }
    state.counters["blob_bytes"] = static_cast<double>(size);
    state.counters["ratio"] = static_cast<double>(size) / (5.0 * 256 * 192);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 5 * 256 * 192);
}
BENCHMARK(DepthEncode);

void DepthDecode(benchmark::State& state) {
    const DepthPlane plane = scenePlane(1);
    // Encoded once ahead of the loop, so only decoding is timed. The throughput below counts the
    // same 245,760 bytes per frame as DepthEncode, not the blob's length, which keeps the two
    // rates comparable.
    const auto blob = DepthCodec::encode(plane);
    for (auto _ : state)
        benchmark::DoNotOptimize(DepthCodec::decode(blob.bytes, 256, 192, blob.codec));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 5 * 256 * 192);
}
BENCHMARK(DepthDecode);

// Alternates two frames (every call reads and decodes) or asks for one
// (every call after the first is served from the cache).
void DepthRead(benchmark::State& state) {
    const bool alternate = state.range(0) != 0;
    // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
    // modifiable string and is read back only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "depth-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const auto blob = DepthCodec::encode(scenePlane(1));
    // The same blob twice, end to end: frame 0 starts at offset 0 and frame 1 at the blob's
    // length. Both frames cost the same to read and decode, so the two variants differ only in
    // which frame is asked for.
    platform::Bytes file = blob.bytes;
    file.insert(file.end(), blob.bytes.begin(), blob.bytes.end());
    platform::files::writeAtomically(folder / "depth.bin", file);
    FrameRecord frames[2];
    for (int i = 0; i < 2; ++i) {
        frames[i].id = i;
        frames[i].depthWidth = 256;
        frames[i].depthHeight = 192;
        frames[i].depthOffset = static_cast<std::uint64_t>(i) * blob.bytes.size();
        frames[i].depthLength = static_cast<std::int64_t>(blob.bytes.size());
        frames[i].depthCodec = blob.codec;
    }
    {
        // The inner scope destroys the reader before the folder beneath it is removed.
        DepthReader reader(folder);
        int i = 0;
        for (auto _ : state) {
            // With alternate set, i goes 1, 0, 1, 0, so no call asks for the frame of the call
            // before. Otherwise it is always frame 0.
            benchmark::DoNotOptimize(&reader.plane(frames[alternate ? (i ^= 1) : 0]));
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(DepthRead)->Arg(0)->Arg(1)->ArgNames({"alternate"});

// 18,000 frames are 600 s at 30 frames per second.
ClipManifest tenMinutes() {
    return orvex::bench::longManifest(18'000);
}

void ManifestEncode(benchmark::State& state) {
    const ClipManifest m = tenMinutes();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = RecordingJson::encodeManifest(m);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["json_bytes"] = static_cast<double>(size);
}
BENCHMARK(ManifestEncode)->Unit(benchmark::kMillisecond);

void ManifestDecode(benchmark::State& state) {
    const std::string text = RecordingJson::encodeManifest(tenMinutes());
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordingJson::decodeManifest(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ManifestDecode)->Unit(benchmark::kMillisecond);

// Four objects followed through a ten-minute recording, with every kind of
// point: mostly followed, some lost, some withdrawn around crossings.
std::vector<ObjectTrack> tenMinutesOfTracks() {
    // Indexed by the frame number modulo 10: six in ten points are "vision", and frames ending in
    // 6, 7, 8 and 9 take the other four in turn. Frame 0 is the exception and becomes the seed.
    static constexpr const char* words[] = {
        "vision", "vision", "vision", "vision",         "vision",
        "vision", "manual", "lost",   "object_overlap", "identity_uncertain"};
    std::vector<ObjectTrack> tracks(4);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        ObjectTrack& track = tracks[t];
        track.id = platform::Uuid::random();
        track.name = "Object " + std::to_string(t + 1);
        track.colorIndex = static_cast<std::int64_t>(t);
        for (std::int64_t i = 0; i < 18'000; ++i) {
            TrackPoint p;
            p.frame = i;
            // The result is dereferenced without a check, so every word in the table must be one
            // that trackPointSourceFromText knows.
            p.source = *trackPointSourceFromText(i == 0 ? "seed" : words[i % 10]);
            // Asked while only the frame and source are set, so the source decides which points
            // get a box. Overlap points are let in by name.
            if (p.point() || p.source == TrackPointSource::objectOverlap) {
                // Tracks start 0.2 apart and drift right by 1e-5 a frame. The last point of the
                // fourth reaches 0.1 + 0.6 + 0.17999 = 0.87999, and its 0.12 wide box ends at
                // 0.99999, just inside 1. More tracks, frames or drift would push it past.
                const double x = 0.1 + 0.2 * static_cast<double>(t) + 1e-5 * static_cast<double>(i);
                p.box = NormalizedBox{x, 0.4, 0.12, 0.16};
                p.samplePoint = NormalizedPoint{x + 0.06, 0.48};
                p.confidence = 0.87654321;
                p.segmentSeed = 0;
            }
            track.points.push_back(p);
        }
    }
    return tracks;
}

void TracksEncode(benchmark::State& state) {
    const std::vector<ObjectTrack> tracks = tenMinutesOfTracks();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = RecordingJson::encodeTracks(tracks);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["json_bytes"] = static_cast<double>(size);
}
BENCHMARK(TracksEncode)->Unit(benchmark::kMillisecond);

void TracksDecode(benchmark::State& state) {
    const std::string text = RecordingJson::encodeTracks(tenMinutesOfTracks());
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordingJson::decodeTracks(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TracksDecode)->Unit(benchmark::kMillisecond);

// The fixed seed makes every call produce the same sequence, so runs work on identical data.
platform::Bytes randomBytes(std::size_t n) {
    std::mt19937 random(5);
    platform::Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(random());
    return b;
}

void Crc32(benchmark::State& state) {
    const platform::Bytes data = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Crc32::checksum(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Crc32)->Arg(64)->Arg(1 << 20);

// The byte-at-a-time loop, for the ratio against the eight-byte steps.
void Crc32Bytewise(benchmark::State& state) {
    const platform::Bytes data = randomBytes(static_cast<std::size_t>(state.range(0)));
    // Built before timing starts. Each entry is its index after eight single-bit steps: 128 shifts
    // down to 1 in seven, and the eighth leaves 0xEDB88320.
    std::uint32_t table[256];
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    for (auto _ : state) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::uint8_t b : data)
            c = table[(c ^ b) & 0xFFu] ^ (c >> 8);
        // CRC-32 starts from all ones and inverts at the end, so empty input would give 0.
        benchmark::DoNotOptimize(~c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// The same size as the larger Crc32 run, so the two rates can be divided directly.
BENCHMARK(Crc32Bytewise)->Arg(1 << 20);

// A workbook-sized archive written to a file: a few small parts and one 8 MB
// sheet streamed in 64 KiB pieces (includes the file's sync on commit).
void ZipWrite(benchmark::State& state) {
    const platform::Bytes sheet = randomBytes(8 << 20);
    const platform::Bytes small = randomBytes(2000);
    const auto file = std::filesystem::temp_directory_path() / "formats-bench.zip";
    for (auto _ : state) {
        platform::ZipWriter zip(file);
        zip.add("[Content_Types].xml", small);
        zip.add("_rels/.rels", small);
        zip.add("xl/workbook.xml", small);
        zip.beginEntry("xl/worksheets/sheet1.xml");
        // 8 MiB makes exactly 128 pieces. The piece length is not clipped at the end, so the
        // sheet's size has to stay a multiple of 64 KiB.
        for (std::size_t at = 0; at < sheet.size(); at += 64 << 10)
            zip.write(platform::ByteView(sheet).subspan(at, 64 << 10));
        zip.commit();
    }
    // Counts the sheet alone; the three small parts add 6,000 bytes that are written but not
    // included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (8 << 20));
    std::filesystem::remove(file);
}
BENCHMARK(ZipWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
