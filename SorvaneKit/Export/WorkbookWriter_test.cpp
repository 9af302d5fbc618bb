/*
 * Checks the workbook writer by comparing its XML with text assembled separately, and the archive
 * by reading its entries back. Small helpers spell out the expected cells and rows, and the sheet
 * tests compare or search the in-memory parts with them. The fixture gives the file tests a fresh
 * temporary folder; there the stored entries must equal those same parts, so the content checks
 * carry over to the file. Parts are addressed by position: 5 is the distances sheet and 6 the
 * read-me sheet.
 */
#include "platform/base/LittleEndian.h"
#include "platform/files/Files.h"
#include "platform/text/NumberText.h"
#include "SorvaneKit/Export/TableExporter.h"
#include "SorvaneKit/Export/TestTables.h"
#include "SorvaneKit/Export/WorkbookWriter.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

using tables::context;
using tables::objectID;
using tables::recordingID;
using tables::sampleRows;

// The pairs sit where the number of letters or the leading letter changes: 25 to 26, 51 to 52 and
// 701 to 702. Index 20 is the table's last column, and 16383 is the last column Excel allows.
TEST(WorkbookWriter, ColumnLetters) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "A"},   {20, "U"},  {25, "Z"},   {26, "AA"},   {27, "AB"},
        {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"},
    };
    for (const auto& [index, letters] : cases)
        EXPECT_EQ(WorkbookWriter::column(index), letters) << index;
}

// Cells as the worksheet writes them.
std::string text(const std::string& ref, const std::string& value, bool header = false) {
    return R"(<c r=")" + ref + R"(" t="inlineStr")" + (header ? R"( s="1")" : "") +
           R"(><is><t xml:space="preserve">)" + value + "</t></is></c>";
}
std::string integer(const std::string& ref, const std::string& value) {
    return R"(<c r=")" + ref + R"("><v>)" + value + "</v></c>";
}
std::string number(const std::string& ref, const std::string& value) {
    return R"(<c r=")" + ref + R"(" s="2"><v>)" + value + "</v></c>";
}

// Takes the letters from WorkbookWriter::column, which the test above checks against fixed values.
std::string headerRow(const std::vector<std::string>& names) {
    std::string row = R"(<row r="1">)";
    for (std::size_t i = 0; i < names.size(); ++i)
        row += text(WorkbookWriter::column(i) + "1", names[i], true);
    return row + "</row>";
}

// The pairs start at row 2 below the header, so pair 0 fills A2 and B2. Like the cell helpers,
// this expects values in their escaped form.
std::string readMeSheet(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<cols><col min="1" max="1" width="25" customWidth="1"/><col min="2" max="2" width="110" customWidth="1"/></cols>)"
        R"(<sheetData>)" +
        headerRow({"Field", "Value"});
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string r = std::to_string(i + 2);
        sheet += R"(<row r=")" + r + R"(">)" + text("A" + r, pairs[i].first) +
                 text("B" + r, pairs[i].second) + "</row>";
    }
    return sheet + "</sheetData></worksheet>";
}

