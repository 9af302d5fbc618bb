/*
 * Compresses a buffer into one complete stream, choosing LZFSE blocks, an LZVN block or plain
 * storage by the input's size and by what fits. For LZFSE, a window is scanned byte by byte
 * against a hash table of recent positions; chosen matches become triplets beside a buffer of
 * literals, and a full block is counted, then entropy coded back to front. Output goes through one
 * Sink whose overflow flag sticks, so a failed write needs no handling on the spot.
 */
#include "platform/compression/Lzfse.h"
#include "platform/compression/LzfseFormat.h"
#include "platform/compression/Lzvn.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform::lzfse {

namespace {

using namespace detail;

// Match finding as the reference encoder does it, so that the ratios (and
// the streams) come out the same.
constexpr int historyBits = 14;
constexpr std::uint32_t minMatch = 4;
// A match this long is emitted at once; a shorter one waits in case a better one overlaps it.
constexpr std::size_t goodMatch = 40;
constexpr std::size_t literalBacklog = 8 * maxL;
constexpr std::size_t maxForwardMatch = 100 * maxM;
// Positions far enough below 0 that the distance test rejects them.
constexpr std::int32_t noPosition = -4 * static_cast<std::int32_t>(maxD);
// History positions are 32-bit, so long inputs are coded in independent
// windows (no match crosses from one into the next).
constexpr std::size_t windowSize = std::size_t{1} << 30;

constexpr std::size_t smallInputLimit = 4096; // below: LZVN
constexpr std::size_t minCompressible = 8;    // below: stored as is
constexpr std::size_t rawOverhead = 12;       // "bvx-", size, "bvx$"

inline std::uint32_t hash4(std::uint32_t x) {
    return (x * 2654435761u) >> (32 - historyBits);
}

struct HistoryEntry {
    std::int32_t position;
    std::uint32_t value;
};
// Latest positions of one hash, newest first. Four 8-byte entries fill the 32 bytes, so no row
// straddles a 64-byte cache line.
struct alignas(32) HistoryRow {
    std::array<HistoryEntry, 4> entries;
};

struct Triplet {
    std::uint32_t l;
    std::uint32_t m;
    std::uint32_t d;
};

// Bounded forward writer of the destination; a write that does not fit
// marks the whole attempt as failed.
struct Sink {
    std::uint8_t* next;
    std::uint8_t* end;
    bool overflow = false;

    std::size_t room() const { return static_cast<std::size_t>(end - next); }
    // Returns null without moving `next` when the bytes do not fit, and from then on for every
    // request, even one small enough to fit.
    std::uint8_t* reserve(std::size_t count) {
        if (overflow || room() < count) {
            overflow = true;
            return nullptr;
        }
        std::uint8_t* at = next;
        next += count;
        return at;
    }
};

// Appends bit fields, least significant bit first.
class ForwardBits {
public:
    explicit ForwardBits(Sink& sink) : sink_(sink) {}

    // Needs count <= 32 and no bits of `value` above `count`, which would spill into the next
    // field. Fewer than 32 bits are held between calls: holding 30 and adding 5 stores four bytes
    // and keeps 3 bits.
    void write(std::uint32_t value, unsigned count) {
        bits_ |= std::uint64_t{value} << count_;
        count_ += count;
        if (count_ >= 32) {
            if (std::uint8_t* at = sink_.reserve(4)) {
                storeLittle32(static_cast<std::uint32_t>(bits_), at);
            }
            bits_ >>= 32;
            count_ -= 32;
            written_ += 4;
        }
    }

