/*
 * Turns symbol counts into frequencies, packs those into a compact bit string and back, and
 * expands them into decoding tables. Data can go from normalizeCounts through writeFrequencyTable
 * and readFrequencyTable to the table builders, which both rely on spreadSymbol to divide a state
 * range among the symbols. The functions share no state beyond the arrays passed in. The reader
 * does not check sums; the builders do, before they touch their table.
 */
#include "platform/compression/LzfseFormat.h"

#include <algorithm>

namespace platform::lzfse::detail {

namespace {

// Even 256 frequencies of 65535 sum to under 2^24, so int cannot overflow on unchecked header
// values.
int frequencySum(const std::uint16_t* frequencies, int symbols) {
    int sum = 0;
    for (int s = 0; s < symbols; ++s) {
        sum += frequencies[s];
    }
    return sum;
}

// A symbol with frequency f owns f consecutive states; each reads k or k - 1
// bits so that together they reach every state once. Calls
// entry(state, bits, base) for each of them.
template <typename Entry> void spreadSymbol(int states, int frequency, int offset, Entry entry) {
    const int logStates = std::countr_zero(static_cast<unsigned>(states));
    // The state count must be a power of two and the frequency between 1 and it. With 1024 states
    // and frequency 3, k is 9 and j0 is 1: the first state reads 9 bits from base 512, the other
    // two read 8 bits from bases 0 and 256, covering 0 to 1023 once.
    const int k = logStates - (std::bit_width(static_cast<unsigned>(frequency)) - 1);
    // For a power-of-two frequency j0 equals the frequency, so the k - 1 branch is never taken.
    // That matters when one symbol owns all states and k is 0.
    const int j0 = ((2 * states) >> k) - frequency;
    for (int j = 0; j < frequency; ++j) {
        if (j < j0) {
            entry(offset + j, k, ((frequency + j) << k) - states);
        } else {
            entry(offset + j, k - 1, (j - j0) << (k - 1));
        }
    }
}

} // namespace

int buildLiteralTable(const std::uint16_t* frequencies, LiteralEntry* table) {
    const int sum = frequencySum(frequencies, literalSymbols);
    // Checked before any write, since a larger sum would push the offsets past the end of the
    // table.
    if (sum > literalStates) {
        return -1;
    }
    int offset = 0;
    for (int s = 0; s < literalSymbols; ++s) {
        const int f = frequencies[s];
        if (f == 0) {
            continue;
        }
        spreadSymbol(literalStates, f, offset, [&](int state, int bits, int base) {
            table[state] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(s),
                            static_cast<std::uint16_t>(base)};
        });
        offset += f;
    }
    std::fill(table + sum, table + literalStates, LiteralEntry{0, 0, 0});
    return sum;
}

int buildValueTable(int states, int symbols, const std::uint16_t* frequencies,
                    const std::uint8_t* extraBits, const std::int32_t* valueBase,
                    ValueEntry* table) {
    const int sum = frequencySum(frequencies, symbols);
    if (sum > states) {
        return -1;
    }
    int offset = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = frequencies[s];
        if (f == 0) {
            continue;
        }
        spreadSymbol(states, f, offset, [&](int state, int bits, int base) {
            // The sum of both widths fits a byte: at most 8 state bits for 256 states plus 15
            // extra bits.
            table[state] = {static_cast<std::uint8_t>(bits + extraBits[s]), extraBits[s],
                            static_cast<std::uint16_t>(base), valueBase[s]};
        });
        offset += f;
    }
    std::fill(table + sum, table + states, ValueEntry{0, 0, 0, unownedValue});
    return sum;
}

