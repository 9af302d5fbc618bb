// orvex object ...: the object library (listing, the demo object, scans of
// the simulated camera) and its exports, on the same store as the program's.
#include "platform/crypto/Uuid.h"
#include "platform/depth_session/simulated/Scene.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/time/Dates.h"
#include "tools/orvex/Cli.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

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
    const auto id = platform::Uuid::parse(text);
    if (!id)
        throw UsageError("Not an object id: " + text);
    auto store = objects();
    // Said the same way for every kind, before any file of it is opened.
    if (!fs::exists(store.folder(*id)))
        throw vantrel::HouseError("No object with the id " + id->text() + ".");
    const vantrel::ObjectAsset object = store.load(*id);
    std::cout << store.exportFile(object, kind).string() << '\n';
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
    };
    return commands;
}

} // namespace orvex::cli
