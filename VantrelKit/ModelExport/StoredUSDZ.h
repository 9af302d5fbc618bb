#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>
#include <filesystem>

namespace vantrel {

// An uncompressed USDZ package: a ZIP archive with the single stored entry
// "house.usda" whose data begins on a 64-byte boundary (offset 64), as USD
// readers require to map the layer in place.
class StoredUSDZ {
public:
    static constexpr std::string_view entryName = "house.usda";

    // Writes the package of `data` to `destination` atomically.
    static void write(platform::ByteView data, const std::filesystem::path& destination);

    // The package bytes (for callers that need them in memory).
    static platform::Bytes package(platform::ByteView data);
};

} // namespace vantrel