void normalizeCounts(const std::uint32_t* counts, int symbols, int states,
                     std::uint16_t* frequencies) {
    std::uint64_t total = 0;
    for (int s = 0; s < symbols; ++s) {
        total += counts[s];
    }
    // Without any counts, symbol 0 gets every state, which keeps the sum exact and avoids dividing
    // by zero below.
    if (total == 0) {
        std::fill(frequencies, frequencies + symbols, std::uint16_t{0});
        frequencies[0] = static_cast<std::uint16_t>(states);
        return;
    }
    const std::uint64_t step = (std::uint64_t{1} << 31) / total;
    const int shift = 30 - std::countr_zero(static_cast<unsigned>(states));
    int assigned = 0;
    int largest = 0;
    int largestSymbol = 0;
    for (int s = 0; s < symbols; ++s) {
        // Fixed-point rounding of counts[s] * states / total: the shift leaves one fractional bit,
        // which the + 1 rounds. Counts 3 and 1 with 64 states give 96 and 32 half units, hence 48
        // and 16.
        int f = static_cast<int>(((counts[s] * step >> shift) + 1) >> 1);
        // A symbol that occurs needs at least one state, or it could not be coded.
        if (f == 0 && counts[s] > 0) {
            f = 1;
        }
        frequencies[s] = static_cast<std::uint16_t>(f);
        if (f > largest) {
            largest = f;
            largestSymbol = s;
        }
        assigned += f;
    }
    const int remaining = states - assigned;
    // A shortfall, or an excess below a quarter of the largest frequency, is settled on that
    // symbol alone. With a largest of 40, an excess of 9 leaves 31.
    if (-remaining < (largest >> 2)) {
        frequencies[largestSymbol] = static_cast<std::uint16_t>(largest + remaining);
        return;
    }
    // Rounding handed out too many states: take them back, gently first.
    int over = -remaining;
    for (int reduceShift = 3; reduceShift >= 0; --reduceShift) {
        for (int s = 0; s < symbols; ++s) {
            if (frequencies[s] <= 1) {
                continue;
            }
            // Passes take an eighth, a quarter, a half and finally all of what exceeds 1, so no
            // used symbol drops to 0.
            const int take = std::min((frequencies[s] - 1) >> reduceShift, over);
            frequencies[s] = static_cast<std::uint16_t>(frequencies[s] - take);
            over -= take;
            if (over == 0) {
                return;
            }
        }
    }
}

std::size_t writeFrequencyTable(const std::uint16_t* frequencies, std::uint8_t* out) {
    std::uint64_t bits = 0;
    int count = 0;
    std::size_t size = 0;
    for (int i = 0; i < frequencyCount; ++i) {
        const std::uint32_t v = frequencies[i];
        std::uint32_t code;
        int length;
        if (v < 2) {
            code = v << 1;
            length = 2;
        } else if (v < 4) {
            code = 1 | ((v - 2) << 2);
            length = 3;
        } else if (v < 8) {
            code = 3 | ((v - 4) << 3);
            length = 5;
        } else if (v < 24) {
            // The low bits name the length class, the rest the offset within it: 10 becomes 7 | (2
            // << 4) = 39 in 8 bits, which the reader turns back into 8 + 2.
            code = 7 | ((v - 8) << 4);
            length = 8;
        } else {
            code = 15 | ((v - 24) << 4);
            length = 14;
        }
        bits |= std::uint64_t{code} << count;
        count += length;
        while (count >= 8) {
            out[size++] = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) {
        out[size++] = static_cast<std::uint8_t>(bits);
    }
    return size;
}

bool readFrequencyTable(const std::uint8_t* data, std::size_t size, std::uint16_t* frequencies) {
    std::uint64_t bits = 0;
    int count = 0;
    std::size_t next = 0;
    for (int i = 0; i < frequencyCount; ++i) {
        // Stopping at 56 bits leaves room for a whole byte in the 64-bit buffer.
        while (count <= 56 && next < size) {
            bits |= std::uint64_t{data[next++]} << count;
            count += 8;
        }
        int length;
        std::uint32_t v;
        if ((bits & 1) == 0) {
            length = 2;
            v = (bits >> 1) & 1;
        } else if ((bits & 2) == 0) {
            length = 3;
            v = 2 + ((bits >> 2) & 1);
        } else if ((bits & 4) == 0) {
            length = 5;
            v = 4 + ((bits >> 3) & 3);
        } else if ((bits & 8) == 0) {
            length = 8;
            v = 8 + ((bits >> 4) & 15);
        } else {
            length = 14;
            v = 24 + ((bits >> 4) & 1023);
        }
        // Bits beyond the loaded ones read as 0; all bytes are loaded whenever
        // fewer than 14 bits remain, so this is the header's end.
        if (length > count) {
            // Entries decoded so far stay written, so the array is only meaningful when the result
            // is true.
            return false;
        }
        bits >>= length;
        count -= length;
        frequencies[i] = static_cast<std::uint16_t>(v);
    }
    return next == size && count < 8;
}

} // namespace platform::lzfse::detail
