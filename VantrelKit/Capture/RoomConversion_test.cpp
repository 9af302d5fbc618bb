/*
 * Checks RoomConversion against hand-built input, so no camera or room-capture service is needed.
 * Small builders make objects, surfaces and a two-triangle mesh anchor from a number or a layout,
 * and each expected value can be worked out from the call that made it. The item tests compare
 * names, order, ownership and the skipping of repeated identifiers. The mesh tests read a patch
 * back through its own accessors, then damage one property of an anchor at a time and expect a
 * refusal.
 */
#include "platform/base/LittleEndian.h"
#include "VantrelKit/Capture/RoomConversion.h"
#include "VantrelKit/Models/HouseError.h"

#include <cstring>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace rc = platform::roomcapture;
using platform::depth::Mat4;

// Only the first byte carries n, so equal numbers give equal identifiers and different numbers
// never collide. A test reports an element twice simply by repeating its number.
platform::Uuid id(std::uint8_t n) {
    std::array<std::uint8_t, 16> b{};
    b[0] = n;
    b[15] = 0x33;
    return platform::Uuid(b);
}

rc::CapturedObject object(std::uint8_t n, rc::ObjectCategory c,
                          rc::Confidence conf = rc::Confidence::high) {
    // The third dimension and the x position grow with n, so a mix-up between objects would show:
    // object 3 has 0.5 + 3 = 3.5 and stands at x = 3.
    return {id(n), c, {0.5f, 0.9f, 0.5f + n}, Mat4::translation({float(n), 0.45f, 2}), conf};
}

rc::CapturedSurface surface(std::uint8_t n, rc::SurfaceCategory c,
                            rc::Confidence conf = rc::Confidence::medium) {
    return {id(n), c, {3, 2.5f, 0.1f}, Mat4::translation({0, 1.25f, float(n)}), conf};
}

TEST(RoomConversion, namesItemsByCategoryCountsWithinOneCall) {
    using C = rc::ObjectCategory;
    using S = rc::SurfaceCategory;
    const std::vector<rc::CapturedObject> objects{
        object(1, C::chair), object(2, C::table, rc::Confidence::low),
        object(3, C::chair), object(4, C::washerDryer, rc::Confidence::medium),
        object(5, C::other), object(1, C::chair)}; // reported twice
    const std::vector<rc::CapturedSurface> walls{surface(10, S::wall), surface(11, S::wall),
                                                 surface(12, S::wall)};
    const std::vector<rc::CapturedSurface> doors{surface(13, S::door)};
    const std::vector<rc::CapturedSurface> windows{surface(14, S::window)};
    const std::vector<rc::CapturedSurface> openings{surface(15, S::opening)};
    // Surface 10 was already given as a wall, so its second appearance among the floors must add
    // nothing: identifiers are remembered across the lists of a call, not per list.
    const std::vector<rc::CapturedSurface> floors{surface(16, S::floor), surface(10, S::wall)};
    const RoomOwnership owners{{id(1), id(100)}, {id(10), id(100)}, {id(16), id(101)}};

    const std::vector<HouseItem> items =
        RoomConversion::items(objects, walls, doors, windows, openings, floors, owners);

    struct Expected {
        std::uint8_t id;
        const char* name;
        const char* category;
        ItemKind kind;
        const char* confidence;
        std::optional<std::uint8_t> room;
    };
    const Expected expected[] = {
        {1, "Chair 1", "Chair", ItemKind::object, "High", 100},
        {2, "Table 1", "Table", ItemKind::object, "Low", std::nullopt},
        {3, "Chair 2", "Chair", ItemKind::object, "High", std::nullopt},
        {4, "Washer / dryer 1", "Washer / dryer", ItemKind::object, "Medium", std::nullopt},
        {5, "Object 1", "Object", ItemKind::object, "High", std::nullopt},
        {10, "Wall 1", "Wall", ItemKind::wall, "Medium", 100},
        {11, "Wall 2", "Wall", ItemKind::wall, "Medium", std::nullopt},
        {12, "Wall 3", "Wall", ItemKind::wall, "Medium", std::nullopt},
        {13, "Door 1", "Door", ItemKind::door, "Medium", std::nullopt},
        {14, "Window 1", "Window", ItemKind::window, "Medium", std::nullopt},
        {15, "Opening 1", "Opening", ItemKind::opening, "Medium", std::nullopt},
        {16, "Floor 1", "Floor", ItemKind::floor, "Medium", 101},
    };
    // The input holds 6 objects and 8 surfaces; the two repeats leave 12 records. A mismatch has
    // to end the test here, because the loop uses the size of `items` to index `expected`.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const HouseItem& item = items[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(item.id, id(e.id));
        EXPECT_EQ(item.name, e.name);
        EXPECT_EQ(item.category, e.category);
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_EQ(item.confidence, e.confidence);
        EXPECT_EQ(item.roomID, e.room ? std::optional(id(*e.room)) : std::nullopt);
        EXPECT_EQ(item.source, "roomplan");
        EXPECT_EQ(item.notes, "");
    }
    // Sizes and poses pass through unchanged.
    EXPECT_EQ(items[2].dimensions, (Point3{0.5f, 0.9f, 3.5f}));
    EXPECT_EQ(items[2].pose, Pose(Mat4::translation({3, 0.45f, 2}).m));

    // A new call counts from 1 again.
    const auto again =
        RoomConversion::items(std::span(objects).subspan(2, 1), {}, {}, {}, {}, {}, {});
    // The span holds only object 3, which was "Chair 2" in the full call.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, "Chair 1");
}

