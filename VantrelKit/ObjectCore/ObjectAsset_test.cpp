/*
 * Pins down the JSON form, the validation rules and the triangle count of an object scan, and the
 * summary derived from it. Each test starts from the same sample object, whose single patch has 4
 * vertices and 2 triangles, and changes only what it examines. The expected vertex, byte and
 * triangle numbers below all depend on that sample, so changing it means recalculating them.
 */
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"
#include "VantrelKit/ObjectCore/ObjectSummary.h"
#include "VantrelKit/ObjectCore/TestObjects.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vantrel {
namespace {

using testing::colorBlob;
using testing::fanPatch;
using testing::sampleObject;

// Returns the empty string when validation passes, so valid and failing cases can share one table.
std::string validationMessage(const ObjectAsset& asset) {
    try {
        asset.validate();
    } catch (const HouseError& error) {
        return error.what();
    }
    return "";
}

// Asserts that the keys appear in this order in the text.
void expectKeyOrder(const std::string& json, const std::vector<std::string>& keys) {
    // Zero works as the start because the opening brace sits at position 0, which puts even the
    // first key at 1 or later.
    std::size_t previous = 0;
    for (const std::string& key : keys) {
        // The quotes and colon keep a key from matching inside a longer key or a plain value. Only
        // the first match counts, so a key that also occurs inside a patch is found at its
        // earliest place.
        const std::size_t at = json.find("\"" + key + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, previous) << key;
        previous = at;
    }
}

TEST(ObjectAsset, JsonKeepsEveryFieldInTableOrder) {
    ObjectAsset asset = sampleObject();
    // The second patch has 3 vertices and a pose that is not the identity, so the comparison at
    // the end also covers a moved patch and blobs of different lengths.
    asset.mesh.push_back(fanPatch(101, 3, testing::translation(1, 2, 3)));
    // Three floats per vertex: 12 for the 4 vertices of the sample's patch and 9 for the 3 of the
    // added one.
    asset.vertexColors = {colorBlob(std::vector<float>(12, 0.25f)),
                          colorBlob(std::vector<float>(9, 1.0f))};
    asset.colorMode = std::string(ObjectAsset::colored);
    asset.hasPhotoModel = true;
    asset.isDemo = true;

    const std::string json = asset.json();
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(json.rfind("{\"id\":\"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A001\",\"name\":\"Blue vase\","
                         "\"createdAt\":\"2026-03-04T05:06:07Z\",\"mesh\":[",
                         0),
              0u);
    expectKeyOrder(json, {"id", "name", "createdAt", "mesh", "colorMode", "vertexColors",
                          "photoCount", "coveredDirections", "hasPhotoModel", "isDemo", "notes"});
    EXPECT_NE(json.find("\"photoCount\":3,\"coveredDirections\":17,\"hasPhotoModel\":true,"
                        "\"isDemo\":true,\"notes\":[\"first\",\"second \\\"quoted\\\"\"]}"),
              std::string::npos);
    // Comparing whole objects catches a field that is written but not read back, which the text
    // checks above cannot see.
    EXPECT_EQ(ObjectAsset::fromJson(json), asset);
}

TEST(ObjectAsset, ReadingNeedsEveryKeyButNotTheirOrder) {
    const ObjectAsset asset = sampleObject();
    const std::string json = asset.json();
    for (const char* key :
         {"id", "name", "createdAt", "mesh", "colorMode", "vertexColors", "photoCount",
          "coveredDirections", "hasPhotoModel", "isDemo", "notes"}) {
        // Renaming the key leaves valid JSON without it.
        std::string damaged = json;
        const std::string quoted = std::string("\"") + key + "\":";
        damaged.replace(damaged.find(quoted), quoted.size(), std::string("\"x") + key + "\":");
        EXPECT_THROW(ObjectAsset::fromJson(damaged), HouseError) << key;
    }
    // The keys stand in reverse order and the id is in lower case, yet it must equal the id that
    // is written in capitals. The empty mesh would fail validate, which shows that reading does
    // not validate.
    const std::string reordered =
        "{\"notes\":[],\"isDemo\":false,\"hasPhotoModel\":false,\"coveredDirections\":0,"
        "\"photoCount\":0,\"vertexColors\":[],\"colorMode\":\"Pure LiDAR\",\"mesh\":[],"
        "\"createdAt\":\"2026-03-04T05:06:07Z\",\"name\":\"n\","
        "\"id\":\"a0a0a0a0-a0a0-a0a0-a0a0-a0a0a0a0a001\"}";
    const ObjectAsset read = ObjectAsset::fromJson(reordered);
    EXPECT_EQ(read.id, testing::fixedUuid(1));
    EXPECT_EQ(read.name, "n");
    // Text that breaks off in the middle is a syntax error and must arrive as the same exception
    // type as a missing key.
    EXPECT_THROW(ObjectAsset::fromJson("{\"id\":"), HouseError);
}

TEST(ObjectAsset, ValidationFailsWithTheFirstFailingRule) {
    const std::string records = "The house contains invalid or duplicate records.";
    const std::string incomplete = "The object scan is incomplete.";
    const std::string colors = "The object contains invalid colors.";
    // The returned function keeps its own copy of the floats, because it runs later, in the loop
    // over the cases, when the parameter is gone.
    auto colored = [](std::vector<float> first) {
        return [first](ObjectAsset& a) {
            a.vertexColors = {colorBlob(first)};
        };
    };
    std::vector<float> fine(12, 0.5f);
    // Changes one of the 12 floats. The index is vertex × 3 + channel, so 5 is the blue of vertex
    // 1 and 11 the blue of the last vertex, which proves that the check reaches the end of the
    // blob.
    auto with = [&](std::size_t index, float value) {
        std::vector<float> values = fine;
        values[index] = value;
        return values;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        std::function<void(ObjectAsset&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        {"valid as made", [](ObjectAsset&) {}, ""},
        {"empty name", [](ObjectAsset& a) { a.name.clear(); }, records},
        {"name of 500 characters", [](ObjectAsset& a) { a.name = std::string(500, 'x'); }, ""},
        {"name of 501 characters", [](ObjectAsset& a) { a.name = std::string(501, 'x'); }, records},
        {"duplicate patch ids", [](ObjectAsset& a) { a.mesh.push_back(a.mesh[0]); }, records},
        {"damaged patch", [](ObjectAsset& a) { a.mesh[0].triangles.back() = 9; },
         "A surface mesh is damaged."},
        {"no mesh", [](ObjectAsset& a) { a.mesh.clear(); }, incomplete},
        {"no triangle", [](ObjectAsset& a) { a.mesh[0].triangles.clear(); }, incomplete},
        {"200 photos", [](ObjectAsset& a) { a.photoCount = 200; }, ""},
        {"201 photos", [](ObjectAsset& a) { a.photoCount = 201; }, incomplete},
        {"colours in range", colored(with(5, 1.0f)), ""},
        {"two blobs for one patch",
         [&](ObjectAsset& a) {
             // Each blob has the right size for the patch, so only their number can be at fault.
             a.vertexColors = {colorBlob(fine), colorBlob(fine)};
         },
         incomplete},
        {"blob one byte short",
         [&](ObjectAsset& a) {
             a.vertexColors = {colorBlob(fine)};
             // Leaves 47 bytes where 4 vertices need 48.
             a.vertexColors[0].pop_back();
         },
         incomplete},
        {"colour just above 1", colored(with(7, std::nextafter(1.0f, 2.0f))), colors},
        {"colour below 0", colored(with(0, -0.001f)), colors},
        {"colour not a number", colored(with(11, nan)), colors},
        {"damaged patch before bad colours",
         [&](ObjectAsset& a) {
             // Both the mesh and the colours are broken here; the expected message shows that the
             // mesh rules are applied first.
             a.mesh[0].triangles.back() = 9;
             a.vertexColors = {colorBlob(with(0, nan))};
         },
         "A surface mesh is damaged."},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one change from leaking into the next.
        ObjectAsset asset = sampleObject();
        c.change(asset);
        EXPECT_EQ(validationMessage(asset), c.message) << c.what;
    }
}

TEST(ObjectAsset, TriangleCountAddsUpThePatches) {
    ObjectAsset asset = sampleObject();
    asset.mesh.push_back(fanPatch(101, 7));
    // A fan of 7 vertices has 7 − 2 = 5 triangles, added to the 2 of the sample.
    EXPECT_EQ(asset.triangleCount(), 2u + 5u);
}

TEST(ObjectSummary, MadeFromTheAssetAndKeptInJson) {
    ObjectAsset asset = sampleObject();
    asset.mesh.push_back(fanPatch(101, 5));
    asset.isDemo = true;
    const ObjectSummary summary = ObjectSummary::from(asset);
    // The sample's 2 triangles plus the 3 of a fan with 5 vertices.
    EXPECT_EQ(summary.triangleCount, 5);
    EXPECT_EQ(summary.json(),
              "{\"id\":\"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A001\",\"name\":\"Blue vase\","
              "\"createdAt\":\"2026-03-04T05:06:07Z\",\"triangleCount\":5,"
              "\"colorMode\":\"Pure LiDAR\",\"isDemo\":true}");
    EXPECT_EQ(ObjectSummary::fromJson(summary.json()), summary);
    EXPECT_THROW(ObjectSummary::fromJson("{\"id\":\"A0A0A0A0-A0A0-A0A0-A0A0-A0A0A0A0A001\"}"),
                 HouseError);
}

} // namespace
} // namespace vantrel
