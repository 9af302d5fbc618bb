#pragma once

#include <cstddef>
#include <filesystem>

namespace platform::files {

// Clears out of `folder` what owners that are gone left behind: working
// folders (see WorkingFolder) and AtomicOutputFile temporaries, the latter
// also one level down (a recording's half-written manifest, an export's
// half-written archive in its own folder, which goes too when that leaves it
// empty). Whatever a live process holds is kept, in this process as in any
// other, so a sweep is safe at any time.
//
// Best effort and silent: a missing or unreadable folder is left alone and
// nothing is ever created. Returns the number of entries removed.
std::size_t sweepStale(const std::filesystem::path& folder) noexcept;

} // namespace platform::files
