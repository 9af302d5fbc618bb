#include "SorvaneKit/Export/TableExporter.h"

#include "platform/files/Files.h"
#include "platform/text/FormulaGuard.h"
#include "SorvaneKit/Export/ZipStore.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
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

constexpr std::string_view sheetDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view plainDeclaration = R"(<?xml version="1.0"?>)";

void appendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

std::string integerText(std::int64_t value) {
    std::string text;
    appendInteger(text, value);
    return text;
}

std::string trueFalse(bool value) {
    return value ? "true" : "false";
}

// Length of the well-formed UTF-8 sequence at the start of `text` and its
// code point, or 0 when the sequence is ill-formed.
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool allowedInXml(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

bool plainXml(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

void appendXml(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of characters that need nothing are copied in one go.
        std::size_t run = i;
        while (run < text.size() && plainXml(text[run]))
            ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size())
            break;
        switch (text[i]) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        case '"':
            out += "&quot;";
            ++i;
            continue;
        case '\'':
            out += "&apos;";
            ++i;
            continue;
        default:
            break;
        }
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(text.substr(i), codePoint);
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for each ill-formed byte
            ++i;
            continue;
        }
        if (allowedInXml(codePoint))
            out.append(text.substr(i, length));
        i += length;
    }
}

void appendColumn(std::string& out, std::size_t index) {
    char letters[16];
    char* start = letters + sizeof letters;
    std::size_t n = index + 1;
    while (n > 0) {
        *--start = static_cast<char>('A' + (n - 1) % 26);
        n = (n - 1) / 26;
    }
    out.append(start, static_cast<std::size_t>(letters + sizeof letters - start));
}

// The shortest round-trip digits, laid out by magnitude: plain from 0.0001 up
// to 2^54, with an exponent outside that.
void appendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    char digits[32];
    std::size_t count = 0;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.')
            digits[count++] = c;
    }
    std::string_view exponentText = scientific.substr(e + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    if (exponent + 1 < -3 || std::fabs(value) > 0x1.0p54) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, count - 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        appendInteger(out, magnitude);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
    } else {
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (count <= integerDigits) {
            out.append(digits, count);
            out.append(integerDigits - count, '0');
            out += ".0";
        } else {
            out.append(digits, integerDigits);
            out += '.';
            out.append(digits + integerDigits, count - integerDigits);
        }
    }
}

void appendCsvField(std::string& out, const ExportCell& cell) {
    out += '"';
    if (const auto* integer = std::get_if<std::int64_t>(&cell)) {
        appendInteger(out, *integer);
    } else if (const auto* number = std::get_if<double>(&cell)) {
        // Fixed six decimals, independent of the process's locale.
        if (std::isfinite(*number)) {
            char digits[400];
            const auto result =
                std::to_chars(digits, digits + sizeof digits, *number, std::chars_format::fixed, 6);
            out.append(digits, result.ptr);
        }
    } else if (const auto* text = std::get_if<std::string>(&cell)) {
        if (platform::text::startsLikeFormula(*text))
            out += '\'';
        for (const char c : *text) {
            if (c == '"')
                out += '"';
            out += c;
        }
    }
    out += '"';
}

// `<c r="` and the cell reference.
void appendCellStart(std::string& out, std::size_t column, std::string_view row) {
    out += R"(<c r=")";
    appendColumn(out, column);
    out += row;
}

void appendTextCell(std::string& out, std::size_t column, std::string_view row,
                    std::string_view text, bool header) {
    appendCellStart(out, column, row);
    out += header ? R"(" t="inlineStr" s="1"><is><t xml:space="preserve">)"
                  : R"(" t="inlineStr"><is><t xml:space="preserve">)";
    appendXml(out, text);
    out += "</t></is></c>";
}

