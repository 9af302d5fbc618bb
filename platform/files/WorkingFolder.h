#pragma once

#include <filesystem>
#include <string_view>

namespace platform::files {

// A folder being filled (a recording, a house, an unpacked archive) that
// gets its final name in one step when complete. Until then it is
// "NAME.partial" beside its final place, which listings skip, and this object
// holds an exclusive flock on the folder itself. The kernel drops that lock
// when the owning process ends, however it ends (killed, out of memory, power
// cut), so sweepStale() can tell a folder someone is still filling from one
// whose owner is gone, without process ids or clocks.
//
// Without moveIntoPlace() (an exception on the way, a cancelled job) the
// destructor removes the folder. Failures throw PlatformError naming the
// folder and the system's reason.
class WorkingFolder {
public:
    static constexpr std::string_view suffix = ".partial";

    // Creates "PARENT/NAME.partial" (PARENT must exist). A leftover of that
    // name whose owner is gone is removed first; one that a live process is
    // filling is refused ("Device or resource busy").
    WorkingFolder(const std::filesystem::path& parent, std::string_view name);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Renames the folder to `destination`, which must not exist, in one
    // step, and lets go of it: nothing is removed afterwards.
    void moveIntoPlace(const std::filesystem::path& destination);

    // Lets go of the folder without removing it: it keeps its working name,
    // listings skip it and the next sweepStale() of its parent removes it.
    // For an unfinished piece of work whose owner wants it left as it is
    // (a recording that could not be saved), not deleted on the spot.
    void leaveBehind() noexcept { release(); }

    // True for names of working folders (".partial" at the end).
    static bool isWorkingName(std::string_view fileName);

private:
    void release() noexcept;

    std::filesystem::path path_;
    int fd_ = -1;
};

// Deletes a whole folder so that it is never seen half-deleted: it first
// leaves its place in one rename, to a locked working name beside it, and is
// removed from there. Throws PlatformError when the rename fails (a missing
// folder included); a removal that stops half-way leaves only the working
// folder, which the next sweepStale() of its parent finishes.
void discardFolder(const std::filesystem::path& folder);

} // namespace platform::files
