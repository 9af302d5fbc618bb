#pragma once

#include "platform/base/Bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane {

// Writes a ZIP archive of stored (uncompressed) entries in the simplest form
// of the format: no encryption, data descriptors, ZIP64 records, extra fields
// or comments, and a fixed date, so that equal input gives identical bytes.
class ZipStore {
public:
    struct Entry {
        std::string name;         // UTF-8, "/" between folders; stored unchanged
        platform::ByteView bytes; // must stay valid during the call
    };

    // The archive's bytes. Throws SorvaneError "Too many ZIP entries." or
    // "Export exceeds the ZIP size limit." before building anything.
    static platform::Bytes build(const std::vector<Entry>& entries);

    // Builds the archive and writes it to `destination` in one atomic write;
    // nothing is written when a check fails.
    static void write(const std::vector<Entry>& entries, const std::filesystem::path& destination);
};

} // namespace sorvane