// The workbook's second sheet: what the columns mean and how the rows were
// made. Recording, settings, frame window and demo flag are those of the
// first series.
std::vector<std::pair<std::string, std::string>> readMe(const std::vector<ExportSeries>& series) {
    const ExportContext& first = series.front().context;
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.emplace_back("Recording", first.recordingName);
    pairs.emplace_back("Recording ID", first.recordingID);
    if (series.size() == 1) {
        pairs.emplace_back("Object", first.objectName);
        pairs.emplace_back("Object ID", first.objectID);
    } else {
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
    pairs.emplace_back("Range filter", "Positive depth and Euclidean range <= " +
                                           TableExporter::numberText(first.settings.maximumRange) +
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

// Room for the rows of every series, judged by its first row with margin for
// longer numbers, so that a large sheet is not copied while it grows.
template <typename WriteRow>
std::size_t estimatedSize(const std::vector<ExportSeries>& series, std::size_t margin,
                          WriteRow writeRow) {
    std::size_t size = 4096;
    std::string sample;
    for (const ExportSeries& s : series) {
        if (s.rows.empty())
            continue;
        sample.clear();
        writeRow(sample, s.rows.front(), s.context);
        size += (sample.size() + margin) * s.rows.size();
    }
    return size;
}

std::string distancesSheet(const std::vector<ExportSeries>& series, std::uint64_t rowCount) {
    std::string out;
    out.reserve(estimatedSize(
        series, 160, [](std::string& text, const AnalysisRow& row, const ExportContext& context) {
            TableExporter::appendRow(text, 1'000'000, TableExporter::cells(row, context), false);
        }));
    out += sheetDeclaration;
    out += R"(<worksheet xmlns=")";
    out += mainNamespace;
    out += R"("><sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" )"
           R"(activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>)"
           R"(<cols><col min="1" max="3" width="28" customWidth="1"/>)"
           R"(<col min="4" max="21" width="23" customWidth="1"/></cols><sheetData>)";
    TableExporter::Cells header;
    for (std::size_t i = 0; i < TableExporter::columnCount; ++i)
        header[i] = std::string(TableExporter::headers()[i]);
    TableExporter::appendRow(out, 1, header, true);
    std::uint64_t r = 2;
    for (const ExportSeries& s : series) {
        for (const AnalysisRow& row : s.rows)
            TableExporter::appendRow(out, r++, TableExporter::cells(row, s.context), false);
    }
    out += R"(</sheetData><autoFilter ref="A1:U)";
    out += std::to_string(rowCount + 1);
    out += R"("/></worksheet>)";
    return out;
}

std::string readMeSheet(const std::vector<ExportSeries>& series) {
    std::string out;
    out += sheetDeclaration;
    out += R"(<worksheet xmlns=")";
    out += mainNamespace;
    out += R"("><cols><col min="1" max="1" width="25" customWidth="1"/>)"
           R"(<col min="2" max="2" width="110" customWidth="1"/></cols><sheetData>)";
    const std::array<ExportCell, 2> header{std::string("Field"), std::string("Value")};
    TableExporter::appendRow(out, 1, header, true);
    std::uint64_t r = 2;
    for (auto& [field, value] : readMe(series)) {
        const std::array<ExportCell, 2> cells{std::move(field), std::move(value)};
        TableExporter::appendRow(out, r++, cells, false);
    }
    out += "</sheetData></worksheet>";
    return out;
}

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

} // namespace

const std::array<std::string_view, TableExporter::columnCount>& TableExporter::headers() {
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
    const auto number = [](const std::optional<double>& v) -> ExportCell {
        return v ? ExportCell(*v) : ExportCell();
    };
    const Measurement& m = row.measurement;
    return Cells{
        context.recordingID,
        context.recordingName,
        context.objectName,
        context.objectID,
        row.frame + 1,
        row.seconds,
        number(m.range),
        number(m.axialDepth),
        row.point ? ExportCell(row.point->x) : ExportCell(),
        row.point ? ExportCell(row.point->y) : ExportCell(),
        m.confidence ? ExportCell(*m.confidence) : ExportCell(),
        m.validPixels,
        number(m.spread),
        number(row.trackingConfidence),
        std::string(toText(row.source)),
        std::string(toText(m.status)),
        row.cameraTracking,
        context.frameStep,
        static_cast<std::int64_t>(context.settings.minimumConfidence),
        context.settings.radius,
        trueFalse(context.demo),
    };
}

std::string TableExporter::csvField(const ExportCell& cell) {
    std::string field;
    appendCsvField(field, cell);
    return field;
}

std::string TableExporter::xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendXml(out, text);
    return out;
}

