#include "platform/crypto/Base64.h"

#include <array>
#include <cstring>

namespace platform::base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encoding looks up 12 bits at a time: two output characters per lookup, two
// lookups per 3 input bytes, and no branches in the loop.
constexpr std::array<std::array<char, 2>, 4096> makePairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (unsigned i = 0; i < 4096; ++i)
        pairs[i] = {alphabet[i >> 6], alphabet[i & 63]};
    return pairs;
}
constexpr auto pairs = makePairs();

// Decoding: one table per position in a 4-character group, holding the
// character's 6 bits already shifted into place. An invalid character
// (including '=') sets a bit above the 24 data bits, so a whole run can be
// checked once at its end instead of once per character.
constexpr std::uint32_t invalid = 0x8000'0000u;

constexpr std::array<std::uint32_t, 256> makeDecode(unsigned shift) {
    std::array<std::uint32_t, 256> table{};
    for (auto& entry : table)
        entry = invalid;
    for (unsigned i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = std::uint32_t{i} << shift;
    return table;
}
constexpr auto decode0 = makeDecode(18);
constexpr auto decode1 = makeDecode(12);
constexpr auto decode2 = makeDecode(6);
constexpr auto decode3 = makeDecode(0);

inline std::uint32_t group(const unsigned char* in) {
    return decode0[in[0]] | decode1[in[1]] | decode2[in[2]] | decode3[in[3]];
}

} // namespace

void encodeAppend(ByteView bytes, std::string& out) {
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char* dst = out.data() + start;
    const std::uint8_t* src = bytes.data();

    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = std::uint32_t{src[i]} << 16 | std::uint32_t{src[i + 1]} << 8 |
                                std::uint32_t{src[i + 2]};
        std::memcpy(dst, pairs[v >> 12].data(), 2);
        std::memcpy(dst + 2, pairs[v & 0xFFF].data(), 2);
        dst += 4;
    }
    const std::size_t rest = n - i;
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{src[i]} << 16;
        dst[0] = alphabet[v >> 18];
        dst[1] = alphabet[(v >> 12) & 63];
        dst[2] = '=';
        dst[3] = '=';
    } else if (rest == 2) {
        const std::uint32_t v = std::uint32_t{src[i]} << 16 | std::uint32_t{src[i + 1]} << 8;
        dst[0] = alphabet[v >> 18];
        dst[1] = alphabet[(v >> 12) & 63];
        dst[2] = alphabet[(v >> 6) & 63];
        dst[3] = '=';
    }
}

std::string encode(ByteView bytes) {
    std::string out;
    encodeAppend(bytes, out);
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    const std::size_t n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    if (n == 0)
        return Bytes{};

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t padding = in[n - 1] != '=' ? 0 : in[n - 2] != '=' ? 1 : 2;
    Bytes out(n / 4 * 3 - padding);
    std::uint8_t* dst = out.data();

    // Every group but the last has no padding.
    std::uint32_t errors = 0;
    const std::size_t fullEnd = n - 4;
    for (std::size_t i = 0; i < fullEnd; i += 4) {
        const std::uint32_t v = group(in + i);
        errors |= v;
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
        dst[2] = static_cast<std::uint8_t>(v);
        dst += 3;
    }
    if (errors & invalid)
        return std::nullopt;

    const unsigned char* last = in + fullEnd;
    if (padding == 0) {
        const std::uint32_t v = group(last);
        if (v & invalid)
            return std::nullopt;
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
        dst[2] = static_cast<std::uint8_t>(v);
    } else if (padding == 1) {
        const std::uint32_t v = decode0[last[0]] | decode1[last[1]] | decode2[last[2]];
        // The last character's two low bits are not part of any byte.
        if ((v & invalid) || (v & 0xFF) != 0)
            return std::nullopt;
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
    } else {
        const std::uint32_t v = decode0[last[0]] | decode1[last[1]];
        if ((v & invalid) || (v & 0xFFFF) != 0)
            return std::nullopt;
        dst[0] = static_cast<std::uint8_t>(v >> 16);
    }
    return out;
}

} // namespace platform::base64
