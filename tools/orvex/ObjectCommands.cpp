// orvex object ...: the object library (listing, the demo object) and its
// exports, on the same store as the program's.
#include "platform/crypto/Uuid.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/time/Dates.h"
#include "tools/orvex/Cli.h"
#include "VantrelKit/Models/HouseError.h"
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

} // namespace

const std::vector<Command>& objectCommands() {
    static const std::vector<Command> commands{
        {"object", "list", list},
        {"object", "demo", demo},
        {"object", "export", exportObject},
    };
    return commands;
}

} // namespace orvex::cli
