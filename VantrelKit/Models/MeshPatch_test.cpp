/*
 * Checks how mesh patches pack into byte blobs, unpack and are judged valid, and how a video frame
 * turns ticks into seconds. The count test and the validity table start from a four-vertex square
 * and alter its bytes directly. Their offsets follow from 4-byte values, 12 bytes to a vertex and
 * to a triangle.
 */
#include "platform/base/LittleEndian.h"
#include "VantrelKit/Models/MeshPatch.h"
#include "VantrelKit/Models/VideoFrame.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace vantrel {
namespace {

// 48 vertex bytes and 24 triangle bytes; the highest index, 3, is the largest that four vertices
// allow.
MeshPatch square() {
    const std::vector<std::array<float, 3>> positions{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    return MeshPatch::pack(platform::Uuid::random(), positions, indices);
}

TEST(MeshPatchTest, PacksLittleEndianInListOrder) {
    const std::vector<std::array<float, 3>> positions{{1.0f, -2.0f, 0.5f}};
    // The four different bytes of 0x01020304 reveal the byte order. As an index it is far beyond
    // the one vertex, which pack does not check.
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
    // 11 bytes is one short of a further triangle: 35 / 12 still gives 2.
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
    // Byte 20 is the low byte of the last index and byte 23 its high byte, so 0x80 there turns
    // index 3 into 0x80000003. 16 triangle bytes are one triangle and a third.
    const Case cases[] = {
        {"intact", [](MeshPatch&) {}, true},
        {"empty", [](MeshPatch& p) { p.vertices.clear(), p.triangles.clear(); }, true},
        {"13 vertex bytes",
         [](MeshPatch& p) {
             p.vertices.resize(13);
             // Without triangles no index can be out of range, so the 13 bytes alone must cause
             // the refusal.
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
             // Byte 16 starts the y of vertex 1.
             std::memcpy(p.vertices.data() + 16, &nan, 4);
         },
         false},
        {"infinite vertex",
         [](MeshPatch& p) {
             const float inf = -std::numeric_limits<float>::infinity();
             // Byte 44 starts the last float, the z of vertex 3.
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

// Blobs are checked many values at a time with a tail one by one: one bad
// value anywhere, in a block or in the tail, makes the patch invalid.
TEST(MeshPatchTest, ValidityFindsOneBadValueAnywhere) {
    // Each blob has 132 bytes: 128 in blocks of 16, and one last value, number 32, for the tail.
    // The constant has to stay known at compile time, or the braces in `cases` below would narrow.
    const std::size_t count = 11; // 33 floats and 33 indices: 8 blocks of 4 and a tail
    std::vector<std::array<float, 3>> positions(count);
    for (std::size_t v = 0; v < count; ++v)
        positions[v] = {static_cast<float>(v), -1.0f, 1e30f};
    std::vector<std::uint32_t> indices(count * 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint32_t>(i % count);
    const MeshPatch intact = MeshPatch::pack(platform::Uuid::random(), positions, indices);
    ASSERT_TRUE(intact.valid());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t at = 0; at < count * 3; ++at) {
        for (const float bad : {nan, inf, -inf}) {
            MeshPatch patch = intact;
            std::memcpy(patch.vertices.data() + at * 4, &bad, 4);
            EXPECT_FALSE(patch.valid()) << "float " << at << " = " << bad;
        }
        // 0x80000000 and 0xFFFFFFFF would slip through as negative numbers if the comparison were
        // signed.
        const struct {
            std::uint32_t index;
            bool valid;
        } cases[] = {{count - 1, true}, {count, false}, {0x80000000u, false}, {0xFFFFFFFFu, false}};
        for (const auto& c : cases) {
            MeshPatch patch = intact;
            platform::storeLittle32(c.index, patch.triangles.data() + at * 4);
            EXPECT_EQ(patch.valid(), c.valid) << "index " << at << " = " << c.index;
        }
    }
}

TEST(VideoFrameTest, SecondsFromTicks) {
    VideoFrame frame;
    // 90000 ticks for 1.5 s means 60000 per second; the single tick below would give 0 in integer
    // division.
    frame.ticks = 90000;
    EXPECT_DOUBLE_EQ(frame.seconds(), 1.5);
    frame.ticks = 1;
    EXPECT_DOUBLE_EQ(frame.seconds(), 1.0 / 60000);
}

} // namespace
} // namespace vantrel
