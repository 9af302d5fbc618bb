/*
 * Builds the XML parts of a two-sheet spreadsheet package and passes them, in one fixed order, to
 * a sink that either feeds a ZIP archive or collects them in memory. Both public entry points run
 * through writeParts, so the file and the in-memory parts come from the same code. Small parts are
 * built as whole strings, while the distances sheet is produced in pieces from one buffer that is
 * emptied after each piece. The parts depend on one another by position and name: cells refer to
 * styles by index, and sheets are found through relationship ids and part paths. The row count is
 * checked first, because the code after it relies on at least one series being present.
 */
#include "SorvaneKit/Export/WorkbookWriter.h"

#include "platform/text/NumberText.h"
#include "platform/zip/ZipWriter.h"
#include "SorvaneKit/Export/TableExporter.h"
#include "SorvaneKit/Export/XmlText.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace sorvane {

namespace {

constexpr std::string_view mainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view packageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view contentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view worksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// The content types and both worksheets open with this declaration; the relationships, workbook
// and styles parts use the plain one below. No line break follows either, so each part is a single
// line.
constexpr std::string_view sheetDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view plainDeclaration = R"(<?xml version="1.0"?>)";

// The distances sheet goes to the archive in pieces of about this size.
constexpr std::size_t sheetPieceSize = 1 << 20;

std::string integerText(std::int64_t value) {
    std::string text;
    platform::text::appendInteger(text, value);
    return text;
}

// Column letters have no zero digit, so this is not plain base 26: the count starts at index + 1
// and one is taken off before every division. Index 27 gives n = 28, then 27 % 26 = 1 for "B" and
// n = 1, then 0 for "A", which reads "AB". The letters come out last first, hence the filling from
// the back.
void appendColumn(std::string& out, std::size_t index) {
    // A 64-bit index needs at most 14 letters, so the buffer can't run out.
    char letters[16];
    char* start = letters + sizeof letters;
    std::size_t n = index + 1;
    while (n > 0) {
        *--start = static_cast<char>('A' + (n - 1) % 26);
        // Without the - 1, index 25 (n = 26) would leave n = 1 and become "AZ" instead of "Z".
        n = (n - 1) / 26;
    }
    out.append(start, static_cast<std::size_t>(letters + sizeof letters - start));
}

// A cell is put together as start, column letters, row number, one of the middles, the value and
// an end. Each middle begins with the quote that closes the cell reference, so nothing may come
// between the row number and the middle. Texts are stored inline, which is why the package has no
// shared strings part.
constexpr std::string_view cellStart = R"(<c r=")";
constexpr std::string_view textCellMiddle = R"(" t="inlineStr"><is><t xml:space="preserve">)";
// Style 1 is the second cellXfs entry in styles(), the bold white header look. Reordering the
// entries there changes what these numbers select.
constexpr std::string_view headerCellMiddle =
    R"(" t="inlineStr" s="1"><is><t xml:space="preserve">)";
constexpr std::string_view textCellEnd = "</t></is></c>";
constexpr std::string_view integerCellMiddle = R"("><v>)";
// Style 2 is the third cellXfs entry, which shows six decimals. Only the display is rounded; the
// cell holds the full number. Integer cells name no style and so fall back to entry 0.
constexpr std::string_view numberCellMiddle = R"(" s="2"><v>)";
constexpr std::string_view valueCellEnd = "</v></c>";

// Writes worksheet rows. A table repeats the same texts row after row (the
// recording, the object, the status words), and escaping them again for
// every row was most of a large sheet's cost, so each column keeps the XML
// of its last text cell after the cell reference and reuses it while the
// text stays the same.
class RowWriter {
public:
    explicit RowWriter(bool header) : header_(header) {}

