/*
 * Checks the snapshot rule at two levels: whole frames go through takeMeshSnapshot into a real
 * patch map, while budget limits are tried on planMeshSnapshot with bare counts, so millions of
 * vertices need no buffers. Small helpers build anchors that convert without error, and the tests
 * damage or inflate them where they need a refusal. Patches and limit flag are carried from one
 * call to the next, so the order of calls within a test matters.
 */
#include "VantrelKit/Capture/MeshSnapshot.h"
#include "VantrelKit/Models/HouseError.h"

#include <cstring>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using platform::depth::DepthFrame;
using platform::depth::MeshAnchor;

// The same n gives the same id again, which is how a later frame refers to an anchor stored
// earlier; different n give different ids.
platform::Uuid id(std::uint8_t n) {
    std::array<std::uint8_t, 16> b{};
    b[0] = n;
    b[15] = 0x44;
    return platform::Uuid(b);
}

// A fan of `triangles` triangles over triangles + 2 vertices, 4-byte indices.
std::shared_ptr<const MeshAnchor> fan(std::uint8_t n, std::size_t triangles, float x = 0) {
    // With 2 triangles this makes 4 vertices, the faces (0, 1, 2) and (0, 2, 3), and 24 bytes of
    // faces. The counts must match the buffer sizes, or RoomConversion::mesh refuses the anchor.
    auto a = std::make_shared<MeshAnchor>();
    a->id = id(n);
    a->transform = platform::depth::Mat4::translation({x, 0, 0});
    a->vertexCount = triangles + 2;
    a->vertexStride = 12;
    a->vertices.resize(a->vertexCount * 12);
    for (std::size_t v = 0; v < a->vertexCount; ++v) {
        const float xyz[3] = {static_cast<float>(v), static_cast<float>(v % 2), 0};
        std::memcpy(a->vertices.data() + v * 12, xyz, 12);
    }
    a->faceCount = triangles;
    a->bytesPerIndex = 4;
    a->faces.resize(triangles * 12);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t f[3] = {0, static_cast<std::uint32_t>(t + 1),
                                    static_cast<std::uint32_t>(t + 2)};
        std::memcpy(a->faces.data() + t * 12, f, 12);
    }
    return a;
}

DepthFrame frameWith(std::vector<std::shared_ptr<const MeshAnchor>> anchors) {
    DepthFrame frame;
    frame.anchors = std::move(anchors);
    return frame;
}

TEST(MeshSnapshot, storesReplacesAndDropsPatchesAsTheFrameChanges) {
    StoredPatches patches;
    bool limit = false;
    EXPECT_EQ(takeMeshSnapshot(nullptr, patches, limit), std::nullopt);
    const DepthFrame empty;
    EXPECT_EQ(takeMeshSnapshot(&empty, patches, limit), std::nullopt);

    const DepthFrame first = frameWith({fan(1, 2), fan(2, 3)});
    EXPECT_EQ(takeMeshSnapshot(&first, patches, limit), 2u);
    EXPECT_EQ(patches.at(id(2)).triangleCount(), 3u);

    // Anchor 1 grew, anchor 2 is gone, anchor 3 is new.
    const DepthFrame second = frameWith({fan(3, 1), fan(1, 5, 2.0f)});
    // Two patches again, but not the same two: 2 is erased, 3 is added and 1 is replaced, so the
    // checks below look at ids and contents as well as the number.
    EXPECT_EQ(takeMeshSnapshot(&second, patches, limit), 2u);
    EXPECT_FALSE(patches.count(id(2)));
    EXPECT_EQ(patches.at(id(1)).triangleCount(), 5u);
    EXPECT_EQ(patches.at(id(1)).pose.position().x, 2.0f);
    EXPECT_FALSE(limit);

    // A damaged anchor changes nothing.
    auto broken = std::make_shared<MeshAnchor>(*fan(4, 2));
    // Two faces of three 4-byte indices need 24 bytes, so 5 bytes are too few. Anchor 3 ahead of
    // it is intact, and stored patch 1 is missing from this frame, so the comparison below also
    // shows that neither a replacement nor an erasure happened before the throw.
    broken->faces.resize(5);
    const DepthFrame damaged = frameWith({fan(3, 1), broken});
    const StoredPatches before = patches;
    EXPECT_THROW(takeMeshSnapshot(&damaged, patches, limit), HouseError);
    EXPECT_EQ(patches, before);
}

