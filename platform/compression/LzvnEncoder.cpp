/*
 * Compresses a buffer into LZVN instructions in one forward pass. findMatches looks up each
 * position in a hash table of earlier ones, picks the best candidate and holds it back as pending
 * until a later match shows whether to keep or replace it. Emitting writes the literals from lit_
 * up to the match, then the match, and moves lit_ to its end; what is left goes out as literals
 * before the end instruction. Running out of room sets a flag, which run turns into a return value
 * of 0.
 */
#include "platform/compression/LzfseFormat.h"
#include "platform/compression/Lzvn.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform::lzfse::detail {

namespace {

constexpr int hashBits = 14;
// The largest distance that fits the two bytes of the large-distance form.
constexpr std::size_t maxDistance = 65535;
constexpr std::size_t literalBacklog = 400;
constexpr std::size_t maxLiteralRun = 271; // one large-literal instruction
constexpr std::size_t maxMatchRun = 271;   // one large-match instruction

// Hashes the low three bytes, the shortest useful match, so positions that agree in those share a
// row whatever the fourth byte is. The product may wrap, which is well defined for unsigned
// values.
inline std::uint32_t hash3(std::uint32_t x) {
    return (((x & 0xFFFFFF) * 4161u) >> 12) & ((1u << hashBits) - 1);
}

// The words are loaded little-endian, so the first source byte is the lowest. 0x44332211 and
// 0x55332211 differ first at bit 24, which gives 3 equal bytes.
inline std::size_t equalLeadingBytes(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t diff = a ^ b;
    return diff == 0 ? 4 : static_cast<std::size_t>(std::countr_zero(diff) >> 3);
}

// Keeps the four source bytes next to their position, so a candidate can be rejected without going
// back to the source.
struct Entry {
    std::uint32_t position;
    std::uint32_t value;
};
using Row = std::array<Entry, 4>;

struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t distance = 0;
    long gain = 0; // bytes saved over literals, roughly
};

class LzvnWriter {
public:
    LzvnWriter(ByteView source, std::uint8_t* out, std::size_t capacity)
        : src_(source.data()), n_(source.size()), out_(out), end_(out + capacity), next_(out) {}

