// Scan walk files: reading and checking (format in README.md, "Scan walks").
#include "VantrelKit/Capture/ScanWalk.h"

#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "platform/json/JsonReader.h"
#include "VantrelKit/Capture/BuiltInWalks.h"

#include <algorithm>
#include <stdexcept>

namespace vantrel {

namespace {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
namespace sim = platform::depth::sim;

std::string inQuotes(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// Appends to the walk's one timeline, so that a room's keys must follow
// the room before; returns the keys read.
std::vector<sim::Keyframe> readKeys(const Value& value, std::vector<sim::Keyframe>& timeline) {
    // Marks where this call's keys begin in the shared timeline. With two keys already read for
    // the first room, an approach of one key makes three, and just the third is returned.
    // appendKeyframes gets the whole timeline, so a key no later than the last one of the room
    // before is refused.
    const std::size_t before = timeline.size();
    sim::appendKeyframes(value, timeline);
    return {timeline.begin() + static_cast<std::ptrdiff_t>(before), timeline.end()};
}

} // namespace

ScanWalk ScanWalk::parse(std::string_view text) {
    const auto document = platform::json::Document::parse(text);
    const Object root = document.root().object();
    root.requireKnownKeys({"name", "description", "rooms"});
    ScanWalk walk;
    if (auto name = root.optional("name"))
        walk.name = name->string();
    if (auto description = root.optional("description"))
        walk.description = description->string();
    const Value roomsValue = root["rooms"];
    const Array rooms = roomsValue.array();
    if (rooms.size() == 0)
        roomsValue.fail("must not be empty");
    std::vector<sim::Keyframe> timeline;
    rooms.forEach([&](const Value& value) {
        const Object object = value.object();
        // Refusing unknown keys turns a misspelt optional key, such as “aproach”, into an error
        // instead of a room that silently has no approach.
        object.requireKnownKeys({"name", "approach", "scan"});
        Room room;
        room.name = object["name"].string();
        // Must be read before the scan, since both append to the timeline in walking order: with
        // the scan's key at 9 s read first, an approach at 6 s would be refused.
        if (auto approach = object.optional("approach"))
            room.approach = readKeys(*approach, timeline);
        const Value scan = object["scan"];
        room.scan = readKeys(scan, timeline);
        // approachStart, scanStart and scanEnd take front() or back() of a scan without checking
        // and rely on this.
        if (room.scan.empty())
            scan.fail("must not be empty");
        walk.rooms.push_back(std::move(room));
    });
    return walk;
}

ScanWalk ScanWalk::read(const std::filesystem::path& file) {
    std::error_code error;
    // Asked without throwing: a missing file or a failed query passes the check below and is left
    // to readAll.
    const auto status = std::filesystem::status(file, error);
    // A FIFO or a device would block or never end.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw platform::PlatformError("Could not read " + inQuotes(file.string()) +
                                      ": not a regular file");
    return parse(platform::asText(platform::files::readAll(file)));
}

ScanWalk ScanWalk::builtIn(std::string_view name) {
    for (const BuiltInWalk& walk : builtInWalks())
        if (walk.name == name)
            return parse(walk.json);
    throw std::invalid_argument("There is no built-in walk " + inQuotes(name) + ".");
}

std::vector<std::string> ScanWalk::builtInNames() {
    std::vector<std::string> names;
    for (const BuiltInWalk& walk : builtInWalks())
        names.emplace_back(walk.name);
    return names;
}

// Joins the keys in the order parse read them, so their times still increase strictly.
sim::Path ScanWalk::path() const {
    sim::Path path;
    for (const Room& room : rooms) {
        path.keys.insert(path.keys.end(), room.approach.begin(), room.approach.end());
        path.keys.insert(path.keys.end(), room.scan.begin(), room.scan.end());
    }
    return path;
}

// A further room's approach starts at the end of the scan before it, not at its own first key. If
// that scan ends at 4 s and the approach's first key is at 6 s, the result is 4, and the stretch
// between is walked as well.
double ScanWalk::approachStart(std::size_t index) const {
    if (index == 0) {
        const Room& first = rooms.at(0);
        return (first.approach.empty() ? first.scan : first.approach).front().time;
    }
    return scanEnd(index - 1);
}

// With the approach's last key at 6 s and the scan's first at 9 s the result is 6: the move
// between them is already scanned.
double ScanWalk::scanStart(std::size_t index) const {
    const Room& room = rooms.at(index);
    return room.approach.empty() ? room.scan.front().time : room.approach.back().time;
}

} // namespace vantrel
