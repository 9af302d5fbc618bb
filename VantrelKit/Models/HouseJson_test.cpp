/*
 * Checks the JSON forms of houses and their summaries by exact text, by round trip and by refusal.
 * A small document and its expected text form a pair: the encoding test compares them, and the
 * decoding tests edit that text through a find-and-replace helper that fails the test when the
 * wanted piece is absent. A change to the small document therefore needs the matching change in
 * the text. Decoding errors have to arrive as HouseError.
 */
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/HouseJson.h"
#include "VantrelKit/Models/HouseSummary.h"
#include "VantrelKit/Models/TestHouses.h"

#include <chrono>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::fixedUuid;
using testing::sampleHouse;

// Text of fixedUuid(1). In smallHouseJson it occurs once, as the document's id, so replacing it
// leaves the room, item and mesh ids alone.
const char* const idText = "A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A001";

// Leaves isDemo, the notes and the lamp's kind, pose and roomID at their defaults, so the expected
// text pins those defaults too.
HouseDocument smallHouse() {
    HouseDocument d;
    d.id = fixedUuid(1);
    d.name = "Flat";
    // The fraction is dropped on writing.
    d.createdAt = platform::dates::parseIso8601("2026-03-14T09:26:53Z").value() +
                  std::chrono::milliseconds(250);
    d.modifiedAt = platform::dates::parseIso8601("2026-03-14T09:26:53Z").value();
    d.rooms.push_back({fixedUuid(2), "Hall", std::nullopt});
    HouseItem lamp;
    lamp.id = fixedUuid(3);
    lamp.name = "Lamp";
    lamp.category = "Lamp";
    lamp.dimensions = {0.1f, 1.5f, 0.3f};
    lamp.confidence = "High";
    lamp.source = "synthetic";
    d.items.push_back(lamp);
    const std::vector<std::array<float, 3>> positions{{1.0f, -2.0f, 0.5f}};
    const std::vector<std::uint32_t> indices{0, 0, 0};
    d.mesh.push_back(MeshPatch::pack(fixedUuid(5), positions, indices));
    d.videoFrames.push_back(testing::sampleFrame(0));
    d.videoFrames[0].camera = Pose();
    return d;
}

// Has to be defined before smallHouseJson, whose initialiser reads it: these globals are
// initialised in order of definition.
const std::string identityJson = R"({"values":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]})";

const std::string smallHouseJson =
    R"({"formatVersion":1,"id":"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A001","name":"Flat",)"
    R"("createdAt":"2026-03-14T09:26:53Z","modifiedAt":"2026-03-14T09:26:53Z",)"
    R"("rooms":[{"id":"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A002","name":"Hall"}],)"
    R"("items":[{"id":"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A003","name":"Lamp","category":"Lamp",)"
    R"("kind":"object","dimensions":{"x":0.1,"y":1.5,"z":0.3},"pose":)" +
    identityJson +
    R"(,"confidence":"High","source":"synthetic","notes":""}],)"
    R"("mesh":[{"id":"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A005","pose":)" +
    identityJson +
    R"(,"vertices":"AACAPwAAAMAAAAA/","triangles":"AAAAAAAAAAAAAAAA"}],)"
    R"("videoFrames":[{"ticks":0,"camera":)" +
    identityJson +
    R"(,"width":1920,"height":1440,"fx":1400.5,"fy":1400.5,"cx":960.25,"cy":720.75,)"
    R"("tracking":"normal"}],"notes":"","isDemo":false,"captureNotes":[]})";

// Replaces the first occurrence only. A miss is reported with EXPECT_NE, since the fatal ASSERT
// forms need a void function, and the text then comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(HouseJsonTest, EncodesFieldsInOrderWithoutOptionals) {
    EXPECT_EQ(smallHouse().json(), smallHouseJson);
}

