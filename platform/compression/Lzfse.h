#pragma once

#include "platform/base/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
// any input. A block whose header claims more output than its payload can
// produce is damaged, never "outputTooSmall", so a caller that grows its
// buffer on outputTooSmall is never led into a huge allocation.
DecodeResult decode(ByteView source, std::span<std::uint8_t> destination);

// The size the stream decodes to, added up from its block headers without
// decoding any payload (cheap next to decode). Nothing when a header is cut
// off or malformed, claims more than its payload can produce, or the stream
// has no end-of-stream block. A stream whose payloads are damaged still gets
// a size here and fails in decode; the size is never more than the payloads
// can stand for, so it is safe to allocate.
std::optional<std::uint64_t> decodedSize(ByteView source);

} // namespace platform::lzfse
