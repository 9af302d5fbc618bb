/*
 * Checks how observations become a room and how several rooms become one structure, including the
 * input each step must refuse. Small helpers make identifiers, walls and observations from a few
 * numbers, so the expected values can be worked out by hand. The structure tests hand finished
 * rooms straight to StructureBuilder, so the two steps are tested apart. Refusals are checked
 * through the PlatformError text, which makes its wording part of the contract.
 */
#include "platform/base/PlatformError.h"
#include "platform/room_capture/RoomBuilder.h"
#include "platform/room_capture/StructureBuilder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace platform::roomcapture {
namespace {

// The fixed last byte keeps the identifier from being all zero even for n = 0, since an empty
// identifier is among the input refused below.
Uuid id(std::uint8_t n) {
    std::array<std::uint8_t, 16> b{};
    b[0] = n;
    b[15] = 0x77;
    return Uuid(b);
}

// A wall `width` wide centred at (x, 1.25, z), facing along ±z, or along ±x
// when `turned`.
CapturedSurface wall(std::uint8_t n, float width, float x, float z, bool turned = false,
                     Confidence c = Confidence::medium) {
    Mat4 t = Mat4::translation({x, 1.25f, z});
    // Multiplying on the right turns the wall about its own centre, so x and z still name that
    // centre: a turned wall 3 wide at z = 1.5 runs from z = 0 to 3.
    if (turned)
        t = t * Mat4::rotation({0, 1, 0}, 1.5707963f);
    return {id(n), SurfaceCategory::wall, {width, 2.5f, 0.1f}, t, c};
}

ObservedElement observed(std::uint8_t n, float fraction, bool object = false) {
    ObservedElement e;
    e.identifier = id(n);
    if (object)
        e.object = ObjectCategory::chair;
    else
        e.surface = SurfaceCategory::wall;
    e.dimensions = {1, 2, 0.1f};
    e.transform = Mat4::translation({0, 1, static_cast<float>(n)});
    e.seenFraction = fraction;
    return e;
}

TEST(RoomBuilder, setsConfidenceBySeenShareAndKeepsEachElementOnce) {
    // The shares fall on both sides of the confidence limits: 0.1 gives low, 0.35 medium, 0.6 and
    // 0.99 high. The last entry repeats id 2 with a full share and must not lift the low
    // confidence of the first.
    CapturedRoomData data{id(1),
                          {observed(2, 0.1f), observed(3, 0.35f), observed(4, 0.99f),
                           observed(5, 0.6f, true), observed(2, 1.0f)}};
    const CapturedRoom room = RoomBuilder().build(data);
    EXPECT_EQ(room.identifier, id(1));
    ASSERT_EQ(room.walls.size(), 3u);
    EXPECT_EQ(room.walls[0].identifier, id(2));
    EXPECT_EQ(room.walls[0].confidence, Confidence::low); // the first report of id 2 counts
    EXPECT_EQ(room.walls[1].confidence, Confidence::medium);
    EXPECT_EQ(room.walls[2].confidence, Confidence::high);
    ASSERT_EQ(room.objects.size(), 1u);
    EXPECT_EQ(room.objects[0].category, ObjectCategory::chair);
    EXPECT_EQ(room.objects[0].confidence, Confidence::high);
    EXPECT_TRUE(room.doors.empty() && room.windows.empty() && room.openings.empty() &&
                room.floors.empty());
}

TEST(RoomBuilder, refusesDataNoCaptureProduces) {
    struct Case {
        const char* name;
        void (*damage)(CapturedRoomData&);
    };
    const Case cases[] = {
        {"no room id",
         [](CapturedRoomData& d) {
             d.identifier = Uuid();
         }},
        {"no element id",
         [](CapturedRoomData& d) {
             d.elements[0].identifier = Uuid();
         }},
        {"both kinds",
         [](CapturedRoomData& d) {
             d.elements[0].object = ObjectCategory::bed;
         }},
        {"neither kind",
         [](CapturedRoomData& d) {
             d.elements[0].surface.reset();
         }},
        {"size NaN",
         [](CapturedRoomData& d) {
             d.elements[0].dimensions.y = NAN;
         }},
        {"negative size",
         [](CapturedRoomData& d) {
             d.elements[0].dimensions.x = -1;
         }},
        {"scaled pose",
         [](CapturedRoomData& d) {
             d.elements[0].transform(0, 0) = 2;
         }},
        {"projective pose",
         [](CapturedRoomData& d) {
             d.elements[0].transform(3, 0) = 0.5f;
         }},
        {"share above one",
         [](CapturedRoomData& d) {
             d.elements[0].seenFraction = 1.5f;
         }},
        {"id of two kinds",
         [](CapturedRoomData& d) {
             // Id 2 is already a wall here, so the same id as an object contradicts it; a repeat
             // of the same kind is merely dropped, as the first test shows.
             d.elements.push_back(observed(2, 0.5f, true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one damage cannot carry over and hide whether the next is
        // refused.
        CapturedRoomData data{id(1), {observed(2, 0.5f), observed(3, 0.5f)}};
        c.damage(data);
        try {
            RoomBuilder().build(data);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& e) {
            // rfind from position 0 can match only at the beginning, so this checks the prefix and
            // leaves the detail after it free.
            EXPECT_EQ(std::string(e.what()).rfind("The captured room data is damaged: ", 0), 0u)
                << e.what();
        }
    }
}

TEST(StructureBuilder, keepsAWallTwoRoomsShareOnce) {
    // Two rooms side by side along x; the wall between them at x = 5.
    CapturedRoom left{{}, id(1)};
    left.walls = {wall(10, 4, 2.5f, 0), wall(11, 3, 5, 1.5f, true, Confidence::medium),
                  wall(12, 4, 2.5f, 3)};
    left.objects = {{id(20),
                     ObjectCategory::sofa,
                     {2, 0.8f, 0.9f},
                     Mat4::translation({1, 0.4f, 1}),
                     Confidence::high}};
    CapturedRoom right{{}, id(2)};
    // The same wall by identifier, seen better from this side; and the
    // same wall again under another identifier (as a service that does not
    // recognise it would), 4 cm off and reaching 0.5 m further.
    right.walls = {wall(11, 3, 5, 1.5f, true, Confidence::high), wall(13, 3, 8, 1.5f, true),
                   wall(14, 3.5f, 5.04f, 1.75f, true, Confidence::low)};
    right.objects = {{id(21),
                      ObjectCategory::bed,
                      {1.6f, 0.5f, 2},
                      Mat4::translation({6.5f, 0.25f, 1}),
                      Confidence::medium}};

    const CapturedRoom rooms[] = {left, right};
    const CapturedStructure s = StructureBuilder().build(rooms);
    EXPECT_EQ(s.rooms, (std::vector<Uuid>{id(1), id(2)}));
    // Walls keep the order of first appearance: three from the left room, then 13 from the right;
    // 14 is absorbed and adds no entry.
    ASSERT_EQ(s.walls.size(), 4u); // 10, 11 (grown by 14), 12, 13
    EXPECT_EQ(s.walls[0].identifier, id(10));
    const CapturedSurface& shared = s.walls[1];
    EXPECT_EQ(shared.identifier, id(11));
    EXPECT_EQ(shared.confidence, Confidence::high);
    // Wall 11 covers z 0 to 3 and wall 14 covers 0 to 3.5, so the union is 3.5 long with its
    // centre at 1.75. Across the wall nothing moves: x stays at 5.0 rather than drifting towards
    // 5.04.
    EXPECT_NEAR(shared.dimensions.x, 3.5f, 1e-4f);
    EXPECT_NEAR(shared.transform.position().z, 1.75f, 1e-4f);
    EXPECT_NEAR(shared.transform.position().x, 5.0f, 1e-4f);
    EXPECT_EQ(s.walls[3].identifier, id(13));
    EXPECT_EQ(s.objects.size(), 2u);

    // Pieces of one room stay apart even where they overlap.
    CapturedRoom one{{}, id(3)};
    // These overlap by 1.8 m and lie 5 cm apart, much like the pair merged above; coming from one
    // room is what keeps them separate.
    one.walls = {wall(30, 2, 1, 0), wall(31, 2, 1.2f, 0.05f)};
    const CapturedRoom single[] = {one};
    EXPECT_EQ(StructureBuilder().build(single).walls.size(), 2u);
}

TEST(StructureBuilder, refusesWhatCannotBeMerged) {
    CapturedRoom a{{}, id(1)};
    a.walls = {wall(10, 4, 2.5f, 0)};
    CapturedRoom b{{}, id(2)};
    b.doors = {wall(10, 1, 2.5f, 0)};
    b.doors[0].category = SurfaceCategory::door;
    // Returns the refusal text, or a word that none of the expected messages equals, so wrongly
    // merged rooms show up as a plain string mismatch.
    const auto message = [](std::span<const CapturedRoom> rooms) {
        try {
            StructureBuilder().build(rooms);
        } catch (const PlatformError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message({}), "There are no rooms to merge into a structure.");
    const CapturedRoom twice[] = {a, a};
    EXPECT_EQ(message(twice), "The room " + id(1).text() + " is given twice for one structure.");
    const CapturedRoom clash[] = {a, b};
    EXPECT_EQ(message(clash), "The rooms do not fit together: element " + id(10).text() +
                                  " is of different kinds in two rooms.");
}

} // namespace
} // namespace platform::roomcapture
