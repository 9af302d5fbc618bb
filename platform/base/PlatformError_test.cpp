/*
 * Pins the whole message for three error numbers: the caller's words, the quoted path and the
 * system's reason. The comparison is exact, so it needs a C library that words its reasons this
 * way.
 */
#include "platform/base/PlatformError.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PlatformError, NamesTheFileAndTheSystemsReason) {
    struct Case {
        int error;
        const char* expected;
    } cases[] = {
        {ENOENT, "Could not open “/x/house.json”: No such file or directory"},
        {ENOSPC, "Could not open “/x/house.json”: No space left on device"},
        {EEXIST, "Could not open “/x/house.json”: File exists"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PlatformError::fromErrno("Could not open", "/x/house.json", c.error).what(),
                     c.expected);
}

} // namespace
} // namespace platform
