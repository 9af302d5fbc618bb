#include "SorvaneKit/DepthStorage/DepthReader.h"

#include "platform/base/Bytes.h"
#include "platform/base/PlatformError.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

// The platform's File has no positioned read, so the reader keeps its own
// descriptor and reads blobs with pread (no shared file position to seek).
DepthReader::DepthReader(const std::filesystem::path& folder) : path_(folder / "depth.bin") {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw platform::PlatformError::fromErrno("Could not open", path_, errno);
}

DepthReader::~DepthReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

const DepthPlane& DepthReader::plane(const FrameRecord& frame) {
    if (cachedFrame_ && *cachedFrame_ == frame.id)
        return cached_;
    if (frame.depthCodec == "missing" || frame.depthLength < 1)
        throw SorvaneError("No depth captured for this frame.");
    if (frame.depthOffset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        throw platform::PlatformError::fromErrno("Could not seek in", path_, EINVAL);

    // A blob that cannot fit in the file is refused before its buffer is
    // allocated, so a corrupt length cannot ask for gigabytes.
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw platform::PlatformError::fromErrno("Could not read", path_, errno);
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    const auto length = static_cast<std::uint64_t>(frame.depthLength);
    if (frame.depthOffset >= fileSize || length > fileSize - frame.depthOffset)
        throw SorvaneError("Depth file is incomplete.");

    platform::Bytes blob(length);
    std::size_t done = 0;
    while (done < blob.size()) {
        const ssize_t n = ::pread(fd_, blob.data() + done, blob.size() - done,
                                  static_cast<off_t>(frame.depthOffset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw platform::PlatformError::fromErrno("Could not read", path_, errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ++reads_;
    if (done < blob.size())
        throw SorvaneError("Depth file is incomplete.");

    DepthPlane decoded =
        DepthCodec::decode(blob, frame.depthWidth, frame.depthHeight, frame.depthCodec);
    cached_ = std::move(decoded);
    cachedFrame_ = frame.id;
    return cached_;
}

} // namespace sorvane
