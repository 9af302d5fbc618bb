#include "platform/compression/Lzfse.h"
#include "platform/compression/LzfseFormat.h"
#include "platform/compression/Lzvn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace platform::lzfse {

namespace {

using namespace detail;

// Reads a bit stream backwards, from its last field to its first. Bits sit in
// the low `count_` bits of `bits_` (stream order preserved); the next field is
// the top of them.
class BackwardBits {
public:
    // The 8 bytes before `begin` must be readable (and are never used): every
    // payload follows a block header of at least 32 bytes, which lets refills
    // load whole words.
    bool init(const std::uint8_t* begin, std::size_t size, int bitsInLastByte) {
        begin_ = begin;
        next_ = begin + size;
        bits_ = 0;
        count_ = 0;
        if (size == 0) {
            return bitsInLastByte == 0;
        }
        refill();
        // The encoder fills the last byte up with zero bits.
        return read(static_cast<unsigned>(-bitsInLastByte)) == 0;
    }

    // Afterwards at least 56 bits are held, unless the stream has fewer left.
    void refill() {
        unsigned bytes = (63 - count_) >> 3;
        const auto left = static_cast<std::size_t>(next_ - begin_);
        if (bytes > left) {
            bytes = static_cast<unsigned>(left);
        }
        const std::uint64_t word = loadLittle64(next_ - 8);
        bits_ = (bits_ << (8 * bytes)) | ((word >> 8) >> (56 - 8 * bytes));
        next_ -= bytes;
        count_ += 8 * bytes;
    }

    unsigned count() const { return count_; }

