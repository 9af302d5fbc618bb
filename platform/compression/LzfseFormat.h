#pragma once

// Pieces of the LZFSE stream format shared by the encoder and the decoder:
// block magics, the value classes of L, M and D, the FSE tables and the
// compact frequency table of `bvx2` headers.

#include "platform/base/LittleEndian.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::lzfse::detail {

// Every multi-byte field of the format is little-endian and is read with
// plain unaligned loads.
static_assert(std::endian::native == std::endian::little,
              "LZFSE code assumes a little-endian host");

constexpr std::uint32_t magicEnd = 0x24787662;  // "bvx$"
constexpr std::uint32_t magicRaw = 0x2D787662;  // "bvx-"
constexpr std::uint32_t magicLzvn = 0x6E787662; // "bvxn"
constexpr std::uint32_t magicV1 = 0x31787662;   // "bvx1"
constexpr std::uint32_t magicV2 = 0x32787662;   // "bvx2"

constexpr int lSymbols = 20;
constexpr int mSymbols = 20;
constexpr int dSymbols = 64;
constexpr int literalSymbols = 256;
constexpr int frequencyCount = lSymbols + mSymbols + dSymbols + literalSymbols; // 360

constexpr int lStates = 64;
constexpr int mStates = 64;
constexpr int dStates = 256;
constexpr int literalStates = 1024;

constexpr std::uint32_t maxLiterals = 40000;
constexpr std::uint32_t maxMatches = 10000;
constexpr std::uint32_t maxL = 315;
constexpr std::uint32_t maxM = 2359;
constexpr std::uint32_t maxD = 262139;

constexpr std::size_t v1HeaderSize = 772;
constexpr std::size_t v2FixedHeaderSize = 32;
// The 360 codes of a `bvx2` frequency table take at most 14 bits each.
constexpr std::size_t maxFrequencyTableBytes = (frequencyCount * 14 + 7) / 8;

inline constexpr std::uint64_t lowMask(unsigned n) {
    return (std::uint64_t{1} << n) - 1;
}

// Value classes: value = base[class] + extra bits.
inline constexpr std::array<std::uint8_t, lSymbols> lExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                  0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::int32_t, lSymbols> lBase = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::array<std::uint8_t, mSymbols> mExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                  0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::int32_t, mSymbols> mBase = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

inline constexpr std::array<std::uint8_t, dSymbols> dExtraBits = [] {
    std::array<std::uint8_t, dSymbols> bits{};
    for (int c = 0; c < dSymbols; ++c) {
        bits[c] = static_cast<std::uint8_t>(c < 4 ? 0 : c / 4);
    }
    return bits;
}();
inline constexpr std::array<std::int32_t, dSymbols> dBase = [] {
    std::array<std::int32_t, dSymbols> base{};
    for (int c = 1; c < dSymbols; ++c) {
        base[c] = base[c - 1] + (std::int32_t{1} << dExtraBits[c - 1]);
    }
    return base;
}();
static_assert(dBase[63] + (1 << dExtraBits[63]) - 1 == static_cast<std::int32_t>(maxD));

inline int lClass(std::uint32_t l) {
    if (l < 16) {
        return static_cast<int>(l);
    }
    return l < 20 ? 16 : l < 28 ? 17 : l < 60 ? 18 : 19;
}
inline int mClass(std::uint32_t m) {
    if (m < 16) {
        return static_cast<int>(m);
    }
    return m < 24 ? 16 : m < 56 ? 17 : m < 312 ? 18 : 19;
}
// Classes 4g..4g+3 start at 4 * (2^g - 1) and carry g extra bits.
inline int dClass(std::uint32_t d) {
    if (d < 4) {
        return static_cast<int>(d);
    }
    const int g = std::bit_width((d + 4) >> 2) - 1;
    return 4 * g + static_cast<int>((d - 4 * ((1u << g) - 1)) >> g);
}

// Decoding table entries. A state owns its symbol and tells how many bits to
// read for the next state (base + bits).
struct LiteralEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::uint16_t base;
};

// For L, M and D the state bits and the class's extra bits are adjacent in the
// stream, so one read of totalBits serves both: the high part is the state
// offset, the low extraBits the value offset.
struct ValueEntry {
    std::uint8_t totalBits;
    std::uint8_t extraBits;
    std::uint16_t base;
    std::int32_t valueBase;
};

// A value that every triplet check rejects; given to states that belong to no
// symbol, so that reaching one fails the block without a test in the loop.
constexpr std::int32_t unownedValue = std::int32_t{1} << 30;

// Build the tables from a header's frequencies. They return the frequency sum,
// or -1 when it exceeds the state count. States from the sum up belong to no
// symbol.
int buildLiteralTable(const std::uint16_t* frequencies, LiteralEntry* table);
int buildValueTable(int states, int symbols, const std::uint16_t* frequencies,
                    const std::uint8_t* extraBits, const std::int32_t* valueBase,
                    ValueEntry* table);

// Turns symbol counts into frequencies that add up to `states` exactly, the
// way the reference encoder does (so that its tables can be reproduced).
void normalizeCounts(const std::uint32_t* counts, int symbols, int states,
                     std::uint16_t* frequencies);

// The compact frequency table of a `bvx2` header: 360 prefix codes, least
// significant bit first. Encoding returns the byte count written (at most
// maxFrequencyTableBytes); decoding requires the codes to fill `size` bytes
// exactly (fewer than 8 bits left over).
std::size_t writeFrequencyTable(const std::uint16_t* frequencies, std::uint8_t* out);
bool readFrequencyTable(const std::uint8_t* data, std::size_t size, std::uint16_t* frequencies);

// Copies an LZ match of `length` bytes from `distance` bytes back, byte by
// byte semantics (overlap repeats the pattern). The fast form may write up to
// 16 bytes past out + length; callers only use it with that much room.
inline void copyMatchExact(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = out - distance;
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = from[i];
    }
}

inline void copyMatchFast(std::uint8_t* out, std::size_t distance, std::size_t length) {
    std::uint8_t* const end = out + length;
    if (distance >= 16) {
        const std::uint8_t* from = out - distance;
        do {
            std::uint8_t chunk[16];
            std::memcpy(chunk, from, 16);
            std::memcpy(out, chunk, 16);
            out += 16;
            from += 16;
        } while (out < end);
        return;
    }
    if (distance < 8) {
        // Lay down the first 8 bytes one by one, then copy from the nearest
        // multiple of the period that is at least 8 bytes back.
        const std::uint8_t* from = out - distance;
        for (int i = 0; i < 8; ++i) {
            out[i] = from[i];
        }
        out += 8;
        distance = distance * ((8 + distance - 1) / distance);
        if (out >= end) {
            return;
        }
    }
    const std::uint8_t* from = out - distance;
    do {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
    } while (out < end);
}

} // namespace platform::lzfse::detail
