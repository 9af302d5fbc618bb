/*
 * Turns each house item into a box mesh in USD text and hands the text to StoredUSDZ for
 * packaging. text() joins the fixed header, one block per item from appendItem() and the closing
 * brace. Positions come from the items' corners with their poses already applied, so the meshes
 * carry no transform of their own. Names and categories pass through the same escaping that
 * quoted() exposes.
 */
#include "VantrelKit/ModelExport/ModelExporter.h"

#include "platform/text/NumberText.h"
#include "VantrelKit/ModelExport/StoredUSDZ.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

constexpr std::string_view header =
    "#usda 1.0\n(\n    defaultPrim = \"House\"\n    metersPerUnit = "
    "1\n    upAxis = \"Y\"\n)\n\ndef Xform \"House\" {\n";
// The fragments from here to meshEnd must be appended in this order, because each one closes the
// bracket or quote that the previous one left open before it starts the next property.
constexpr std::string_view meshStart = "    def Mesh \"item_";
constexpr std::string_view displayNameStart = "\" (\n        displayName = \"";
constexpr std::string_view bodyStart = "\"\n    ) {\n        uniform token subdivisionScheme = "
                                       "\"none\"\n        uniform bool doubleSided = "
                                       "true\n        float3[] extent = [";
constexpr std::string_view pointsStart = "]\n        point3f[] points = [";
constexpr std::string_view facesStart =
    "]\n        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n        int[] faceVertexIndices = [";
constexpr std::string_view colourStart = "]\n        color3f[] primvars:displayColor = [";
constexpr std::string_view categoryStart = "]\n        custom string nestorvale:category = \"";
constexpr std::string_view dimensionsStart =
    "\"\n        custom float3 nestorvale:dimensionsMetres = ";
constexpr std::string_view meshEnd = "\n    }\n";
constexpr std::string_view fileEnd = "}\n";

// Quads at local z −, z +, y −, y +, x −, x + over the corner order of items.
constexpr std::string_view faceIndices =
    "0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 3, 7, 6, 2, 0, 4, 7, 3, 1, 2, 6, 5";

// The result is finished USD text, copied as it stands. The switch names every kind and has no
// default, so a compiler can warn when a new kind is added without a colour.
std::string_view colour(ItemKind kind) {
    switch (kind) {
    case ItemKind::object:
        return "(1, 0.53, 0.14)";
    case ItemKind::floor:
        return "(0.16, 0.25, 0.29)";
    case ItemKind::wall:
    case ItemKind::door:
    case ItemKind::window:
    case ItemKind::opening:
        break;
    }
    return "(0.39, 0.56, 0.60)";
}

// "(x, y, z)".
void appendPoint(std::string& out, const Point3& p) {
    out += '(';
    platform::text::appendShortestNumber(out, p.x);
    out += ", ";
    platform::text::appendShortestNumber(out, p.y);
    out += ", ";
    platform::text::appendShortestNumber(out, p.z);
    out += ')';
}

void appendQuoted(std::string& out, std::string_view text) {
    for (const char ch : text) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would count as control
        // characters below 32. The cast keeps names such as "Küche" whole.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127)
            continue;
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out += ch;
    }
}

void appendItem(std::string& out, const HouseItem& item) {
    out += meshStart;
    std::string id = item.id.text();
    // USD prim names allow letters, digits and underscores but no hyphens. They may not start with
    // a digit either, which the "item_" prefix takes care of.
    std::replace(id.begin(), id.end(), '-', '_');
    out += id;
    out += displayNameStart;
    appendQuoted(out, item.name);
    out += bodyStart;

    const std::array<Point3, 8> corners = item.corners();
    // Starts from a real corner and not from zero: a box between x = 8 and x = 12 would otherwise
    // get an extent reaching back to the origin.
    Point3 low = corners[0];
    Point3 high = corners[0];
    for (const Point3& c : corners) {
        low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
        high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
    }
    appendPoint(out, low);
    out += ", ";
    appendPoint(out, high);

    out += pointsStart;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (i > 0)
            out += ", ";
        // Keeps the order of corners(), since faceIndices refers to the points by position.
        appendPoint(out, corners[i]);
    }
    out += facesStart;
    out += faceIndices;
    out += colourStart;
    out += colour(item.kind);
    out += categoryStart;
    appendQuoted(out, item.category);
    out += dimensionsStart;
    // Written from the item and not measured from the corners, which are given a minimum thickness
    // for flat items. An opening of size zero therefore still reports (0.0, 0.0, 0.0).
    appendPoint(out, item.dimensions);
    out += meshEnd;
}

} // namespace

std::string ModelExporter::quoted(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

std::string ModelExporter::text(const HouseDocument& house) {
    std::string out;
    // About 1 kB per item; reserving once keeps large houses from re-copying.
    out.reserve(header.size() + house.items.size() * 1100 + fileEnd.size());
    out += header;
    for (const HouseItem& item : house.items)
        appendItem(out, item);
    out += fileEnd;
    return out;
}

void ModelExporter::usdz(const HouseDocument& house, const std::filesystem::path& destination) {
    // Checked here and not in text(), which for an empty house returns a valid file with an empty
    // "House".
    if (house.items.empty())
        throw HouseError("This house has no 3D model to export.");
    const std::string usda = text(house);
    StoredUSDZ::write(platform::asBytes(usda), destination);
}

} // namespace vantrel
