#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

// A failure of the file system, a codec or a library. The message is a
// readable description that names the file and the system's reason; it is
// shown to the user verbatim.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // "<what> “<file>”: <reason of errno>", e.g.
    // "Could not open “/x/house.json”: No such file or directory".
    static PlatformError fromErrno(const std::string& what, const std::filesystem::path& file,
                                   int errorNumber);
};

} // namespace platform
