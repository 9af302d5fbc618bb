/*
 * Tests the byte form of the positioning map by encoding one small sample and reading it back,
 * damaging it in chosen places, and overfilling it with cells. The damaged cases patch bytes at
 * offsets worked out from the sample's layout, so a change to the sample or the format must be
 * followed there. Where a check behind the checksum is the target, the bytes are resealed first.
 */
#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"
#include "platform/depth_session/simulated/PositioningMap.h"

#include <functional>
#include <gtest/gtest.h>

namespace platform::depth::sim {
namespace {

PositioningMap sampleMap() {
    PositioningMap map;
    // Six bytes in UTF-8, as ü takes two; the shape count offset further down relies on this.
    map.sceneName = "Küche";
    map.sceneSeed = 0x0123456789ABCDEFull;
    map.shapes = {{0, "floor", *Uuid::parse("5A1D3C8E-0000-5000-8000-00000000000F"), 12345},
                  {3, "box", Uuid(), 17}};
    // Negative values and both ends of the 32-bit range must survive the unsigned casts.
    map.cells = {{-3, 0, 7}, {0, 0, 0}, {2147483647, -2147483647 - 1, 5}};
    return map;
}

// A map with its checksum made right again, so that the reader's later
// checks are the ones that must catch the fault.
Bytes resealed(Bytes bytes) {
    const std::size_t body = bytes.size() - 4;
    storeLittle32(Crc32::checksum(ByteView(bytes).first(body)), bytes.data() + body);
    return bytes;
}

TEST(PositioningMap, RoundTripsExactly) {
    const PositioningMap map = sampleMap();
    const Bytes bytes = map.encode();
    EXPECT_EQ(asText(ByteView(bytes).first(4)), "OXPM");
    EXPECT_EQ(PositioningMap::decode(bytes), map);
}

TEST(PositioningMap, RefusesWhatIsNotAWholeMap) {
    const Bytes good = sampleMap().encode();
    // Counted from the end: the checksum, three cells of 12 bytes, then the count itself, which
    // puts it 44 bytes before the end.
    const std::size_t cellCountAt = good.size() - 4 - 3 * 12 - 4;
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", [] { return Bytes(); }, "not a positioning map"},
        {"other file", [] { return Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0}; },
         "not a positioning map"},
        {"truncated", [&] { return Bytes(good.begin(), good.end() - 5); }, "checksum"},
        {"flipped byte",
         [&] {
             Bytes b = good;
             // Byte 20 lies in the scene seed (bytes 18 to 25), where any value is allowed, so
             // only the checksum can notice the change.
             b[20] ^= 0x40;
             return b;
         },
         "checksum"},
        {"newer version",
         [&] {
             Bytes b = good;
             storeLittle32(2, b.data() + 4);
             return resealed(b);
         },
         "version 2"},
        {"cell count too large",
         [&] {
             Bytes b = good;
             // Claims four cells where the remaining 36 bytes hold three.
             storeLittle32(4, b.data() + cellCountAt);
             return resealed(b);
         },
         "cell count"},
        {"shape count too large",
         [&] {
             Bytes b = good;
             // magic, version, name, seed, cell size: the shape count follows.
             storeLittle32(0x7FFFFFFF, b.data() + 4 + 4 + 4 + 6 + 8 + 4);
             return resealed(b);
         },
         "more shapes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            PositioningMap::decode(c.bytes());
            // Reached only if decode() returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& e) {
            EXPECT_NE(std::string(e.what()).find("The positioning map cannot be read"),
                      std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PositioningMap, StaysUnderTheSizeLimitByDroppingCells) {
    PositioningMap map = sampleMap();
    map.cells.assign(PositioningMap::maximumBytes / 12 + 1000, {1, 2, 3});
    const Bytes bytes = map.encode();
    EXPECT_LE(bytes.size(), PositioningMap::maximumBytes);
    // Cells are dropped whole, so fewer than 12 bytes stay unused. This map comes to 39,999,990
    // bytes, 9 under the limit.
    EXPECT_GT(bytes.size(), PositioningMap::maximumBytes - 16);
    const PositioningMap back = PositioningMap::decode(bytes);
    EXPECT_EQ(back.shapes, map.shapes);
    EXPECT_LT(back.cells.size(), map.cells.size());
}

} // namespace
} // namespace platform::depth::sim
