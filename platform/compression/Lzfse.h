#pragma once

#include "platform/base/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// LZFSE streams, compatible with the reference library's one-shot buffer
// interface: what it writes we read, and what we write it reads.
namespace platform::lzfse {

// Compresses `source` into `destination` as one complete stream (small inputs
// as LZVN blocks, larger ones as LZFSE blocks, falling back to an uncompressed
// block when that does not fit). Returns the stream's size, or 0 when no
// stream fits in `destination`.
std::size_t encode(ByteView source, std::span<std::uint8_t> destination);

enum class DecodeStatus {
    ok,             // the whole stream decoded, end-of-stream block reached
    damaged,        // malformed, truncated or inconsistent stream
    outputTooSmall, // valid so far, but the output exceeds the destination
};

struct DecodeResult {
    DecodeStatus status;
    std::size_t size; // bytes written to the destination (complete only when ok)
};

// Decodes one stream. Never reads or writes out of bounds and always ends, on
// any input.
DecodeResult decode(ByteView source, std::span<std::uint8_t> destination);

} // namespace platform::lzfse
