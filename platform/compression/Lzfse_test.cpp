/*
 * Exercises the LZFSE codec through its three calls, decode, encode and decodedSize, using stream
 * files on disk, streams built byte by byte and generated data. The helpers load a file and read
 * header fields, and blockKinds walks the block headers so that a test can tell which block types
 * the encoder picked. Decoding is held to exact output, to the right status for damaged or
 * oversized claims and to the caller's capacity; encoding is compared byte for byte with stored
 * streams. The tests share just the constant vector table, and the random ones use fixed seeds, so
 * a failing case comes back on the next run.
 */
#include "platform/compression/Lzfse.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::Bytes;
using platform::ByteView;
using platform::lzfse::decode;
using platform::lzfse::decodedSize;
using platform::lzfse::DecodeStatus;
using platform::lzfse::encode;

// Loads a file from the lzfse directory of the test data. Binary mode and istreambuf_iterator both
// matter: newline translation or skipped whitespace would change the compressed bytes. The empty
// braces are the end-of-stream iterator.
Bytes readVector(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(ORVEX_TESTDATA) / "lzfse" / name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Thrown, not returned empty: the test stops here with the file's name
        // instead of reading past an empty buffer.
        throw std::runtime_error("missing test vector " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Copies the field out with memcpy because header fields may start at any offset, where a cast
// pointer could be misaligned. There is no bounds check: the caller makes sure that at + 4 bytes
// exist.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint64_t u64(const Bytes& b, std::size_t at) {
    std::uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
// Overwrites two bytes in place and does not grow the buffer, so the field has to exist already.
void putU16(Bytes& b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

// The block magics of a stream in order, found by walking the block headers
// (for checking which block kinds the encoder chose).
std::vector<std::string> blockKinds(const Bytes& s) {
    std::vector<std::string> kinds;
    std::size_t at = 0;
    // A tail shorter than a magic ends the walk without adding an entry.
    while (at + 4 <= s.size()) {
        const std::string magic(s.begin() + static_cast<std::ptrdiff_t>(at),
                                s.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        // Recorded before the kind is examined, so a block the walk cannot step over, such as
        // bvx1, still shows up as the last entry. A complete stream of one block gives two
        // entries, the block and bvx$.
        kinds.push_back(magic);
        if (magic == "bvx-") {
            // Eight header bytes, then the raw bytes themselves: a size field of 3 moves the walk
            // on by 11.
            at += 8 + u32(s, at + 4);
        } else if (magic == "bvxn") {
            // The field at offset 4 is the decoded size; stepping needs the payload size at offset
            // 8, plus the 12 header bytes.
            at += 12 + u32(s, at + 8);
        } else if (magic == "bvx2") {
            // A bvx2 header has a variable length, stored at offset 24. The two payload sizes are
            // 20-bit fields inside 64-bit words, starting at bit 20 of the first and bit 40 of the
            // second, and the next block follows both payloads.
            const std::uint64_t w0 = u64(s, at + 8);
            const std::uint64_t w1 = u64(s, at + 16);
            at += u32(s, at + 24) + ((w0 >> 20) & 0xFFFFF) + ((w1 >> 40) & 0xFFFFF);
        } else {
            break; // "bvx$" or something this helper does not walk
        }
    }
    return kinds;
}

// Pairs a stream file with the file holding its decoded bytes. Two streams may name the same raw
// file, as text_5k.lzfse and text_5k.v1.lzfse do, when they encode the same data differently.
struct ValidVector {
    const char* stream;
    const char* raw;
};

// Every valid stream of the test vectors.
const ValidVector validVectors[] = {
    {"empty.lzfse", "empty.bin"},
    {"one_byte.lzfse", "one_byte.bin"},
    {"few_bytes.lzfse", "few_bytes.bin"},
    {"text_100.lzfse", "text_100.bin"},
    {"random_100.lzfse", "random_100.bin"},
    {"lzvn_handmade.lzfse", "lzvn_handmade.bin"},
    {"lzvn_mix.lzfse", "lzvn_mix.bin"},
    {"text_4095.lzfse", "text_4095.bin"},
    {"text_4096.lzfse", "text_4096.bin"},
    {"text_5k.lzfse", "text_5k.bin"},
    {"text_5k.v1.lzfse", "text_5k.bin"},
    {"mixed_blocks.lzfse", "mixed_blocks.bin"},
    {"depth_80x60.lzfse", "depth_80x60.bin"},
    {"random_70k.lzfse", "random_70k.bin"},
    {"random_70k.raw_block.lzfse", "random_70k.bin"},
    {"binary_100k.lzfse", "binary_100k.bin"},
    {"depth_256x192.lzfse", "depth_256x192.bin"},
    {"large_mixed.lzfse", "large_mixed.bin"},
};

TEST(Lzfse, DecodesEveryValidVectorExactly) {
    for (const ValidVector& v : validVectors) {
        SCOPED_TRACE(v.stream);
        const Bytes stream = readVector(v.stream);
        const Bytes raw = readVector(v.raw);
        // The spare room selects different copy paths: LZVN matches use the fast copy when at
        // least 16 bytes remain past the match, so an exact buffer forces the exact copy near the
        // end, and 4096 extra bytes keep the fast one in use.
        for (std::size_t spare : {std::size_t{0}, std::size_t{4096}}) {
            // The 0xA5 fill makes a skipped write visible; in a zeroed buffer a zero that was
            // never written would look correct.
            Bytes out(raw.size() + spare, 0xA5);
            const auto result = decode(stream, out);
            ASSERT_EQ(result.status, DecodeStatus::ok) << "spare " << spare;
            ASSERT_EQ(result.size, raw.size());
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
        }
        // Also keeps raw.size() - 1 from wrapping around to a huge allocation for the empty
        // vector.
        if (!raw.empty()) {
            // One byte short: reported, not cut off silently.
            Bytes out(raw.size() - 1);
            EXPECT_EQ(decode(stream, out).status, DecodeStatus::outputTooSmall);
        }
    }
}

TEST(Lzfse, RejectsEveryDamagedVector) {
    struct Damaged {
        const char* stream;
        // Output size to allow for, so that the buffer is large enough and a refusal has to be
        // reported as damage, not as lack of room.
        std::size_t expectedSize;
    };
    // The last five are streams the reference decoder reports as success.
    const Damaged damaged[] = {
        {"empty_input.bad.lzfse", 0},
        {"few_bytes.truncated_raw.bad.lzfse", 7},
        {"depth_80x60.no_end_marker.bad.lzfse", 24000},
        {"depth_256x192.truncated_half.bad.lzfse", 245760},
        {"text_5k.wrong_magic.bad.lzfse", 5000},
        {"text_100.wrong_magic.bad.lzfse", 100},
        {"text_5k.flip_header_size.bad.lzfse", 5000},
        {"text_5k.flip_d_state.bad.lzfse", 5000},
        {"text_5k.flip_literal_payload_size.bad.lzfse", 5000},
        {"text_5k.flip_freq_60.bad.lzfse", 5000},
        {"text_5k.flip_freq_100.bad.lzfse", 5000},
        {"lzfse_bad_distance.bad.lzfse", 13},
        {"text_100.truncated.bad.lzfse", 100},
        {"lzvn_bad_distance.bad.lzfse", 6},
        {"lzvn_undefined_opcode.bad.lzfse", 4},
        {"lzvn_match_without_distance.bad.lzfse", 7},
        {"lzfse_literal_overrun.bad.lzfse", 16},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.stream);
        const Bytes stream = readVector(d.stream);
        for (std::size_t spare : {std::size_t{0}, std::size_t{4096}}) {
            Bytes out(d.expectedSize + spare);
            EXPECT_EQ(decode(stream, out).status, DecodeStatus::damaged) << "spare " << spare;
        }
    }
}

// Cuts each small stream at every length from 0 to one byte short. Even a cut that loses just part
// of the end marker, after all output has been made, has to count as damage.
TEST(Lzfse, RejectsEveryTruncationOfSmallStreams) {
    for (const ValidVector& v : validVectors) {
        const Bytes stream = readVector(v.stream);
        // One decode per possible length makes the cost grow with the square of the stream size,
        // so large vectors are left out.
        if (stream.size() > 6000) {
            continue;
        }
        SCOPED_TRACE(v.stream);
        // Sized for the full output, which rules out outputTooSmall as an answer.
        Bytes out(readVector(v.raw).size());
        for (std::size_t length = 0; length < stream.size(); ++length) {
            const auto result = decode(ByteView(stream).first(length), out);
            ASSERT_EQ(result.status, DecodeStatus::damaged) << "length " << length;
        }
    }
}

TEST(Lzfse, HandMadeStreams) {
    const auto bytes = [](std::string_view text) {
        return Bytes(text.begin(), text.end());
    };
    // Smallest bvx2 block: a 32-byte header and nothing else. The stored bit counts sit in the top
    // byte of each 64-bit word, and 0x70 puts 7 there, which stands for 0. Byte 24 is the low byte
    // of the header size.
    Bytes emptyLzfseBlock = bytes("bvx2");
    emptyLzfseBlock.resize(32, 0); // no frequency table: header size 32
    emptyLzfseBlock[24] = 32;
    emptyLzfseBlock[15] = 0x70; // both bit counts 0 (stored + 7): empty payloads
    emptyLzfseBlock[23] = 0x70;
    const Bytes end = bytes("bvx$");
    emptyLzfseBlock.insert(emptyLzfseBlock.end(), end.begin(), end.end());

    struct Case {
        const char* what;
        Bytes stream;
        std::size_t capacity;
        DecodeStatus status;
        std::size_t size;
    };
    // Streams with embedded zero bytes need an explicit length, since a plain literal would stop
    // at the first zero. The literal ending in \x0e is split because the b of bvx$ would otherwise
    // be read as another hex digit. In the LZVN cases the payload is 9 bytes: a no-op before the
    // 8-byte end instruction is accepted, one after it is not.
    const Case cases[] = {
        {"end marker only", bytes("bvx$"), 0, DecodeStatus::ok, 0},
        {"bytes after the end marker", bytes("bvx$garbage"), 16, DecodeStatus::ok, 0},
        {"partial magic", bytes("bvx"), 16, DecodeStatus::damaged, 0},
        {"no end marker", bytes(std::string_view("bvx-\3\0\0\0abc", 11)), 16, DecodeStatus::damaged,
         3},
        {"raw block too large", bytes(std::string_view("bvx-\3\0\0\0abcbvx$", 15)), 2,
         DecodeStatus::outputTooSmall, 0},
        {"two raw blocks", bytes(std::string_view("bvx-\1\0\0\0abvx-\2\0\0\0bcbvx$", 23)), 3,
         DecodeStatus::ok, 3},
        {"empty bvx2 block", emptyLzfseBlock, 0, DecodeStatus::ok, 0},
        {"lzvn no-op then end",
         bytes(std::string_view("bvxn\0\0\0\0\x09\0\0\0\x0e\x06\0\0\0\0\0\0\0bvx$", 25)), 8,
         DecodeStatus::ok, 0},
        {"lzvn end not last",
         bytes(std::string_view("bvxn\0\0\0\0\x09\0\0\0\x06\0\0\0\0\0\0\0\x0e"
                                "bvx$",
                                25)),
         8, DecodeStatus::damaged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.capacity);
        const auto result = decode(c.stream, out);
        // The size is checked on failure too: the stream without an end marker reports the 3 bytes
        // its raw block had produced, while a block that does not fit contributes 0.
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.size, c.size);
    }
}

// A header's size claim is checked against what its payload can produce
// before anything is sized from it: a caller that grows its buffer on
// outputTooSmall must never be walked up to gigabytes by a few bytes.
TEST(Lzfse, RefusesBlocksClaimingMoreThanTheirPayloadCanProduce) {
    const auto bytes = [](std::string_view text) {
        return Bytes(text.begin(), text.end());
    };
    // An empty bvx2 block (no literals, no matches) claiming `rawSize` bytes.
    const auto lzfseBlock = [&](std::uint8_t rawSize) {
        Bytes s = bytes("bvx2");
        s.resize(32, 0);
        // Low byte of the little-endian size field at offset 4; the other three bytes stay 0.
        s[4] = rawSize;
        s[24] = 32;
        s[15] = 0x70;
        s[23] = 0x70;
        const Bytes end = bytes("bvx$");
        s.insert(s.end(), end.begin(), end.end());
        return s;
    };
    // An LZVN block whose payload is only the end instruction.
    const auto lzvnBlock = [&](std::uint32_t rawSize) {
        // The payload size at offset 8 is fixed at 8, so the expansion limit for this block is 8 *
        // 136 = 1088 bytes. The memcpy below replaces just the claimed output size.
        Bytes s = bytes(std::string_view("bvxn\0\0\0\0\x08\0\0\0\x06\0\0\0\0\0\0\0bvx$", 24));
        std::memcpy(s.data() + 4, &rawSize, 4);
        return s;
    };
    struct Case {
        const char* what;
        Bytes stream;
    };
    // Each claim is impossible for its own reason: no payload at all, 1089 bytes where 1088 is the
    // limit, a raw length far beyond the 7 bytes that follow, and one byte of output with nothing
    // to make it from.
    const Case cases[] = {
        {"lzvn block of 4 GiB from an empty payload",
         bytes(std::string_view("bvxn\xff\xff\xff\xff\0\0\0\0bvx$", 16))},
        {"lzvn block just past its payload's reach", lzvnBlock(8 * 136 + 1)},
        {"raw block longer than the stream", bytes(std::string_view("bvx-\xff\xff\xff\xff"
                                                                    "abcbvx$",
                                                                    15))},
        {"bvx2 block with output but no literals or matches", lzfseBlock(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With room for 0 or 64 bytes most of these claims would also fail to fit; damaged has to
        // win over outputTooSmall, or the caller would grow its buffer and retry.
        for (std::size_t capacity : {std::size_t{0}, std::size_t{64}}) {
            Bytes out(capacity);
            EXPECT_EQ(decode(c.stream, out).status, DecodeStatus::damaged) << capacity;
        }
        EXPECT_EQ(decodedSize(c.stream), std::nullopt);
    }
    // The claims at the limit are still only too large for a small buffer.
    Bytes small(16);
    // At exactly 1088 the claim passes the limit, so the lack of room is reported before the
    // payload, which would produce nothing, gets to fail. decodedSize returns 1088 for the same
    // reason: it does not run the instructions.
    EXPECT_EQ(decode(lzvnBlock(8 * 136), small).status, DecodeStatus::outputTooSmall);
    EXPECT_EQ(decodedSize(lzvnBlock(8 * 136)), std::optional<std::uint64_t>(8 * 136));
    EXPECT_EQ(decodedSize(lzfseBlock(0)), std::optional<std::uint64_t>(0));
}

TEST(Lzfse, DecodedSizeIsReadFromTheBlockHeaders) {
    for (const ValidVector& v : validVectors) {
        SCOPED_TRACE(v.stream);
        EXPECT_EQ(decodedSize(readVector(v.stream)),
                  std::optional<std::uint64_t>(readVector(v.raw).size()));
    }
    const auto bytes = [](std::string_view text) {
        return Bytes(text.begin(), text.end());
    };
    // Sizes add up over the blocks: 1 + 2 = 3.
    EXPECT_EQ(decodedSize(bytes(std::string_view("bvx-\1\0\0\0abvx-\2\0\0\0bcbvx$", 23))),
              std::optional<std::uint64_t>(3));
    // Without an end marker or with a cut-off header there is no size.
    EXPECT_EQ(decodedSize(bytes(std::string_view("bvx-\3\0\0\0abc", 11))), std::nullopt);
    EXPECT_EQ(decodedSize(bytes("bvx")), std::nullopt);
    // A whole block with a readable size still gives no result when the end marker is absent, so a
    // partial total cannot be mistaken for the full one.
    EXPECT_EQ(decodedSize(readVector("depth_80x60.no_end_marker.bad.lzfse")), std::nullopt);
}

// Frequencies that leave states without a symbol are accepted as long as no
// decoder state lands on one; landing there is damage, not a table lookup of
// stale entries.
TEST(Lzfse, RejectsStatesThatBelongToNoSymbol) {
    // The bvx1 form is used because its frequencies are plain 16-bit values at fixed offsets,
    // which can be edited in place.
    const Bytes v1 = readVector("text_5k.v1.lzfse");
    ASSERT_EQ(blockKinds(v1).front(), "bvx1");
    // Byte offsets of the two frequency tables from the start of the stream. They hold while bvx1
    // is the first block, which the assertion above guarantees.
    constexpr std::size_t lFrequencies = 50;
    constexpr std::size_t literalFrequencies = 258;
    // Takes one state from the first symbol with frequency >= 2, then points
    // the initial state at the freed (last) state.
    const auto shrinkTable = [&](std::size_t frequencies, int symbols, std::uint16_t states,
                                 std::size_t stateField) {
        Bytes s = v1;
        for (int i = 0; i < symbols; ++i) {
            std::uint16_t f;
            std::memcpy(&f, s.data() + frequencies + 2 * i, 2);
            // A frequency of 1 is passed over, since lowering it to 0 would remove the symbol
            // itself and not merely one of its states.
            if (f >= 2) {
                putU16(s, frequencies + 2 * i, static_cast<std::uint16_t>(f - 1));
                break;
            }
        }
        // States count from 0, so in a table of 64 the freed one is 63, and in a table of 1024 it
        // is 1023.
        putU16(s, stateField, static_cast<std::uint16_t>(states - 1));
        return s;
    };
    // The last argument is the offset of the initial state that uses the edited table: 44 for the
    // 20-symbol table, 32 for the literals.
    const Bytes lTable = shrinkTable(lFrequencies, 20, 64, 44);
    const Bytes literalTable = shrinkTable(literalFrequencies, 256, 1024, 32);
    const Bytes raw = readVector("text_5k.bin");
    Bytes out(raw.size());
    EXPECT_EQ(decode(lTable, out).status, DecodeStatus::damaged);
    EXPECT_EQ(decode(literalTable, out).status, DecodeStatus::damaged);
}

TEST(Lzfse, EncoderReproducesReferenceStreams) {
    // Streams the reference encoder made with capacity = input + 4096.
    const char* names[] = {"empty",         "one_byte",    "few_bytes",  "text_100",
                           "random_100",    "lzvn_mix",    "text_4095",  "text_4096",
                           "text_5k",       "depth_80x60", "random_70k", "binary_100k",
                           "depth_256x192", "large_mixed"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Bytes raw = readVector(std::string(name) + ".bin");
        const Bytes reference = readVector(std::string(name) + ".lzfse");
        // Capacity is part of the input here: it decides whether the encoder may keep its
        // compressed form or has to fall back to a raw block, so it must match the one used for
        // the stored streams.
        Bytes out(raw.size() + 4096);
        const std::size_t size = encode(raw, out);
        out.resize(size);
        // Checked from coarse to fine, so a mismatch shows whether the block choice, the length or
        // just the bytes differ.
        EXPECT_EQ(blockKinds(out), blockKinds(reference));
        EXPECT_EQ(size, reference.size());
        EXPECT_TRUE(out == reference);
    }
}

TEST(Lzfse, EncoderFallsBackToRawBlockOrFails) {
    const Bytes random70k = readVector("random_70k.bin");
    {
        // LZFSE output of random data is larger than the input; a tight
        // capacity takes the raw block, as the reference does.
        Bytes out(random70k.size() + 12);
        const std::size_t size = encode(random70k, out);
        out.resize(size);
        EXPECT_TRUE(out == readVector("random_70k.raw_block.lzfse"));
        // A raw stream costs 8 header bytes and 4 for the end marker, so input + 12 is the least
        // that works; one byte less leaves no form that fits, and encode returns 0.
        Bytes tooSmall(random70k.size() + 11);
        EXPECT_EQ(encode(random70k, tooSmall), 0u);
    }
    {
        const Bytes text = readVector("text_5k.bin");
        const Bytes reference = readVector("text_5k.lzfse");
        // Exactly enough room must be enough: the encoder may not ask for slack beyond the stream
        // it writes.
        Bytes exact(reference.size());
        EXPECT_EQ(encode(text, exact), reference.size());
        EXPECT_TRUE(exact == reference);
        Bytes short1(reference.size() - 1); // and raw needs 5012
        EXPECT_EQ(encode(text, short1), 0u);
    }
    {
        // LZVN stream 88 bytes, raw 112; random_100 does not shrink (raw 112).
        const Bytes text = readVector("text_100.bin");
        Bytes exact(88);
        EXPECT_EQ(encode(text, exact), 88u);
        Bytes tooSmall(87);
        EXPECT_EQ(encode(text, tooSmall), 0u);
        const Bytes random = readVector("random_100.bin");
        Bytes rawRoom(112);
        EXPECT_EQ(encode(random, rawRoom), 112u);
        EXPECT_TRUE(rawRoom == readVector("random_100.lzfse"));
        Bytes noRoom(111);
        EXPECT_EQ(encode(random, noRoom), 0u);
    }
    Bytes none;
    EXPECT_EQ(encode({}, none), 0u);
    // Empty input still becomes a stream, an empty raw block of 8 bytes plus the end marker, so 0
    // as a return value keeps its meaning of failure.
    Bytes twelve(12);
    EXPECT_EQ(encode({}, twelve), 12u);
}

// Builds one of four data shapes, each steering the encoder differently. The generator is passed
// by reference and advances, so an input depends on the calls made before it.
Bytes makeInput(int kind, std::size_t size, std::mt19937& rng) {
    Bytes b(size);
    switch (kind) {
    case 0: // incompressible
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(rng());
        }
        break;
    case 1: // few symbols: many short matches, many triplets per block
        for (auto& x : b) {
            x = static_cast<std::uint8_t>("abcd"[rng() % 4]);
        }
        break;
    case 2: // long runs and repeats (long matches, small distances)
        for (std::size_t i = 0; i < size;) {
            // Runs of 1 to 3000 equal bytes drawn from just three values; neighbouring runs may
            // share a value and merge. The last one is cut at the end of the buffer.
            const std::size_t run = 1 + rng() % 3000;
            const auto value = static_cast<std::uint8_t>(rng() % 3);
            for (std::size_t j = 0; j < run && i < size; ++j, ++i) {
                b[i] = value;
            }
        }
        break;
    default: { // noisy float32 depth, like a plane
        // Whole floats only: a remainder of up to 3 bytes keeps its initial zeros, so size 7 gives
        // one float and three zero bytes.
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            // The base value rises by 1 every 1024 bytes, that is every 256 floats, and starts
            // over after five steps. The noise adds 0 to 0.006, so the high bytes repeat while the
            // low ones vary.
            const float depth =
                1.5f + 0.001f * static_cast<float>(rng() % 7) + static_cast<float>((i / 1024) % 5);
            std::memcpy(b.data() + i, &depth, 4);
        }
        break;
    }
    }
    return b;
}

TEST(Lzfse, RoundTripsRandomAndStructuredInputs) {
    // One generator serves all cases in turn, so adding or reordering a size changes the data of
    // those after it.
    std::mt19937 rng(20240611);
    // Chosen around the points where the encoder changes block type, 7 to 8 and 4095 to 4097, with
    // larger sizes to fill more than one block.
    const std::size_t sizes[] = {0,    1,    7,     8,     9,     100,    4095,
                                 4096, 4097, 40000, 65536, 99999, 262140, 300000};
    bool sawSeveralBlocks = false;
    for (std::size_t size : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message() << "size " << size << " kind " << kind);
            const Bytes input = makeInput(kind, size, rng);
            Bytes stream(size + 4096);
            const std::size_t written = encode(input, stream);
            ASSERT_GT(written, 0u);
            stream.resize(written);
            const auto kinds = blockKinds(stream);
            ASSERT_FALSE(kinds.empty());
            // These limits mirror the encoder's choice by input size. The 4096 spare bytes are
            // what keeps even random data in bvx2, since a tight buffer would make it fall back to
            // raw.
            if (size >= 4096) {
                EXPECT_EQ(kinds.front(), "bvx2");
            } else if (size >= 8) {
                // LZVN gives way to a raw block when it does not shrink the data.
                EXPECT_TRUE(kinds.front() == "bvxn" || kinds.front() == "bvx-");
            } else {
                EXPECT_EQ(kinds.front(), "bvx-");
            }
            // The end marker counts as an entry, so more than 2 means at least two data blocks.
            // The check after the loops makes sure that some input really took this path.
            sawSeveralBlocks = sawSeveralBlocks || kinds.size() > 2;
            Bytes out(size);
            const auto result = decode(stream, out);
            ASSERT_EQ(result.status, DecodeStatus::ok);
            ASSERT_EQ(result.size, size);
            ASSERT_TRUE(out == input);
        }
    }
    EXPECT_TRUE(sawSeveralBlocks);
}

