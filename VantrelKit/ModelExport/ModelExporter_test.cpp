/*
 * Checks the USD text first as a whole for one simple box and then property by property, cutting
 * single values out with between(). The cases cover flat items, rotated poses, colours and
 * escaping. The last test writes real packages to a temporary folder and compares them with text()
 * and with a package made directly by StoredUSDZ.
 */
#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"
#include "VantrelKit/ModelExport/ModelExporter.h"
#include "VantrelKit/ModelExport/StoredUSDZ.h"
#include "VantrelKit/Models/HouseError.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The id is fixed so that the expected text can be a literal. Two items from this helper share it,
// so a test with several must give the others new ids.
HouseItem item(ItemKind kind, Point3 dimensions, std::string name = "Crate",
               std::string category = "Crate") {
    HouseItem i;
    i.id = platform::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").value();
    i.kind = kind;
    i.dimensions = dimensions;
    i.name = std::move(name);
    i.category = std::move(category);
    return i;
}

// Returns the text after the first `from` up to the next `to`. A missing `from` yields a marker
// that shows in the failed comparison; a missing `to` yields the rest of the text.
std::string between(const std::string& text, std::string_view from, std::string_view to) {
    const auto start = text.find(from);
    if (start == std::string::npos)
        return "<missing " + std::string(from) + ">";
    const auto end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end - start - from.size());
}

TEST(ModelExporter, OneObjectAtTheIdentityPose) {
    HouseDocument house;
    // At the identity pose the corners are plus and minus half of each dimension: 0.5, 1 and 1.5.
    house.items = {item(ItemKind::object, {1, 2, 3})};
    EXPECT_EQ(ModelExporter::text(house),
              "#usda 1.0\n(\n    defaultPrim = \"House\"\n    metersPerUnit = 1\n    upAxis = "
              "\"Y\"\n)\n\ndef Xform \"House\" {\n"
              "    def Mesh \"item_E621E1F8_C36C_495A_93FC_0C247A3E6E5F\" (\n"
              "        displayName = \"Crate\"\n"
              "    ) {\n"
              "        uniform token subdivisionScheme = \"none\"\n"
              "        uniform bool doubleSided = true\n"
              "        float3[] extent = [(-0.5, -1.0, -1.5), (0.5, 1.0, 1.5)]\n"
              "        point3f[] points = [(-0.5, -1.0, -1.5), (0.5, -1.0, -1.5), (0.5, 1.0, "
              "-1.5), (-0.5, 1.0, -1.5), (-0.5, -1.0, 1.5), (0.5, -1.0, 1.5), (0.5, 1.0, 1.5), "
              "(-0.5, 1.0, 1.5)]\n"
              "        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
              "        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 3, 7, 6, 2, "
              "0, 4, 7, 3, 1, 2, 6, 5]\n"
              "        color3f[] primvars:displayColor = [(1, 0.53, 0.14)]\n"
              "        custom string nestorvale:category = \"Crate\"\n"
              "        custom float3 nestorvale:dimensionsMetres = (1.0, 2.0, 3.0)\n"
              "    }\n"
              "}\n");
}

TEST(ModelExporter, FlatItemsUseTheMinimumHalfSizeButKeepTheirDimensions) {
    HouseDocument house;
    house.items = {item(ItemKind::opening, {0, 0, 0})};
    const std::string text = ModelExporter::text(house);
    // Each half size is raised to 0.0125, which keeps the box from collapsing to a point.
    EXPECT_EQ(between(text, "extent = [", "]"),
              "(-0.0125, -0.0125, -0.0125), (0.0125, 0.0125, 0.0125)");
    EXPECT_EQ(between(text, "dimensionsMetres = ", "\n"), "(0.0, 0.0, 0.0)");
}

