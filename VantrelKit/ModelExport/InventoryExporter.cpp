/*
 * Builds the whole CSV in one string: byte order mark, header line, then one row per object item
 * in document order. Room names are looked up through a map built beforehand, and text and numbers
 * go through separate append functions, so text is quoted and numbers are not.
 */
#include "VantrelKit/ModelExport/InventoryExporter.h"

#include "platform/text/CsvField.h"
#include "platform/text/NumberText.h"

#include <map>

namespace vantrel {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view headerLine = "object_id,name,room,category,width_m,height_m,depth_m,"
                                        "confidence,source,notes,synthetic_demo\r\n";

} // namespace

std::string InventoryExporter::csv(const HouseDocument& house) {
    // The values are views into house.rooms, valid while the caller's document lives. With a
    // repeated room id, emplace keeps the first name.
    std::map<platform::Uuid, std::string_view> roomNames;
    for (const RoomRecord& room : house.rooms)
        roomNames.emplace(room.id, room.name);

    std::string out;
    out += byteOrderMark;
    out += headerLine;
    for (const HouseItem& item : house.items) {
        if (!item.isObject())
            continue;
        // Stays in place both for an item without a room and for one whose room id is not in
        // house.rooms.
        std::string_view room = "Whole house";
        if (item.roomID) {
            if (const auto it = roomNames.find(*item.roomID); it != roomNames.end())
                room = it->second;
        }
        platform::text::appendCsvText(out, item.id.text());
        out += ',';
        platform::text::appendCsvText(out, item.name);
        out += ',';
        platform::text::appendCsvText(out, room);
        out += ',';
        platform::text::appendCsvText(out, item.category);
        out += ',';
        // x, y and z fill the width, height and depth columns, so this order must follow
        // headerLine.
        platform::text::appendShortestNumber(out, item.dimensions.x);
        out += ',';
        platform::text::appendShortestNumber(out, item.dimensions.y);
        out += ',';
        platform::text::appendShortestNumber(out, item.dimensions.z);
        out += ',';
        platform::text::appendCsvText(out, item.confidence);
        out += ',';
        platform::text::appendCsvText(out, item.source);
        out += ',';
        platform::text::appendCsvText(out, item.notes);
        out += ',';
        platform::text::appendCsvText(out, house.isDemo ? "true" : "false");
        out += "\r\n";
    }
    return out;
}

} // namespace vantrel
