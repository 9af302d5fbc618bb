#pragma once

#include "platform/base/Bytes.h"
#include "platform/files/File.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// A file written piece by piece under a temporary name in the destination's
// folder and moved over the destination only by commit(), so that large
// exports can be streamed without ever leaving a half-written file under the
// final name. Without commit() (an exception on the way) the temporary file
// is removed and an existing destination stays untouched.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(std::filesystem::path destination);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    void write(platform::ByteView bytes);
    void write(std::string_view text) { write(platform::asBytes(text)); }

    // Flushes to storage, closes and replaces the destination in one step.
    void commit();

    const std::filesystem::path& temporaryPath() const { return temporary_; }

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::optional<platform::files::File> file_;
    bool committed_ = false;
};

} // namespace vantrel