std::string TableExporter::column(std::size_t index) {
    std::string letters;
    appendColumn(letters, index);
    return letters;
}

std::string TableExporter::numberText(double value) {
    std::string text;
    appendNumber(text, value);
    return text;
}

void TableExporter::appendRow(std::string& out, std::uint64_t row,
                              std::span<const ExportCell> cells, bool header) {
    char rowText[24];
    const auto rowEnd = std::to_chars(rowText, rowText + sizeof rowText, row).ptr;
    const std::string_view rowNumber(rowText, static_cast<std::size_t>(rowEnd - rowText));
    out += R"(<row r=")";
    out += rowNumber;
    out += R"(">)";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const ExportCell& cell = cells[i];
        if (std::holds_alternative<std::monostate>(cell))
            continue;
        if (const auto* number = std::get_if<double>(&cell); number && !std::isfinite(*number))
            continue;
        if (const auto* text = std::get_if<std::string>(&cell)) {
            appendTextCell(out, i, rowNumber, *text, header);
        } else if (const auto* integer = std::get_if<std::int64_t>(&cell)) {
            appendCellStart(out, i, rowNumber);
            out += R"("><v>)";
            appendInteger(out, *integer);
            out += "</v></c>";
        } else {
            appendCellStart(out, i, rowNumber);
            out += R"(" s="2"><v>)";
            appendNumber(out, std::get<double>(cell));
            out += "</v></c>";
        }
    }
    out += "</row>";
}

std::string TableExporter::csvText(const std::vector<ExportSeries>& series) {
    std::string out;
    out.reserve(estimatedSize(
        series, 32, [](std::string& text, const AnalysisRow& row, const ExportContext& context) {
            for (const ExportCell& cell : cells(row, context))
                appendCsvField(text, cell);
        }));
    out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < columnCount; ++i) {
        if (i > 0)
            out += ',';
        appendCsvField(out, std::string(headers()[i]));
    }
    out += "\r\n";
    for (const ExportSeries& s : series) {
        for (const AnalysisRow& row : s.rows) {
            const Cells rowCells = cells(row, s.context);
            for (std::size_t i = 0; i < columnCount; ++i) {
                if (i > 0)
                    out += ',';
                appendCsvField(out, rowCells[i]);
            }
            out += "\r\n";
        }
    }
    return out;
}

void TableExporter::csv(const std::vector<ExportSeries>& series,
                        const std::filesystem::path& destination) {
    platform::files::writeAtomically(destination, csvText(series));
}

std::vector<TableExporter::Part>
TableExporter::workbookParts(const std::vector<ExportSeries>& series) {
    if (series.empty())
        throw SorvaneError("There are no object tracks to export.");
    std::uint64_t rowCount = 0;
    for (const ExportSeries& s : series)
        rowCount += s.rows.size();
    if (rowCount > maximumDataRows)
        throw SorvaneError(std::string(rowLimitMessage));

    std::vector<Part> parts;
    parts.push_back({"[Content_Types].xml", contentTypes()});
    parts.push_back({"_rels/.rels",
                     relationships({relationship("rId1", "officeDocument", "xl/workbook.xml")})});
    parts.push_back({"xl/workbook.xml", workbook()});
    parts.push_back({"xl/_rels/workbook.xml.rels",
                     relationships({relationship("rId1", "worksheet", "worksheets/sheet1.xml"),
                                    relationship("rId2", "worksheet", "worksheets/sheet2.xml"),
                                    relationship("rId3", "styles", "styles.xml")})});
    parts.push_back({"xl/styles.xml", styles()});
    parts.push_back({"xl/worksheets/sheet1.xml", distancesSheet(series, rowCount)});
    parts.push_back({"xl/worksheets/sheet2.xml", readMeSheet(series)});
    return parts;
}

void TableExporter::xlsx(const std::vector<ExportSeries>& series,
                         const std::filesystem::path& destination) {
    const std::vector<Part> parts = workbookParts(series);
    std::vector<ZipStore::Entry> entries;
    entries.reserve(parts.size());
    for (const Part& part : parts)
        entries.push_back({part.name, platform::asBytes(part.text)});
    ZipStore::write(entries, destination);
}

} // namespace sorvane
