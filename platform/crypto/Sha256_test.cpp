/*
 * Checks Sha256 against published digests, both in one call and fed in pieces, and checks that a
 * finished object refuses further use.
 */
#include "platform/crypto/Sha256.h"

#include <gtest/gtest.h>
#include <string>

namespace platform {
namespace {

std::string hex(const Sha256::Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        // High nibble first, so byte 0xba becomes "ba".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha256, FipsVectors) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [message, digest] : vectors)
        EXPECT_EQ(hex(Sha256::of(asBytes(message))), digest) << message;
}

TEST(Sha256, StreamingAMillionAInUnevenChunks) {
    Sha256 hash;
    // 997 is no multiple of the 64-byte SHA-256 block, so chunk ends drift across block
    // boundaries. The million bytes take 1003 full chunks and a last one of 9.
    const std::string chunk(997, 'a');
    std::size_t left = 1'000'000;
    while (left > 0) {
        const std::size_t n = std::min(left, chunk.size());
        hash.update(asBytes(std::string_view(chunk).substr(0, n)));
        // An empty update between chunks must leave the digest unchanged.
        hash.update({});
        left -= n;
    }
    EXPECT_EQ(hex(hash.finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_THROW(hash.update(asBytes("more")), std::logic_error);
    EXPECT_THROW(hash.finish(), std::logic_error);
}

} // namespace
} // namespace platform
