/*
 * Turns analysis rows into the distance table: a row and its object's context become 21 typed
 * cells, which are then written as CSV text. One generator builds that text in a buffer and hands
 * it on in pieces; the in-memory and the file export differ only in what they do with a piece, so
 * both give the same bytes. The workbook is left to WorkbookWriter. Headings and cells are matched
 * by position alone, so a change of columns has to be made in both lists and in columnCount
 * together.
 */
#include "SorvaneKit/Export/TableExporter.h"

#include "platform/files/AtomicOutputFile.h"
#include "platform/text/CsvField.h"
#include "platform/text/NumberText.h"
#include "SorvaneKit/Export/WorkbookWriter.h"

#include <cmath>

namespace sorvane {

namespace {

std::string trueFalse(bool value) {
    return value ? "true" : "false";
}

// Text goes to appendCsvText, which adds the quotes and the formula guard itself. Numbers skip
// that guard, so -1.5 becomes "-1.500000" with no apostrophe in front. An empty cell matches no
// branch and leaves just the two quotes.
void appendCsvField(std::string& out, const ExportCell& cell) {
    if (const auto* text = std::get_if<std::string>(&cell)) {
        platform::text::appendCsvText(out, *text);
        return;
    }
    out += '"';
    if (const auto* integer = std::get_if<std::int64_t>(&cell)) {
        platform::text::appendInteger(out, *integer);
    } else if (const auto* number = std::get_if<double>(&cell)) {
        // Fixed six decimals; a value that is not finite stays empty.
        if (std::isfinite(*number))
            platform::text::appendFixedNumber(out, *number, 6);
    }
    out += '"';
}

// The CSV goes to its file in pieces of about this size: large enough that
// system calls cost little, small enough to stay in the processor's cache
// and to keep the export's memory flat however many rows there are.
constexpr std::size_t csvPieceSize = 256 * 1024;

// The whole CSV file's text; `emit` receives it in pieces.
template <typename Emit> void csvPieces(const std::vector<ExportSeries>& series, Emit emit) {
    // The pieces are views of this buffer, which is cleared after the call, so emit has to use or
    // copy the text before it returns.
    std::string out;
    // The size is checked only after a whole row, so a piece can pass 262,144 bytes by part of a
    // row. The extra 16 KiB takes up that overshoot without a new allocation, unless a row is
    // longer than that.
    out.reserve(csvPieceSize + 16 * 1024);
    // The UTF-8 byte order mark lets Excel recognise the encoding; without it, accented names may
    // be misread.
    out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < TableExporter::columnCount; ++i) {
        if (i > 0)
            out += ',';
        appendCsvField(out, std::string(TableExporter::headers()[i]));
    }
    out += "\r\n";
    TableExporter::Cells rowCells;
    for (const ExportSeries& s : series) {
        for (const AnalysisRow& row : s.rows) {
            TableExporter::assignCells(rowCells, row, s.context);
            for (std::size_t i = 0; i < TableExporter::columnCount; ++i) {
                if (i > 0)
                    out += ',';
                appendCsvField(out, rowCells[i]);
            }
            out += "\r\n";
            if (out.size() >= csvPieceSize) {
                emit(std::string_view(out));
                out.clear();
            }
        }
    }
    // Sends what is left, which is the header alone when there are no rows. If the last row has
    // just filled a piece, the buffer is empty here, so emit must accept an empty view.
    emit(std::string_view(out));
}

} // namespace

const std::array<std::string_view, TableExporter::columnCount>& TableExporter::headers() {
    // The order must match the indices in assignCells. Too many names do not compile, but too few
    // do, and would leave blank headings at the end.
    static constexpr std::array<std::string_view, columnCount> names{
        "recording_id",
        "recording_name",
        "object",
        "object_id",
        "frame_1_based",
        "time_s",
        "distance_m",
        "axial_depth_m",
        "x_normalized",
        "y_normalized",
        "depth_confidence_0_2",
        "valid_depth_pixels",
        "depth_spread_m",
        "tracking_confidence_0_1",
        "source",
        "status",
        "camera_tracking",
        "frame_step",
        "minimum_depth_confidence",
        "sample_radius_pixels",
        "synthetic_demo",
    };
    return names;
}

TableExporter::Cells TableExporter::cells(const AnalysisRow& row, const ExportContext& context) {
    Cells cells;
    assignCells(cells, row, context);
    return cells;
}

// Assigns all 21 cells each time, so a reused array carries nothing over from the previous row: a
// missing value overwrites its cell with an empty one instead of being skipped.
void TableExporter::assignCells(Cells& cells, const AnalysisRow& row,
                                const ExportContext& context) {
    const auto number = [](const std::optional<double>& v) -> ExportCell {
        return v ? ExportCell(*v) : ExportCell();
    };
    const Measurement& m = row.measurement;
    // Assigning a text to a cell that holds one reuses its storage.
    cells[0] = context.recordingID;
    cells[1] = context.recordingName;
    cells[2] = context.objectName;
    cells[3] = context.objectID;
    // Rows count frames from 0 and the table from 1, so frame 0 is exported as 1.
    cells[4] = row.frame + 1;
    cells[5] = row.seconds;
    cells[6] = number(m.range);
    cells[7] = number(m.axialDepth);
    cells[8] = row.point ? ExportCell(row.point->x) : ExportCell();
    cells[9] = row.point ? ExportCell(row.point->y) : ExportCell();
    cells[10] = m.confidence ? ExportCell(*m.confidence) : ExportCell();
    // The pixel count has no empty state: a lost row shows 0 here while its distance stays blank.
    cells[11] = m.validPixels;
    cells[12] = number(m.spread);
    cells[13] = number(row.trackingConfidence);
    cells[14] = std::string(toText(row.source));
    cells[15] = std::string(toText(m.status));
    cells[16] = row.cameraTracking;
    cells[17] = context.frameStep;
    // The cast selects the variant's integer alternative, so the CSV shows 1 and not 1.000000.
    cells[18] = static_cast<std::int64_t>(context.settings.minimumConfidence);
    cells[19] = context.settings.radius;
    cells[20] = trueFalse(context.demo);
}

std::string TableExporter::csvField(const ExportCell& cell) {
    std::string field;
    appendCsvField(field, cell);
    return field;
}

std::string TableExporter::csvText(const std::vector<ExportSeries>& series) {
    std::string text;
    csvPieces(series, [&](std::string_view piece) { text += piece; });
    return text;
}

void TableExporter::csv(const std::vector<ExportSeries>& series,
                        const std::filesystem::path& destination) {
    // commit runs only once the last piece is written. An exception from a write leaves the
    // function before that, so a partial table is not committed.
    platform::files::AtomicOutputFile file(destination);
    csvPieces(series, [&](std::string_view piece) { file.write(piece); });
    file.commit();
}

void TableExporter::xlsx(const std::vector<ExportSeries>& series,
                         const std::filesystem::path& destination) {
    WorkbookWriter::write(series, destination);
}

} // namespace sorvane
