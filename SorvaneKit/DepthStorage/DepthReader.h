#pragma once

#include "SorvaneKit/Models/DepthPlane.h"
#include "SorvaneKit/Models/FrameRecord.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sorvane {

// Reads the depth of single frames from a recording's "depth.bin" on demand.
// The last decoded plane is kept, so repeated readings on one frame (taps,
// patch sampling) neither re-read nor re-decompress the file. Owned by one
// worker; not for use from two threads at once.
class DepthReader {
public:
    // Opens "depth.bin" in `folder`; a failure is the platform's error.
    explicit DepthReader(const std::filesystem::path& folder);
    ~DepthReader();
    DepthReader(const DepthReader&) = delete;
    DepthReader& operator=(const DepthReader&) = delete;

    // The frame's plane. The reference stays valid until the next call or
    // until the reader is discarded. Throws SorvaneError for a frame without
    // depth, a blob past the end of the file or a blob that does not decode,
    // and the platform's error when the file cannot be read. A failure keeps
    // the cached plane.
    const DepthPlane& plane(const FrameRecord& frame);

    // Blobs read from the file so far (cache hits do not count).
    std::uint64_t reads() const { return reads_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::optional<std::int64_t> cachedFrame_;
    DepthPlane cached_;
    std::uint64_t reads_ = 0;
};

} // namespace sorvane
