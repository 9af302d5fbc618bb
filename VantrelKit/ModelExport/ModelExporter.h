#pragma once

#include "VantrelKit/Models/HouseDocument.h"

#include <filesystem>
#include <string>

namespace vantrel {

// The house's items as a box model: one six-sided mesh per item with its
// name, a colour by kind, its category and its measured dimensions, as USD
// ASCII text packed in an uncompressed USDZ package.
class ModelExporter {
public:
    // Writes the package to `destination` atomically. Throws HouseError
    // "This house has no 3D model to export." (writing nothing) when the
    // house has no items.
    static void usdz(const HouseDocument& house, const std::filesystem::path& destination);

    // The USD text of the house's items.
    static std::string text(const HouseDocument& house);

    // Display names and categories inside the text's double quotes: control
    // characters (below 32 and 127) removed, backslashes doubled, double
    // quotes escaped.
    static std::string quoted(std::string_view text);
};

} // namespace vantrel
