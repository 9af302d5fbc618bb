// The photo engine at the size of a real object capture: 40 photos of
// 1920 × 1440 of the simulated "object" scene (a striped vase on a table),
// taken around it with their exact camera records, made once into a
// temporary folder that later runs reuse. Reports the time from the session
// to the written model ("textured.usdz", medium detail) and its sharpness:
// PSNR (dB) over the object's pixels between the model drawn from a camera
// and that camera's photo, for a photo used to build it and for a held-out
// view between two photos.
#include "platform/photogrammetry/ObjectPhotos.h"
#include "platform/photogrammetry/PhotogrammetrySession.h"
#include "platform/photogrammetry/UsdzModel.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace platform::photogrammetry;

constexpr int photoCount = 40;
constexpr int photoWidth = 1920;
constexpr int photoHeight = 1440;

const synthetic::ObjectScene& scene() {
    static const synthetic::ObjectScene objectScene;
    return objectScene;
}

fs::path photoFolder() {
    const fs::path folder = fs::temp_directory_path() / "orvex-photo-engine-bench-1920x1440x40";
    if (!fs::exists(folder / cameraFileName)) {
        fs::create_directories(folder);
        scene().writePhotos(folder, photoCount, photoWidth, photoHeight);
    }
    return folder;
}

double sharpness(const TexturedModel& model, const CameraRecord& camera) {
    std::vector<std::uint8_t> covered;
    const platform::Image drawn = synthetic::renderModel(model, camera, covered);
    auto mask = scene().objectMask(camera);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = mask[i] && covered[i];
    return synthetic::psnr(drawn, scene().photo(camera), mask);
}

void BM_PhotoEngineModel(benchmark::State& state) {
    const fs::path folder = photoFolder();
    Configuration configuration;
    configuration.surface = scene().surface();
    const fs::path destination = fs::temp_directory_path() / "orvex-photo-engine-bench.usdz";
    for (auto _ : state) {
        PhotogrammetrySession session(folder, configuration);
        session.process({{destination, Detail::medium}});
        while (auto output = session.nextOutput())
            if (output->kind == Output::Kind::requestError)
                throw std::runtime_error(output->message);
    }
    const TexturedModel model = readUsdz(destination);
    const auto cameras = readCameraFile(folder);
    state.counters["psnr_photo_dB"] = sharpness(model, cameras[7]);
    state.counters["psnr_held_out_dB"] =
        sharpness(model, scene().camera(7.5, photoWidth, photoHeight, "held-out.jpg"));
    state.counters["atlas_width"] = model.atlas.width;
    state.counters["atlas_height"] = model.atlas.height;
    // Texels that are not the neutral grey of empty space: how well the
    // charts fill the atlas.
    std::size_t used = 0;
    for (int y = 0; y < model.atlas.height; ++y)
        for (int x = 0; x < model.atlas.width; ++x) {
            const std::uint8_t* p = model.atlas.pixel(x, y);
            used += !(p[0] == 128 && p[1] == 128 && p[2] == 128);
        }
    state.counters["atlas_used"] =
        double(used) / (double(model.atlas.width) * double(model.atlas.height));
    state.counters["triangles"] = double(model.triangles.size());
    fs::remove(destination);
}
BENCHMARK(BM_PhotoEngineModel)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
