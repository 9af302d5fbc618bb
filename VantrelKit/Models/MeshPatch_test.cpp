#include "VantrelKit/Models/MeshPatch.h"
#include "VantrelKit/Models/VideoFrame.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace vantrel {
namespace {

MeshPatch square() {
    const std::vector<std::array<float, 3>> positions{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    return MeshPatch::pack(platform::Uuid::random(), positions, indices);
}

TEST(MeshPatchTest, PacksLittleEndianInListOrder) {
    const std::vector<std::array<float, 3>> positions{{1.0f, -2.0f, 0.5f}};
    const std::vector<std::uint32_t> indices{0, 0x01020304u, 0};
    const MeshPatch patch = MeshPatch::pack(platform::Uuid::random(), positions, indices);
    EXPECT_EQ(patch.vertices, (platform::Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00,
                                               0x00, 0x00, 0x3F}));
    EXPECT_EQ(patch.triangles, (platform::Bytes{0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(patch.pose, Pose());
    EXPECT_EQ(patch.positions(), positions);
    EXPECT_EQ(patch.indices(), indices);
}

TEST(MeshPatchTest, CountsUseWholeRecords) {
    MeshPatch patch = square();
    EXPECT_EQ(patch.vertexCount(), 4u);
    EXPECT_EQ(patch.triangleCount(), 2u);
    patch.vertices.push_back(0);
    patch.triangles.resize(patch.triangles.size() + 11);
    EXPECT_EQ(patch.vertexCount(), 4u);
    EXPECT_EQ(patch.triangleCount(), 2u);
    EXPECT_EQ(patch.positions().size(), 4u);
    EXPECT_EQ(patch.indices().size(), 6u);
}

TEST(MeshPatchTest, Validity) {
    struct Case {
        const char* what;
        void (*damage)(MeshPatch&);
        bool valid;
    };
    const Case cases[] = {
        {"intact", [](MeshPatch&) {}, true},
        {"empty", [](MeshPatch& p) { p.vertices.clear(), p.triangles.clear(); }, true},
        {"13 vertex bytes",
         [](MeshPatch& p) {
             p.vertices.resize(13);
             p.triangles.clear();
         },
         false},
        {"partial triangle", [](MeshPatch& p) { p.triangles.resize(16); }, false},
        {"index equal to vertex count", [](MeshPatch& p) { p.triangles[20] = 4; }, false},
        {"largest index in range", [](MeshPatch& p) { p.triangles[20] = 3; }, true},
        {"index with high byte set", [](MeshPatch& p) { p.triangles[23] = 0x80; }, false},
        {"NaN vertex",
         [](MeshPatch& p) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(p.vertices.data() + 16, &nan, 4);
         },
         false},
        {"infinite vertex",
         [](MeshPatch& p) {
             const float inf = -std::numeric_limits<float>::infinity();
             std::memcpy(p.vertices.data() + 44, &inf, 4);
         },
         false},
        {"invalid pose", [](MeshPatch& p) { p.pose.values.pop_back(); }, false},
    };
    for (const Case& c : cases) {
        MeshPatch patch = square();
        c.damage(patch);
        EXPECT_EQ(patch.valid(), c.valid) << c.what;
    }
}

TEST(VideoFrameTest, SecondsFromTicks) {
    VideoFrame frame;
    frame.ticks = 90000;
    EXPECT_DOUBLE_EQ(frame.seconds(), 1.5);
    frame.ticks = 1;
    EXPECT_DOUBLE_EQ(frame.seconds(), 1.0 / 60000);
}

} // namespace
} // namespace vantrel
