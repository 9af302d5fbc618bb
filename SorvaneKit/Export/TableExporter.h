#pragma once

#include "SorvaneKit/Export/ExportSeries.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The distance table's columns and cells, and its two files, both streamed
// to an atomic output file so that their memory does not grow with the rows:
// CSV and an Excel workbook (WorkbookWriter). Both carry the same 21 columns; the workbook adds
// a "Read me" sheet explaining them.
class TableExporter {
public:
    static constexpr std::size_t columnCount = 21;
    // Excel's sheet has 1,048,576 rows, one of which is the header.
    static constexpr std::uint64_t maximumDataRows = 1'048'575;
    static constexpr std::string_view rowLimitMessage =
        "Excel supports at most 1,048,575 data rows. Increase the frame step.";

    using Cells = std::array<ExportCell, columnCount>;

    static const std::array<std::string_view, columnCount>& headers();

    // The row's 21 cells; a missing value is an empty cell, never zero.
    static Cells cells(const AnalysisRow& row, const ExportContext& context);
    // The same into existing cells, reusing their text storage: a long
    // table's rows then cost no allocation each.
    static void assignCells(Cells& cells, const AnalysisRow& row, const ExportContext& context);

    // One quoted CSV field: numbers with six decimals, integers as they are,
    // texts guarded against formulas (platform/text/CsvField).
    static std::string csvField(const ExportCell& cell);

    // The whole CSV file: byte order mark, header line, the rows of every
    // series in order, each line ending in CR LF.
    static std::string csvText(const std::vector<ExportSeries>& series);
    // The same bytes, written to `destination` atomically piece by piece.
    static void csv(const std::vector<ExportSeries>& series,
                    const std::filesystem::path& destination);

    // The workbook (see WorkbookWriter). Throws SorvaneError when there are
    // no series or too many rows.
    static void xlsx(const std::vector<ExportSeries>& series,
                     const std::filesystem::path& destination);
};

} // namespace sorvane