    // Writes one row by position: the cell at index i goes to column i. Calls on the same writer
    // should keep that meaning, since the cached letters and text belong to the index.
    void append(std::string& out, std::uint64_t row, std::span<const ExportCell> cells) {
        char rowText[24];
        // A 64-bit number has at most 20 digits, so the conversion always fits and its error code
        // needs no check.
        const auto rowEnd = std::to_chars(rowText, rowText + sizeof rowText, row).ptr;
        const std::string_view rowNumber(rowText, static_cast<std::size_t>(rowEnd - rowText));
        // The cache only grows. A shorter row leaves the entries of the later columns as they were
        // for the next longer one.
        if (columns_.size() < cells.size())
            columns_.resize(cells.size());
        out += std::string_view(R"(<row r=")");
        out += rowNumber;
        out += std::string_view(R"(">)");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const ExportCell& cell = cells[i];
            // A skipped cell shifts nothing, because every written cell carries its own reference.
            // The column's cached text also survives the gap.
            if (std::holds_alternative<std::monostate>(cell))
                continue;
            // XML number cells can't express NaN or infinity, so such a value becomes a blank
            // cell.
            if (const auto* number = std::get_if<double>(&cell); number && !std::isfinite(*number))
                continue;
            Column& column = columns_[i];
            // The start always contains the opening of the cell once it is set, so an empty one
            // means the column has not been written yet. For index 2 it ends in "C", and the row
            // number is added on every use.
            if (column.start.empty()) {
                column.start = cellStart;
                appendColumn(column.start, i);
            }
            out += column.start;
            out += rowNumber;
            if (const auto* text = std::get_if<std::string>(&cell)) {
                // The flag is needed for a first text that is empty: it would equal the initial
                // `text`, and the still empty `textXml` would be written, leaving the cell's start
                // without its end.
                if (!column.hasText || column.text != *text) {
                    column.text = *text;
                    column.hasText = true;
                    // Assigning here, rather than appending, drops the XML of the previous text.
                    // The row number must stay out of this string, as it is reused on other rows.
                    column.textXml = header_ ? headerCellMiddle : textCellMiddle;
                    appendXmlText(column.textXml, *text);
                    column.textXml += textCellEnd;
                }
                out += column.textXml;
            } else if (const auto* integer = std::get_if<std::int64_t>(&cell)) {
                out += integerCellMiddle;
                platform::text::appendInteger(out, *integer);
                out += valueCellEnd;
            } else {
                // Blank, text and integer cells are handled by now, and the test at the top has
                // removed non-finite doubles.
                out += numberCellMiddle;
                platform::text::appendShortestNumber(out, std::get<double>(cell));
                out += valueCellEnd;
            }
        }
        out += std::string_view("</row>");
    }

private:
    struct Column {
        std::string start; // `<c r="` and the column's letters
        bool hasText = false;
        std::string text;    // the last text cell
        std::string textXml; // its XML after the row number
    };
    // Fixed for the writer's lifetime, because the cached XML already contains the header or the
    // body style.
    bool header_;
    std::vector<Column> columns_;
};

