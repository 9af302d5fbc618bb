/*
 * Pins down how a HouseDocument is validated, summarised and edited, with the shared sample house
 * as the starting point. The validation tests are tables: a row changes a fresh sample, and
 * runCases compares the message validate() throws with the expected one. Many rows sit just on
 * either side of a limit, and rows with two faults at once fix which check comes first. The edit
 * tests set modifiedAt to a date in the past, so an edit that takes effect shows as a changed date
 * and one that does nothing leaves it alone.
 */
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseSummary.h"
#include "VantrelKit/Models/TestHouses.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace vantrel {
namespace {

using testing::fixedUuid;
using testing::sampleFrame;
using testing::sampleHouse;

// These texts are compared for full equality with what validate() throws, so a change of wording
// there has to be made here too. One message can stand for several rules: badRecords covers the
// name length, the number of rooms and items, and repeated ids.
const std::string mapTooLarge = "The positioning map exceeds the supported size.";
const std::string badVersion = "This house uses an unsupported file version.";
const std::string badRecords = "The house contains invalid or duplicate records.";
const std::string badItem = "An object's dimensions or position are invalid.";
const std::string meshTooLarge = "The surface mesh exceeds this version's size limit.";
const std::string meshDamaged = "A surface mesh is damaged.";
const std::string tooManyFrames = "Too many video frames in this house.";
const std::string badFrames = "The reference video's camera records are invalid.";

// Turns the outcome of validate() into a string a table can compare: the message of a HouseError,
// or an empty text when it returns normally. An exception of another type is not caught and fails
// the test.
std::string validationMessage(const HouseDocument& d) {
    try {
        d.validate();
        return "";
    } catch (const HouseError& e) {
        return e.what();
    }
}

// The count is of whole pieces, not bytes: 500 copies of a four-byte emoji make 2,000 bytes. The
// name limit tests depend on that difference.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// A patch of `vertices` vertices at the origin and `triangles` triangles
// (0, 0, 0): valid as long as there is one vertex.
MeshPatch bulkPatch(std::uint8_t id, std::size_t vertices, std::size_t triangles) {
    // A vertex and a triangle each take 12 bytes, so the byte count is twelve times the record
    // count. Zero bytes make each index 0, which exists once there is a vertex; that lets the
    // triangle limit be tested with a single vertex.
    MeshPatch p;
    p.id = fixedUuid(id);
    p.vertices.assign(vertices * 12, 0);
    p.triangles.assign(triangles * 12, 0);
    return p;
}

// A copy of the sample sofa with an id built from n. Different n give different ids, so big lists
// can be filled without tripping the duplicate check. Other tables borrow just the id for rooms
// and patches.
HouseItem itemWithID(std::size_t n) {
    // Static, so the sample house is built once and not for each of up to 50,000 items.
    static const HouseItem sofa = sampleHouse().items[1];
    HouseItem item = sofa;
    std::array<std::uint8_t, 16> bytes{};
    // The lowest byte goes first: n = 258 gives the bytes 2, 1 and then zeros. The upper eight
    // bytes of the id stay zero.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
    item.id = platform::Uuid(bytes);
    return item;
}

// One table row. The message is held by reference, so it must name a string that outlives the
// table, such as the constants above; a temporary would be gone by the time the row is run.
struct ValidationCase {
    const char* what;
    std::function<void(HouseDocument&)> change;
    const std::string& message; // empty: passes
};

const std::string passes;

// Each row gets its own sample house, so changes do not add up from row to row. EXPECT_EQ lets the
// remaining rows run after a mismatch, and the label tells which row failed.
void runCases(const std::vector<ValidationCase>& cases) {
    for (const ValidationCase& c : cases) {
        HouseDocument d = sampleHouse();
        c.change(d);
        EXPECT_EQ(validationMessage(d), c.message) << c.what;
    }
}

// The limits on the map, version, name and record counts, and the order of those checks. The name
// is measured in characters as a reader sees them: a family emoji is five code points, yet 500 of
// them pass, and an e with a combining accent counts as one, so 501 are refused.
TEST(HouseDocumentValidationTest, HeaderAndRecordChecks) {
    // A lambda below captures this by reference, which holds because runCases calls it before the
    // test returns.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    runCases({
        {"sample", [](HouseDocument&) {}, passes},
        {"map of 40,000,000 bytes",
         [](HouseDocument& d) { d.worldMap = platform::Bytes(40'000'000); }, passes},
        {"map of 40,000,001 bytes",
         [](HouseDocument& d) { d.worldMap = platform::Bytes(40'000'001); }, mapTooLarge},
        {"map checked before version",
         [](HouseDocument& d) {
             // Both the map and the version are wrong here; the expected message shows that the
             // map is looked at first.
             d.worldMap = platform::Bytes(40'000'001);
             d.formatVersion = 2;
         },
         mapTooLarge},
        {"version 2", [](HouseDocument& d) { d.formatVersion = 2; }, badVersion},
        {"version 0 with empty name",
         [](HouseDocument& d) {
             // The empty name alone would give badRecords, so badVersion proves that the version
             // is checked before the records.
             d.formatVersion = 0;
             d.name.clear();
         },
         badVersion},
        {"empty name", [](HouseDocument& d) { d.name.clear(); }, badRecords},
        {"500 characters", [](HouseDocument& d) { d.name = std::string(500, 'a'); }, passes},
        {"501 characters", [](HouseDocument& d) { d.name = std::string(501, 'a'); }, badRecords},
        {"500 emoji", [](HouseDocument& d) { d.name = repeated("😀", 500); }, passes},
        {"500 family emoji", [](HouseDocument& d) { d.name = repeated("👨‍👩‍👧", 500); },
         passes},
        {"501 accented letters", [](HouseDocument& d) { d.name = repeated("e\xCC\x81", 501); },
         badRecords},
        {"200 rooms",
         [](HouseDocument& d) {
             // Starts at 1 because the sample already has one room: 199 more make exactly 200.
             for (std::size_t i = 1; i < 200; ++i)
                 d.rooms.push_back({itemWithID(1'000'000 + i).id, "Room", std::nullopt});
         },
         passes},
        {"201 rooms", [](HouseDocument& d) { d.rooms.resize(201, d.rooms[0]); }, badRecords},
        {"50,000 items",
         [](HouseDocument& d) {
             d.items.clear();
             for (std::size_t i = 0; i < 50'000; ++i)
                 d.items.push_back(itemWithID(i));
         },
         passes},
        {"50,001 items", [](HouseDocument& d) { d.items.resize(50'001, d.items[1]); }, badRecords},
        {"items share an id", [](HouseDocument& d) { d.items[1].id = d.items[0].id; }, badRecords},
        {"rooms share an id", [](HouseDocument& d) { d.rooms.push_back(d.rooms[0]); }, badRecords},
        {"patches share an id", [](HouseDocument& d) { d.mesh.push_back(d.mesh[0]); }, badRecords},
        {"duplicate reported before a bad item",
         [&](HouseDocument& d) {
             // Two faults of different kinds: the repeated id has to win over the NaN width.
             d.items[1].id = d.items[0].id;
             d.items[0].dimensions.x = nan;
         },
         badRecords},
        {"an item, a room and a patch may share an id",
         [](HouseDocument& d) {
             // Ids need to be unique within their own list only, so the same id in three lists
             // passes.
             d.items[0].id = d.rooms[0].id;
             d.mesh[0].id = d.rooms[0].id;
         },
         passes},
    });
}

// Box sides may run from 0 to 1000 inclusive and must be finite, the pose must be well formed, and
// a roomID must name a room of the house. The value from nextafter is the very next float above
// 1000, about 1000.00006, so the limit has no slack.
TEST(HouseDocumentValidationTest, ItemChecks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    runCases({
        {"zero size",
         [](HouseDocument& d) {
             // A flat or empty box is legal; corners() gives it a minimum thickness later.
             d.items[1].dimensions = {0, 0, 0};
         },
         passes},
        {"1000 m wide",
         [](HouseDocument& d) {
             d.items[1].dimensions = {1000, 1, 1};
         },
         passes},
        {"just above 1000 m",
         [](HouseDocument& d) { d.items[1].dimensions.x = std::nextafter(1000.0f, 2000.0f); },
         badItem},
        {"negative depth", [](HouseDocument& d) { d.items[1].dimensions.z = -0.01f; }, badItem},
        {"NaN height", [&](HouseDocument& d) { d.items[1].dimensions.y = nan; }, badItem},
        {"infinite width", [&](HouseDocument& d) { d.items[1].dimensions.x = inf; }, badItem},
        {"pose of 15 values", [](HouseDocument& d) { d.items[0].pose.values.pop_back(); }, badItem},
        {"pose scaled by 2",
         [](HouseDocument& d) {
             // Entries 0, 5 and 10 are the diagonal of the 3×3 part of the 4×4 pose. Doubling them
             // turns a rigid placement into a scaling one, which is refused.
             for (int i : {0, 5, 10})
                 d.items[0].pose.values[i] = 2;
         },
         badItem},
        {"room that does not exist", [](HouseDocument& d) { d.items[1].roomID = fixedUuid(99); },
         badItem},
        {"no room (whole house)", [](HouseDocument& d) { d.items[1].roomID.reset(); }, passes},
        {"bad item reported before a damaged mesh",
         [](HouseDocument& d) {
             // The stray vertex byte would give meshDamaged on its own, so badItem shows that
             // items are checked before mesh damage.
             d.items[1].dimensions.x = -1;
             d.mesh[0].vertices.push_back(0);
         },
         badItem},
    });
}

// Size limits count over the whole mesh, not per patch, and are checked before the content of a
// patch. The sample patch has four vertices, so 3 is its highest legal index and 4 is refused.
TEST(HouseDocumentValidationTest, MeshChecks) {
    runCases({
        {"20,000 patches",
         [](HouseDocument& d) {
             d.mesh.clear();
             for (std::size_t i = 0; i < 20'000; ++i) {
                 // A patch without vertices or triangles is valid, so only the number of patches
                 // is under test.
                 MeshPatch p;
                 p.id = itemWithID(i).id;
                 d.mesh.push_back(p);
             }
         },
         passes},
        {"20,001 patches",
         [](HouseDocument& d) {
             d.mesh.clear();
             for (std::size_t i = 0; i < 20'001; ++i) {
                 MeshPatch p;
                 p.id = itemWithID(i).id;
                 d.mesh.push_back(p);
             }
         },
         meshTooLarge},
        {"2,000,000 vertices over two patches",
         [](HouseDocument& d) {
             // 1,999,996 vertices plus the sample patch's 4 make exactly 2,000,000.
             d.mesh = {bulkPatch(10, 1'999'996, 0)};
             d.mesh.push_back(sampleHouse().mesh[0]);
         },
         passes},
        {"2,000,001 vertices",
         [](HouseDocument& d) { d.mesh.push_back(bulkPatch(10, 1'999'997, 0)); }, meshTooLarge},
        {"4,000,000 triangles", [](HouseDocument& d) { d.mesh = {bulkPatch(10, 1, 4'000'000)}; },
         passes},
        {"4,000,001 triangles",
         [](HouseDocument& d) { d.mesh.push_back(bulkPatch(10, 1, 3'999'999)); }, meshTooLarge},
        {"size limit reported before damage",
         [](HouseDocument& d) {
             // 1,999,997 + 4 = 2,000,001 vertices is over the limit, and the sample patch is
             // damaged as well; the size message must come first.
             d.mesh.push_back(bulkPatch(10, 1'999'997, 0));
             d.mesh[0].vertices.push_back(0);
         },
         meshTooLarge},
        {"13 vertex bytes",
         [](HouseDocument& d) {
             // One whole vertex and one byte left over. The triangles are cleared so that an index
             // out of range cannot be what fails the patch.
             d.mesh[0].vertices.resize(13);
             d.mesh[0].triangles.clear();
         },
         meshDamaged},
        {"index equal to the vertex count", [](HouseDocument& d) { d.mesh[0].triangles[0] = 4; },
         meshDamaged},
        {"no vertices and no triangles",
         [](HouseDocument& d) {
             // Both go together: triangles left behind would point at vertices that no longer
             // exist.
             d.mesh[0].vertices.clear();
             d.mesh[0].triangles.clear();
         },
         passes},
        {"patch pose invalid", [](HouseDocument& d) { d.mesh[0].pose.values[15] = 1.002f; },
         meshDamaged},
    });
}

// Ticks must not be negative and must rise strictly from frame to frame, but need not start at 0.
// Width and height run from 1 to 8192, focal lengths must be positive, and the principal point
// need only be finite, so it may lie outside the image.
TEST(HouseDocumentValidationTest, VideoFrameChecks) {
    runCases({
        {"no frames", [](HouseDocument& d) { d.videoFrames.clear(); }, passes},
        {"200,000 frames",
         [](HouseDocument& d) {
             // Ticks 0, 4000, 8000 and so on keep the order valid, leaving the frame count as the
             // only thing tested.
             d.videoFrames.clear();
             for (std::int64_t i = 0; i < 200'000; ++i)
                 d.videoFrames.push_back(sampleFrame(i * 4000));
         },
         passes},
        {"200,001 frames",
         [](HouseDocument& d) { d.videoFrames.resize(200'001, d.videoFrames[0]); }, tooManyFrames},
        {"same ticks twice", [](HouseDocument& d) { d.videoFrames[2].ticks = 4000; }, badFrames},
        {"ticks going back", [](HouseDocument& d) { d.videoFrames[2].ticks = 100; }, badFrames},
        {"first ticks −1", [](HouseDocument& d) { d.videoFrames[0].ticks = -1; }, badFrames},
        {"first ticks 5", [](HouseDocument& d) { d.videoFrames[0].ticks = 5; }, passes},
        {"8192 wide", [](HouseDocument& d) { d.videoFrames[1].width = 8192; }, passes},
        {"8193 wide", [](HouseDocument& d) { d.videoFrames[1].width = 8193; }, badFrames},
        {"zero height", [](HouseDocument& d) { d.videoFrames[1].height = 0; }, badFrames},
        {"8193 high", [](HouseDocument& d) { d.videoFrames[1].height = 8193; }, badFrames},
        {"camera pose invalid", [](HouseDocument& d) { d.videoFrames[2].camera.values[3] = 0.5f; },
         badFrames},
        {"zero focal length", [](HouseDocument& d) { d.videoFrames[0].fy = 0; }, badFrames},
        {"negative focal length", [](HouseDocument& d) { d.videoFrames[0].fx = -1; }, badFrames},
        {"infinite principal point",
         [](HouseDocument& d) { d.videoFrames[0].cx = std::numeric_limits<float>::infinity(); },
         badFrames},
        {"NaN principal point",
         [](HouseDocument& d) { d.videoFrames[0].cy = std::numeric_limits<float>::quiet_NaN(); },
         badFrames},
        {"negative principal point is allowed", [](HouseDocument& d) { d.videoFrames[0].cy = -3; },
         passes},
    });
}

TEST(HouseDocumentTest, DerivedValuesAndSummary) {
    HouseDocument d = sampleHouse();
    ASSERT_EQ(d.objects().size(), 1u);
    EXPECT_EQ(d.objects()[0].name, "Sofa");
    // The sample's 8000 ticks are divided by 60,000, which gives about 0.133.
    EXPECT_DOUBLE_EQ(d.videoDuration(), 8000.0 / 60000);

    HouseSummary s = HouseSummary::from(d);
    EXPECT_EQ(s.id, d.id);
    EXPECT_EQ(s.name, "Test house");
    EXPECT_EQ(s.modifiedAt, d.modifiedAt);
    EXPECT_EQ(s.rooms, 1);
    EXPECT_EQ(s.objects, 1);
    EXPECT_TRUE(s.hasVideo);
    EXPECT_FALSE(s.isDemo);

    d.videoFrames.clear();
    d.isDemo = true;
    // A second sofa with its own id raises the object count to 2, while the wall in the list stays
    // uncounted.
    d.items.push_back(testing::sampleHouse().items[1]);
    d.items.back().id = fixedUuid(50);
    // Without frames the duration is 0 and not an error.
    EXPECT_DOUBLE_EQ(d.videoDuration(), 0);
    s = HouseSummary::from(d);
    EXPECT_EQ(s.objects, 2);
    EXPECT_FALSE(s.hasVideo);
    EXPECT_TRUE(s.isDemo);

    const HouseDocument fresh;
    EXPECT_EQ(fresh.formatVersion, 1);
    EXPECT_TRUE(fresh.captureNotes.empty());
    EXPECT_FALSE(fresh.worldMap);
    // A bound and not equality, because time passes between building the document and this check.
    EXPECT_LE(platform::dates::now() - fresh.createdAt, std::chrono::seconds(5));
}

} // namespace
} // namespace vantrel

namespace vantrel {
namespace {

const platform::dates::TimePoint longAgo =
    platform::dates::parseIso8601("2020-01-01T00:00:00Z").value();

// removeObject reports whether it removed something. A wall's id and an unknown id both give false
// and leave the items and modifiedAt as they were; removing the sofa a second time gives false as
// well.
TEST(HouseDocumentEditTest, RemoveObjectOnlyRemovesObjectItems) {
    HouseDocument d = sampleHouse();
    d.modifiedAt = longAgo;
    const platform::Uuid wall = d.items[0].id;
    const platform::Uuid sofa = d.items[1].id;

    EXPECT_FALSE(d.removeObject(wall));
    EXPECT_FALSE(d.removeObject(testing::fixedUuid(77)));
    EXPECT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.modifiedAt, longAgo);

    EXPECT_TRUE(d.removeObject(sofa));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].id, wall);
    EXPECT_GT(d.modifiedAt, longAgo);
    EXPECT_FALSE(d.removeObject(sofa));
}

TEST(HouseDocumentEditTest, RemoveObjectTakesTheObjectNotAStructureItemWithTheSameID) {
    // Ids are unique in a valid house; an invalid one must still not lose its wall.
    HouseDocument d = sampleHouse();
    // The wall comes first in the list, so a search by id alone would find it before the sofa. The
    // kind has to be matched too.
    d.items[1].id = d.items[0].id;
    EXPECT_TRUE(d.removeObject(d.items[0].id));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].kind, ItemKind::wall);
}

// The new name is trimmed of white space, Unicode spaces included, and cut to 200 characters. If
// nothing is left, or the name is the same as before, neither the name nor modifiedAt changes.
TEST(HouseDocumentEditTest, RenameRoom) {
    struct Case {
        const char* what;
        std::string input;
        std::string name; // expected afterwards
        bool changes;
    };
    // 200 characters but 800 bytes, so a cut made by bytes would leave only 50 of them.
    const std::string emoji200 = repeated("😀", 200);
    const Case cases[] = {
        {"trimmed", " \t Kitchen\r\n", "Kitchen", true},
        {"unicode spaces", "\u00a0\u3000Study\u2028", "Study", true},
        {"inner spaces kept", "  Guest  room ", "Guest  room", true},
        {"empty", "", "Living room", false},
        {"only white space", " \n\t\u00a0", "Living room", false},
        {"same name", "Living room", "Living room", false},
        {"cut to 200 characters", std::string(250, 'x'), std::string(200, 'x'), true},
        {"cut by characters, not bytes", emoji200 + "😀😀 ", emoji200, true},
    };
    for (const Case& c : cases) {
        HouseDocument d = sampleHouse();
        d.modifiedAt = longAgo;
        d.renameRoom(d.rooms[0].id, c.input);
        EXPECT_EQ(d.rooms[0].name, c.name) << c.what;
        // Checked in both directions: a real change must move the date, and a rename without
        // effect must not.
        EXPECT_EQ(d.modifiedAt != longAgo, c.changes) << c.what;
    }

    HouseDocument d = sampleHouse();
    d.modifiedAt = longAgo;
    // An id that matches no room is ignored without an error.
    d.renameRoom(testing::fixedUuid(77), "Attic");
    EXPECT_EQ(d.rooms[0].name, "Living room");
    EXPECT_EQ(d.modifiedAt, longAgo);
}

} // namespace
} // namespace vantrel
