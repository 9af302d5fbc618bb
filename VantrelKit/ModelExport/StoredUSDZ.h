#pragma once

#include "platform/base/Bytes.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vantrel {

// An uncompressed USDZ package: a ZIP archive with the single stored entry
// "house.usda" whose data begins on a 64-byte boundary (offset 64), as USD
// readers require to map the layer in place.
class StoredUSDZ {
public:
    static constexpr std::string_view entryName = "house.usda";
    static constexpr std::size_t dataAlignment = 64;

    // Writes the package of `data` to `destination` atomically. Throws
    // PlatformError "The model is too large for a USDZ package." when the
    // data does not fit a ZIP archive.
    static void write(platform::ByteView data, const std::filesystem::path& destination);
};

} // namespace vantrel