// The workbook's second sheet: what the columns mean and how the rows were
// made. Recording, settings, frame window and demo flag are those of the
// first series.
std::vector<std::pair<std::string, std::string>> readMe(const std::vector<ExportSeries>& series) {
    // Requires at least one series; writeParts makes sure of that through checkedRowCount before
    // this runs.
    const ExportContext& first = series.front().context;
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.emplace_back("Recording", first.recordingName);
    pairs.emplace_back("Recording ID", first.recordingID);
    if (series.size() == 1) {
        pairs.emplace_back("Object", first.objectName);
        pairs.emplace_back("Object ID", first.objectID);
    } else {
        // With several objects, each gets one numbered line holding name and ID, such as "Object
        // 2" with "Ball (…)", in place of the two separate lines.
        for (std::size_t k = 0; k < series.size(); ++k) {
            const ExportContext& c = series[k].context;
            pairs.emplace_back("Object " + std::to_string(k + 1),
                               c.objectName + " (" + c.objectID + ")");
        }
    }
    pairs.emplace_back("Object separation", "Separate IDs; overlapping patches stop both "
                                            "temporal paths. Re-seed after crossing to continue.");
    pairs.emplace_back("Frame numbering",
                       "1-based saved RGB frames; source camera frames may be dropped");
    // Frame indices are 0-based in the context and shown 1-based: frames 0 to 4 with step 2 read
    // "1…5, step 2".
    pairs.emplace_back("Frame window", integerText(first.startFrame + 1) + "…" +
                                           integerText(first.endFrame + 1) + ", step " +
                                           integerText(first.frameStep));
    pairs.emplace_back("Time", "Actual video presentation timestamp in seconds; gaps are retained");
    pairs.emplace_back("distance_m",
                       "Euclidean range from camera optical center to sampled surface point");
    pairs.emplace_back("axial_depth_m",
                       "ARKit depth along camera optical axis; not Euclidean range");
    pairs.emplace_back("Tracked point", "Center of a visual patch, not the physical center of an "
                                        "object");
    pairs.emplace_back("Depth source", "ARKit sceneDepth; no extra temporal smoothing");
    pairs.emplace_back("Minimum confidence", integerText(first.settings.minimumConfidence) +
                                                 " (0=low, 1=medium, 2=high; not error bounds)");
    pairs.emplace_back("Radius", integerText(first.settings.radius) +
                                     " depth pixels; median within 3% or 3 cm of center depth");
    // The values are plain text at this point. RowWriter escapes the "<" when it writes the cell,
    // so escaping here would show up twice.
    pairs.emplace_back("Range filter",
                       "Positive depth and Euclidean range <= " +
                           platform::text::shortestNumberText(first.settings.maximumRange) +
                           " metres");
    pairs.emplace_back(
        "Coordinates",
        "Normalized RGB image, top-left origin; sensor-native landscape orientation");
    pairs.emplace_back("Missing values",
                       "Blank distance cells; status column gives the cause. Never replaced with "
                       "zero.");
    pairs.emplace_back("Tracking", "Vision is an estimate; verify visually. Stops at confidence < "
                                   "0.5 or edge exit.");
    pairs.emplace_back("Synthetic demo",
                       first.demo ? "YES — simulated depth, not hardware measurements" : "No");
    pairs.emplace_back("Accuracy", "Not calibrated metrology. Fast motion, occlusion, edges, glass "
                                   "and reflections can fail.");
    return pairs;
}

// The rows of every series after the header row; `emit` receives the sheet's
// text in pieces, so that it never has to be held whole.
template <typename Emit>
void distancesSheet(const std::vector<ExportSeries>& series, std::uint64_t rowCount, Emit emit) {
    std::string out;
    // The size is checked only after a complete row, so the buffer passes the piece size by up to
    // one row. The extra 64 KiB lets ordinary rows do that without a reallocation.
    out.reserve(sheetPieceSize + 64 * 1024);
    out += sheetDeclaration;
    out += R"(<worksheet xmlns=")";
    out += mainNamespace;
    // The format prescribes this element order: views, columns, rows, then the filter. Column 21
    // is U, the same last column that the filter range below names, so a change in the table's
    // width has to be made in both places.
    out += R"("><sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" )"
           R"(activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>)"
           R"(<cols><col min="1" max="3" width="28" customWidth="1"/>)"
           R"(<col min="4" max="21" width="23" customWidth="1"/></cols><sheetData>)";
    TableExporter::Cells header;
    for (std::size_t i = 0; i < TableExporter::columnCount; ++i)
        header[i] = std::string(TableExporter::headers()[i]);
    WorkbookWriter::appendRow(out, 1, header, true);
    // Row 1 is the header. The numbering runs on across series, so a second object continues
    // directly below the first.
    std::uint64_t r = 2;
    // One writer serves all series, so texts they share, such as the recording, are not escaped
    // again when the next object starts.
    RowWriter rows(false);
    TableExporter::Cells cells;
    for (const ExportSeries& s : series) {
        for (const AnalysisRow& row : s.rows) {
            TableExporter::assignCells(cells, row, s.context);
            rows.append(out, r++, cells);
            // The view is valid only during the call, because the buffer is cleared and refilled
            // right after it. Pieces therefore end on row boundaries.
            if (out.size() >= sheetPieceSize) {
                emit(std::string_view(out));
                out.clear();
            }
        }
    }
    out += R"(</sheetData><autoFilter ref="A1:U)";
    // The range includes the header row: two data rows give A1:U3, and none give A1:U1.
    platform::text::appendInteger(out, static_cast<std::int64_t>(rowCount + 1));
    out += R"("/></worksheet>)";
    // Always runs, even for a small table, and carries the remaining rows together with the
    // closing tags.
    emit(std::string_view(out));
}

