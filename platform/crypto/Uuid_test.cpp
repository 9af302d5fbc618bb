/*
 * Exercises random generation, text output, parsing and the nil value of the UUID type through its
 * public interface. Random values go out as text and back through parsing, then into an ordered
 * and a hashed set, so comparison and hashing are tested along with uniqueness.
 */
#include "platform/crypto/Uuid.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <unordered_set>

namespace platform {
namespace {

TEST(Uuid, RandomIsVersion4UpperCaseAndUnique) {
    // The third group must start with 4, the version digit; the fourth with 8, 9, A or B, whose
    // top two bits are the variant 10.
    const std::regex canonical(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<Uuid> seen;
    std::unordered_set<Uuid, UuidHash> hashed;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_TRUE(std::regex_match(id.text(), canonical)) << id.text();
        EXPECT_EQ(Uuid::parse(id.text()), id);
        EXPECT_FALSE(id.isNil());
        seen.insert(id);
        hashed.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(hashed.size(), 1000u);
}

TEST(Uuid, ParseAcceptsEitherCaseInCanonicalFormOnly) {
    // Bytes stand in text order. The third group, 12D3, has version digit 1, so parsing must not
    // insist on version 4.
    const std::array<std::uint8_t, 16> bytes = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                                                0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
    const Uuid expected(bytes);
    EXPECT_EQ(expected.text(), "123E4567-E89B-12D3-A456-426614174000");
    for (const char* text :
         {"123E4567-E89B-12D3-A456-426614174000", "123e4567-e89b-12d3-a456-426614174000",
          "123e4567-E89b-12D3-a456-426614174000"})
        EXPECT_EQ(Uuid::parse(text), expected) << text;

    // Several of these are 36 characters long, such as the ones where a space, newline or sign
    // replaces a digit, so a length check alone would not refuse them.
    for (const char* text : {
             "",
             "{123E4567-E89B-12D3-A456-426614174000}",
             "123E4567E89B12D3A456426614174000",
             "123E4567-E89B-12D3-A456-42661417400",
             "123E4567-E89B-12D3-A456-4266141740000",
             " 123E4567-E89B-12D3-A456-42661417400",
             "123E4567-E89B-12D3-A456-42661417400 ",
             "123E4567-E89B-12D3-A456 426614174000",
             "123E4567-E89B-12D3-A4564-26614174000",
             "123E456G-E89B-12D3-A456-426614174000",
             "123E4567-E89B-12D3-A456-42661417400\n",
             "+23E4567-E89B-12D3-A456-426614174000",
         })
        EXPECT_FALSE(Uuid::parse(text).has_value()) << "accepted: " << text;
}

TEST(Uuid, NilIsAllZeros) {
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().text(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Uuid::parse("00000000-0000-0000-0000-000000000000"), Uuid());
}

} // namespace
} // namespace platform
