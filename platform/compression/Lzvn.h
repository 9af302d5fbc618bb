#pragma once

// LZVN, the byte-aligned LZ coding of `bvxn` blocks (used for small inputs).

#include "platform/base/Bytes.h"

#include <cstddef>
#include <cstdint>

namespace platform::lzfse::detail {

// Where a block writes: matches may reach back to `begin` (earlier blocks'
// output); `end` is the caller's capacity, which fast copies may use as
// scratch room past the block.
struct OutputWindow {
    std::uint8_t* begin;
    std::uint8_t* end;
};

// The most output one payload byte can stand for: a large match makes up to
// 271 bytes from a 2-byte instruction, every other instruction less per byte.
// A block claiming more than payload × this is damaged, whatever it holds.
constexpr std::size_t maxLzvnExpansion = 136;

// Runs the instructions of one LZVN payload, which must produce exactly
// `size` bytes at `out` (the caller has checked that they fit before
// window.end) and finish with the end instruction as its last 8 bytes.
bool decodeLzvn(const std::uint8_t* payload, std::size_t payloadSize, OutputWindow window,
                std::uint8_t* out, std::size_t size);

// Writes `source` as LZVN instructions ending with the end instruction, the
// way the reference encoder chooses them. Returns the payload size, or 0 when
// it would exceed `capacity`.
std::size_t encodeLzvn(ByteView source, std::uint8_t* out, std::size_t capacity);

} // namespace platform::lzfse::detail