    std::size_t run() {
        if (n_ >= 8) {
            findMatches();
        }
        // A match still pending at the end is not worth its instruction.
        emitLiterals(n_ - lit_);
        const std::uint8_t end[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        put(end, sizeof end);
        return overflow_ ? 0 : static_cast<std::size_t>(next_ - out_);
    }

private:
    void findMatches() {
        // Unused slots point at position 0 with its real bytes, so they are genuine candidates and
        // need no empty marker.
        const Entry initial{0, loadLittle32(src_)};
        std::vector<Row> table(std::size_t{1} << hashBits, Row{initial, initial, initial, initial});
        Match pending;
        bool hasPending = false;
        for (std::size_t p = 0; p + 8 < n_; ++p) {
            const std::uint32_t x = loadLittle32(src_ + p);
            Row& row = table[hash3(x)];
            // Copied before the update so that p cannot match itself. The row stays newest first
            // and drops its oldest entry. Positions inside an emitted match are entered too, ahead
            // of the skip below, so later data can refer to them.
            const Row old = row;
            row = {Entry{static_cast<std::uint32_t>(p), x}, old[0], old[1], old[2]};
            if (p < lit_) {
                continue;
            }
            Match best;
            bool found = false;
            const auto consider = [&](std::size_t r, std::uint32_t value, bool repeat) {
                const std::size_t count = equalLeadingBytes(value, x);
                if (count < 3 || r >= p || p - r > maxDistance) {
                    return;
                }
                const std::size_t distance = p - r;
                std::size_t end = p + count;
                std::size_t last = count;
                // Extends four bytes at a time while whole words agree; the bound keeps the load
                // inside the source.
                while (last == 4 && end + 4 < n_) {
                    last = equalLeadingBytes(loadLittle32(src_ + end),
                                             loadLittle32(src_ + end - distance));
                    end += last;
                }
                std::size_t start = p;
                // Grows the match backwards over pending literals, but not below lit_, whose bytes
                // are already encoded. Both ends move together, so the distance holds.
                while (r > 0 && start > lit_ && src_[start - 1] == src_[r - 1]) {
                    --start;
                    --r;
                }
                const auto length = static_cast<long>(end - start);
                // Subtracts the instruction's size: 1 byte for a repeated distance, 2 below 1536,
                // otherwise 3. On equal gain a candidate has to end at least 2 bytes later to win.
                const long gain = repeat ? length - 1 : distance < 1536 ? length - 2 : length - 3;
                if (gain > best.gain || (gain == best.gain && end > best.end + 1)) {
                    best = {start, end, distance, gain};
                    found = true;
                }
            };
            for (const Entry& e : old) {
                consider(e.position, e.value, false);
            }
            if (previousDistance_ != 0) {
                // Cannot go below 0: p is at or past the end of the match that used this distance.
                const std::size_t r = p - previousDistance_;
                consider(r, loadLittle32(src_ + r), true);
            }
            if (!found) {
                // Keeps the literal backlog bounded. Without a pending match 271 of the 400 go
                // out, leaving 129 for a later match to grow back into.
                if (p - lit_ >= literalBacklog) {
                    if (hasPending) {
                        emitMatch(pending);
                        hasPending = false;
                    } else {
                        emitLiteralRun(maxLiteralRun);
                    }
                }
                continue;
            }
            if (!hasPending) {
                pending = best;
                hasPending = true;
            } else if (pending.end <= best.start) {
                emitMatch(pending);
                pending = best;
            } else {
                if (best.gain > pending.gain) {
                    pending = best;
                }
                emitMatch(pending);
                hasPending = false;
            }
        }
    }

    void put(const std::uint8_t* bytes, std::size_t count) {
        if (static_cast<std::size_t>(end_ - next_) < count) {
            // Later calls may still write smaller pieces, so the buffer's contents mean nothing
            // once this is set.
            overflow_ = true;
            return;
        }
        std::memcpy(next_, bytes, count);
        next_ += count;
    }
    void put(std::initializer_list<std::uint8_t> bytes) { put(bytes.begin(), bytes.size()); }

    void putLiterals(std::size_t count) {
        put(src_ + lit_, count);
        lit_ += count;
    }

    void emitLiteralRun(std::size_t count) { // 16..271
        put({0xE0, static_cast<std::uint8_t>(count - 16)});
        putLiterals(count);
    }

    void emitLiterals(std::size_t count) {
        while (count > 15) {
            const std::size_t run = std::min(count, maxLiteralRun);
            emitLiteralRun(run);
            count -= run;
        }
        if (count > 0) {
            put({static_cast<std::uint8_t>(0xE0 | count)});
            putLiterals(count);
        }
    }

    void emitMatch(const Match& m) {
        std::size_t literals = m.start - lit_;
        while (literals > 15) {
            const std::size_t run = std::min(literals, maxLiteralRun);
            emitLiteralRun(run);
            literals -= run;
        }
        if (literals > 3) {
            put({static_cast<std::uint8_t>(0xE0 | literals)});
            putLiterals(literals);
            literals = 0;
        }
        std::size_t length = m.end - m.start;
        const std::size_t d = m.distance;
        // The opcode has room for a shorter match the more literals it carries. With 1 literal the
        // limit is 8, as 9 would give 0x70, which the decoder rejects.
        const std::size_t first = std::min(length, 10 - 2 * literals);
        length -= first;
        const auto ll = static_cast<std::uint8_t>(literals << 6);
        const auto mmm = static_cast<std::uint8_t>((first - 3) << 3);
        if (d == previousDistance_) {
            // Without literals the repeat form would collide with the end and no-op opcodes, so a
            // match-only instruction is used.
            put({literals == 0 ? static_cast<std::uint8_t>(0xF0 | first)
                               : static_cast<std::uint8_t>(ll | mmm | 6)});
        } else if (d < 1536) {
            put({static_cast<std::uint8_t>(ll | mmm | (d >> 8)), static_cast<std::uint8_t>(d)});
        } else if (d >= 16384 || length == 0 || first + length > 34) {
            put({static_cast<std::uint8_t>(ll | mmm | 7), static_cast<std::uint8_t>(d),
                 static_cast<std::uint8_t>(d >> 8)});
        } else {
            // Medium distance carries the whole match (up to 34 bytes).
            const std::size_t total = first + length - 3;
            const std::size_t w = (d << 2) | (total & 3);
            put({static_cast<std::uint8_t>(0xA0 | (literals << 3) | (total >> 2)),
                 static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)});
            length = 0;
        }
        // Literals follow the whole opcode, where the decoder expects them.
        putLiterals(literals);
        // The rest repeats the same distance: of length 300 without literals, 10 go first, then
        // 271, then 19.
        while (length > 15) {
            const std::size_t run = std::min(length, maxMatchRun);
            put({0xF0, static_cast<std::uint8_t>(run - 16)});
            length -= run;
        }
        if (length > 0) {
            put({static_cast<std::uint8_t>(0xF0 | length)});
        }
        // Mirrors the decoder's remembered distance; the two must stay in step for the repeat form
        // to work.
        previousDistance_ = d;
        lit_ = m.end;
    }

    const std::uint8_t* src_;
    std::size_t n_;
    std::uint8_t* out_;
    std::uint8_t* end_;
    std::uint8_t* next_;
    bool overflow_ = false;
    std::size_t lit_ = 0; // first byte not yet encoded
    std::size_t previousDistance_ = 0;
};

} // namespace

std::size_t encodeLzvn(ByteView source, std::uint8_t* out, std::size_t capacity) {
    return LzvnWriter(source, out, capacity).run();
}

} // namespace platform::lzfse::detail
