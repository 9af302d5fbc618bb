// The object tool's colouring at the size of a large scan: a surface of
// 200,000 vertices (a closed, bumpy ball of 0.3 m in four patches) and 24
// photos of 1920 × 1440 JPEG taken around it, written once into a temporary
// folder. Reports the whole `colorize` (reading and reducing every photo,
// then scoring every vertex against every sample), the scoring alone on
// prepared samples, and the time per photo of the reduced thumbnail against
// a full decode.
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "VantrelKit/ObjectColors/ObjectColors.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

// 400 rings over 4 patches give 100 rings each. rings has to stay a multiple of patches: the
// division in Scan drops a remainder, while ScoreVertices computes its rate from rings × segments.
constexpr int rings = 400;    // latitude lines
constexpr int segments = 500; // vertices per line: 200,000 in all
constexpr int patches = 4;
constexpr int photoCount = 24;
constexpr int photoWidth = 1920;
constexpr int photoHeight = 1440;

using Vector = std::array<float, 3>;

// The vector must have a length above zero, or the division yields NaN or infinity. The photo
// positions keep to this, as they stand 0.5 m from the vertical axis.
Vector normalised(const Vector& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Camera-to-world pose at `eye` looking at the origin (camera −z forward).
Pose lookingAtOrigin(const Vector& eye) {
    // The camera looks along its −z axis, so +z points from the origin back to the eye. For an eye
    // at (0.5, 0, 0), z is (1, 0, 0), x becomes (0, 0, −1) and y becomes (0, 1, 0), so the picture
    // stands upright.
    const Vector z = normalised(eye);
    // An eye straight above or below the origin would make this cross product zero, and normalised
    // would then divide by zero.
    const Vector x = normalised({z[2], 0, -z[0]}); // (0, 1, 0) × z
    const Vector y{z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    // The matrix is stored column by column: the three axes first, then the position in elements
    // 12 to 14. The constructor of Scan relies on that when it moves a camera.
    return Pose(Matrix4{x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, eye[0],
                        eye[1], eye[2], 1});
}

// Holds the input that the benchmarks on the scan share. The photos name files inside folder, so
// they can be read only while the Scan that owns the folder exists.
struct Scan {
    fs::path folder;
    std::vector<MeshPatch> mesh;
    Pose objectPose;
    std::vector<ObjectPhoto> photos;

    Scan() {
        std::string pattern = (fs::temp_directory_path() / "orvex-colors-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in the string itself, so pattern must be writable
        // and holds the real folder name only after this call.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        folder = pattern;
        const float pi = std::numbers::pi_v<float>;
        // Bands of latitude, one patch per band, closed within each band.
        const int ringsPerPatch = rings / patches;
        for (int band = 0; band < patches; ++band) {
            std::vector<std::array<float, 3>> positions;
            std::vector<std::uint32_t> indices;
            for (int i = 0; i < ringsPerPatch; ++i) {
                const int ring = band * ringsPerPatch + i;
                // The half step keeps rings off the poles: ring 0 lies at π × 0.5 / 400 and ring
                // 399 at π × 399.5 / 400. At a pole the 500 vertices of a ring would fall on one
                // point.
                const float theta = pi * (static_cast<float>(ring) + 0.5f) / rings;
                for (int j = 0; j < segments; ++j) {
                    const float phi = 2 * pi * static_cast<float>(j) / segments;
                    // The two sines change the radius by at most 5 mm, so it stays between 0.145
                    // and 0.155 m.
                    const float radius = 0.15f + 0.005f * std::sin(7 * phi) * std::sin(5 * theta);
                    positions.push_back({radius * std::sin(theta) * std::cos(phi),
                                         radius * std::cos(theta),
                                         radius * std::sin(theta) * std::sin(phi)});
                }
            }
            // The last ring of a band has no following ring in the same patch, so 100 rings give
            // 99 strips of 500 quads, which is 99,000 triangles per patch.
            for (int i = 0; i + 1 < ringsPerPatch; ++i)
                for (int j = 0; j < segments; ++j) {
                    // The modulo joins the end of a ring to its start: s = 500 gives vertex 0 of
                    // the same ring. Indices count from the start of the patch, because each band
                    // fills its own positions.
                    const auto at = [&](int r, int s) {
                        return static_cast<std::uint32_t>(r * segments + s % segments);
                    };
                    // Both triangles of a quad run counter-clockwise seen from outside, so their
                    // normals point away from the centre. Swapping two indices would turn a face
                    // inwards.
                    indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j),
                                                   at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                }
            mesh.push_back(MeshPatch::pack(platform::Uuid::random(), positions, indices));
        }
        // The pose is a pure move without rotation. That is why the cameras below can follow the
        // object by adding the same three numbers to their positions.
        objectPose = Pose(Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.4f, 0.8f, -1.2f, 1});
        // Two rings of photos around the object, 0.5 m away, as a person walks round it.
        platform::Image picture(photoWidth, photoHeight);
        for (int n = 0; n < photoCount; ++n) {
            for (int y = 0; y < photoHeight; ++y)
                for (int x = 0; x < photoWidth; ++x) {
                    std::uint8_t* p = picture.pixel(x, y);
                    // Red depends on the photo number, so no two photos have the same content. The
                    // sum reaches 274 + 230 = 504 at the right edge of the last photo, and the
                    // mask wraps it into a byte.
                    p[0] = static_cast<std::uint8_t>((x / 7 + n * 10) & 0xFF);
                    p[1] = static_cast<std::uint8_t>((y / 5) & 0xFF);
                    p[2] = static_cast<std::uint8_t>(((x ^ y) >> 3) & 0xFF);
                }
            const fs::path file = folder / ("photo-" + std::to_string(n) + ".jpg");
            platform::ImageFile::write(picture, file, platform::ImageFile::Format::jpeg, 90);
            // Twelve steps of 30° make one circle. Photos 0 to 11 use the lower height and 12 to
            // 23 repeat the same angles at the upper one.
            const float angle = 2 * pi * static_cast<float>(n % 12) / 12;
            const float height = n < 12 ? 0.15f : 0.4f;
            VideoFrame frame;
            // Looking at the object's centre from its side.
            Matrix4 camera =
                lookingAtOrigin({0.5f * std::cos(angle), height, 0.5f * std::sin(angle)}).matrix();
            // The pose was built to look at the origin; this shifts it by the object's position so
            // that it looks at the object instead. The numbers must match the translation in
            // objectPose, or the photos would miss the surface.
            camera[12] += 0.4f;
            camera[13] += 0.8f;
            camera[14] += -1.2f;
            frame.camera = Pose(camera);
            frame.width = photoWidth;
            frame.height = photoHeight;
            // One focal length serves both axes, so pixels are square: 0.74 × 1920 = 1420.8
            // pixels.
            frame.fx = frame.fy = 0.74f * photoWidth;
            frame.cx = photoWidth / 2.0f;
            frame.cy = photoHeight / 2.0f;
            frame.tracking = "normal";
            photos.push_back({file, frame});
        }
    }
    ~Scan() { platform::files::removeIfPresent(folder); }
};

// The scan is built at the first call and kept until the program exits, when its destructor
// removes the folder. The benchmarks call this before their loops, so building it is not part of a
// measured time.
const Scan& scan() {
    static const Scan s;
    return s;
}

void Colorize(benchmark::State& state) {
    const Scan& s = scan();
    std::size_t grey = 0;
    for (auto _ : state) {
        const auto blobs = ObjectColors::colorize(s.mesh, s.objectPose, s.photos);
        benchmark::DoNotOptimize(blobs.data());
        // The clock stops while the blobs are checked, so the count adds nothing to the reported
        // time.
        state.PauseTiming();
        // Starting again from zero in each iteration makes the counter describe one run; otherwise
        // the share would grow with the number of iterations.
        grey = 0;
        // A blob is walked in steps of 12 bytes, one step per vertex. A vertex counts when its
        // first three bytes match the pattern, as the comparison adds 0 or 1.
        for (const auto& blob : blobs)
            for (std::size_t i = 0; i < blob.size(); i += 12)
                grey += blob[i] == 0xCD && blob[i + 1] == 0xCC && blob[i + 2] == 0x0C;
        state.ResumeTiming();
    }
    std::size_t vertices = 0;
    for (const MeshPatch& patch : s.mesh)
        vertices += patch.vertexCount();
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["photos"] = static_cast<double>(s.photos.size());
    state.counters["unseen_share"] = static_cast<double>(grey) / static_cast<double>(vertices);
}
BENCHMARK(Colorize)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScoreVertices(benchmark::State& state) {
    const Scan& s = scan();
    std::vector<Sample> samples;
    // Samples are made in the order of the photos and placed in the object's space through
    // objectPose, before the loop, so reading JPEG files stays out of the scoring time.
    for (const ObjectPhoto& photo : s.photos)
        samples.push_back(*ObjectColors::readSample(photo, s.objectPose));
    for (auto _ : state)
        for (const MeshPatch& patch : s.mesh)
            benchmark::DoNotOptimize(ObjectColors::colorizePatch(patch, samples).data());
    // One iteration scores 200,000 vertices against 24 samples, or 4.8 million pairs. The flag
    // makes the library multiply this by the iterations and divide by the elapsed time.
    state.counters["vertex_samples_per_s"] = benchmark::Counter(
        static_cast<double>(rings) * segments * static_cast<double>(samples.size()),
        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ScoreVertices)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per photo: read from disk and reduced to 512 pixels, or decoded whole.
void Thumbnail(benchmark::State& state) {
    const bool reduced = state.range(0) != 0;
    const Scan& s = scan();
    std::size_t n = 0;
    for (auto _ : state) {
        // The index goes round the 24 photos, so the mean covers different files. The read belongs
        // to the measured time in both variants, which keeps them comparable.
        const platform::Bytes bytes = platform::files::readAll(s.photos[n++ % s.photos.size()].url);
        const platform::Image image = reduced ? platform::ImageFile::thumbnail(bytes, 512)
                                              : platform::ImageFile::decode(bytes);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetLabel(reduced ? "1920 x 1440, thumbnail 512" : "1920 x 1440, full decode");
}
BENCHMARK(Thumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for a 12-megapixel still (4032 × 3024), where libjpeg decodes at
// a quarter of the size.
void LargeThumbnail(benchmark::State& state) {
    const bool reduced = state.range(0) != 0;
    // The picture is drawn and encoded once, then shared by both variants. It stays in memory as
    // JPEG bytes, so unlike Thumbnail this measures no file reading.
    static const platform::Bytes bytes = [] {
        platform::Image picture(4032, 3024);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                std::uint8_t* p = picture.pixel(x, y);
                p[0] = static_cast<std::uint8_t>((x / 9) & 0xFF);
                p[1] = static_cast<std::uint8_t>((y / 7) & 0xFF);
                p[2] = static_cast<std::uint8_t>(((x ^ y) >> 3) & 0xFF);
            }
        return platform::ImageFile::encodeJpeg(picture, 90);
    }();
    for (auto _ : state) {
        const platform::Image image = reduced ? platform::ImageFile::thumbnail(bytes, 512)
                                              : platform::ImageFile::decode(bytes);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetLabel(reduced ? "4032 x 3024, thumbnail 512" : "4032 x 3024, full decode");
}
// Argument 1 runs the thumbnail and argument 0 the full decode, so the two results stand next to
// each other in the report.
BENCHMARK(LargeThumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