// `objects` holds the lines that differ between one and several series; they belong between the
// recording's ID and the fixed texts. The fixed texts are written as XML, with "&lt;" where the
// writer's own list has "<".
std::vector<std::pair<std::string, std::string>>
readMePairs(std::vector<std::pair<std::string, std::string>> objects, bool demo) {
    std::vector<std::pair<std::string, std::string>> pairs{{"Recording", "Demo"},
                                                           {"Recording ID", recordingID}};
    pairs.insert(pairs.end(), objects.begin(), objects.end());
    const std::vector<std::pair<std::string, std::string>> rest{
        {"Object separation", "Separate IDs; overlapping patches stop both temporal paths. "
                              "Re-seed after crossing to continue."},
        {"Frame numbering", "1-based saved RGB frames; source camera frames may be dropped"},
        {"Frame window", "1…5, step 2"},
        {"Time", "Actual video presentation timestamp in seconds; gaps are retained"},
        {"distance_m", "Euclidean range from camera optical center to sampled surface point"},
        {"axial_depth_m", "ARKit depth along camera optical axis; not Euclidean range"},
        {"Tracked point", "Center of a visual patch, not the physical center of an object"},
        {"Depth source", "ARKit sceneDepth; no extra temporal smoothing"},
        {"Minimum confidence", "1 (0=low, 1=medium, 2=high; not error bounds)"},
        {"Radius", "1 depth pixels; median within 3% or 3 cm of center depth"},
        {"Range filter", "Positive depth and Euclidean range &lt;= 5.0 metres"},
        {"Coordinates",
         "Normalized RGB image, top-left origin; sensor-native landscape orientation"},
        {"Missing values",
         "Blank distance cells; status column gives the cause. Never replaced with zero."},
        {"Tracking",
         "Vision is an estimate; verify visually. Stops at confidence &lt; 0.5 or edge exit."},
        {"Synthetic demo", demo ? "YES — simulated depth, not hardware measurements" : "No"},
        {"Accuracy", "Not calibrated metrology. Fast motion, occlusion, edges, glass and "
                     "reflections can fail."},
    };
    pairs.insert(pairs.end(), rest.begin(), rest.end());
    return pairs;
}

TEST(WorkbookWriter, Sheets) {
    // The name tests two things at once: a leading "=" that must survive and a control character
    // that XML 1.0 does not allow.
    const std::vector<ExportSeries> series{{sampleRows(), context("=Cup\x07")}};
    const auto parts = WorkbookWriter::parts(series);
    std::vector<std::string> names;
    for (const auto& part : parts)
        names.push_back(part.name);
    // The order matters beyond this check, since the tests pick the sheets out by index.
    EXPECT_EQ(names,
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                        "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
    for (const auto& part : parts) {
        const bool withEncoding =
            part.name == "[Content_Types].xml" || part.name.starts_with("xl/worksheets/");
        // The "<" right after the declaration also proves that nothing, not even a line break,
        // stands between it and the root element.
        EXPECT_TRUE(part.text.starts_with(withEncoding
                                              ? R"(<?xml version="1.0" encoding="UTF-8"?><)"
                                              : R"(<?xml version="1.0"?><)"))
            << part.name;
        EXPECT_EQ(part.text.find('\n'), std::string::npos) << part.name;
    }

    std::vector<std::string> headers;
    for (const auto h : TableExporter::headers())
        headers.emplace_back(h);
    // The object name keeps its "=" (no apostrophe) but loses the control
    // character; the missing tracking confidence leaves a gap from M2 to O2,
    // the lost row one from F3 to L3.
    const std::string ids =
        text("A2", recordingID) + text("B2", "Demo") + text("C2", "=Cup") + text("D2", objectID);
    const std::string ids3 =
        text("A3", recordingID) + text("B3", "Demo") + text("C3", "=Cup") + text("D3", objectID);
    // R to U repeat on each row, the lost one included, so a missing measurement does not blank
    // the settings.
    const std::string settings2 =
        integer("R2", "2") + integer("S2", "1") + integer("T2", "1") + text("U2", "true");
    const std::string settings3 =
        integer("R3", "2") + integer("S3", "1") + integer("T3", "1") + text("U3", "true");
    // Compared as one complete string, so an extra blank cell, a wrong style or a different
    // element order would fail. Two data rows make the filter end at U3.
    const std::string expectedSheet1 =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>)"
        R"(<cols><col min="1" max="3" width="28" customWidth="1"/><col min="4" max="21" width="23" customWidth="1"/></cols>)"
        R"(<sheetData>)" +
        headerRow(headers) + R"(<row r="2">)" + ids + integer("E2", "1") + number("F2", "0.0") +
        number("G2", "1.2555") + number("H2", "1.2") + number("I2", "0.25") + number("J2", "0.5") +
        integer("K2", "2") + integer("L2", "9") + number("M2", "0.0") + text("O2", "seed") +
        text("P2", "ok") + text("Q2", "synthetic") + settings2 + "</row>" + R"(<row r="3">)" +
        ids3 + integer("E3", "3") + number("F3", "0.06666666666666667") + integer("L3", "0") +
        text("O3", "lost") + text("P3", "no_tracked_point") + text("Q3", "synthetic") + settings3 +
        "</row>" + R"(</sheetData><autoFilter ref="A1:U3"/></worksheet>)";
    EXPECT_EQ(parts[5].text, expectedSheet1);

    EXPECT_EQ(parts[6].text,
              readMeSheet(readMePairs({{"Object", "=Cup"}, {"Object ID", objectID}}, true)));
}

