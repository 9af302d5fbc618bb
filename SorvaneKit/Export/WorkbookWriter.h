#pragma once

#include "SorvaneKit/Export/ExportSeries.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sorvane {

// The distance table as an Excel workbook: SpreadsheetML written by hand in a
// stored ZIP, with the sheet "Distances" (the table's columns, header row
// frozen, auto filter) and the sheet "Read me" (what the columns mean and how
// the rows were made). The distances sheet is streamed into the archive row
// by row, so a workbook of any size needs little memory.
class WorkbookWriter {
public:
    // Writes the workbook to `destination` atomically. Throws SorvaneError
    // when there are no series or too many rows, before anything is written.
    static void write(const std::vector<ExportSeries>& series,
                      const std::filesystem::path& destination);

    struct Part {
        std::string name;
        std::string text;
    };
    // The same parts in memory, in their order in the archive.
    static std::vector<Part> parts(const std::vector<ExportSeries>& series);

    // Column letters of a 0-based index: 0 "A", 25 "Z", 26 "AA".
    static std::string column(std::size_t index);

    // Appends one worksheet `row` element (row number `row`, 1-based). Empty
    // and non-finite cells are left out.
    static void appendRow(std::string& out, std::uint64_t row, std::span<const ExportCell> cells,
                          bool header);
};

} // namespace sorvane
