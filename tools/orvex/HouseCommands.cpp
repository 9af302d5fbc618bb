// orvex house ...: checks, library operations and exports of houses, and the
// review's geometry on a house's reference video (pick, view). Frame numbers
// are 1-based, as on screen; points are normalised image coordinates.
#include "platform/base/PlatformError.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/files/Files.h"
#include "platform/files/StaleSweep.h"
#include "platform/files/WorkingFolder.h"
#include "platform/json/JsonWriter.h"
#include "platform/time/Dates.h"
#include "tools/orvex/Cli.h"
#include "VantrelKit/DemoHouse/DemoHouse.h"
#include "VantrelKit/HouseEditing/RoomEditing.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/HouseFiles/HouseRepository.h"
#include "VantrelKit/ModelExport/MeshExporter.h"
#include "VantrelKit/ModelExport/ModelExporter.h"
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/Models/HouseError.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvex::cli {
namespace {

namespace fs = std::filesystem;
using vantrel::HouseArchive;
using vantrel::HouseDocument;

// Shared by verify and info, so both report a house in the same form. Only the sizes of the
// collections are shown, not their contents.
void printDocument(const HouseDocument& document, bool json) {
    if (json) {
        platform::json::Writer out;
        out.beginObject()
            .key("name")
            .string(document.name)
            .key("id")
            .plainString(document.id.text())
            .key("rooms")
            .uint64(document.rooms.size())
            .key("items")
            .uint64(document.items.size())
            .key("meshPatches")
            .uint64(document.mesh.size())
            .key("videoFrames")
            .uint64(document.videoFrames.size())
            .endObject();
        std::cout << out.text() << '\n';
        return;
    }
    // The name goes through printable because a line break in it could otherwise look like another
    // line of this listing.
    std::cout << "Name: " << printable(document.name) << '\n'
              << "ID: " << document.id.text() << '\n'
              << "Rooms: " << document.rooms.size() << '\n'
              << "Items: " << document.items.size() << '\n'
              << "Mesh patches: " << document.mesh.size() << '\n'
              << "Video frames: " << document.videoFrames.size() << '\n';
}

// Where verify unpacks archives: a folder of this user's own under the
// system's temporary folder (not one another user could have placed there),
// cleared of what earlier runs left when they were killed.
fs::path verifyArea() {
    // The user id in the name keeps users apart in the shared temporary folder: user 1000 gets
    // "orvex-verify-1000".
    const fs::path area =
        fs::temp_directory_path() / ("orvex-verify-" + std::to_string(::getuid()));
    // An existing folder is the normal case after the first run, so EEXIST is no error here. What
    // exists under that name is examined next.
    if (::mkdir(area.c_str(), 0700) != 0 && errno != EEXIST)
        throw platform::PlatformError::fromErrno("Could not create the folder", area, errno);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link placed under this name fails the directory
    // test below instead of leading elsewhere.
    if (::lstat(area.c_str(), &info) != 0)
        throw platform::PlatformError::fromErrno("Could not create the folder", area, errno);
    // No system call has failed at this point, so errno means nothing and EPERM is given
    // explicitly.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw platform::PlatformError::fromErrno("Could not use the folder", area, EPERM);
    // Sweeping comes only after the type and owner checks, since it deletes things inside the
    // folder.
    platform::files::sweepStale(area);
    return area;
}

// There is no separate verdict: an archive that can be read gets its summary and status 0, and an
// exception from reading it ends in status 1. Leftover arguments are refused before the disk is
// touched.
int verify(Arguments& args) {
    const bool json = args.flag("--json");
    const std::string archive = args.positional("archive file");
    args.expectEnd();
    requireRegularFile(archive);
    // Unpacked into a working folder of its own, removed on every path (and
    // by a later run when this one is killed).
    const platform::files::WorkingFolder folder(verifyArea(), platform::Uuid::random().text());
    printDocument(HouseArchive::read(archive, folder.path()), json);
    return 0;
}

// Reads a house's bare JSON data rather than an archive, so nothing is unpacked. fileSize also
// refuses anything but a regular file, which is why requireRegularFile is not called here.
int info(Arguments& args) {
    const bool json = args.flag("--json");
    const fs::path file = args.positional("house.json file");
    args.expectEnd();
    // The codec refuses oversized data anyway; checking first avoids reading
    // a huge file into memory only to refuse it.
    if (platform::files::fileSize(file) > HouseArchive::maxJSON)
        throw vantrel::HouseError("House data exceeds the supported size.");
    // A file of exactly maxJSON bytes still gets here; only larger ones were refused.
    printDocument(HouseArchive::decode(platform::files::readAll(file)), json);
    return 0;
}

// The library on the documents folder, like the program's own.
vantrel::HouseRepository library() {
    // The documents folder is looked up on each call, after runCommandLine has applied
    // --documents, so the override takes effect here.
    return vantrel::HouseRepository(platform::documentsFolder() / "Houses");
}

// A malformed id is a usage error with status 2, whereas a well-formed id without a house fails in
// requireHouse with status 1.
platform::Uuid houseID(const std::string& text) {
    const auto id = platform::Uuid::parse(text);
    if (!id)
        throw UsageError("Not a house id: " + text);
    return *id;
}

// Commands naming a house that is not there all say so the same way, before
// any file of it is opened.
void requireHouse(vantrel::HouseRepository& houses, const platform::Uuid& id) {
    // Only the presence of the house's folder is tested; whether its contents can be read shows
    // when it is loaded.
    if (!fs::exists(houses.folder(id)))
        throw vantrel::HouseError("No house with the id " + id.text() + ".");
}

int list(Arguments& args) {
    const bool json = args.flag("--json");
    args.expectEnd();
    auto houses = library();
    const std::vector<vantrel::HouseSummary> summaries = houses.list();
    if (json) {
        platform::json::Writer out;
        // An empty library gives an empty array here and no output at all in the plain form.
        out.beginArray();
        for (const auto& house : summaries) {
            out.beginObject()
                .key("id")
                .plainString(house.id.text())
                .key("name")
                .string(house.name)
                .key("modifiedAt")
                .plainString(platform::dates::iso8601(house.modifiedAt))
                .key("rooms")
                .int64(house.rooms)
                .key("objects")
                .int64(house.objects)
                .key("hasVideo")
                .boolean(house.hasVideo)
                .key("isDemo")
                .boolean(house.isDemo)
                .endObject();
        }
        out.endArray();
        std::cout << out.text() << '\n';
        return 0;
    }
    // The last two fields appear only when they apply, so a row has five to seven fields. A demo
    // house without video has "demo" in sixth place; scripts should look for the word, not the
    // position. The JSON form has both keys in every entry.
    for (const auto& house : summaries) {
        std::cout << house.id.text() << '\t' << printable(house.name) << '\t'
                  << platform::dates::iso8601(house.modifiedAt) << '\t' << house.rooms << " rooms\t"
                  << house.objects << " objects" << (house.hasVideo ? "\tvideo" : "")
                  << (house.isDemo ? "\tdemo" : "") << '\n';
    }
    return 0;
}

// With --with-video, `orvex` hands the command to orvex-movie before this handler is reached. The
// id is printed only after saving has succeeded, so a printed id belongs to a saved house.
int demo(Arguments& args) {
    args.expectEnd();
    const HouseDocument house = vantrel::DemoHouse::make();
    auto houses = library();
    houses.save(house);
    std::cout << house.id.text() << '\n';
    return 0;
}

int import(Arguments& args) {
    const std::string archive = args.positional("archive file");
    args.expectEnd();
    requireRegularFile(archive);
    auto houses = library();
    // The id printed is the one in the import's result, for use with the other house commands.
    std::cout << houses.importHouse(archive).id.text() << '\n';
    return 0;
}

int remove(Arguments& args) {
    const platform::Uuid id = houseID(args.positional("house id"));
    args.expectEnd();
    auto houses = library();
    // An id without a house is reported as a failure, so a script can tell it from a removal that
    // was done.
    requireHouse(houses, id);
    houses.remove(id);
    return 0;
}

// A room given by its id or by its exact name.
platform::Uuid roomID(const HouseDocument& house, const std::string& room) {
    // Text that is no id leaves this empty, and then only names are compared. Rooms are tried in
    // the house's order and the first match by either id or name is returned.
    const auto id = platform::Uuid::parse(room);
    for (const auto& record : house.rooms) {
        if ((id && record.id == *id) || record.name == room)
            return record.id;
    }
    throw vantrel::HouseError("Choose a room to export.");
}

// Writes one export into its fresh folder; a failed export leaves no empty
// folder behind in "Exports".
template <typename Write> fs::path writeExport(const fs::path& location, Write&& write) {
    try {
        write(location);
    } catch (...) {
        // The overload with an error code does not throw, so a failure to clean up cannot replace
        // the export's own error, which is rethrown below. A folder that still holds a partly
        // written file is not empty and therefore stays.
        std::error_code ignored;
        fs::remove(location.parent_path(), ignored); // only removes it when empty
        throw;
    }
    return location;
}

// wholeHouse is false when the document has been cut down to one room by exportingRoom. It matters
// only for the nestorvale kind, where a single room is written directly instead of through the
// repository's exportHouse.
fs::path exportDocument(vantrel::HouseRepository& houses, const HouseDocument& house,
                        const std::string& kind, bool wholeHouse) {
    if (kind == "nestorvale") {
        if (wholeHouse)
            return houses.exportHouse(house);
        return writeExport(houses.exportURL("nestorvale", house.name), [&](const fs::path& to) {
            HouseArchive::write(house, std::nullopt, to);
        });
    }
    if (kind == "csv")
        return houses.exportInventory(house);
    if (kind == "usdz") {
        return writeExport(houses.exportURL("usdz", house.name),
                           [&](const fs::path& to) { vantrel::ModelExporter::usdz(house, to); });
    }
    // Only the mesh patches are handed to this exporter, unlike usdz, which gets the whole
    // document.
    if (kind == "obj") {
        return writeExport(houses.exportURL("obj", house.name),
                           [&](const fs::path& to) { vantrel::MeshExporter::obj(house.mesh, to); });
    }
    // "mov" never gets this far, because exportHouse answers it itself.
    throw UsageError("Unknown export kind: " + kind);
}

int exportHouse(Arguments& args) {
    // Options come out before the house id: in "--as usdz ID" the word usdz would otherwise be
    // taken for the id.
    const std::optional<std::string> kind = args.option("--as");
    const std::optional<std::string> room = args.option("--room");
    const platform::Uuid id = houseID(args.positional("house id"));
    args.expectEnd();
    if (!kind)
        throw UsageError("Choose what to export with --as nestorvale|usdz|obj|csv|mov.");
    auto houses = library();
    requireHouse(houses, id);
    const HouseDocument house = houses.load(id);
    // Handled before the other kinds because nothing is written: the output is the path of the
    // existing video.
    if (*kind == "mov") {
        // The library's own video is shared in place, never copied.
        if (room)
            throw UsageError(
                "The reference video belongs to the whole house; --room does not apply.");
        if (house.videoFrames.empty())
            throw vantrel::HouseError("This house has no reference video.");
        std::cout << houses.video(id).string() << '\n';
        return 0;
    }
    // The room is looked up in the full house first, and the reduced document is then made from
    // its id. A room that is not found throws before any export folder is asked for.
    const fs::path location =
        room ? exportDocument(houses, vantrel::exportingRoom(house, roomID(house, *room)), *kind,
                              false)
             : exportDocument(houses, house, *kind, true);
    std::cout << location.string() << '\n';
    return 0;
}

// A normalised image point "X,Y", both in [0, 1] (the right and bottom edges
// belong to the image).
vantrel::ImagePoint imagePoint(const std::string& text) {
    // Captures the whole argument so that a message can quote the point as typed, not just the
    // half that failed.
    auto number = [&text](std::string_view part) {
        float value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character it cannot use, so the end is checked as well.
        // "0.5x" is refused, and so is "0.1,0.2,0.3", whose second part "0.2,0.3" stops at its
        // comma.
        if (ec != std::errc() || end != part.data() + part.size())
            throw UsageError("Not a point X,Y: " + text);
        return value;
    };
    // Splits at the first comma: in "0.25,0.5" it is at index 4, which gives u = 0.25 and v = 0.5.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError("Not a point X,Y: " + text);
    const vantrel::ImagePoint point{number(std::string_view(text).substr(0, comma)),
                                    number(std::string_view(text).substr(comma + 1))};
    // Written as a negated range test so that NaN, which from_chars accepts, is refused too: each
    // comparison with it is false.
    if (!(point.u >= 0 && point.u <= 1 && point.v >= 0 && point.v <= 1))
        throw UsageError("The point " + text + " is not inside the image (0 ≤ X ≤ 1, 0 ≤ Y ≤ 1).");
    return point;
}

// Checks only the form. "3.5" and numbers too large for 64 bits are refused here, while 0 or -1
// pass and are left to pick, which knows how many frames there are.
std::int64_t frameNumber(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError("Not a whole number for --frame: " + text);
    return value;
}

// The saved house with this id, which must have a reference video.
HouseDocument houseWithVideo(const platform::Uuid& id) {
    auto houses = library();
    requireHouse(houses, id);
    // Returned by value, so the house does not depend on the local repository, which ends with
    // this function.
    HouseDocument house = houses.load(id);
    if (house.videoFrames.empty())
        throw vantrel::HouseError("This house has no reference video.");
    return house;
}

// An item given by its id or by its exact name; a name that several items
// share is refused with their ids, so that the user can choose one.
const vantrel::HouseItem& chosenItem(const HouseDocument& house, const std::string& item) {
    // An id is tried first. Text that has the form of an id but matches no item still goes on to
    // the comparison by name. The result refers into house.items, so the house must outlive it.
    if (const auto id = platform::Uuid::parse(item)) {
        for (const auto& candidate : house.items)
            if (candidate.id == *id)
                return candidate;
    }
    // All matches are collected, not just the first, because the message for a shared name lists
    // each id.
    std::vector<const vantrel::HouseItem*> named;
    for (const auto& candidate : house.items)
        if (candidate.name == item)
            named.push_back(&candidate);
    if (named.empty())
        throw vantrel::HouseError("This house has no item named “" + printable(item) + "”.");
    if (named.size() > 1) {
        std::string ids;
        for (const auto* candidate : named)
            ids += (ids.empty() ? "" : ", ") + candidate->id.text();
        throw vantrel::HouseError("Several items are named “" + printable(item) + "”: " + ids +
                                  ". Give the item’s id instead.");
    }
    return *named.front();
}

int pick(Arguments& args) {
    const auto number = args.option("--frame");
    const auto at = args.option("--at");
    const platform::Uuid id = houseID(args.positional("house id"));
    args.expectEnd();
    if (!number || !at)
        throw UsageError("Give the frame with --frame N and the point with --at X,Y.");
    // Both values are parsed before the library is opened, so a typing mistake is reported without
    // loading a house.
    const std::int64_t frame = frameNumber(*number);
    const vantrel::ImagePoint point = imagePoint(*at);

    const HouseDocument house = houseWithVideo(id);
    // Made signed to compare with the frame number, which may be negative. With 10 frames, 1 to 10
    // are accepted and 0 and 11 refused; frame 10 is index 9 below.
    const auto count = static_cast<std::int64_t>(house.videoFrames.size());
    if (frame < 1 || frame > count)
        throw UsageError("The house has frames 1 to " + std::to_string(count) + ", not " +
                         std::to_string(frame) + ".");
    const auto hit = vantrel::GeometryMath::itemAt(
        point, house.videoFrames[static_cast<std::size_t>(frame - 1)], house.items);
    // A point that hits no item is a valid answer, so it prints "none" with status 0 rather than
    // failing.
    if (!hit) {
        std::cout << "none\n";
        return 0;
    }
    // The hit is only an id, so the item is searched for again to print its name beside it.
    for (const auto& item : house.items) {
        if (item.id == *hit) {
            std::cout << printable(item.name) << '\t' << item.id.text() << '\n';
            break;
        }
    }
    return 0;
}

int view(Arguments& args) {
    const auto item = args.option("--item");
    const platform::Uuid id = houseID(args.positional("house id"));
    args.expectEnd();
    if (!item)
        throw UsageError("Choose the item with --item ITEM (its id or its exact name).");
    // Kept in a local variable because chosenItem returns a reference into it.
    const HouseDocument house = houseWithVideo(id);
    const auto frame = vantrel::GeometryMath::bestVideoFrame(chosenItem(house, *item),
                                                             house.videoFrames, house.items);
    // This tests whether there is a frame at all; index 0 is a valid result. Unlike a miss in
    // pick, having no clear view is a failure with status 1.
    if (!frame)
        throw vantrel::HouseError(vantrel::noClearViewMessage);
    // The index counts from 0 and the output from 1, so index 0 prints 1 and the number can be
    // given to pick as --frame.
    std::cout << *frame + 1 << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& houseCommands() {
    // Group and name must match an entry in commandList exactly, or the handler is never reached.
    // "house scan" is listed there but has no handler in this table.
    static const std::vector<Command> commands{
        {"house", "verify", verify}, {"house", "info", info},     {"house", "list", list},
        {"house", "demo", demo},     {"house", "import", import}, {"house", "export", exportHouse},
        {"house", "remove", remove}, {"house", "pick", pick},     {"house", "view", view},
    };
    return commands;
}

} // namespace orvex::cli
