/*
 * Works out the documents path afresh on each call, so a changed override or environment variable
 * takes effect at the next one. It only builds the path and neither creates the folder nor checks
 * that it exists.
 */
#include "platform/files/DocumentsFolder.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex overrideMutex;
// Callers hold overrideMutex while using the returned reference. An empty path means no override.
std::filesystem::path& overrideFolder() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    // Services started without a login environment still have a passwd entry.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when there is no fixed limit, and the buffer is then 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0')
        return found->pw_dir;
    return "/";
}

} // namespace

std::filesystem::path documentsFolder() {
    {
        std::lock_guard lock(overrideMutex);
        // The result is copied while the lock is still held.
        if (!overrideFolder().empty())
            return overrideFolder();
    }
    if (const char* fromEnvironment = std::getenv("ORVEX_DOCUMENTS");
        fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    return homeFolder() / "Documents" / "Orvex Tools";
}

void setDocumentsFolderOverride(const std::filesystem::path& folder) {
    std::lock_guard lock(overrideMutex);
    overrideFolder() = folder;
}

} // namespace platform
