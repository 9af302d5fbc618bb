#include "platform/crypto/Base64.h"

#include <gtest/gtest.h>
#include <random>

namespace platform::base64 {
namespace {

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encode(asBytes(plain)), encoded);
        const auto decoded = decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(asText(*decoded), plain);
    }
    // Every alphabet character, including the two that URL-safe Base64 changes.
    const Bytes all = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8b, 0x30, 0xd3, 0x8f,
                       0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9b, 0x71, 0xd7, 0x9f,
                       0x82, 0x18, 0xa3, 0x92, 0x59, 0xa7, 0xa2, 0x9a, 0xab, 0xb2, 0xdb, 0xaf,
                       0xc3, 0x1c, 0xb3, 0xd3, 0x5d, 0xb7, 0xe3, 0x9e, 0xbb, 0xf3, 0xdf, 0xbf};
    EXPECT_EQ(encode(all), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::mt19937 random(42);
    for (std::size_t length = 0; length < 200; ++length) {
        Bytes data(length);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        const std::string text = encode(data);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(decode(text), data) << length;
    }
}

// Long texts are decoded in blocks: every byte value at positions across and
// between blocks must be accepted exactly when it is in the alphabet, and then
// decode to its own 6 bits (a strict text without padding re-encodes to itself).
TEST(Base64, LongTextsAcceptExactlyTheAlphabetAtEveryPosition) {
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(7);
    Bytes data(300);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    const std::string text = encode(data);
    ASSERT_EQ(text.size(), 400u);
    for (std::size_t position : {0, 1, 15, 16, 31, 32, 47, 100, 351, 352, 391, 399}) {
        for (unsigned c = 0; c < 256; ++c) {
            std::string changed = text;
            changed[position] = static_cast<char>(c);
            const auto decoded = decode(changed);
            const bool member = alphabet.find(static_cast<char>(c)) != std::string_view::npos;
            ASSERT_EQ(decoded.has_value(), member) << "byte " << c << " at " << position;
            if (decoded) {
                ASSERT_EQ(encode(*decoded), changed) << "byte " << c << " at " << position;
            }
        }
    }
}

TEST(Base64, EncodeAppendKeepsWhatIsThere) {
    std::string out = "\"";
    encodeAppend(asBytes("foob"), out);
    out += '"';
    EXPECT_EQ(out, "\"Zm9vYg==\"");
}

TEST(Base64, RejectsEverythingButStrictStandardText) {
    for (std::string_view text : {
             "Zg",          // length not a multiple of 4
             "Zm9vY",       //
             "Zg=",         //
             "Zg===",       //
             "====",        // padding only
             "Z===",        // too much padding
             "Zg==Zm9v",    // padding in the middle
             "Zm=v",        // padding before a character
             "Zh==",        // unused bits set (one byte)
             "Zm9=",        // unused bits set (two bytes)
             "Zm9v Yg==",   // space
             "Zm9v\nYmFy",  // line break
             "Zm9vYmF5\n",  //
             "Zm9-",        // URL-safe alphabet
             "Zm9_",        //
             "Zm9\xC3\xA9", // non-ASCII
         })
        EXPECT_FALSE(decode(text).has_value()) << "accepted: " << text;
    EXPECT_FALSE(decode(std::string_view("Zm9\0", 4)).has_value());
    // The smallest non-zero unused bit patterns next to their valid forms.
    EXPECT_TRUE(decode("Zg==").has_value());
    EXPECT_TRUE(decode("Zm8=").has_value());
}

} // namespace
} // namespace platform::base64
