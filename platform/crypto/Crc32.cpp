#include "platform/crypto/Crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVEX_CRC32_FOLDING 1
#include <immintrin.h>
#endif

namespace platform {

namespace {

constexpr std::uint32_t polynomial = 0xEDB88320u;

// tables[0] is the classic byte table; tables[k][i] is the CRC of byte i
// followed by k zero bytes, which lets the loop take eight bytes per step
// ("slicing by 8") with the same result as one byte at a time.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables makeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ polynomial : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

const Tables& tables() {
    // Initialised once; the language makes concurrent first use safe.
    static const Tables t = makeTables();
    return t;
}

// The register form: `c` is the running value between the initial and the
// final inversion.
std::uint32_t tableRegister(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    const Tables& t = tables();
    while (n >= 8) {
        const std::uint32_t lo =
            c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                 static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        c = t[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return c;
}

#ifdef ORVEX_CRC32_FOLDING

// Folding with carry-less multiplication: four 128-bit lanes each carry a
// remainder forward by 512 bits per step (multiplying by x^(512±64) mod P),
// then the lanes are folded into one, that one into 64 bits, and a Barrett
// reduction leaves the 32-bit remainder. In the bit-reflected domain of
// this CRC the constants are reflected and shifted by one bit; they are
// x^(4·128+32), x^(4·128−32), x^(128+32), x^(128−32) and x^64 mod P, the
// polynomial P itself and floor(x^64 / P).
constexpr std::uint64_t fold4Low = 0x154442BD4u;
constexpr std::uint64_t fold4High = 0x1C6E41596u;
constexpr std::uint64_t fold1Low = 0x1751997D0u;
constexpr std::uint64_t fold1High = 0x0CCAA009Eu;
constexpr std::uint64_t fold64 = 0x163CD6124u;
constexpr std::uint64_t reflectedP = 0x1DB710641u;
constexpr std::uint64_t reflectedMu = 0x1F7011641u;

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane carried forward by the distance `k` encodes, plus the data there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i lane, __m128i k,
                                                             __m128i data) {
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// `n` is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t
foldRegister(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    n -= 64;

    const __m128i k4 =
        _mm_set_epi64x(static_cast<long long>(fold4High), static_cast<long long>(fold4Low));
    while (n >= 64) {
        x1 = fold(x1, k4, load(p));
        x2 = fold(x2, k4, load(p + 16));
        x3 = fold(x3, k4, load(p + 32));
        x4 = fold(x4, k4, load(p + 48));
        p += 64;
        n -= 64;
    }

    const __m128i k1 =
        _mm_set_epi64x(static_cast<long long>(fold1High), static_cast<long long>(fold1Low));
    x1 = fold(x1, k1, x2);
    x1 = fold(x1, k1, x3);
    x1 = fold(x1, k1, x4);
    while (n >= 16) {
        x1 = fold(x1, k1, load(p));
        p += 16;
        n -= 16;
    }

    // 128 bits to 96, then to 64, each time multiplying the low part forward
    // onto the rest.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k1, 0x10));
    const __m128i k5 = _mm_set_epi64x(0, static_cast<long long>(fold64));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));

    // Barrett reduction to 32 bits.
    const __m128i pm =
        _mm_set_epi64x(static_cast<long long>(reflectedMu), static_cast<long long>(reflectedP));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), pm, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), pm, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

bool detectCarrylessMultiply() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif

} // namespace

bool Crc32::hasCarrylessMultiply() {
#ifdef ORVEX_CRC32_FOLDING
    static const bool available = detectCarrylessMultiply();
    return available;
#else
    return false;
#endif
}

std::uint32_t Crc32::updateWithTables(std::uint32_t crc, ByteView bytes) {
    return ~tableRegister(~crc, bytes.data(), bytes.size());
}

std::uint32_t Crc32::update(std::uint32_t crc, ByteView bytes) {
    std::uint32_t c = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
#ifdef ORVEX_CRC32_FOLDING
    if (n >= 64 && hasCarrylessMultiply()) {
        const std::size_t folded = n & ~static_cast<std::size_t>(15);
        c = foldRegister(c, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    return ~tableRegister(c, p, n);
}

std::uint32_t Crc32::checksum(ByteView bytes) {
    return update(0, bytes);
}

} // namespace platform