    // Fills the last byte with zeros; returns the payload size and the
    // header's bit count (minus the padding bits).
    std::pair<std::uint32_t, int> finish() {
        // 13 bits held take two bytes and give 13 - 16 = -3, so the decoder skips three padding
        // bits. The result lies in -7 to 0.
        const unsigned bytes = (count_ + 7) / 8;
        if (std::uint8_t* at = sink_.reserve(bytes)) {
            for (unsigned i = 0; i < bytes; ++i) {
                at[i] = static_cast<std::uint8_t>(bits_ >> (8 * i));
            }
        }
        written_ += bytes;
        return {static_cast<std::uint32_t>(written_),
                static_cast<int>(count_) - 8 * static_cast<int>(bytes)};
    }

private:
    Sink& sink_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::size_t written_ = 0;
};

// FSE encoding of one symbol: the inverse of the decoder's state step.
struct EncoderSymbol {
    std::uint32_t threshold; // states at or above it write k bits, below k - 1
    std::uint32_t k;
    std::int32_t highDelta;
    std::int32_t lowDelta;
};

// Gives each symbol f consecutive states from `offset` on and works out how many bits a step must
// shed to land there. With 64 states and f = 5, k = 6 - 2 = 4, j0 = 8 - 5 = 3 and the threshold is
// 80 - 64 = 16: states 16 to 63 shed 4 bits and land on offset + 0 to 2, states 0 to 15 shed 3 and
// land on offset + 3 to 4.
void buildEncoderSymbols(const std::uint16_t* frequencies, int symbols, int states,
                         EncoderSymbol* table) {
    const int logStates = std::countr_zero(static_cast<unsigned>(states));
    int offset = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = frequencies[s];
        if (f == 0) {
            table[s] = {};
            continue;
        }
        const int k = logStates - (std::bit_width(static_cast<unsigned>(f)) - 1);
        const int j0 = ((2 * states) >> k) - f;
        table[s] = {static_cast<std::uint32_t>((f << k) - states), static_cast<std::uint32_t>(k),
                    offset - f, offset + j0};
        offset += f;
    }
}

// Writes the low bits of the state, then moves x into the symbol's own states. For f = 5 of 64 at
// offset 0, x = 20 writes 20 & 15 = 4 and becomes -5 + (84 >> 4) = 0. The symbol's frequency must
// not be 0.
inline void encodeSymbol(const EncoderSymbol& e, std::uint32_t states, std::uint32_t& x,
                         ForwardBits& out) {
    if (x >= e.threshold) {
        out.write(x & static_cast<std::uint32_t>(lowMask(e.k)), e.k);
        x = static_cast<std::uint32_t>(e.highDelta +
                                       static_cast<std::int32_t>((x + states) >> e.k));
    } else {
        out.write(x & static_cast<std::uint32_t>(lowMask(e.k - 1)), e.k - 1);
        x = static_cast<std::uint32_t>(e.lowDelta + static_cast<std::int32_t>(x >> (e.k - 1)));
    }
}

class LzfseWriter {
public:
    explicit LzfseWriter(Sink& sink)
        : sink_(sink), history_(std::size_t{1} << historyBits), literals_(maxLiterals + 4) {
        triplets_.reserve(maxMatches);
        emission_.reserve(256);
    }

