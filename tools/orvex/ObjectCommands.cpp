// orvex object ...: the object library (listing, the demo object, scans of
// the simulated camera) and its exports, on the same store as the program's.
#include "platform/crypto/Uuid.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/time/Dates.h"
#include "tools/orvex/Cli.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectReconstruction/ObjectReconstruction.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace orvex::cli {
namespace {

namespace fs = std::filesystem;
using vantrel::ObjectStore;

// The library on the documents folder, like the program's own.
ObjectStore objects() {
    return ObjectStore(platform::documentsFolder() / "Objects");
}

int list(Arguments& args) {
    args.expectEnd();
    auto store = objects();
    for (const vantrel::ObjectSummary& object : store.summaries()) {
        std::cout << object.id.text() << '\t' << printable(object.name) << '\t'
                  << platform::dates::iso8601(object.createdAt) << '\t' << object.triangleCount
                  << " triangles\t" << object.colorMode << (object.isDemo ? "\tdemo" : "") << '\n';
    }
    return 0;
}

int demo(Arguments& args) {
    args.expectEnd();
    const vantrel::ObjectAsset object = vantrel::ObjectGeometry::demo();
    auto store = objects();
    store.save(object);
    std::cout << object.id.text() << '\n';
    return 0;
}

// The stored object, said the same way for every command that reads one.
vantrel::ObjectAsset findObject(ObjectStore& store, const std::string& text) {
    const auto id = platform::Uuid::parse(text);
    if (!id)
        throw UsageError("Not an object id: " + text);
    if (!fs::exists(store.folder(*id)))
        throw vantrel::HouseError("No object with the id " + id->text() + ".");
    return store.load(*id);
}

ObjectStore::Export exportKind(const std::optional<std::string>& kind) {
    if (kind == "model")
        return ObjectStore::Export::model;
    if (kind == "surface")
        return ObjectStore::Export::surface;
    if (kind == "obj")
        return ObjectStore::Export::obj;
    if (kind == "photos")
        return ObjectStore::Export::photos;
    if (!kind)
        throw UsageError("Choose what to export with --as model|surface|obj|photos.");
    throw UsageError("Unknown export kind: " + *kind);
}

int exportObject(Arguments& args) {
    const ObjectStore::Export kind = exportKind(args.option("--as"));
    const std::string text = args.positional("object id");
    args.expectEnd();
    auto store = objects();
    // Said the same way for every kind, before any file of it is opened.
    const vantrel::ObjectAsset object = findObject(store, text);
    std::cout << store.exportFile(object, kind).string() << '\n';
    return 0;
}

// The review's photo reconstruction, with a serial queue standing in for the
// interface thread: progress goes to standard error (one line every 5 % for
// a log, one line rewritten in place on a terminal), the model's path to
// standard output.
int photomodel(Arguments& args) {
    const std::string text = args.positional("object id");
    args.expectEnd();
    auto store = objects();
    const vantrel::ObjectAsset object = findObject(store, text);
    if (object.photoCount < vantrel::ObjectReconstruction::minimumPhotos)
        throw vantrel::HouseError("A photo model needs at least " +
                                  std::to_string(vantrel::ObjectReconstruction::minimumPhotos) +
                                  " source photos; this scan has " +
                                  std::to_string(object.photoCount) + ".");

    const bool terminal = isatty(STDERR_FILENO) != 0;
    platform::SerialQueue interface("orvex.interface");
    vantrel::ObjectReconstruction::Environment environment;
    environment.interfaceThread = interface.executor();
    environment.store = &store;
    int shown = -1;
    auto published = [&](const vantrel::ObjectReconstructionState& state) {
        if (!state.working)
            return;
        const int percent = static_cast<int>(std::floor(state.progress * 100));
        if (terminal) {
            if (percent != shown)
                std::fprintf(stderr, "\rReconstructing photo model… %3d %%", percent);
        } else if (percent / 5 != shown / 5 || shown < 0) {
            std::fprintf(stderr, "Reconstructing photo model… %d %%\n", percent);
        }
        shown = percent;
    };
    std::promise<std::optional<vantrel::ObjectAsset>> finished;
    std::optional<vantrel::ObjectReconstruction> reconstruction;
    std::optional<std::string> error;
    interface.sync([&] {
        reconstruction.emplace(std::move(environment), published);
        if (!reconstruction->supported())
            error = "Photo reconstruction is not supported on this device.";
        reconstruction->build(object, [&](std::optional<vantrel::ObjectAsset> updated) {
            finished.set_value(std::move(updated));
        });
    });
    const std::optional<vantrel::ObjectAsset> updated = finished.get_future().get();
    interface.sync([&] {
        if (reconstruction->state().error)
            error = reconstruction->state().error;
        reconstruction.reset();
    });
    if (terminal && shown >= 0)
        std::fputs("\n", stderr);
    if (!updated)
        throw vantrel::HouseError(error.value_or("No photo model was produced."));
    std::cout << (store.folder(object.id) / ObjectStore::texturedFileName).string() << '\n';
    return 0;
}

// A scan of the simulated camera's scene, walked in stepped time through
// the capture model and saved into the library: the built-in object scene
// and the walk around its vase, or a scene file with a path file.
int scan(Arguments& args) {
    const std::optional<std::string> sceneFile = args.option("--scene");
    const std::optional<std::string> pathFile = args.option("--path");
    const std::optional<std::string> name = args.option("--name");
    const bool colored = args.flag("--colored");
    args.expectEnd();
    if (sceneFile && !pathFile)
        throw UsageError("--scene needs --path: the built-in walk is for the built-in scene.");

    vantrel::ScriptedObjectScanOptions options;
    if (sceneFile) {
        requireRegularFile(*sceneFile);
        options.scene = platform::depth::sim::Scene::read(*sceneFile);
    } else {
        options.scene = platform::depth::sim::Scene::builtIn("object");
    }
    if (pathFile) {
        requireRegularFile(*pathFile);
        options.path = vantrel::ObjectScanPath::read(*pathFile);
    } else {
        options.path = vantrel::ObjectScanPath::aroundVase();
    }
    // The device's own high-resolution stills (3840 × 2880) would take
    // minutes to render frame by frame; a scene file may choose its formats.
    if (options.scene.videoFormats.empty())
        options.videoFormat = platform::depth::VideoFormat{640, 480, 30};
    options.colored = colored;
    options.name = name;
    auto store = objects();
    options.saveObject = [&store](const vantrel::ObjectAsset& asset,
                                  const std::optional<fs::path>& images) {
        store.save(asset, images);
    };
    std::cout << vantrel::runScriptedObjectScan(std::move(options)).saved.id.text() << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& objectCommands() {
    static const std::vector<Command> commands{
        {"object", "list", list},
        {"object", "demo", demo},
        {"object", "export", exportObject},
        {"object", "scan", scan},
        {"object", "photomodel", photomodel},
    };
    return commands;
}

} // namespace orvex::cli
