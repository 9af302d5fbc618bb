#include "VantrelKit/ModelExport/InventoryExporter.h"

#include "platform/text/FormulaGuard.h"
#include "VantrelKit/ModelExport/NumberText.h"

#include <map>

namespace vantrel {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view headerLine = "object_id,name,room,category,width_m,height_m,depth_m,"
                                        "confidence,source,notes,synthetic_demo\r\n";

void appendQuotedField(std::string& out, std::string_view text) {
    out += '"';
    if (platform::text::startsLikeFormula(text))
        out += '\'';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string InventoryExporter::quotedField(std::string_view text) {
    std::string out;
    appendQuotedField(out, text);
    return out;
}

std::string InventoryExporter::csv(const HouseDocument& house) {
    std::map<platform::Uuid, std::string_view> roomNames;
    for (const RoomRecord& room : house.rooms)
        roomNames.emplace(room.id, room.name);

    std::string out;
    out += byteOrderMark;
    out += headerLine;
    for (const HouseItem& item : house.items) {
        if (!item.isObject())
            continue;
        std::string_view room = "Whole house";
        if (item.roomID) {
            if (const auto it = roomNames.find(*item.roomID); it != roomNames.end())
                room = it->second;
        }
        appendQuotedField(out, item.id.text());
        out += ',';
        appendQuotedField(out, item.name);
        out += ',';
        appendQuotedField(out, room);
        out += ',';
        appendQuotedField(out, item.category);
        out += ',';
        appendNumber(out, item.dimensions.x);
        out += ',';
        appendNumber(out, item.dimensions.y);
        out += ',';
        appendNumber(out, item.dimensions.z);
        out += ',';
        appendQuotedField(out, item.confidence);
        out += ',';
        appendQuotedField(out, item.source);
        out += ',';
        appendQuotedField(out, item.notes);
        out += ',';
        appendQuotedField(out, house.isDemo ? "true" : "false");
        out += "\r\n";
    }
    return out;
}

} // namespace vantrel
