/*
 * Compares the exporter's output byte for byte for a small house with one room and four items,
 * each chosen for a different rule. Two shorter exports of the same house then check the demo flag
 * and a table without rows.
 */
#include "VantrelKit/ModelExport/InventoryExporter.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

platform::Uuid uuid(const char* text) {
    return platform::Uuid::parse(text).value();
}

// The name doubles as the category; a test that needs them to differ overwrites the category
// afterwards.
HouseItem object(const char* id, std::optional<platform::Uuid> room, std::string name,
                 Point3 size) {
    HouseItem item;
    item.id = uuid(id);
    item.roomID = room;
    item.name = name;
    item.category = name;
    item.dimensions = size;
    item.confidence = "High";
    item.source = "roomplan";
    return item;
}

TEST(InventoryExporter, ExactBytes) {
    HouseDocument house;
    house.rooms = {RoomRecord{uuid("11111111-2222-3333-4444-555555555555"), "Living room", {}}};
    // Has a valid room and size, so its kind alone keeps it out of the expected rows.
    HouseItem wall =
        object("00000000-0000-0000-0000-00000000000A", house.rooms[0].id, "Wall", {4, 2.5f, 0.1f});
    wall.kind = ItemKind::wall;
    // The id is given in lower case and expected in upper case. The notes hold quotes and a line
    // break, which must come out as doubled quotes and an unchanged CR LF inside the cell.
    HouseItem sofa = object("e621e1f8-c36c-495a-93fc-0c247a3e6e5f", house.rooms[0].id, "Sofa",
                            {2.25f, 0.85f, 0.5f});
    sofa.notes = "Grey \"corner\" sofa\r\nwith cushions";
    // A leading = or - must gain an apostrophe. The sizes cover number forms: 0.00001 becomes
    // 1e-05, 20000000 becomes 2e+07 and 0 becomes 0.0.
    HouseItem lamp = object("00000000-0000-0000-0000-00000000000B", std::nullopt, "=HYPERLINK(1)",
                            {0.00001f, 20000000.0f, 0});
    lamp.category = "-Lamp";
    // This room id matches no room in the house, so the row falls back to "Whole house".
    HouseItem stray = object("00000000-0000-0000-0000-00000000000C",
                             uuid("99999999-2222-3333-4444-555555555555"), "Stool", {1, 1, 1});
    house.items = {wall, sofa, lamp, stray};

    EXPECT_EQ(InventoryExporter::csv(house),
              "\xEF\xBB\xBF"
              "object_id,name,room,category,width_m,height_m,depth_m,confidence,source,notes,"
              "synthetic_demo\r\n"
              "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"Sofa\",\"Living room\",\"Sofa\",2.25,"
              "0.85,0.5,\"High\",\"roomplan\",\"Grey \"\"corner\"\" sofa\r\nwith "
              "cushions\",\"false\"\r\n"
              "\"00000000-0000-0000-0000-00000000000B\",\"'=HYPERLINK(1)\",\"Whole "
              "house\",\"'-Lamp\",1e-05,2e+07,0.0,\"High\",\"roomplan\",\"\",\"false\"\r\n"
              "\"00000000-0000-0000-0000-00000000000C\",\"Stool\",\"Whole "
              "house\",\"Stool\",1.0,1.0,1.0,\"High\",\"roomplan\",\"\",\"false\"\r\n");

    house.isDemo = true;
    house.items = {sofa};
    EXPECT_TRUE(InventoryExporter::csv(house).ends_with(",\"true\"\r\n"));
    // With nothing but a wall, the result is still the byte order mark and header.
    house.items = {wall};
    EXPECT_EQ(InventoryExporter::csv(house),
              "\xEF\xBB\xBF"
              "object_id,name,room,category,width_m,height_m,depth_m,confidence,source,notes,"
              "synthetic_demo\r\n");
}

} // namespace
} // namespace vantrel
