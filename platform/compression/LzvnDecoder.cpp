/*
 * Runs an LZVN payload as a small byte-code program. A table built at compile time maps the first
 * byte of an instruction to its kind; the loop turns that into a literal count, a match length
 * and, for some kinds, a new distance, then copies the literals and after them the match. The
 * distance carries over between instructions but starts at 0 for each payload. Success is possible
 * just through the end instruction, so running out of payload is a failure.
 */
#include "platform/compression/LzfseFormat.h"
#include "platform/compression/Lzvn.h"

#include <array>
#include <cstring>

namespace platform::lzfse::detail {

namespace {

enum class Op : std::uint8_t {
    smallDistance,
    mediumDistance,
    largeDistance,
    previousDistance,
    smallLiteral,
    largeLiteral,
    smallMatch,
    largeMatch,
    endOfStream,
    noOp,
    undefined,
};

// The order of the tests matters: the ranges fixed by the high bits come first, because their low
// bits are data. 0xA6, for example, ends in 6 but is a medium distance. For the rest the low three
// bits decide, and 6 below 0x40 is left for end and no-op.
constexpr std::array<Op, 256> opcodes = [] {
    std::array<Op, 256> ops{};
    for (int b = 0; b < 256; ++b) {
        Op op;
        if (b == 0xE0) {
            op = Op::largeLiteral;
        } else if (b > 0xE0 && b < 0xF0) {
            op = Op::smallLiteral;
        } else if (b == 0xF0) {
            op = Op::largeMatch;
        } else if (b > 0xF0) {
            op = Op::smallMatch;
        } else if (b >= 0xA0 && b < 0xC0) {
            op = Op::mediumDistance;
        } else if ((b >= 0x70 && b < 0x80) || (b >= 0xD0 && b < 0xE0)) {
            op = Op::undefined;
        } else if ((b & 7) < 6) {
            op = Op::smallDistance;
        } else if ((b & 7) == 7) {
            op = Op::largeDistance;
        } else if (b >= 0x40) {
            op = Op::previousDistance;
        } else if (b == 0x06) {
            op = Op::endOfStream;
        } else if (b == 0x0E || b == 0x16) {
            op = Op::noOp;
        } else {
            op = Op::undefined;
        }
        ops[b] = op;
    }
    return ops;
}();

constexpr std::size_t endInstructionSize = 8;

} // namespace

bool decodeLzvn(const std::uint8_t* payload, std::size_t payloadSize, OutputWindow window,
                std::uint8_t* out, std::size_t size) {
    const std::uint8_t* in = payload;
    const std::uint8_t* const inEnd = payload + payloadSize;
    std::uint8_t* const blockEnd = out + size;
    std::size_t previousDistance = 0; // none yet in this block

    while (in < inEnd) {
        const std::uint8_t b = in[0];
        const auto available = static_cast<std::size_t>(inEnd - in);
        std::size_t literals = 0;
        std::size_t match = 0;
        switch (opcodes[b]) {
        case Op::smallDistance:
            if (available < 2) {
                return false;
            }
            literals = b >> 6;
            match = ((b >> 3) & 7) + 3;
            // The low three bits are the high part of the distance. They are 0 to 5 here, so this
            // form reaches 5 * 256 + 255 = 1535.
            previousDistance = (std::size_t{b & 7u} << 8) | in[1];
            in += 2;
            break;
        case Op::mediumDistance: {
            if (available < 3) {
                return false;
            }
            const std::uint16_t w = loadLittle16(in + 1);
            literals = (b >> 3) & 3;
            // The match length is split, three bits in the opcode and two at the bottom of w,
            // giving 3 to 34; the upper 14 bits of w are the distance. 0xAC 0x41 0x1F reads as 1
            // literal, match 20, distance 2000.
            match = (((b & 7u) << 2) | (w & 3u)) + 3;
            previousDistance = w >> 2;
            in += 3;
            break;
        }
        case Op::largeDistance:
            if (available < 3) {
                return false;
            }
            literals = b >> 6;
            match = ((b >> 3) & 7) + 3;
            previousDistance = loadLittle16(in + 1);
            in += 3;
            break;
        case Op::previousDistance:
            literals = b >> 6;
            match = ((b >> 3) & 7) + 3;
            in += 1;
            break;
        case Op::smallLiteral:
            literals = b & 15;
            in += 1;
            break;
        case Op::largeLiteral:
            if (available < 2) {
                return false;
            }
            // The bias of 16 continues where the small form stops at 15, for runs of 16 to 271.
            literals = std::size_t{in[1]} + 16;
            in += 2;
            break;
        case Op::smallMatch:
            match = b & 15;
            in += 1;
            break;
        case Op::largeMatch:
            if (available < 2) {
                return false;
            }
            match = std::size_t{in[1]} + 16;
            in += 2;
            break;
        case Op::endOfStream:
            // The seven bytes after the opcode are counted but not examined. Stopping short of the
            // block's size fails as well.
            return available == endInstructionSize && out == blockEnd;
        case Op::noOp:
            in += 1;
            continue;
        case Op::undefined:
            return false;
        }

        // Checked before anything is written. The subtraction form compares against the room left
        // and forms no pointer past either buffer.
        if (literals > static_cast<std::size_t>(inEnd - in) ||
            literals + match > static_cast<std::size_t>(blockEnd - out)) {
            return false;
        }
        if (literals != 0) {
            std::memcpy(out, in, literals);
            in += literals;
            out += literals;
        }
        if (match != 0) {
            // A match needs a distance inside the output so far; at the start
            // of a block the match-only forms have none.
            const auto produced = static_cast<std::size_t>(out - window.begin);
            if (previousDistance == 0 || previousDistance > produced) {
                return false;
            }
            // The fast copy may write past the match, so it needs 16 spare bytes up to window.end,
            // not blockEnd; later output overwrites the excess.
            if (static_cast<std::size_t>(window.end - out) >= match + 16) {
                copyMatchFast(out, previousDistance, match);
            } else {
                copyMatchExact(out, previousDistance, match);
            }
            out += match;
        }
    }
    return false; // the payload ended without the end instruction
}

} // namespace platform::lzfse::detail
