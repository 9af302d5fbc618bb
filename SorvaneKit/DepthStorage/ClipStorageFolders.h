#pragma once

// Folder helpers shared by the recording store and its import checks.

#include <filesystem>
#include <system_error>

namespace sorvane::detail {

// The entry itself (a symbolic link counts, even a dangling one).
inline bool entryExists(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

} // namespace sorvane::detail
