/*
 * Checks that encoded rooms and structures decode to equal values, and that damaged bytes are
 * refused with the exact message expected. The damaged cases mostly start from one encoded sample
 * room, changed at fixed offsets or cut short, so the sample's objects and walls must stay in step
 * with those offsets. Copies changed through the two helper lambdas get a fresh checksum, which
 * leaves the altered field as their only fault.
 */
#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"
#include "platform/room_capture/RoomCaptureCoding.h"

#include <bit>
#include <functional>
#include <gtest/gtest.h>

namespace platform::roomcapture {
namespace {

// Different n give different identifiers, and the non-zero last byte makes a lost or shifted tail
// show in a comparison.
Uuid id(std::uint8_t n) {
    std::array<std::uint8_t, 16> b{};
    b[0] = n;
    b[15] = 0x5A;
    return Uuid(b);
}

// Size and pose depend on n, so that swapped elements compare unequal: n = 4 gives a width of 8 m,
// z = -1 and an angle of 1.2. The pose stays a rotation with a translation, which decoding
// requires.
CapturedSurface surface(std::uint8_t n, SurfaceCategory c, Confidence conf) {
    return {id(n),
            c,
            {4.0f + n, 2.5f, 0.1f},
            Mat4::translation({1.5f, 1.25f, -0.25f * n}) * Mat4::rotation({0, 1, 0}, 0.3f * n),
            conf};
}

// Fills all six lists. The two objects take bytes 28 to 215, which puts the wall count at 216; the
// case truncated in the walls relies on this.
CapturedRoom sampleRoom() {
    CapturedRoom room;
    room.identifier = id(1);
    room.objects = {{id(2),
                     ObjectCategory::washerDryer,
                     {0.6f, 0.85f, 0.6f},
                     Mat4::translation({2, 0.4f, 1}),
                     Confidence::high},
                    {id(3),
                     ObjectCategory::other,
                     {0.3f, 0.3f, 0.3f},
                     Mat4::rotation({0, 1, 0}, 1.0f),
                     Confidence::low}};
    room.walls = {surface(4, SurfaceCategory::wall, Confidence::high),
                  surface(5, SurfaceCategory::wall, Confidence::medium)};
    room.doors = {surface(6, SurfaceCategory::door, Confidence::low)};
    room.windows = {surface(7, SurfaceCategory::window, Confidence::medium)};
    room.openings = {surface(8, SurfaceCategory::opening, Confidence::high)};
    room.floors = {{id(9),
                    SurfaceCategory::floor,
                    {5, 4, 0},
                    Mat4::translation({2.5f, 0, 2}),
                    Confidence::medium}};
    return room;
}

// Writes the checksum again after a change, so that the decoder's other
// checks are reached.
Bytes resealed(Bytes bytes) {
    // Needs at least the four checksum bytes, since the subtraction would wrap otherwise.
    const std::size_t body = bytes.size() - 4;
    storeLittle32(Crc32::checksum(ByteView(bytes).first(body)), bytes.data() + body);
    return bytes;
}

TEST(RoomCaptureCoding, roomsAndStructuresRoundTripExactly) {
    const CapturedRoom room = sampleRoom();
    const Bytes bytes = encode(room);
    EXPECT_EQ(asText(ByteView(bytes).first(4)), "OXRC");
    EXPECT_EQ(decodeRoom(bytes), room);

    CapturedStructure structure;
    // Assigns through the base class, so only the six lists are copied and `rooms` is left for the
    // next line.
    static_cast<CapturedElements&>(structure) = room;
    structure.rooms = {id(1), id(10), id(11)};
    const Bytes structureBytes = encode(structure);
    EXPECT_EQ(decodeStructure(structureBytes), structure);
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 are equal as floats but
    // differ in their bytes.
    EXPECT_EQ(encode(decodeStructure(structureBytes)), structureBytes);

    // With all lists empty the encoding is 24 header bytes, six zero counts and the checksum, 52
    // bytes in all.
    const CapturedRoom empty{{}, id(12)};
    EXPECT_EQ(decodeRoom(encode(empty)), empty);
}

TEST(RoomCaptureCoding, refusesDamagedBytesWithAClearMessage) {
    const Bytes good = encode(sampleRoom());
    // Offsets: magic 0, version 4, identifier 8, object count 24, first
    // object's category 44, its confidence 45, its first size 46.
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        const char* message;
    };
    const auto changed = [&good](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return resealed(b);
    };
    const auto withFloat = [&good](std::size_t at, float value) {
        Bytes b = good;
        storeLittle32(std::bit_cast<std::uint32_t>(value), b.data() + at);
        return resealed(b);
    };
    // The unknown category and confidence are the first values past the last enumerators: 17
    // follows `other` (16) and 3 follows `high` (2). The walls case keeps 250 bytes, so only 30
    // are left after the wall count, less than one surface's 93. Offset 46 + 12 = 58 is the first
    // number of the transform.
    const Case cases[] = {
        {"empty", [] { return Bytes{}; },
         "The captured room cannot be read: it ends inside its format name."},
        {"other file", [] { return Bytes{'P', 'K', 3, 4, 1, 0, 0, 0}; },
         "The captured room cannot be read: it is not a captured room."},
        {"structure as room",
         [] {
             CapturedStructure s;
             s.rooms = {id(1)};
             return encode(s);
         },
         "The captured room cannot be read: it is not a captured room."},
        {"newer version", [&] { return changed(4, 2); },
         "The captured room cannot be read: its version 2 is not known to this program."},
        {"truncated in the walls", [&] { return Bytes(good.begin(), good.begin() + 250); },
         "The captured room cannot be read: it lists more walls than it holds."},
        {"truncated in the checksum", [&] { return Bytes(good.begin(), good.end() - 2); },
         "The captured room cannot be read: it ends inside the checksum."},
        {"huge count",
         [&] {
             // Not resealed: the count is refused before the checksum is read, and before memory
             // for about 4.3 billion objects is asked for.
             Bytes b = good;
             storeLittle32(0xFFFFFFFF, b.data() + 24);
             return b;
         },
         "The captured room cannot be read: it lists more objects than it holds."},
        {"unknown category", [&] { return changed(44, 17); },
         "The captured room cannot be read: an object's category is unknown."},
        {"unknown confidence", [&] { return changed(45, 3); },
         "The captured room cannot be read: a confidence of the objects is unknown."},
        {"size not a number", [&] { return withFloat(46, NAN); },
         "The captured room cannot be read: a size is not a length between 0 and 1000 m among "
         "the objects."},
        {"negative size", [&] { return withFloat(46, -1.0f); },
         "The captured room cannot be read: a size is not a length between 0 and 1000 m among "
         "the objects."},
        {"scaled transform", [&] { return withFloat(46 + 12, 3.0f); },
         "The captured room cannot be read: a transform is not a rotation and a translation "
         "among the objects."},
        {"flipped bit",
         [&] {
             Bytes b = good;
             // Byte 60 belongs to the transform's first number, which turns from 1.0 into
             // 1.0078125. The expected message shows that so small a change is left for the
             // checksum to find.
             b[60] ^= 0x01;
             return b;
         },
         "The captured room cannot be read: it is damaged (its checksum does not match)."},
        {"trailing bytes",
         [&] {
             Bytes b = good;
             // The checksum still sits where the decoder looks for it; one byte is left over after
             // it.
             b.push_back(0);
             return b;
         },
         "The captured room cannot be read: it has bytes after its end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.bytes();
        try {
            decodeRoom(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A room's bytes carry the other format name, so they are refused at the header.
    EXPECT_THROW(decodeStructure(good), PlatformError);
}

} // namespace
} // namespace platform::roomcapture
