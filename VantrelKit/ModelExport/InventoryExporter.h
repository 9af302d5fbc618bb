#pragma once

#include "VantrelKit/Models/HouseDocument.h"

#include <string>
#include <string_view>

namespace vantrel {

// The inventory of a house's object items as a CSV table that spreadsheets
// open directly: UTF-8 with a byte order mark, CR LF line ends, numbers in
// metres that no locale changes.
class InventoryExporter {
public:
    // Text cells are quoted and guarded against formulas (platform/text/CsvField).
    static std::string csv(const HouseDocument& house);
};

} // namespace vantrel
