#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>
#include <optional>

namespace platform::files::detail {

// Writes all of `bytes` to the descriptor, at `offset` when one is given and
// at the file position otherwise, retrying interrupted and short writes.
// Returns 0, or the errno of the failure (EIO for a write that makes no
// progress, which would otherwise loop forever). The one write loop of
// File and AtomicOutputFile, which add their own messages.
int writeFully(int fd, ByteView bytes, std::optional<std::uint64_t> offset = std::nullopt) noexcept;

} // namespace platform::files::detail