std::string readMeSheet(const std::vector<ExportSeries>& series) {
    std::string out;
    out += sheetDeclaration;
    out += R"(<worksheet xmlns=")";
    out += mainNamespace;
    out += R"("><cols><col min="1" max="1" width="25" customWidth="1"/>)"
           R"(<col min="2" max="2" width="110" customWidth="1"/></cols><sheetData>)";
    const std::array<ExportCell, 2> header{std::string("Field"), std::string("Value")};
    WorkbookWriter::appendRow(out, 1, header, true);
    std::uint64_t r = 2;
    // The returned list lives until the loop ends and is used nowhere else, so its strings can be
    // moved into the cells.
    for (auto& [field, value] : readMe(series)) {
        const std::array<ExportCell, 2> cells{std::move(field), std::move(value)};
        WorkbookWriter::appendRow(out, r++, cells, false);
    }
    out += "</sheetData></worksheet>";
    return out;
}

// Gives a type to every part, by file extension or by an override for its path. Override paths
// start with a slash, while the archive names in writeParts do not. A further sheet needs an entry
// here, in workbook(), in the workbook's relationships and in writeParts.
std::string contentTypes() {
    std::string out(sheetDeclaration);
    out += R"(<Types xmlns=")";
    out += contentTypesNamespace;
    out +=
        R"("><Default Extension="rels" )"
        R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
    for (std::string_view sheet : {"/xl/worksheets/sheet1.xml", "/xl/worksheets/sheet2.xml"}) {
        out += R"(<Override PartName=")";
        out += sheet;
        out += R"(" ContentType=")";
        out += worksheetType;
        out += R"("/>)";
    }
    out += "</Types>";
    return out;
}

// The arguments go in unescaped, so they must be free of XML special characters, as the literals
// passed by writeParts are. `type` is only the last segment of the type's address.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    std::string out = R"(<Relationship Id=")";
    out += id;
    out += R"(" Type=")";
    out += relationshipsNamespace;
    out += '/';
    out += type;
    out += R"(" Target=")";
    out += target;
    out += R"("/>)";
    return out;
}

std::string relationships(std::initializer_list<std::string> entries) {
    std::string out(plainDeclaration);
    out += R"(<Relationships xmlns=")";
    out += packageRelationshipsNamespace;
    out += R"(">)";
    for (const std::string& entry : entries)
        out += entry;
    out += "</Relationships>";
    return out;
}

// The r:id values must match the relationships that writeParts lists for the workbook: rId1 leads
// to sheet1.xml and rId2 to sheet2.xml.
std::string workbook() {
    std::string out(plainDeclaration);
    out += R"(<workbook xmlns=")";
    out += mainNamespace;
    out += R"(" xmlns:r=")";
    out += relationshipsNamespace;
    out += R"("><sheets><sheet name="Distances" sheetId="1" r:id="rId1"/>)"
           R"(<sheet name="Read me" sheetId="2" r:id="rId2"/></sheets></workbook>)";
    return out;
}

std::string styles() {
    std::string out(plainDeclaration);
    out += R"(<styleSheet xmlns=")";
    out += mainNamespace;
    // Entries are referred to by position and each count must equal the number of entries. The
    // header format uses font 1 and fill 2; fills 0 and 1 are the two that Excel reserves, so the
    // first custom fill comes third. Custom number format ids start at 164.
    out += R"(">)"
           R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000000"/></numFmts>)"
           R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
           R"(<font><b/><color rgb="FFFFFFFF"/><sz val="11"/><name val="Calibri"/></font></fonts>)"
           R"(<fills count="3"><fill><patternFill patternType="none"/></fill>)"
           R"(<fill><patternFill patternType="gray125"/></fill>)"
           R"(<fill><patternFill patternType="solid"><fgColor rgb="FF134E4A"/>)"
           R"(<bgColor indexed="64"/></patternFill></fill></fills>)"
           R"(<borders count="1"><border/></borders>)"
           R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
           R"(</cellStyleXfs>)"
           R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
           R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" )"
           R"(applyFill="1"/>)"
           R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" )"
           R"(applyNumberFormat="1"/></cellXfs>)"
           R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
           R"(</styleSheet>)";
    return out;
}

