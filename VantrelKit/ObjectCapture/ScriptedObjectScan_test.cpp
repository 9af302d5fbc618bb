#include "platform/depth_session/simulated/Scene.h"
#include "platform/depth_session/simulated/SceneRaycast.h"
#include "platform/files/Files.h"
#include "platform/json/JsonReader.h"
#include "VantrelKit/Models/GeometryMath.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCapture/ObjectCaptureModel.h"
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::depth::sim;
using platform::depth::closestOnTriangle;
using platform::depth::Vec3;

float toLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The colour's share of each channel in linear light: what lighting (one
// factor on all three) leaves unchanged.
Vec3 chromaticity(Vec3 srgb) {
    const Vec3 linear{toLinear(srgb.x), toLinear(srgb.y), toLinear(srgb.z)};
    const float sum = linear.x + linear.y + linear.z;
    return sum > 0 ? linear * (1 / sum) : Vec3{};
}

float largestDifference(Vec3 a, Vec3 b) {
    return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
}

class ScriptedObjectScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::path(::testing::TempDir()) / ("object-scan-" + platform::Uuid::random().text());
        fs::create_directories(base / "tmp");
        store = std::make_unique<ObjectStore>(base / "Objects");
    }
    void TearDown() override {
        store.reset();
        fs::remove_all(base);
    }

    ScriptedObjectScanOptions options(bool colored) {
        ScriptedObjectScanOptions o;
        o.scene = sim::Scene::builtIn("object");
        o.path = ObjectScanPath::aroundVase(6);
        o.colored = colored;
        // Brisk circles, a small picture and four frames a second (two a tick) keep the
        // run to a few seconds; the vase's 3 cm stripes still span about 9
        // pixels.
        o.videoFormat = platform::depth::VideoFormat{320, 240, 4};
        o.temporaryFolder = base / "tmp";
        o.saveObject = [this](const ObjectAsset& asset, const std::optional<fs::path>& images) {
            store->save(asset, images);
        };
        return o;
    }

    fs::path base;
    std::unique_ptr<ObjectStore> store;
};