TEST(HouseJsonTest, OptionalsAppearInFieldOrder) {
    HouseDocument d = smallHouse();
    // The 250 ms would be lost in the JSON and make the equality check at the end fail.
    d.createdAt = platform::dates::wholeSeconds(d.createdAt);
    d.items[0].roomID = d.rooms[0].id;
    d.rooms[0].nativeData = platform::Bytes{'a', 'b'};
    // Present but empty: written as "" and distinct from an absent value, which gets no key.
    d.nativeStructure = platform::Bytes{};
    d.worldMap = platform::Bytes{0xff, 0xfe, 0xfd, 0xfc};
    d.captureNotes = {"Line \"one\"", "Zwei\n"};
    const std::string json = d.json();
    EXPECT_NE(json.find(R"(A003","roomID":"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A002","name":"Lamp")"),
              std::string::npos);
    EXPECT_NE(json.find(R"("name":"Hall","nativeData":"YWI="})"), std::string::npos);
    EXPECT_NE(json.find(R"(}],"nativeStructure":"","worldMap":"//79/A==","notes":"")"),
              std::string::npos);
    EXPECT_NE(json.find(R"("captureNotes":["Line \"one\"","Zwei\n"]})"), std::string::npos);
    EXPECT_EQ(HouseDocument::fromJson(json), d);
}

TEST(HouseJsonTest, RoundTripsAWholeHouse) {
    const HouseDocument d = sampleHouse();
    const std::string json = d.json();
    const HouseDocument back = HouseDocument::fromJson(json);
    EXPECT_EQ(back, d);
    EXPECT_EQ(back.json(), json);
}

TEST(HouseJsonTest, ShortestFloatsReadBackExactly) {
    HouseDocument d = smallHouse();
    // 1/3 has no finite decimal form, and 16777217 lies just past 2^24, where floats are 2 apart,
    // so the literal is stored as 16777216.
    d.items[0].dimensions = {1.0f / 3.0f, 16777217.0f, 1e-30f};
    d.videoFrames[0].fx = 3.4028235e38f;
    const HouseDocument back = HouseDocument::fromJson(d.json());
    // Single fields are compared because createdAt loses its 250 ms, so the whole documents would
    // differ.
    EXPECT_EQ(back.items[0].dimensions, d.items[0].dimensions);
    EXPECT_EQ(back.videoFrames[0].fx, d.videoFrames[0].fx);
}

