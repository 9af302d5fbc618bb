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
    static std::string csv(const HouseDocument& house);

    // A text cell: an apostrophe before a text whose first non-space
    // character would start a formula (= + - @ tab CR LF), double quotes
    // doubled, the whole enclosed in double quotes.
    static std::string quotedField(std::string_view text);
};

} // namespace vantrel