TEST(ModelExporter, ExtentCoversRotatedAndMovedCorners) {
    HouseDocument house;
    house.items = {item(ItemKind::wall, {2, 1, 4})};
    // A quarter turn about y: local x runs along world −z, local z along world x.
    house.items[0].pose = Pose(Matrix4{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1});
    const std::string text = ModelExporter::text(house);
    // The local z size of 4 now lies along world x, around the offset of 10, giving 8 to 12. The
    // local x size of 2 lies along world z, giving -1 to 1.
    EXPECT_EQ(between(text, "extent = [", "]"), "(8.0, -0.5, -1.0), (12.0, 0.5, 1.0)");
    // The first local corner (-1, -0.5, -2) lands at z = 1, the high end of the extent. Points
    // thus keep their corner order after a rotation and are not sorted.
    EXPECT_EQ(between(text, "points = [", ")"), "(8.0, -0.5, 1.0");
}

TEST(ModelExporter, ColourByKind) {
    const struct {
        ItemKind kind;
        const char* colour;
    } cases[] = {
        {ItemKind::object, "(1, 0.53, 0.14)"},    {ItemKind::floor, "(0.16, 0.25, 0.29)"},
        {ItemKind::wall, "(0.39, 0.56, 0.60)"},   {ItemKind::door, "(0.39, 0.56, 0.60)"},
        {ItemKind::window, "(0.39, 0.56, 0.60)"}, {ItemKind::opening, "(0.39, 0.56, 0.60)"},
    };
    // Covers all six kinds, four of which share the fallback colour.
    for (const auto& c : cases) {
        HouseDocument house;
        house.items = {item(c.kind, {1, 1, 1})};
        EXPECT_EQ(between(ModelExporter::text(house), "displayColor = [", "]"), c.colour)
            << rawValue(c.kind);
    }
}

TEST(ModelExporter, QuotesNamesAndCategories) {
    // Control characters vanish without a space in their place, and letters outside ASCII stay.
    // The space after \x7f also ends the hex escape, which would otherwise take in the "e" of
    // "end".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Line\nfeed", "Linefeed"},       {"back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \\\"hi\\\""}, {"tab\tdel\x7f end", "tabdel end"},
        {"Küche · 2", "Küche · 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelExporter::quoted(c.in), c.out);
        HouseDocument house;
        // The same string serves as name and category, so both places in the text are checked for
        // escaping.
        house.items = {item(ItemKind::object, {1, 1, 1}, c.in, c.in)};
        const std::string text = ModelExporter::text(house);
        EXPECT_NE(text.find("displayName = \"" + std::string(c.out) + "\"\n"), std::string::npos);
        EXPECT_NE(text.find("category = \"" + std::string(c.out) + "\"\n"), std::string::npos);
    }
}

TEST(ModelExporter, PackagesTheTextAndRefusesAnEmptyHouse) {
    const auto folder = std::filesystem::path(::testing::TempDir()) /
                        ("model-exporter-" + platform::Uuid::random().text());
    std::filesystem::create_directories(folder);

    HouseDocument empty;
    try {
        ModelExporter::usdz(empty, folder / "empty.usdz");
        FAIL() << "an empty house was exported";
    } catch (const HouseError& error) {
        EXPECT_STREQ(error.what(), "This house has no 3D model to export.");
    }
    // Neither the package nor a temporary file may remain after the refusal.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    HouseDocument house;
    house.items = {item(ItemKind::object, {1, 2, 3}), item(ItemKind::floor, {4, 0.1f, 4})};
    // Replaces the helper's fixed id, since two meshes under "House" must not have the same name.
    house.items[1].id = platform::Uuid::random();
    ModelExporter::usdz(house, folder / "house.usdz");
    const std::string text = ModelExporter::text(house);
    const platform::Bytes file = platform::files::readAll(folder / "house.usdz");
    StoredUSDZ::write(platform::asBytes(text), folder / "text.usdz");
    // Equal bytes show that usdz() adds nothing to the text and that packaging the same text twice
    // gives the same file.
    EXPECT_EQ(file, platform::files::readAll(folder / "text.usdz"));
    // USDZ aligns file data to 64 bytes, so the text starts at offset 64 here. It can be compared
    // directly because it is stored uncompressed.
    EXPECT_EQ(std::string(file.begin() + 64, file.begin() + 64 + text.size()), text);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace vantrel
