// orvex-movie's house scan: a scripted walk through the simulated camera's
// scene, performed by the scan model in stepped time and saved into the
// house library (`orvex house scan`).
#include "platform/depth_session/simulated/Scene.h"
#include "platform/files/DocumentsFolder.h"
#include "tools/orvex/Cli.h"
#include "VantrelKit/Capture/ScanWalk.h"
#include "VantrelKit/Capture/ScriptedScan.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/Models/HouseError.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orvex::cli {

namespace {

namespace fs = std::filesystem;
using vantrel::HouseDocument;
using vantrel::HouseError;
using vantrel::ScanWalk;

// The built-in walks of the built-in house scene: a new scan walks the
// living room and the kitchen, a continued one adds the hall (its approach
// starts in the kitchen, where the first walk ends).
constexpr const char* newHouseWalk = "house";
constexpr const char* continuingWalk = "house-hall";

std::string inQuotes(const std::string& text) {
    return "“" + text + "”";
}

platform::Uuid houseID(const std::string& text) {
    const auto id = platform::Uuid::parse(text);
    if (!id)
        throw UsageError("Not a house id: " + text);
    return *id;
}

// A room of the house given by its id or by its exact name; a name several
// rooms share is refused, as it could re-record the wrong one.
const vantrel::RoomRecord& roomOf(const HouseDocument& house, const std::string& room) {
    const auto id = platform::Uuid::parse(room);
    std::vector<const vantrel::RoomRecord*> named;
    for (const vantrel::RoomRecord& record : house.rooms) {
        if (id && record.id == *id)
            return record;
        if (record.name == room)
            named.push_back(&record);
    }
    if (named.size() == 1)
        return *named.front();
    if (named.empty())
        throw HouseError("The house has no room " + inQuotes(room) + ".");
    std::string ids;
    for (const vantrel::RoomRecord* record : named)
        ids += (ids.empty() ? "" : ", ") + record->id.text();
    throw HouseError("Several rooms are named " + inQuotes(room) + " (" + ids +
                     "); give the id of the one to re-record.");
}

// The walk of a room to re-record: a walk's only room, else its room of
// that name (keeping the approach that leads to it).
std::optional<ScanWalk> walkOfRoom(const ScanWalk& walk, const std::string& roomName) {
    if (walk.rooms.size() == 1)
        return walk;
    for (const ScanWalk::Room& room : walk.rooms) {
        if (room.name != roomName)
            continue;
        ScanWalk one = walk;
        one.rooms = {room};
        return one;
    }
    return std::nullopt;
}

int scan(Arguments& args) {
    const std::optional<std::string> sceneFile = args.option("--scene");
    const std::optional<std::string> walkFile = args.option("--path");
    const std::optional<std::string> into = args.option("--into");
    const std::optional<std::string> replace = args.option("--replace");
    args.expectEnd();
    if (sceneFile && !walkFile)
        throw UsageError("--scene needs --path: the built-in walks are for the built-in scene.");
    if (replace && !into)
        throw UsageError("--replace needs --into: it re-records a room of a saved house.");
    const std::optional<platform::Uuid> id = into ? std::optional(houseID(*into)) : std::nullopt;

    vantrel::ScriptedScanOptions options;
    if (sceneFile) {
        requireRegularFile(*sceneFile);
        options.scene = platform::depth::sim::Scene::read(*sceneFile);
    } else {
        options.scene = platform::depth::sim::Scene::builtIn("house");
    }
    if (walkFile)
        requireRegularFile(*walkFile);

    vantrel::HouseRepository houses(platform::documentsFolder() / "Houses");
    if (id) {
        if (!fs::exists(houses.folder(*id)))
            throw HouseError("No house with the id " + id->text() + ".");
        options.existing = houses.load(*id);
        if (replace)
            options.replacing = roomOf(*options.existing, *replace).id;
    }
    if (options.replacing) {
        const std::string name = roomOf(*options.existing, *replace).name;
        std::optional<ScanWalk> walk;
        if (walkFile) {
            walk = walkOfRoom(ScanWalk::read(*walkFile), name);
        } else {
            for (const std::string& builtIn : ScanWalk::builtInNames())
                if (!walk)
                    walk = walkOfRoom(ScanWalk::builtIn(builtIn), name);
        }
        if (!walk)
            throw HouseError("The walk has no room named " + inQuotes(name) +
                             " to re-record; give a walk of that room with --path.");
        options.walk = std::move(*walk);
    } else {
        options.walk = walkFile ? ScanWalk::read(*walkFile)
                                : ScanWalk::builtIn(id ? continuingWalk : newHouseWalk);
    }
    // Staged in the library's folder, which the next run's sweep clears of
    // what a killed scan left.
    options.temporaryFolder = houses.root();
    options.saveHouse = [&houses](const HouseDocument& document,
                                  const std::optional<fs::path>& video) {
        houses.save(document, video);
    };

    vantrel::ScriptedScan stepped(std::move(options));
    std::cout << stepped.run().id.text() << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& houseScanCommands() {
    static const std::vector<Command> commands{
        {"house", "scan", scan},
    };
    return commands;
}

} // namespace orvex::cli