    // Finds matches in one window and writes its blocks; matches reach back
    // into earlier blocks of the window.
    void encodeWindow(ByteView window) {
        src_ = window.data();
        n_ = window.size();
        lit_ = 0;
        hasPending_ = false;
        // Positions count from the window's start, so entries left from an earlier window would
        // point at the wrong bytes.
        std::fill(history_.begin(), history_.end(),
                  HistoryRow{{HistoryEntry{noPosition, 0}, HistoryEntry{noPosition, 0},
                              HistoryEntry{noPosition, 0}, HistoryEntry{noPosition, 0}}});
        // Matching loads 8 bytes at a time, so no search starts in the last 8 positions; what no
        // match covers there ends as literals.
        for (std::size_t p = 0; p + 8 < n_ && !sink_.overflow; ++p) {
            step(p);
        }
        if (hasPending_) {
            emitPending();
        }
        emit(n_, n_ - 1, 0);
        writeBlock();
    }

private:
    // Indexes position p and, unless a triplet already covers it, looks for the longest match
    // there. A short match is held back while later positions are tried, until another match, the
    // literal backlog or the window's end settles it.
    void step(std::size_t p) {
        const std::uint32_t x = loadLittle32(src_ + p);
        HistoryRow& row = history_[hash4(x)];
        // Searching the copy keeps p from matching itself. Insertion precedes the early return, so
        // positions inside an emitted match can still serve later ones.
        const HistoryRow old = row;
        row.entries = {HistoryEntry{static_cast<std::int32_t>(p), x}, old.entries[0],
                       old.entries[1], old.entries[2]};
        if (p < lit_) {
            return;
        }
        std::size_t length = 0;
        std::size_t ref = 0;
        // At least 1, since p + 8 < n_. While len < limit, the 8-byte loads stay inside the
        // window.
        const std::size_t limit = n_ - p - 8;
        for (const HistoryEntry& e : old.entries) {
            if (e.value != x || std::int64_t{e.position} + maxD < static_cast<std::int64_t>(p)) {
                continue;
            }
            const auto r = static_cast<std::size_t>(e.position);
            std::size_t len = minMatch;
            while (len < limit) {
                const std::uint64_t diff =
                    loadLittle64(src_ + r + len) ^ loadLittle64(src_ + p + len);
                if (diff != 0) {
                    // Little-endian loads put the first differing byte lowest: a difference first
                    // seen in byte 3 leaves 24 to 31 zero bits, which adds 3.
                    len += static_cast<std::size_t>(std::countr_zero(diff) >> 3);
                    break;
                }
                len += 8;
            }
            // Strictly longer, so on a tie the newest and therefore nearest position wins.
            if (len > length) {
                length = len;
                ref = r;
            }
        }
        if (length == 0) {
            if (p - lit_ > literalBacklog) {
                if (hasPending_) {
                    emitPending();
                } else {
                    // Sends off one full run of literals. The distance is 1 because the decoder
                    // rejects a block whose first triplet has none.
                    emit(lit_ + maxL, lit_ + maxL - 1, 0);
                }
            }
            return;
        }
        length = std::min(length, maxForwardMatch);
        std::size_t start = p;
        // Moving both ends back together keeps the distance. Bytes before lit_ are already in
        // triplets and must not be covered twice.
        while (start > lit_ && ref > 0 && src_[start - 1] == src_[ref - 1]) {
            --start;
            --ref;
            ++length;
        }
        // Any pending match is dropped; its bytes before `start` go out as literals.
        if (length >= goodMatch) {
            emit(start, ref, length);
            hasPending_ = false;
        } else if (!hasPending_) {
            setPending(start, ref, length);
        } else if (pendingStart_ + pendingLength_ <= start) {
            emitPending();
            setPending(start, ref, length);
        } else {
            // The two overlap, so only the longer survives, the pending one on a tie. If bytes 10
            // to 19 are pending and 12 bytes from 15 match, the new match wins and 10 to 14 become
            // literals.
            if (length > pendingLength_) {
                emit(start, ref, length);
            } else {
                emit(pendingStart_, pendingRef_, pendingLength_);
            }
            hasPending_ = false;
        }
    }

    void setPending(std::size_t start, std::size_t ref, std::size_t length) {
        pendingStart_ = start;
        pendingRef_ = ref;
        pendingLength_ = length;
        hasPending_ = true;
    }

    void emitPending() {
        emit(pendingStart_, pendingRef_, pendingLength_);
        hasPending_ = false;
    }

