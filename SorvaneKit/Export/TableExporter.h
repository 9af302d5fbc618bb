#pragma once

#include "SorvaneKit/Export/ExportSeries.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Lays distance rows out as a CSV file or an Excel workbook (SpreadsheetML
// written by hand, stored in a ZIP). Both carry the same 21 columns; the
// workbook adds a "Read me" sheet explaining them. Files are built in memory
// and written in one atomic write.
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

    // One quoted CSV field. Texts that a spreadsheet would read as a formula
    // get an apostrophe in front.
    static std::string csvField(const ExportCell& cell);

    // Text for XML content and attributes: characters XML 1.0 does not allow
    // are dropped, markup characters escaped. Ill-formed UTF-8 becomes U+FFFD
    // so that the part stays well-formed.
    static std::string xml(std::string_view text);

    // Column letters of a 0-based index: 0 "A", 25 "Z", 26 "AA".
    static std::string column(std::size_t index);

    // The shortest text that reads back to the same double, in plain notation
    // ("0.5", "12.0") or, for very small or large magnitudes, with an
    // exponent ("1e-05").
    static std::string numberText(double value);

    // Appends one worksheet `row` element (row number `row`, 1-based).
    static void appendRow(std::string& out, std::uint64_t row, std::span<const ExportCell> cells,
                          bool header);

    // The whole CSV file: byte order mark, header line, the rows of every
    // series in order, each line ending in CR LF.
    static std::string csvText(const std::vector<ExportSeries>& series);
    static void csv(const std::vector<ExportSeries>& series,
                    const std::filesystem::path& destination);

    struct Part {
        std::string name;
        std::string text;
    };
    // The workbook's parts in their order in the archive. Throws SorvaneError
    // when there are no series or too many rows.
    static std::vector<Part> workbookParts(const std::vector<ExportSeries>& series);
    static void xlsx(const std::vector<ExportSeries>& series,
                     const std::filesystem::path& destination);
};

} // namespace sorvane
