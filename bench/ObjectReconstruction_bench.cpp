// The photo reconstruction of a scan as `orvex object scan --colored` makes
// it (the built-in vase, 640 × 480 photos, two circles), scanned once into
// a temporary library: the time from build() to the marked object, the
// photos, the atlas and the file, and the model's PSNR (dB) against a photo
// of the scan over the pixels the model covers, drawn with the photo
// engine's own test renderer from that photo's camera record.
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/photogrammetry/ObjectPhotos.h"
#include "platform/photogrammetry/UsdzModel.h"
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"
#include "VantrelKit/ObjectReconstruction/ObjectReconstruction.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <future>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
namespace photo = platform::photogrammetry;

// The store and the asset belong together: the asset's id leads to its folder inside this store,
// which is where the model and the photos are looked up after the loop.
struct Scanned {
    std::unique_ptr<vantrel::ObjectStore> store;
    vantrel::ObjectAsset asset;
};

Scanned& scanned() {
    static Scanned scan = [] {
        Scanned s;
        const fs::path root = fs::temp_directory_path() / "orvex-reconstruction-bench";
        // Leftovers of an earlier run are deleted before the store opens the folder, so the
        // library starts with just this scan.
        fs::remove_all(root);
        s.store = std::make_unique<vantrel::ObjectStore>(root / "Objects");
        vantrel::ScriptedObjectScanOptions options;
        options.scene = platform::depth::sim::Scene::builtIn("object");
        options.path = vantrel::ObjectScanPath::aroundVase();
        options.videoFormat = platform::depth::VideoFormat{640, 480, 30};
        // The callback refers to the local s, so it may be called only before this lambda returns.
        // The store must exist by then, which is why it is created first.
        options.saveObject = [&s](const vantrel::ObjectAsset& asset,
                                  const std::optional<fs::path>& images) {
            s.store->save(asset, images);
        };
        s.asset = vantrel::runScriptedObjectScan(std::move(options)).saved;
        return s;
    }();
    return scan;
}

void BM_ObjectReconstruction(benchmark::State& state) {
    Scanned& scan = scanned();
    // This queue plays the part of the interface thread. The reconstruction is created, started,
    // queried and destroyed on it, while the benchmark thread just waits.
    platform::SerialQueue interface("bench.interface");
    for (auto _ : state) {
        vantrel::ObjectReconstruction::Environment environment;
        environment.interfaceThread = interface.executor();
        environment.store = scan.store.get();
        std::optional<vantrel::ObjectReconstruction> reconstruction;
        // The promise carries the result from the completion callback to the benchmark thread. It
        // can be set once, so each iteration needs a new one.
        std::promise<std::optional<vantrel::ObjectAsset>> done;
        interface.sync([&] {
            reconstruction.emplace(std::move(environment));
            reconstruction->build(scan.asset, [&](std::optional<vantrel::ObjectAsset> updated) {
                done.set_value(std::move(updated));
            });
        });
        // The wait happens outside the sync block. Waiting inside it would occupy the queue that
        // the reconstruction was given for its own work.
        const bool made = done.get_future().get().has_value();
        std::string error;
        // The error text is copied out before the reset, since the state goes away with the
        // reconstruction.
        interface.sync([&] {
            error = reconstruction->state().error.value_or("");
            reconstruction.reset();
        });
        // Throwing comes after the reset; otherwise unwinding would destroy the reconstruction on
        // this thread instead of on the queue.
        if (!made)
            throw std::runtime_error(error);
    }
    // The quality figures come from the file that the last iteration left in the store, and are
    // computed after the timed loop.
    const fs::path folder = scan.store->folder(scan.asset.id);
    const fs::path file = folder / vantrel::ObjectStore::texturedFileName;
    const photo::TexturedModel model = photo::readUsdz(file);
    const fs::path images = folder / vantrel::ObjectStore::imagesFolderName;
    const auto cameras = photo::readCameraFile(images);
    // Takes the record one third of the way through the list; with 60 records it would be number
    // 20.
    const photo::CameraRecord& camera = cameras[cameras.size() / 3];
    std::vector<std::uint8_t> covered;
    // Drawing also fills covered, which psnr then uses as its mask, so this has to come before the
    // comparison.
    const platform::Image drawn = photo::synthetic::renderModel(model, camera, covered);
    const platform::Image picture =
        platform::ImageFile::decode(platform::files::readAll(images / camera.file));
    state.counters["photos"] = double(scan.asset.photoCount);
    state.counters["triangles"] = double(model.triangles.size());
    state.counters["atlas_width"] = model.atlas.width;
    state.counters["atlas_height"] = model.atlas.height;
    state.counters["file_bytes"] = double(fs::file_size(file));
    state.counters["psnr_photo_dB"] = photo::synthetic::psnr(drawn, picture, covered);
}
BENCHMARK(BM_ObjectReconstruction)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