TEST(MeshSnapshot, budgetStopsTheSnapshotAtTheFirstAnchorThatWouldPassIt) {
    struct Case {
        const char* name;
        std::vector<MeshSize> stored;
        std::vector<MeshSize> anchors;
        std::vector<std::size_t> taken;
        std::vector<std::uint8_t> dropped;
        bool limit;
    };
    // The limits themselves still fit. In the second case 1,500,000 + 500,001 is one vertex too
    // many, and anchor 3 is left out although it would fit by itself. In the bytes case the first
    // anchor takes 4,900,000 * 12 = 58,800,000 bytes and the second adds 1,200,012, which gives
    // 60,000,012. In the replacement case patch 9 goes first, then patch 1 shrinks from 1,500,000
    // vertices to 100, so anchor 2 brings the total to 1,800,100.
    const Case cases[] = {
        {"fits exactly",
         {},
         {{id(1), 1'000'000, 1'000'000}, {id(2), 1'000'000, 1'000'000}},
         {0, 1},
         {},
         false},
        {"vertices pass 2,000,000",
         {},
         {{id(1), 1'500'000, 10}, {id(2), 500'001, 10}, {id(3), 1, 1}},
         {0},
         {},
         true},
        {"triangles pass 4,000,000", {}, {{id(1), 10, 4'000'001}}, {}, {}, true},
        {"bytes pass 60,000,000 within both counts",
         {},
         {{id(1), 1'900'000, 3'000'000}, {id(2), 0, 100'001}},
         {0},
         {},
         true},
        {"a replaced patch frees its share",
         {{id(1), 1'500'000, 100}, {id(9), 400'000, 100}},
         {{id(1), 100, 100}, {id(2), 1'800'000, 100}},
         {0, 1},
         {9},
         false},
        {"a gone patch frees its share",
         {{id(9), 1'900'000, 100}},
         {{id(2), 1'900'000, 100}},
         {0},
         {9},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshotPlan plan = planMeshSnapshot(c.anchors, c.stored);
        EXPECT_EQ(plan.taken, c.taken);
        std::vector<platform::Uuid> dropped;
        for (const std::uint8_t n : c.dropped)
            dropped.push_back(id(n));
        EXPECT_EQ(plan.dropped, dropped);
        EXPECT_EQ(plan.limitReached, c.limit);
    }
}

TEST(MeshSnapshot, onceTheLimitIsReachedLaterSnapshotsDoNothing) {
    StoredPatches patches;
    bool limit = false;
    // Two small anchors, then one that passes the triangle budget by itself
    // (never converted, so its counts alone are enough).
    auto huge = std::make_shared<MeshAnchor>();
    huge->id = id(3);
    huge->vertexCount = 3;
    huge->faceCount = 4'000'001;
    const DepthFrame frame = frameWith({fan(1, 2), fan(2, 2), huge, fan(4, 2)});
    EXPECT_EQ(takeMeshSnapshot(&frame, patches, limit), 2u);
    EXPECT_TRUE(limit);
    EXPECT_TRUE(patches.count(id(2)) && !patches.count(id(4)));
    const DepthFrame later = frameWith({fan(5, 1)});
    // Without the early return this frame would erase patches 1 and 2, whose anchors it lacks, and
    // store 5; the unchanged size shows that erasing stops too.
    EXPECT_EQ(takeMeshSnapshot(&later, patches, limit), std::nullopt);
    EXPECT_EQ(patches.size(), 2u);
}

} // namespace
} // namespace vantrel
