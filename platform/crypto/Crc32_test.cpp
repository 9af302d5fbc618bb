/*
 * Holds the fast paths of Crc32 against known values, against a slow bit-by-bit reference and
 * against each other. Random bytes from fixed seeds are cut at varying starts and lengths, so the
 * joins between wide steps and the byte tail are reached. The last test compares folding with the
 * tables from arbitrary running values as well, where the processor can fold.
 */
#include "platform/crypto/Crc32.h"

#include <gtest/gtest.h>
#include <random>

namespace platform {
namespace {

// The definition of the checksum, one bit at a time.
std::uint32_t bitwise(ByteView bytes) {
    // The register starts with all bits set and is inverted at the end, so empty input gives
    // ~0xFFFFFFFF, which is 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c ^= b;
        for (int i = 0; i < 8; ++i)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

TEST(Crc32, KnownValues) {
    const struct {
        std::string_view text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32::checksum(asBytes(c.text)), c.crc) << c.text;
        EXPECT_EQ(Crc32::updateWithTables(0, asBytes(c.text)), c.crc) << c.text;
    }
}

TEST(Crc32, EightByteStepsMatchTheDefinitionAtAnyLengthAndAlignment) {
    std::mt19937 random(3);
    platform::Bytes data(300);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    // Lengths run to 80 at start 0 and to 73 at start 7, so tails of 0 to 7 bytes after the
    // eight-byte steps all occur. From 64 bytes on, checksum() folds where it can, so the loop
    // crosses that threshold too.
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t length = 0; start + length <= 80; ++length) {
            const ByteView part(data.data() + start, length);
            ASSERT_EQ(Crc32::checksum(part), bitwise(part)) << start << "+" << length;
        }
    const ByteView all(data);
    // 123 is a multiple of neither 8 nor 16, so the first call ends in the byte loop and the
    // second continues from its result.
    EXPECT_EQ(Crc32::update(Crc32::checksum(all.first(123)), all.subspan(123)),
              Crc32::checksum(all));
    EXPECT_EQ(Crc32::checksum(all), bitwise(all));
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// The folded path against the tables: every length up to a few hundred bytes
// (the joins between 64-byte steps, 16-byte steps and the table tail) at every
// misalignment, then random lengths up to 5000 bytes from random running
// values.
TEST(Crc32, FoldingMatchesTheTablesAtAnyLengthAlignmentAndStart) {
    // Without folding, update() itself runs through the tables, and the comparison would hold
    // trivially.
    if (!Crc32::hasCarrylessMultiply())
        GTEST_SKIP() << "no carry-less multiplication on this processor";
    std::mt19937 random(11);
    // The 16 spare bytes keep the largest start plus the longest length, 15 + 5000, inside the
    // buffer.
    platform::Bytes data(5000 + 16);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    for (std::size_t start = 0; start < 16; ++start)
        for (std::size_t length = 0; length <= 300; ++length) {
            const ByteView part(data.data() + start, length);
            ASSERT_EQ(Crc32::update(0, part), Crc32::updateWithTables(0, part))
                << start << "+" << length;
        }
    std::uniform_int_distribution<std::size_t> lengths(0, 5000);
    std::uniform_int_distribution<std::size_t> starts(0, 15);
    for (int i = 0; i < 500; ++i) {
        const std::uint32_t crc = static_cast<std::uint32_t>(random());
        const ByteView part(data.data() + starts(random), lengths(random));
        ASSERT_EQ(Crc32::update(crc, part), Crc32::updateWithTables(crc, part))
            << part.size() << " from " << crc;
    }
    const ByteView all(data.data(), 5000);
    EXPECT_EQ(Crc32::checksum(all), bitwise(all));
}

} // namespace
} // namespace platform