    // Emits the literals from lit_ up to `start`, then a match of `length`
    // bytes from `ref`. Literal-only emissions (length 0) use distance 1.
    void emit(std::size_t start, std::size_t ref, std::size_t length) {
        std::size_t l = start - lit_;
        std::size_t m = length;
        const auto d = static_cast<std::uint32_t>(start - ref);
        emission_.clear();
        while (l > maxL) {
            emission_.push_back({maxL, 0, 1});
            l -= maxL;
        }
        // Only the first piece carries literals: 5 of them and a match of maxM + 3 give {5, maxM,
        // d} and {0, 3, d}.
        while (m > maxM) {
            emission_.push_back({static_cast<std::uint32_t>(l), maxM, d});
            l = 0;
            m -= maxM;
        }
        if (l > 0 || m > 0) {
            emission_.push_back({static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(m), d});
        }
        // An emission goes whole into one block. The test is not repeated after writeBlock, so it
        // must fit an empty block; literalBacklog and maxForwardMatch bound its size.
        if (!fits()) {
            writeBlock();
        }
        for (const Triplet& t : emission_) {
            std::memcpy(literals_.data() + literalCount_, src_ + lit_, t.l);
            literalCount_ += t.l;
            lit_ += t.l + t.m;
            triplets_.push_back(t);
        }
    }

    // Blocks keep room for a few triplets and 16 literals below the limits.
    bool fits() const {
        std::size_t triplets = triplets_.size();
        std::size_t literals = literalCount_;
        for (const Triplet& t : emission_) {
            // The spare literals leave room to round the count up to a multiple of four without
            // passing maxLiterals, which the decoder would reject.
            if (triplets + 9 > maxMatches || literals + t.l + 16 > maxLiterals) {
                return false;
            }
            ++triplets;
            literals += t.l;
        }
        return true;
    }

    // Writes the current block and starts an empty one.
    void writeBlock();
    void writeBlockContents();

    Sink& sink_;
    std::vector<HistoryRow> history_;
    std::vector<std::uint8_t> literals_;
    std::size_t literalCount_ = 0;
    std::vector<Triplet> triplets_;
    std::vector<Triplet> emission_;
    const std::uint8_t* src_ = nullptr;
    std::size_t n_ = 0;
    std::size_t lit_ = 0; // first byte not yet covered by triplets
    bool hasPending_ = false;
    std::size_t pendingStart_ = 0;
    std::size_t pendingRef_ = 0;
    std::size_t pendingLength_ = 0;
};

// Writes nothing for an empty block. After an overflow it still clears the buffers, so emit cannot
// overrun literals_.
void LzfseWriter::writeBlock() {
    if (!triplets_.empty() && !sink_.overflow) {
        writeBlockContents();
    }
    triplets_.clear();
    literalCount_ = 0;
}

