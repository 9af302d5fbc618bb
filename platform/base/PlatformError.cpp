#include "platform/base/PlatformError.h"

#include <cstring>

namespace platform {

namespace {

// strerror() is not thread-safe; strerror_r() comes in two flavours (GNU
// returns the text, POSIX fills the buffer), and overloads pick the right one.
[[maybe_unused]] std::string reasonText(char* gnuResult, const char*) {
    return gnuResult;
}
[[maybe_unused]] std::string reasonText(int posixResult, const char* buffer) {
    return posixResult == 0 ? std::string(buffer) : std::string("Unknown error");
}

std::string reasonOf(int errorNumber) {
    char buffer[256] = {};
    return reasonText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
}

} // namespace

PlatformError PlatformError::fromErrno(const std::string& what, const std::filesystem::path& file,
                                       int errorNumber) {
    return PlatformError(what + " “" + file.string() + "”: " + reasonOf(errorNumber));
}

} // namespace platform