TEST(RoomConversion, namesEveryCategoryAndConfidence) {
    using C = rc::ObjectCategory;
    // The last entry lies outside the enumeration and must fall back to the same name as `other`.
    const std::pair<C, const char*> names[] = {{C::storage, "Storage"},
                                               {C::refrigerator, "Refrigerator"},
                                               {C::stove, "Stove"},
                                               {C::bed, "Bed"},
                                               {C::sink, "Sink"},
                                               {C::washerDryer, "Washer / dryer"},
                                               {C::toilet, "Toilet"},
                                               {C::bathtub, "Bathtub"},
                                               {C::oven, "Oven"},
                                               {C::dishwasher, "Dishwasher"},
                                               {C::table, "Table"},
                                               {C::sofa, "Sofa"},
                                               {C::chair, "Chair"},
                                               {C::fireplace, "Fireplace"},
                                               {C::television, "Television"},
                                               {C::stairs, "Stairs"},
                                               {C::other, "Object"},
                                               {static_cast<C>(99), "Object"}};
    for (const auto& [category, name] : names)
        EXPECT_EQ(categoryName(category), name);
    EXPECT_EQ(confidenceText(rc::Confidence::high), "High");
    EXPECT_EQ(confidenceText(rc::Confidence::medium), "Medium");
    EXPECT_EQ(confidenceText(rc::Confidence::low), "Low");
    EXPECT_EQ(confidenceText(static_cast<rc::Confidence>(7)), "Unknown");
}

// An anchor of two triangles over four vertices in the given layout.
platform::depth::MeshAnchor anchor(std::size_t stride, int indexBytes) {
    platform::depth::MeshAnchor a;
    a.id = id(40);
    a.transform = Mat4::translation({1, 2, 3});
    const float xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
    a.vertexCount = 4;
    a.vertexStride = stride;
    a.vertices.assign(4 * stride, 0xEE); // padding bytes must not leak
    for (std::size_t v = 0; v < 4; ++v)
        std::memcpy(a.vertices.data() + v * stride, xyz[v], 12);
    const std::uint32_t faces[6] = {0, 1, 2, 0, 2, 3};
    a.faceCount = 2;
    a.bytesPerIndex = indexBytes;
    a.faces.resize(6 * static_cast<std::size_t>(indexBytes));
    for (std::size_t i = 0; i < 6; ++i) {
        // Any width but 2 is written as 4 bytes. A width of 3 would run past the buffer sized
        // above, so the 3-byte case changes the field after the anchor is built.
        if (indexBytes == 2)
            platform::storeLittle16(static_cast<std::uint16_t>(faces[i]), a.faces.data() + 2 * i);
        else
            platform::storeLittle32(faces[i], a.faces.data() + 4 * i);
    }
    return a;
}

TEST(RoomConversion, copiesMeshAnchorsIntoTwelveByteVerticesAndFourByteIndices) {
    const std::vector<std::array<float, 3>> positions{
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    // Both strides are paired with both index widths, and all four layouts must give the same
    // patch.
    for (const auto& [stride, width] :
         {std::pair<std::size_t, int>{12, 4}, {16, 2}, {16, 4}, {12, 2}}) {
        SCOPED_TRACE(std::to_string(stride) + "-byte stride, " + std::to_string(width) +
                     "-byte indices");
        const MeshPatch patch = RoomConversion::mesh(anchor(stride, width));
        EXPECT_EQ(patch.id, id(40));
        EXPECT_EQ(patch.pose, Pose(Mat4::translation({1, 2, 3}).m));
        EXPECT_EQ(patch.vertices.size(), 4u * 12);
        EXPECT_EQ(patch.triangles.size(), 2u * 12);
        EXPECT_EQ(patch.positions(), positions);
        EXPECT_EQ(patch.indices(), indices);
        EXPECT_TRUE(patch.valid());
    }
    // Index values above 255 survive widening (both bytes are read).
    auto wide = anchor(16, 2);
    // Stored low byte first as 02 01, so reading one byte would give 2 instead of 258. The anchor
    // has only four vertices, so the index alone is checked here, not the patch's validity.
    platform::storeLittle16(0x0102, wide.faces.data());
    EXPECT_EQ(RoomConversion::mesh(wide).indices()[0], 0x0102u);
}

TEST(RoomConversion, refusesMeshAnchorsWhoseBuffersDoNotMatchTheirCounts) {
    const std::pair<const char*, void (*)(platform::depth::MeshAnchor&)> cases[] = {
        {"short vertices",
         [](auto& a) {
             // 63 bytes where four 16-byte strides take 64. The last coordinates end at byte 60,
             // so the padding after the last vertex is required too.
             a.vertices.resize(a.vertices.size() - 1);
         }},
        {"short faces",
         [](auto& a) {
             a.faces.resize(a.faces.size() - 1);
         }},
        {"stride below 12",
         [](auto& a) {
             // The buffer keeps its 64 bytes, more than 4 x 8, so a length check alone would
             // accept this; the stride itself has to be compared with the 12 bytes of a position.
             a.vertexStride = 8;
         }},
        {"3-byte indices",
         [](auto& a) {
             a.bytesPerIndex = 3;
         }},
        {"huge count",
         [](auto& a) {
             // Multiplied by the 16-byte stride this count no longer fits in size_t, so the
             // refusal must hold even where the product would wrap.
             a.vertexCount = SIZE_MAX / 4;
         }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        // A fresh anchor for each case keeps the damage from adding up; undamaged, this layout is
        // accepted by the test above.
        auto a = anchor(16, 2);
        damage(a);
        EXPECT_THROW(RoomConversion::mesh(a), HouseError);
    }
}

} // namespace
} // namespace vantrel