// The number of data rows; throws when there is nothing to export or more
// than a sheet holds.
std::uint64_t checkedRowCount(const std::vector<ExportSeries>& series) {
    // Only a missing series is an error. A series without rows passes and leads to a sheet with
    // just the header.
    if (series.empty())
        throw SorvaneError("There are no object tracks to export.");
    std::uint64_t rowCount = 0;
    for (const ExportSeries& s : series)
        rowCount += s.rows.size();
    if (rowCount > TableExporter::maximumDataRows)
        throw SorvaneError(std::string(TableExporter::rowLimitMessage));
    return rowCount;
}

// Hands every part to `sink` in archive order: whole(name, text) for the
// small parts; begin(name), piece(text)..., end() for the distances sheet.
template <typename Sink> void writeParts(const std::vector<ExportSeries>& series, Sink& sink) {
    // Repeated for write(), which has already checked, because parts() has no other check.
    const std::uint64_t rowCount = checkedRowCount(series);
    sink.whole("[Content_Types].xml", contentTypes());
    sink.whole("_rels/.rels",
               relationships({relationship("rId1", "officeDocument", "xl/workbook.xml")}));
    sink.whole("xl/workbook.xml", workbook());
    // Targets are relative to the folder of the part they belong to, so "worksheets/sheet1.xml"
    // means xl/worksheets/sheet1.xml, whereas the package's own relationship above spells out the
    // xl folder.
    sink.whole("xl/_rels/workbook.xml.rels",
               relationships({relationship("rId1", "worksheet", "worksheets/sheet1.xml"),
                              relationship("rId2", "worksheet", "worksheets/sheet2.xml"),
                              relationship("rId3", "styles", "styles.xml")}));
    sink.whole("xl/styles.xml", styles());
    sink.begin("xl/worksheets/sheet1.xml");
    distancesSheet(series, rowCount, [&](std::string_view text) { sink.piece(text); });
    sink.end();
    sink.whole("xl/worksheets/sheet2.xml", readMeSheet(series));
}

// Holds a reference only, so the ZIP writer must outlive it.
struct ZipSink {
    platform::ZipWriter& zip;
    void whole(std::string_view name, const std::string& text) {
        zip.add(name, platform::asBytes(text));
    }
    void begin(std::string_view name) { zip.beginEntry(name); }
    void piece(std::string_view text) { zip.write(text); }
    void end() { zip.endEntry(); }
};

struct MemorySink {
    std::vector<WorkbookWriter::Part>& parts;
    void whole(std::string_view name, std::string text) {
        parts.push_back({std::string(name), std::move(text)});
    }
    void begin(std::string_view name) { parts.push_back({std::string(name), {}}); }
    // Appends to the newest part, which is the right one only because begin() has just added it
    // and no whole() comes before end().
    void piece(std::string_view text) { parts.back().text += text; }
    void end() {}
};

} // namespace

void WorkbookWriter::write(const std::vector<ExportSeries>& series,
                           const std::filesystem::path& destination) {
    checkedRowCount(series); // before the file exists
    platform::ZipWriter zip(destination);
    ZipSink sink{zip};
    writeParts(series, sink);
    // Comes last, after every part has been added; an exception from any step above skips it.
    zip.commit();
}

std::vector<WorkbookWriter::Part> WorkbookWriter::parts(const std::vector<ExportSeries>& series) {
    std::vector<Part> parts;
    MemorySink sink{parts};
    writeParts(series, sink);
    return parts;
}

std::string WorkbookWriter::column(std::size_t index) {
    std::string letters;
    appendColumn(letters, index);
    return letters;
}

// Each call starts with an empty cache, which suits single rows. distancesSheet keeps its own
// RowWriter for the data rows to profit from repeated texts.
void WorkbookWriter::appendRow(std::string& out, std::uint64_t row,
                               std::span<const ExportCell> cells, bool header) {
    RowWriter(header).append(out, row, cells);
}

} // namespace sorvane