// Reserves the header first, since the literal and L/M/D payloads must follow it, and fills its
// fixed fields last, when payload sizes and final states are known.
void LzfseWriter::writeBlockContents() {
    // The decoder takes literals in fours: 13 become 16, the last three zero. rawSize is summed
    // from the triplets, so padding never counts as output.
    const std::uint32_t literalCount = (static_cast<std::uint32_t>(literalCount_) + 3) & ~3u;
    std::fill(literals_.begin() + static_cast<std::ptrdiff_t>(literalCount_),
              literals_.begin() + literalCount, std::uint8_t{0});

    // Distances equal to the previous triplet's are coded as 0.
    std::array<std::uint32_t, lSymbols> lCounts{};
    std::array<std::uint32_t, mSymbols> mCounts{};
    std::array<std::uint32_t, dSymbols> dCounts{};
    std::array<std::uint32_t, literalSymbols> literalCounts{};
    std::uint32_t rawSize = 0;
    // No real distance is 0, so a block's first triplet always spells out its own, as the decoder
    // needs. Distances 7, 7, 9 become 7, 0, 9.
    std::uint32_t previous = 0;
    for (Triplet& t : triplets_) {
        const std::uint32_t d = t.d;
        t.d = d == previous ? 0 : d;
        previous = d;
        ++lCounts[lClass(t.l)];
        ++mCounts[mClass(t.m)];
        ++dCounts[dClass(t.d)];
        rawSize += t.l + t.m;
    }
    for (std::uint32_t i = 0; i < literalCount; ++i) {
        ++literalCounts[literals_[i]];
    }
    std::array<std::uint16_t, frequencyCount> frequencies{};
    std::uint16_t* f = frequencies.data();
    normalizeCounts(lCounts.data(), lSymbols, lStates, f);
    normalizeCounts(mCounts.data(), mSymbols, mStates, f + lSymbols);
    normalizeCounts(dCounts.data(), dSymbols, dStates, f + lSymbols + mSymbols);
    normalizeCounts(literalCounts.data(), literalSymbols, literalStates,
                    f + lSymbols + mSymbols + dSymbols);

    std::array<std::uint8_t, maxFrequencyTableBytes> table{};
    const std::size_t headerSize = v2FixedHeaderSize + writeFrequencyTable(f, table.data());
    std::uint8_t* header = sink_.reserve(headerSize);
    if (header == nullptr) {
        return;
    }
    std::memcpy(header + v2FixedHeaderSize, table.data(), headerSize - v2FixedHeaderSize);

    // Literals: four coders, written backwards so that they decode forwards.
    std::array<EncoderSymbol, literalSymbols> literalSymbolsTable;
    buildEncoderSymbols(f + lSymbols + mSymbols + dSymbols, literalSymbols, literalStates,
                        literalSymbolsTable.data());
    // Each coder starts at state 0; its final state goes into the header as the decoder's first.
    std::array<std::uint32_t, 4> ls{};
    ForwardBits literalBits(sink_);
    for (std::uint32_t i = literalCount; i > 0; i -= 4) {
        for (int k = 3; k >= 0; --k) {
            encodeSymbol(literalSymbolsTable[literals_[i - 4 + k]], literalStates, ls[k],
                         literalBits);
        }
    }
    const auto [literalPayload, literalBitCount] = literalBits.finish();

    std::array<EncoderSymbol, lSymbols> lTable;
    std::array<EncoderSymbol, mSymbols> mTable;
    std::array<EncoderSymbol, dSymbols> dTable;
    buildEncoderSymbols(f, lSymbols, lStates, lTable.data());
    buildEncoderSymbols(f + lSymbols, mSymbols, mStates, mTable.data());
    buildEncoderSymbols(f + lSymbols + mSymbols, dSymbols, dStates, dTable.data());
    ForwardBits lmdBits(sink_);
    // The decoder refills 8 bytes at a time and never reads before the
    // payload: these zero bytes keep its last refills inside it.
    lmdBits.write(0, 32);
    lmdBits.write(0, 32);
    std::uint32_t lState = 0;
    std::uint32_t mState = 0;
    std::uint32_t dState = 0;
    // Reverses the decoder's reading order: last triplet first, and D, M, L within each. Extra
    // bits precede state bits because the decoder reads both as one field with the state bits on
    // top.
    for (auto t = triplets_.rbegin(); t != triplets_.rend(); ++t) {
        const int dc = dClass(t->d);
        lmdBits.write(t->d - static_cast<std::uint32_t>(dBase[dc]), dExtraBits[dc]);
        encodeSymbol(dTable[dc], dStates, dState, lmdBits);
        const int mc = mClass(t->m);
        lmdBits.write(t->m - static_cast<std::uint32_t>(mBase[mc]), mExtraBits[mc]);
        encodeSymbol(mTable[mc], mStates, mState, lmdBits);
        const int lc = lClass(t->l);
        lmdBits.write(t->l - static_cast<std::uint32_t>(lBase[lc]), lExtraBits[lc]);
        encodeSymbol(lTable[lc], lStates, lState, lmdBits);
    }
    const auto [lmdPayload, lmdBitCount] = lmdBits.finish();

    // Bit counts lie in -7 to 0; adding 7 fits them into three bits, and the decoder subtracts it
    // again.
    const std::uint64_t w0 = std::uint64_t{literalCount} | (std::uint64_t{literalPayload} << 20) |
                             (std::uint64_t{triplets_.size()} << 40) |
                             (static_cast<std::uint64_t>(literalBitCount + 7) << 60);
    const std::uint64_t w1 = std::uint64_t{ls[0]} | (std::uint64_t{ls[1]} << 10) |
                             (std::uint64_t{ls[2]} << 20) | (std::uint64_t{ls[3]} << 30) |
                             (std::uint64_t{lmdPayload} << 40) |
                             (static_cast<std::uint64_t>(lmdBitCount + 7) << 60);
    const std::uint64_t w2 = std::uint64_t{headerSize} | (std::uint64_t{lState} << 32) |
                             (std::uint64_t{mState} << 42) | (std::uint64_t{dState} << 52);
    storeLittle32(magicV2, header);
    storeLittle32(rawSize, header + 4);
    storeLittle64(w0, header + 8);
    storeLittle64(w1, header + 16);
    storeLittle64(w2, header + 24);
}