    // Needs n <= count().
    std::uint64_t read(unsigned n) {
        count_ -= n;
        return (bits_ >> count_) & lowMask(n);
    }

private:
    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* next_ = nullptr;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

struct LzfseHeader {
    std::uint32_t rawSize = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayload = 0;
    std::uint32_t lmdPayload = 0;
    int literalBits = 0;
    int lmdBits = 0;
    std::array<std::uint32_t, 4> literalStates{};
    std::uint32_t lState = 0;
    std::uint32_t mState = 0;
    std::uint32_t dState = 0;
    std::size_t headerSize = 0;
    std::array<std::uint16_t, frequencyCount> frequencies{};
};

// Fixed-size decoder state, kept per thread so that small frames do not pay
// for setting it up again.
struct Workspace {
    std::array<LiteralEntry, literalStates> literalTable;
    std::array<ValueEntry, lStates> lTable;
    std::array<ValueEntry, mStates> mTable;
    std::array<ValueEntry, dStates> dTable;
    // Room past the last literal for 16-byte copies.
    std::array<std::uint8_t, maxLiterals + 64> literals;
};

Workspace& workspace() {
    thread_local std::unique_ptr<Workspace> space;
    if (!space) {
        space = std::make_unique<Workspace>();
    }
    return *space;
}

bool readV2Header(const std::uint8_t* block, std::size_t available, LzfseHeader& h) {
    if (available < v2FixedHeaderSize) {
        return false;
    }
    h.rawSize = loadLittle32(block + 4);
    const std::uint64_t w0 = loadLittle64(block + 8);
    const std::uint64_t w1 = loadLittle64(block + 16);
    const std::uint64_t w2 = loadLittle64(block + 24);
    h.literalCount = static_cast<std::uint32_t>(w0 & 0xFFFFF);
    h.literalPayload = static_cast<std::uint32_t>((w0 >> 20) & 0xFFFFF);
    h.matchCount = static_cast<std::uint32_t>((w0 >> 40) & 0xFFFFF);
    h.literalBits = static_cast<int>((w0 >> 60) & 7) - 7;
    for (int i = 0; i < 4; ++i) {
        h.literalStates[i] = static_cast<std::uint32_t>((w1 >> (10 * i)) & 0x3FF);
    }
    h.lmdPayload = static_cast<std::uint32_t>((w1 >> 40) & 0xFFFFF);
    h.lmdBits = static_cast<int>((w1 >> 60) & 7) - 7;
    h.headerSize = static_cast<std::uint32_t>(w2);
    h.lState = static_cast<std::uint32_t>((w2 >> 32) & 0x3FF);
    h.mState = static_cast<std::uint32_t>((w2 >> 42) & 0x3FF);
    h.dState = static_cast<std::uint32_t>((w2 >> 52) & 0x3FF);
    if (h.headerSize < v2FixedHeaderSize || h.headerSize > available) {
        return false;
    }
    if (h.headerSize == v2FixedHeaderSize) {
        h.frequencies.fill(0); // no table: only an empty block can use it
        return true;
    }
    return readFrequencyTable(block + v2FixedHeaderSize, h.headerSize - v2FixedHeaderSize,
                              h.frequencies.data());
}

bool readV1Header(const std::uint8_t* block, std::size_t available, LzfseHeader& h) {
    if (available < v1HeaderSize) {
        return false;
    }
    h.rawSize = loadLittle32(block + 4);
    h.literalCount = loadLittle32(block + 12);
    h.matchCount = loadLittle32(block + 16);
    h.literalPayload = loadLittle32(block + 20);
    h.lmdPayload = loadLittle32(block + 24);
    const auto literalBits = static_cast<std::int32_t>(loadLittle32(block + 28));
    const auto lmdBits = static_cast<std::int32_t>(loadLittle32(block + 40));
    if (literalBits < -7 || literalBits > 0 || lmdBits < -7 || lmdBits > 0) {
        return false;
    }
    h.literalBits = literalBits;
    h.lmdBits = lmdBits;
    for (int i = 0; i < 4; ++i) {
        h.literalStates[i] = loadLittle16(block + 32 + 2 * i);
    }
    h.lState = loadLittle16(block + 44);
    h.mState = loadLittle16(block + 46);
    h.dState = loadLittle16(block + 48);
    for (int i = 0; i < frequencyCount; ++i) {
        h.frequencies[i] = loadLittle16(block + 50 + 2 * i);
    }
    h.headerSize = v1HeaderSize;
    return true;
}

bool headerIsConsistent(const LzfseHeader& h, std::size_t available) {
    if (h.literalCount > maxLiterals || h.matchCount > maxMatches) {
        return false;
    }
    // Every output byte is a literal or part of a match, so a block cannot
    // claim more than all its literals plus its matches at their longest.
    if (h.rawSize > std::uint64_t{h.literalCount} + std::uint64_t{h.matchCount} * maxM) {
        return false;
    }
    for (std::uint32_t s : h.literalStates) {
        if (s >= literalStates) {
            return false;
        }
    }
    if (h.lState >= lStates || h.mState >= mStates || h.dState >= dStates) {
        return false;
    }
    const std::size_t payloadRoom = available - h.headerSize;
    return h.literalPayload <= payloadRoom && h.lmdPayload <= payloadRoom - h.literalPayload;
}

// Four interleaved decoders share the literal table and stream. `owned` is
// the number of states that belong to a symbol; any other state is damage.
bool decodeLiterals(const LzfseHeader& h, const std::uint8_t* payload, const LiteralEntry* table,
                    int owned, std::uint8_t* literals) {
    BackwardBits in;
    if (!in.init(payload, h.literalPayload, h.literalBits)) {
        return false;
    }
    std::uint32_t s0 = h.literalStates[0];
    std::uint32_t s1 = h.literalStates[1];
    std::uint32_t s2 = h.literalStates[2];
    std::uint32_t s3 = h.literalStates[3];
    // The encoder pads the literals to whole groups of four.
    const std::uint32_t count = (h.literalCount + 3) & ~3u;
    std::uint32_t i = 0;
    // Fast while every state has a symbol and four literals' bits (at most
    // 4 x 10) are held.
    if (owned == literalStates) {
        for (; i < count; i += 4) {
            in.refill();
            if (in.count() < 40) {
                break;
            }
            const LiteralEntry e0 = table[s0];
            literals[i] = e0.symbol;
            s0 = e0.base + static_cast<std::uint32_t>(in.read(e0.bits));
            const LiteralEntry e1 = table[s1];
            literals[i + 1] = e1.symbol;
            s1 = e1.base + static_cast<std::uint32_t>(in.read(e1.bits));
            const LiteralEntry e2 = table[s2];
            literals[i + 2] = e2.symbol;
            s2 = e2.base + static_cast<std::uint32_t>(in.read(e2.bits));
            const LiteralEntry e3 = table[s3];
            literals[i + 3] = e3.symbol;
            s3 = e3.base + static_cast<std::uint32_t>(in.read(e3.bits));
        }
    }
    std::array<std::uint32_t, 4> states = {s0, s1, s2, s3};
    for (; i < count; i += 4) {
        in.refill();
        for (int k = 0; k < 4; ++k) {
            if (states[k] >= static_cast<std::uint32_t>(owned)) {
                return false;
            }
            const LiteralEntry e = table[states[k]];
            if (e.bits > in.count()) {
                return false; // ran out of bits
            }
            literals[i + k] = e.symbol;
            states[k] = e.base + static_cast<std::uint32_t>(in.read(e.bits));
        }
    }
    return true;
}

struct Value {
    std::size_t value;
    std::uint32_t state;
};

inline Value decodeValue(const ValueEntry& e, BackwardBits& in) {
    const std::uint64_t v = in.read(e.totalBits);
    return {static_cast<std::size_t>(e.valueBase) +
                static_cast<std::size_t>(v & lowMask(e.extraBits)),
            e.base + static_cast<std::uint32_t>(v >> e.extraBits)};
}

// Decodes the L/M/D triplets and runs them, producing exactly the block's
// raw size at `out`. States that belong to no symbol decode to a value no
// check lets through, so they need no test of their own.
bool decodeTriplets(const LzfseHeader& h, const std::uint8_t* payload, const Workspace& ws,
                    OutputWindow window, std::uint8_t* out) {
    BackwardBits in;
    if (!in.init(payload, h.lmdPayload, h.lmdBits)) {
        return false;
    }
    std::uint8_t* const blockEnd = out + h.rawSize;
    const std::uint8_t* literal = ws.literals.data();
    const std::uint8_t* const literalEnd = literal + h.literalCount;
    std::uint32_t ls = h.lState;
    std::uint32_t ms = h.mState;
    std::uint32_t ds = h.dState;
    std::size_t distance = 0; // none yet in this block

    for (std::uint32_t t = 0; t < h.matchCount; ++t) {
        in.refill();
        const ValueEntry& le = ws.lTable[ls];
        const ValueEntry& me = ws.mTable[ms];
        const ValueEntry& de = ws.dTable[ds];
        // One triplet reads at most 54 bits; fewer are held only near the
        // start of the stream.
        if (in.count() < 54 && unsigned{le.totalBits} + me.totalBits + de.totalBits > in.count()) {
            return false;
        }
        const Value l = decodeValue(le, in);
        const Value m = decodeValue(me, in);
        const Value d = decodeValue(de, in);
        ls = l.state;
        ms = m.state;
        ds = d.state;
        if (d.value != 0) {
            distance = d.value; // 0 repeats the previous triplet's distance
        }
        const std::size_t literals = l.value;
        const std::size_t match = m.value;
        if (literals > static_cast<std::size_t>(literalEnd - literal) ||
            literals + match > static_cast<std::size_t>(blockEnd - out)) {
            return false;
        }
        // Every triplet, even one without a match, needs a distance inside
        // the output that precedes its match.
        const std::size_t reach =
            std::min<std::size_t>(static_cast<std::size_t>(out - window.begin) + literals, maxD);
        if (distance - 1 >= reach) {
            return false;
        }
        if (static_cast<std::size_t>(window.end - out) >= literals + match + 32) {
            for (std::size_t i = 0; i < literals; i += 16) {
                std::memcpy(out + i, literal + i, 16);
            }
            out += literals;
            literal += literals;
            if (match != 0) {
                copyMatchFast(out, distance, match);
                out += match;
            }
        } else {
            if (literals != 0) {
                std::memcpy(out, literal, literals);
            }
            out += literals;
            literal += literals;
            copyMatchExact(out, distance, match);
            out += match;
        }
    }
    return out == blockEnd;
}

DecodeStatus decodeLzfseBlock(const std::uint8_t* block, const LzfseHeader& h, OutputWindow window,
                              std::uint8_t* out) {
    Workspace& ws = workspace();
    const std::uint16_t* f = h.frequencies.data();
    const int lOwned =
        buildValueTable(lStates, lSymbols, f, lExtraBits.data(), lBase.data(), ws.lTable.data());
    const int mOwned = buildValueTable(mStates, mSymbols, f + lSymbols, mExtraBits.data(),
                                       mBase.data(), ws.mTable.data());
    const int dOwned = buildValueTable(dStates, dSymbols, f + lSymbols + mSymbols,
                                       dExtraBits.data(), dBase.data(), ws.dTable.data());
    const int literalOwned =
        buildLiteralTable(f + lSymbols + mSymbols + dSymbols, ws.literalTable.data());
    if (lOwned < 0 || mOwned < 0 || dOwned < 0 || literalOwned < 0) {
        return DecodeStatus::damaged;
    }
    const std::uint8_t* literalPayload = block + h.headerSize;
    const std::uint8_t* lmdPayload = literalPayload + h.literalPayload;
    if (!decodeLiterals(h, literalPayload, ws.literalTable.data(), literalOwned,
                        ws.literals.data()) ||
        !decodeTriplets(h, lmdPayload, ws, window, out)) {
        return DecodeStatus::damaged;
    }
    return DecodeStatus::ok;
}

// One block as its header describes it.
struct Block {
    std::uint32_t magic = 0;
    std::size_t rawSize = 0;     // bytes it decodes to
    std::size_t encodedSize = 0; // header and payload
    LzfseHeader lzfse;           // bvx1 and bvx2 only
};

// Reads the header of the block at `in`. False when it is cut off or
// malformed, or when it claims more output than its payload can stand for,
// so that no caller ever sizes a buffer from an impossible claim.
bool readBlock(const std::uint8_t* in, std::size_t available, Block& block) {
    if (available < 4) {
        return false; // no end-of-stream block
    }
    block.magic = loadLittle32(in);
    switch (block.magic) {
    case magicEnd:
        block.rawSize = 0;
        block.encodedSize = 4;
        return true;
    case magicRaw:
        if (available < 8) {
            return false;
        }
        block.rawSize = loadLittle32(in + 4);
        block.encodedSize = 8 + block.rawSize;
        return block.rawSize <= available - 8;
    case magicLzvn: {
        if (available < 12) {
            return false;
        }
        block.rawSize = loadLittle32(in + 4);
        const std::size_t payload = loadLittle32(in + 8);
        block.encodedSize = 12 + payload;
        return payload <= available - 12 && block.rawSize <= payload * maxLzvnExpansion;
    }
    case magicV1:
    case magicV2: {
        LzfseHeader& h = block.lzfse;
        const bool read = block.magic == magicV2 ? readV2Header(in, available, h)
                                                 : readV1Header(in, available, h);
        if (!read || !headerIsConsistent(h, available)) {
            return false;
        }
        block.rawSize = h.rawSize;
        block.encodedSize = h.headerSize + h.literalPayload + h.lmdPayload;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

DecodeResult decode(ByteView source, std::span<std::uint8_t> destination) {
    const std::uint8_t* in = source.data();
    const std::uint8_t* const inEnd = in + source.size();
    const OutputWindow window{destination.data(), destination.data() + destination.size()};
    std::uint8_t* out = window.begin;
    const auto result = [&](DecodeStatus status) {
        return DecodeResult{status, static_cast<std::size_t>(out - window.begin)};
    };

    for (;;) {
        Block block;
        if (!readBlock(in, static_cast<std::size_t>(inEnd - in), block)) {
            return result(DecodeStatus::damaged);
        }
        if (block.magic == magicEnd) {
            return result(DecodeStatus::ok);
        }
        if (block.rawSize > static_cast<std::size_t>(window.end - out)) {
            return result(DecodeStatus::outputTooSmall);
        }
        switch (block.magic) {
        case magicRaw:
            if (block.rawSize != 0) {
                std::memcpy(out, in + 8, block.rawSize);
            }
            break;
        case magicLzvn:
            if (!decodeLzvn(in + 12, block.encodedSize - 12, window, out, block.rawSize)) {
                return result(DecodeStatus::damaged);
            }
            break;
        default:
            if (decodeLzfseBlock(in, block.lzfse, window, out) != DecodeStatus::ok) {
                return result(DecodeStatus::damaged);
            }
            break;
        }
        out += block.rawSize;
        in += block.encodedSize;
    }
}

std::optional<std::uint64_t> decodedSize(ByteView source) {
    const std::uint8_t* in = source.data();
    const std::uint8_t* const inEnd = in + source.size();
    std::uint64_t total = 0;
    for (;;) {
        Block block;
        if (!readBlock(in, static_cast<std::size_t>(inEnd - in), block)) {
            return std::nullopt;
        }
        if (block.magic == magicEnd) {
            return total;
        }
        total += block.rawSize;
        in += block.encodedSize;
    }
}

} // namespace platform::lzfse
