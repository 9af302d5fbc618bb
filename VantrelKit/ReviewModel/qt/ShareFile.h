#pragma once

#include <filesystem>

namespace vantrel {

// A finished export waiting to be handed to other programs by the sharing
// sheet: where the file lies (an export folder, or the library's own video
// file, which is shared in place).
struct ShareFile {
    std::filesystem::path location;

    friend bool operator==(const ShareFile&, const ShareFile&) = default;
};

} // namespace vantrel