// Returns 0 when the size needs more than 32 bits or the destination is too short. An empty source
// gives a 12-byte stream.
std::size_t storeRaw(ByteView source, std::span<std::uint8_t> destination) {
    if (source.size() > 0xFFFFFFFFu || destination.size() < source.size() + rawOverhead) {
        return 0;
    }
    std::uint8_t* out = destination.data();
    storeLittle32(magicRaw, out);
    storeLittle32(static_cast<std::uint32_t>(source.size()), out + 4);
    if (!source.empty()) {
        std::memcpy(out + 8, source.data(), source.size());
    }
    storeLittle32(magicEnd, out + 8 + source.size());
    return source.size() + rawOverhead;
}

// Needs a non-empty source, or source.size() - 1 would wrap; encode passes at least
// minCompressible bytes. Returns 0 when the payload does not fit.
std::size_t storeLzvn(ByteView source, std::span<std::uint8_t> destination) {
    constexpr std::size_t headerSize = 12;
    if (destination.size() < headerSize + 4) {
        return 0;
    }
    // Only worth it when the payload is smaller than the input.
    const std::size_t room = std::min(destination.size() - headerSize - 4, source.size() - 1);
    std::uint8_t* out = destination.data();
    const std::size_t payload = encodeLzvn(source, out + headerSize, room);
    if (payload == 0) {
        return 0;
    }
    storeLittle32(magicLzvn, out);
    storeLittle32(static_cast<std::uint32_t>(source.size()), out + 4);
    storeLittle32(static_cast<std::uint32_t>(payload), out + 8);
    storeLittle32(magicEnd, out + headerSize + payload);
    return headerSize + payload + 4;
}

std::size_t storeLzfse(ByteView source, std::span<std::uint8_t> destination) {
    Sink sink{destination.data(), destination.data() + destination.size()};
    LzfseWriter writer(sink);
    for (std::size_t at = 0; at < source.size() && !sink.overflow; at += windowSize) {
        writer.encodeWindow(source.subspan(at, std::min(windowSize, source.size() - at)));
    }
    // Fails after any earlier overflow too, so this one test covers the whole attempt.
    std::uint8_t* end = sink.reserve(4);
    if (end == nullptr) {
        return 0;
    }
    storeLittle32(magicEnd, end);
    return static_cast<std::size_t>(sink.next - destination.data());
}

} // namespace

// Raw storage starts again at the front of `destination`, over whatever a failed attempt left
// there. The result is 0 only when that does not fit either.
std::size_t encode(ByteView source, std::span<std::uint8_t> destination) {
    std::size_t size = 0;
    if (source.size() >= smallInputLimit) {
        size = storeLzfse(source, destination);
    } else if (source.size() >= minCompressible) {
        size = storeLzvn(source, destination);
    }
    return size != 0 ? size : storeRaw(source, destination);
}

} // namespace platform::lzfse