TEST(HouseJsonTest, DecodingVariants) {
    struct Case {
        const char* what;
        std::string json;
        bool reads;
    };
    const std::string base = smallHouseJson;
    // Accepted variants keep the id and the one room, which the loop below relies on. Among the
    // refused ones, 795173213 is the same instant in seconds since 2001, the form a summary uses,
    // and 1e39 exceeds the float maximum of about 3.4e38. The shortened Base64 has 15 characters,
    // not a multiple of four.
    const Case cases[] = {
        {"lower-case UUID", replaced(base, idText, "a0a0a0a0-a0a0-a0a0-a0a0-a0a0a0a0a001"), true},
        {"unknown keys",
         replaced(base, R"({"formatVersion")", R"({"extra":{"a":[1]},"formatVersion")"), true},
        {"null optional", replaced(base, R"("name":"Hall")", R"("name":"Hall","nativeData":null)"),
         true},
        {"keys in another order",
         replaced(replaced(base, R"("formatVersion":1,)", ""), R"("isDemo":false)",
                  R"("isDemo":false,"formatVersion":1)"),
         true},
        {"no captureNotes", replaced(base, R"(,"captureNotes":[])", ""), false},
        {"no item notes", replaced(base, R"(,"notes":""}],"mesh")", R"(}],"mesh")"), false},
        {"fraction of seconds",
         replaced(base, R"("createdAt":"2026-03-14T09:26:53Z")",
                  R"("createdAt":"2026-03-14T09:26:53.250Z")"),
         false},
        {"date as a number",
         replaced(base, R"("createdAt":"2026-03-14T09:26:53Z")", R"("createdAt":795173213)"),
         false},
        {"unknown kind", replaced(base, R"("kind":"object")", R"("kind":"ceiling")"), false},
        {"kind title", replaced(base, R"("kind":"object")", R"("kind":"Object")"), false},
        {"bad UUID", replaced(base, idText, "A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0"), false},
        {"bad Base64", replaced(base, "AACAPwAAAMAAAAA/", "AACAPwAAAMAAAAA"), false},
        {"fractional ticks", replaced(base, R"("ticks":0)", R"("ticks":0.5)"), false},
        {"width as text", replaced(base, R"("width":1920)", R"("width":"1920")"), false},
        {"float beyond 32 bits", replaced(base, R"("fx":1400.5)", R"("fx":1e39)"), false},
        {"pose without values", replaced(base, identityJson, "{}"), false},
        {"not an object", "[1,2,3]", false},
        {"truncated", base.substr(0, base.size() / 2), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // Returning and throwing are both outcomes to check, so each branch compares itself with
        // `reads`. An exception other than HouseError escapes and fails the test.
        try {
            const HouseDocument d = HouseDocument::fromJson(c.json);
            EXPECT_TRUE(c.reads) << c.what;
            EXPECT_EQ(d.id, fixedUuid(1)) << c.what;
            EXPECT_FALSE(d.worldMap) << c.what;
            // Holds for the null case as well: an explicit null reads like a missing key.
            EXPECT_FALSE(d.rooms[0].nativeData) << c.what;
        } catch (const HouseError& e) {
            EXPECT_FALSE(c.reads) << c.what << ": " << e.what();
            EXPECT_FALSE(std::string(e.what()).empty()) << c.what;
        }
    }
}

TEST(HouseJsonTest, MissingKeyIsNamedByTheParser) {
    try {
        HouseDocument::fromJson(replaced(smallHouseJson, R"(,"captureNotes":[])", ""));
        FAIL() << "decoded without captureNotes";
    } catch (const HouseError& e) {
        EXPECT_NE(std::string(e.what()).find("captureNotes"), std::string::npos) << e.what();
    }
}

TEST(HouseSummaryTest, EncodesModifiedAtAsReferenceSeconds) {
    // 9204 days of 86400 s plus 36000 s make 795261600, which is 2026-03-15T10:00:00Z counted from
    // 2001.
    const HouseSummary s = HouseSummary::from(sampleHouse());
    EXPECT_EQ(s.json(), std::string(R"({"id":")") + idText +
                            R"(","name":"Test house","modifiedAt":795261600,"rooms":1,)"
                            R"("objects":1,"hasVideo":true,"isDemo":false})");
    EXPECT_EQ(HouseSummary::fromJson(s.json()), s);
}

TEST(HouseSummaryTest, KeepsFractionsOfSeconds) {
    HouseSummary s = HouseSummary::from(sampleHouse());
    s.modifiedAt += std::chrono::microseconds(123456);
    // The comma ends the searched text, so further digits after the microseconds would fail it.
    EXPECT_NE(s.json().find(R"("modifiedAt":795261600.123456,)"), std::string::npos) << s.json();
    EXPECT_EQ(HouseSummary::fromJson(s.json()), s);
}

TEST(HouseSummaryTest, RefusesMissingKeysAndImpossibleDates) {
    const std::string json = HouseSummary::from(sampleHouse()).json();
    // isDemo is the last key, so removing it with its leading comma leaves well-formed JSON and
    // only the missing key can be the cause.
    EXPECT_THROW(HouseSummary::fromJson(replaced(json, R"(,"isDemo":false)", "")), HouseError);
    // 1e300 is a valid JSON number but is refused as a date. The next check gives the same instant
    // as text, which a summary refuses although a document stores its dates that way.
    EXPECT_THROW(HouseSummary::fromJson(replaced(json, "795261600", "1e300")), HouseError);
    EXPECT_THROW(HouseSummary::fromJson(replaced(json, "795261600", R"("2026-03-15T10:00:00Z")")),
                 HouseError);
}

} // namespace
} // namespace vantrel