TEST(WorkbookWriter, ReadMeNamesEveryObjectOfSeveral) {
    ExportContext second = context("Ball", "22222222-2222-4333-8444-555555555555");
    // Set on both contexts because the table rows use their own series' context, while the read-me
    // sheet takes the flag from the first.
    second.demo = false; // only the first series' context counts
    ExportContext first = context("Cup");
    first.demo = false;
    const std::vector<ExportSeries> series{{sampleRows(), first}, {sampleRows(), second}};
    const auto parts = WorkbookWriter::parts(series);
    EXPECT_EQ(parts[6].text,
              readMeSheet(readMePairs({{"Object 1", "Cup (" + objectID + ")"},
                                       {"Object 2", "Ball (22222222-2222-4333-8444-555555555555)"}},
                                      false)));
    // Two series of two rows each fill rows 2 to 5, so row 5 proves that the numbering runs on
    // into the second object. The filter range has to reach the same row.
    EXPECT_NE(parts[5].text.find(R"(<row r="5">)"), std::string::npos);
    EXPECT_NE(parts[5].text.find(R"(<autoFilter ref="A1:U5"/>)"), std::string::npos);
    // U5 lies in the second object's last row.
    EXPECT_NE(parts[5].text.find(text("U5", "false")), std::string::npos);
}

// A column's text may change from any row to the next, also back to an
// earlier text, to an empty one, and at the start of the next object.
TEST(WorkbookWriter, TextCellsFollowEveryChangeBetweenRows) {
    // The camera's tracking state is a free text column.
    const std::vector<std::pair<std::string, std::string>> states{
        {"normal", "normal"},
        {"limited", "limited"},
        {"limited", "limited"},
        {"a&b", "a&amp;b"},
        {"", ""},
        {"normal", "normal"},
    };
    // The states cover a change, a repeat, a text that needs escaping, an empty text and a return
    // to an earlier one. A cached cell that was not refreshed would show the previous row's text.
    std::vector<AnalysisRow> rows;
    for (const auto& [state, xml] : states) {
        AnalysisRow row;
        // The size before the push serves as the frame index, so the frames run from 0 to 5.
        row.frame = static_cast<std::int64_t>(rows.size());
        row.source = TrackPointSource::lost;
        row.measurement = Measurement::missing(MeasurementStatus::noTrackedPoint);
        row.cameraTracking = state;
        rows.push_back(row);
    }
    // The same rows appear twice under different object names, so the name column has to change at
    // the border while the state column carries on from "normal" to "normal".
    const std::vector<ExportSeries> series{{rows, context("Cup")}, {rows, context("Ball & <Bat>")}};
    const std::string sheet = WorkbookWriter::parts(series)[5].text;
    for (std::size_t k = 0; k < series.size(); ++k) {
        for (std::size_t i = 0; i < states.size(); ++i) {
            // Row 1 is the header and each object takes six rows: the second object's first row is
            // 2 + 1 * 6 + 0 = 8.
            const std::string r = std::to_string(2 + k * states.size() + i);
            const std::string object = k == 0 ? "Cup" : "Ball &amp; &lt;Bat&gt;";
            // Searching for both cells as one string also proves that they are adjacent. The row
            // number in each reference ties the match to this row.
            EXPECT_NE(sheet.find(text("C" + r, object) + text("D" + r, objectID)),
                      std::string::npos)
                << r;
            // O follows L directly because M and N are blank for a lost point. For the empty state
            // the Q cell must still be there, with an empty text.
            EXPECT_NE(sheet.find(integer("L" + r, "0") + text("O" + r, "lost") +
                                 text("P" + r, "no_tracked_point") +
                                 text("Q" + r, states[i].second)),
                      std::string::npos)
                << r;
        }
    }
}

class WorkbookFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string that ends
        // with them.
        std::string pattern = (fs::temp_directory_path() / "workbook-writer-XXXXXX").string();
        // A fatal failure here keeps the test body from running, so no test works without its
        // folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// Entries of a stored ZIP, read from its local headers.
std::vector<std::pair<std::string, std::string>> storedEntries(const platform::Bytes& zip) {
    const auto u16 = [&](std::size_t at) {
        return platform::loadLittle16(zip.data() + at);
    };
    const auto u32 = [&](std::size_t at) {
        return platform::loadLittle32(zip.data() + at);
    };
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t at = 0;
    // A local header has 30 fixed bytes before the name. The loop ends at the first other
    // signature, which in a complete archive is that of the central directory.
    while (at + 30 <= zip.size() && u32(at) == 0x04034B50u) {
        const std::size_t nameLength = u16(at + 26);
        // The name length is at offset 26 and the compressed size at offset 18. For stored entries
        // that size is the length of the text itself, so no unpacking is needed.
        const std::size_t size = u32(at + 18);
        const char* base = reinterpret_cast<const char*>(zip.data());
        entries.emplace_back(std::string(base + at + 30, nameLength),
                             std::string(base + at + 30 + nameLength, size));
        // Steps over the header, the name and the data: a 15-character name with 100 bytes of text
        // moves on by 145. This relies on entries without an extra field and with sizes in the
        // local header.
        at += 30 + nameLength + size;
    }
    return entries;
}

TEST_F(WorkbookFileTest, FileHoldsThePartsInOrder) {
    // The second table's sheet is several megabytes, streamed in many pieces.
    const std::vector<AnalysisRow> many = tables::manyRows(3000);
    // The first table has one series and the second has two; the size check at the end of the loop
    // tells them apart by that.
    const std::vector<std::vector<ExportSeries>> tables = {
        {{sampleRows(), context()}},
        {{many, context("Cup")}, {sampleRows(), context("Ball & <Bat>")}},
    };
    for (const auto& series : tables) {
        // Both tables use the same path, so the second round also covers writing over an existing
        // workbook.
        const fs::path file = folder_ / "table.xlsx";
        TableExporter::xlsx(series, file);
        std::vector<std::pair<std::string, std::string>> expected;
        for (auto& part : WorkbookWriter::parts(series))
            expected.emplace_back(part.name, part.text);
        const auto stored = storedEntries(platform::files::readAll(file));
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(stored.size(), expected.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].first, expected[i].first);
            // Compares with == inside EXPECT_TRUE so that a failure prints the part's name rather
            // than megabytes of XML.
            EXPECT_TRUE(stored[i].second == expected[i].second) << expected[i].first;
        }
        // Keeps the large case large: 5,000,000 bytes is more than four times the writer's piece
        // size of 1 MiB, so the sheet can't pass through in a single piece.
        EXPECT_GT(expected[5].second.size(), series.size() == 1 ? 0u : 5'000'000u);
    }
}

TEST_F(WorkbookFileTest, WorkbookWithoutObjectsWritesNothing) {
    const fs::path file = folder_ / "none.xlsx";
    try {
        TableExporter::xlsx({}, file);
        // Reached only when the call returns normally. It records a failure and leaves the test
        // without throwing, so the handler below does not see it.
        FAIL() << "no error";
    } catch (const SorvaneError& e) {
        EXPECT_EQ(e.message(), "There are no object tracks to export.");
    }
    EXPECT_FALSE(fs::exists(file));
    // Goes further than the check above: a leftover under any other name, such as a temporary
    // file, would fail here too.
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace
} // namespace sorvane