// A colored scan of the vase: the saved surface is the vase (nothing of the
// table or the room), within 5 mm of the scene's own mesh, and its colours
// are the vase's stripes where the photos saw it.
TEST_F(ScriptedObjectScanTest, ColoredScanOfTheVaseKeepsItsShapeAndStripes) {
    const ScriptedObjectScanResult result = runScriptedObjectScan(options(true));
    const ObjectAsset& saved = result.saved;
    EXPECT_EQ(store->load(saved.id), saved);
    EXPECT_EQ(saved.colorMode, ObjectAsset::colored);
    EXPECT_EQ(saved.coveredDirections, 24);
    EXPECT_GE(saved.photoCount, 20);
    EXPECT_LE(saved.photoCount, ObjectAsset::maxPhotos);
    EXPECT_TRUE(fs::is_empty(base / "tmp")) << "the photo folder is removed once saved";

    const sim::Scene scene = sim::Scene::builtIn("object");
    const sim::SceneSnapshot snapshot = sim::snapshot(scene, 0);
    const auto vaseShape = std::find_if(scene.shapes.begin(), scene.shapes.end(),
                                        [](const sim::Shape& s) { return s.name == "Vase"; });
    ASSERT_NE(vaseShape, scene.shapes.end());
    const sim::SnapshotMesh& vase =
        snapshot.meshes[static_cast<std::size_t>(vaseShape - scene.shapes.begin())];
    EXPECT_EQ(saved.triangleCount(), vase.faces.size()) << "all of the vase and nothing else";

    // The camera records beside the saved photos: one per photo, poses in
    // the region's frame, so the camera stands 0.65 to 0.8 m from the box's
    // centre and looks at it.
    const fs::path images = store->folder(saved.id) / "Images";
    const platform::Bytes text =
        platform::files::readAll(images / ObjectCaptureModel::cameraRecordsFileName);
    const auto document = platform::json::Document::parse(platform::asText(text));
    std::vector<Vec3> photoPositions; // world
    const auto records = document.root().object()["cameras"].array();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(saved.photoCount));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto record = records[i].object();
        EXPECT_TRUE(fs::exists(images / record["file"].string()));
        EXPECT_EQ(record["width"].int64(), 320);
        const auto camera = record["pose"].array();
        ASSERT_EQ(camera.size(), 16u);
        const Vec3 position{camera[12].float32(), camera[13].float32(), camera[14].float32()};
        const Vec3 back{camera[8].float32(), camera[9].float32(), camera[10].float32()};
        // The rings' radii, 0.79 m and 0.70 m, with the keyframes' chords
        // cutting inside by up to 3.4 %.
        EXPECT_GT(length(position), 0.65f);
        EXPECT_LT(length(position), 0.80f);
        EXPECT_GT(dot(normalized(position), back), 0.99f) << "looks at the box's centre";
        const Point3 world = result.region.transform({position.x, position.y, position.z});
        photoPositions.push_back({world.x, world.y, world.z});
    }
    const sim::Texture& texture = vaseShape->texture;
    const Vec3 colourA = chromaticity(texture.colorA), colourB = chromaticity(texture.colorB);
    double distanceSum = 0;
    std::size_t vertices = 0, judged = 0, matching = 0, unseen = 0;
    // unseen: no photo saw the vertex squarely, or it touches the table
    double errorSum = 0;
    for (std::size_t p = 0; p < saved.mesh.size(); ++p) {
        const auto positions = saved.mesh[p].positions();
        ASSERT_EQ(saved.vertexColors[p].size(), positions.size() * 12);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Point3 world =
                result.region.transform({positions[i][0], positions[i][1], positions[i][2]});
            const Vec3 point{world.x, world.y, world.z};
            float nearest = std::numeric_limits<float>::infinity();
            for (const auto& f : vase.faces)
                nearest =
                    std::min(nearest, length(point - closestOnTriangle(point, vase.positions[f[0]],
                                                                       vase.positions[f[1]],
                                                                       vase.positions[f[2]])));
            distanceSum += nearest;
            ++vertices;

            float rgb[3];
            std::memcpy(rgb, saved.vertexColors[p].data() + i * 12, sizeof rgb);
            // The colours make no claim where no photo saw the surface: the
            // grey of vertices outside every photo, and points that every
            // photo sees edge-on or not at all (the vase's foot, under its
            // belly), which take the colour of whatever is in front.
            std::vector<Vec3> normals; // of the vase's faces around the vertex
            for (const auto& f : vase.faces)
                if (std::any_of(f.begin(), f.end(), [&](std::uint32_t k) {
                        return length(vase.positions[k] - point) < 1e-4f;
                    }))
                    normals.push_back(
                        normalized(cross(vase.positions[f[1]] - vase.positions[f[0]],
                                         vase.positions[f[2]] - vase.positions[f[0]])));
            const bool visible =
                std::any_of(photoPositions.begin(), photoPositions.end(), [&](Vec3 eye) {
                    const Vec3 towards = normalized(eye - point);
                    const bool facing = std::any_of(normals.begin(), normals.end(),
                                                    [&](Vec3 n) { return dot(n, towards) > 0.2f; });
                    const auto hit = sim::raycast(snapshot, eye, point - eye);
                    return facing && hit && hit->distance > length(point - eye) - 0.001f;
                });
            // Where the vase stands on the table a pixel holds either
            // surface; the table's white is as near the light stripes as
            // they are to each other.
            bool touching = false;
            for (const sim::SnapshotMesh& other : snapshot.meshes)
                if (&other != &vase)
                    for (const auto& f : other.faces)
                        touching =
                            touching ||
                            length(point - closestOnTriangle(point, other.positions[f[0]],
                                                             other.positions[f[1]],
                                                             other.positions[f[2]])) < 0.002f;
            if (!visible || touching || (rgb[0] == rgb[1] && rgb[1] == rgb[2])) {
                ++unseen;
                continue;
            }
            // The stripe under the vertex, from every copy the scene's box
            // mapping made of it; copies that disagree, or a stripe edge
            // nearer than a tenth of a period (3 mm), leave it unjudged.
            std::optional<bool> stripeB;
            bool clear = true;
            for (std::size_t k = 0; k < vase.positions.size(); ++k) {
                if (length(vase.positions[k] - point) > 1e-4f)
                    continue;
                const float s = vase.surfaceCoordinates[k].x / texture.scale;
                const float r = s - std::floor(s);
                const float edge = std::min({r, std::abs(r - 0.5f), 1 - r});
                const bool b = r >= 0.5f;
                if (edge < 0.1f || (stripeB && *stripeB != b))
                    clear = false;
                stripeB = b;
            }
            if (!stripeB || !clear)
                continue;
            const Vec3 measured = chromaticity({rgb[0], rgb[1], rgb[2]});
            const Vec3 expected = *stripeB ? colourB : colourA;
            const Vec3 other = *stripeB ? colourA : colourB;
            ++judged;
            errorSum += largestDifference(measured, expected);
            if (largestDifference(measured, expected) < largestDifference(measured, other))
                ++matching;
        }
    }
    const double meanDistance = distanceSum / static_cast<double>(vertices);
    const double matchingShare = static_cast<double>(matching) / static_cast<double>(judged);
    const double meanError = errorSum / static_cast<double>(judged);
    std::cout << "vertices " << vertices << ", mean distance to the vase " << meanDistance * 1000
              << " mm; colours judged " << judged << ", unseen " << unseen
              << ", nearer the right stripe " << matchingShare * 100
              << " %, mean chromaticity error " << meanError << "\n";
    EXPECT_LT(meanDistance, 0.005);
    EXPECT_GT(judged, vertices / 5);
    EXPECT_GT(matchingShare, 0.95);
    EXPECT_LT(meanError, 0.05);
}

TEST(ObjectScanPath, PathFilesAreCheckedKeyByKey) {
    const ObjectScanPath path = ObjectScanPath::parse(
        R"({"positioning": 1.5, "distance": 0.7, "size": [0.3, 0.4, 0.3], "keys": [
            {"time": 0, "position": [0, 1, 1], "lookAt": [0, 1, 0]},
            {"time": 4, "position": [1, 1, 0], "lookAt": [0, 1, 0]}]})");
    EXPECT_EQ(path.positioning, 1.5);
    EXPECT_EQ(path.distance, 0.7);
    EXPECT_EQ(path.end(), 4);
    ASSERT_TRUE(path.size);
    EXPECT_FLOAT_EQ(path.size->y, 0.4f);

    const struct {
        const char* json;
        const char* names;
    } broken[] = {
        {R"({"keys": []})", "keys"},
        {R"({"keys": [{"time": 0, "position": [0, 1, 1]}]})", "keys"},
        {R"({"positioning": -1, "keys": [{"time": 0, "position": [0, 1, 1]}]})", "positioning"},
        {R"({"size": [1, 0, 1], "keys": [{"time": 0, "position": [0, 1, 1]}]})", "size"},
        {R"({"distance": 0.8, "speed": 2, "keys": []})", "speed"},
    };
    for (const auto& c : broken) {
        try {
            ObjectScanPath::parse(c.json);
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace vantrel