// Damages good streams at random. The status is left open, because a flip may go unnoticed or do
// no harm; what must hold is that decode returns and reports no more bytes than the buffer has.
TEST(Lzfse, SurvivesBitFlips) {
    std::mt19937 rng(7);
    const ValidVector targets[] = {
        {"text_100.lzfse", "text_100.bin"},         {"lzvn_mix.lzfse", "lzvn_mix.bin"},
        {"text_5k.lzfse", "text_5k.bin"},           {"text_5k.v1.lzfse", "text_5k.bin"},
        {"mixed_blocks.lzfse", "mixed_blocks.bin"}, {"depth_80x60.lzfse", "depth_80x60.bin"},
    };
    for (const ValidVector& v : targets) {
        SCOPED_TRACE(v.stream);
        const Bytes stream = readVector(v.stream);
        const std::size_t rawSize = readVector(v.raw).size();
        for (int run = 0; run < 400; ++run) {
            Bytes damaged = stream;
            const int flips = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < flips; ++i) {
                // Two flips can hit the same bit and cancel out, so a run may decode the undamaged
                // stream.
                damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            }
            for (std::size_t capacity : {rawSize, rawSize + 4096}) {
                Bytes out(capacity);
                const auto result = decode(damaged, out);
                ASSERT_LE(result.size, capacity);
                // An accepted stream may now decode to fewer bytes than before. Decoding it again
                // into a buffer of exactly that size shows that the success did not depend on
                // spare room.
                if (result.status == DecodeStatus::ok && capacity == rawSize) {
                    // Undetectable damage (the format has no checksum) still
                    // has to produce a self-consistent stream.
                    Bytes again(result.size);
                    ASSERT_EQ(decode(damaged, again).status, DecodeStatus::ok);
                }
            }
        }
    }
}

} // namespace
