#include "VantrelKit/ModelExport/StoredUSDZ.h"

#include "platform/zip/ZipWriter.h"

namespace vantrel {

void StoredUSDZ::write(platform::ByteView data, const std::filesystem::path& destination) {
    // USD readers take the entry names as plain ASCII, without the UTF-8 flag.
    platform::ZipWriter zip(destination, {.utf8Names = false});
    try {
        zip.add(entryName, data, dataAlignment);
    } catch (const platform::ZipLimitError&) {
        throw platform::PlatformError("The model is too large for a USDZ package.");
    }
    zip.commit();
}

} // namespace vantrel
