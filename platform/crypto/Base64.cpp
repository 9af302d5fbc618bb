#include "platform/crypto/Base64.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORVEX_BASE64_AVX2 1
#endif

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

#if ORVEX_BASE64_AVX2
// 32 characters at a time with AVX2 (mesh blobs are tens of megabytes). A
// character is checked against a bitmap of the alphabet indexed by its two
// nibbles: the low nibble picks a byte of `rows`, whose bit (high nibble) says
// whether the character is in the alphabet (characters from 0x80 have no bit).
// The bitmap is built from the alphabet itself.
constexpr std::array<std::uint8_t, 16> makeRows() {
    std::array<std::uint8_t, 16> rows{};
    for (unsigned i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        rows[c & 15] = static_cast<std::uint8_t>(rows[c & 15] | (1u << (c >> 4)));
    }
    return rows;
}
constexpr auto rows = makeRows();

__attribute__((target("avx2"))) inline __m256i twice(const std::array<std::uint8_t, 16>& t) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
    return _mm256_broadcastsi128_si256(half);
}

// Decodes whole blocks of 32 characters while at least 32 bytes of output
// room remain (each store writes 32 bytes, 24 of them data). Returns the
// number of characters consumed; `valid` is false when any of them is not in
// the alphabet.
__attribute__((target("avx2"))) std::size_t decodeBlocksAvx2(const unsigned char* in,
                                                             std::size_t characters,
                                                             std::uint8_t* out, std::size_t room,
                                                             bool& valid) {
    static constexpr std::array<std::uint8_t, 16> bits = {1, 2, 4, 8, 16, 32, 64, 128};
    // Added to a character to give its 6-bit value, by high nibble; '/' is
    // told apart from '+' by stepping its index back by one.
    static constexpr std::array<std::uint8_t, 16> offsets = {
        0, 16, 19, 4, 256 - 65, 256 - 65, 256 - 71, 256 - 71};
    const __m256i rowTable = twice(rows);
    const __m256i bitTable = twice(bits);
    const __m256i offsetTable = twice(offsets);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i slash = _mm256_set1_epi8('/');
    // Joins four 6-bit values into 24 bits and moves the three bytes of
    // every 32-bit lane to the front, most significant first.
    const __m256i pairWeights = _mm256_set1_epi32(0x01400140);
    const __m256i quadWeights = _mm256_set1_epi32(0x00011000);
    const __m256i byteOrder =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i laneOrder = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);

    __m256i invalid = _mm256_setzero_si256();
    std::size_t done = 0;
    std::size_t written = 0;
    while (done + 32 <= characters && written + 32 <= room) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        const __m256i member = _mm256_and_si256(_mm256_shuffle_epi8(rowTable, low),
                                                _mm256_shuffle_epi8(bitTable, high));
        invalid = _mm256_or_si256(invalid, _mm256_cmpeq_epi8(member, _mm256_setzero_si256()));
        const __m256i index = _mm256_add_epi8(high, _mm256_cmpeq_epi8(text, slash));
        const __m256i values = _mm256_add_epi8(text, _mm256_shuffle_epi8(offsetTable, index));
        const __m256i joined =
            _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairWeights), quadWeights);
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(joined, byteOrder), laneOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), packed);
        done += 32;
        written += 24;
    }
    valid = _mm256_testz_si256(invalid, invalid) != 0;
    return done;
}

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2") != 0;
    return supported;
}
#endif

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
    std::size_t i = 0;
#if ORVEX_BASE64_AVX2
    if (hasAvx2()) {
        bool valid = true;
        i = decodeBlocksAvx2(in, fullEnd, dst, out.size(), valid);
        if (!valid)
            return std::nullopt;
        dst += i / 4 * 3;
    }
#endif
    for (; i < fullEnd; i += 4) {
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
