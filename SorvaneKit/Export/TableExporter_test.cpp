/*
 * Compares the CSV exporter's output with expected bytes, first for single cells, then for a small
 * table spelled out in full, then for files on disk. The large file is checked against text
 * assembled from one-row exports, so it tests how rows are joined and split into pieces, while the
 * literal table covers their formatting. The file tests work in a temporary folder of their own,
 * which also lets them check for stray files.
 */
#include "platform/files/Files.h"
#include "SorvaneKit/Export/TableExporter.h"
#include "SorvaneKit/Export/TestTables.h"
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

// Six fixed decimals mean that 1e-7 prints as zero, while negative zero keeps its sign. Infinity
// and NaN give the same empty field as a missing value.
TEST(TableExporter, CsvFields) {
    const double inf = std::numeric_limits<double>::infinity();
    // Texts are quoted and guarded as platform/text/CsvField does; numbers,
    // even negative ones, never get the formula guard.
    const std::pair<ExportCell, std::string> cases[] = {
        {std::int64_t{2}, R"("2")"},
        {std::int64_t{-15}, R"("-15")"},
        {-1.5, R"("-1.500000")"},
        {1.5, R"("1.500000")"},
        {0.5, R"("0.500000")"},
        {-0.0, R"("-0.000000")"},
        {1e-7, R"("0.000000")"},
        {1234567.25, R"("1234567.250000")"},
        {inf, R"("")"},
        {std::numeric_limits<double>::quiet_NaN(), R"("")"},
        {ExportCell(), R"("")"},
        {std::string("Cup"), R"("Cup")"},
        {std::string(""), R"("")"},
        {std::string("=SUM(A1)"), "\"'=SUM(A1)\""},
        {std::string("say \"hi\""), R"("say ""hi""")"},
        {std::string("=\"x\""), R"("'=""x""")"},
    };
    for (const auto& [cell, expected] : cases)
        EXPECT_EQ(TableExporter::csvField(cell), expected) << expected;
}

TEST(TableExporter, CsvFileBytes) {
    // The sample rows are frames 0 and 2, exported as 1 and 3, and the second lies at 4000 / 60000
    // = 0.066667 seconds. The lost row leaves its measurements blank but still reports 0 valid
    // pixels.
    const std::vector<ExportSeries> series{{sampleRows(), context()}};
    const std::string expected =
        "\xEF\xBB\xBF"
        R"("recording_id","recording_name","object","object_id","frame_1_based","time_s",)"
        R"("distance_m","axial_depth_m","x_normalized","y_normalized","depth_confidence_0_2",)"
        R"("valid_depth_pixels","depth_spread_m","tracking_confidence_0_1","source","status",)"
        R"("camera_tracking","frame_step","minimum_depth_confidence","sample_radius_pixels",)"
        R"("synthetic_demo")"
        "\r\n"
        R"("0A1B2C3D-0000-4000-8000-00000000000A","Demo","'=Cup",)"
        R"("11111111-2222-4333-8444-555555555555","1","0.000000","1.255500","1.200000",)"
        R"("0.250000","0.500000","2","9","0.000000","","seed","ok","synthetic","2","1","1",)"
        R"("true")"
        "\r\n"
        R"("0A1B2C3D-0000-4000-8000-00000000000A","Demo","'=Cup",)"
        R"("11111111-2222-4333-8444-555555555555","3","0.066667","","","","","","0","","",)"
        R"("lost","no_tracked_point","synthetic","2","1","1","true")"
        "\r\n";
    EXPECT_EQ(TableExporter::csvText(series), expected);

    // Without series: the byte order mark and the header line only.
    const std::string empty = TableExporter::csvText({});
    // No heading contains a line break, so the first one found ends the header line; the 2 added
    // keeps its CR LF.
    EXPECT_EQ(empty, expected.substr(0, expected.find("\r\n") + 2));
}

class CsvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs a writable string, since it puts the real folder name in place of the X's.
        std::string pattern = (fs::temp_directory_path() / "table-exporter-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// The file is written in pieces: a small table fits one, a table of some
// megabytes takes many. The expected text is put together row by row from
// one-row tables, so that a piece lost or written twice shows.
TEST_F(CsvFileTest, FileHoldsTheHeaderAndEveryRowOnce) {
    // 4,000 runs of the two sample rows give 8,000 rows.
    const std::vector<AnalysisRow> many = tables::manyRows(4000);
    // The name of the second object holds a comma and quotes, which would break up the field if
    // they were not quoted and doubled.
    const std::vector<std::vector<ExportSeries>> tables = {
        {{sampleRows(), context()}},
        {{many, context("Cup")}, {sampleRows(), context("Ball, \"Bat\"")}},
    };
    const std::string header = TableExporter::csvText({});
    const fs::path file = folder_ / "table.csv";
    // A file already stands at the destination, so the export has to replace its content and not
    // add to it.
    platform::files::writeAtomically(file, std::string_view("old"));
    for (const auto& series : tables) {
        std::string expected = header;
        // A one-row export repeats the byte order mark and header; cutting off header.size() bytes
        // leaves just the row with its line end.
        for (const ExportSeries& s : series)
            for (const AnalysisRow& row : s.rows)
                expected += TableExporter::csvText({{{row}, s.context}}).substr(header.size());
        TableExporter::csv(series, file);
        const platform::Bytes bytes = platform::files::readAll(file);
        // The whole file is compared, but a mismatch prints only the expected size, not megabytes
        // of text.
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected) << expected.size();
        EXPECT_EQ(TableExporter::csvText(series), expected);
        // Makes sure the second table really needs several pieces: at about 262,144 bytes each, a
        // million bytes fill three and leave a remainder, so the buffer is emptied and refilled
        // along the way.
        EXPECT_GT(expected.size(), series.size() == 1 ? 0u : 1'000'000u);
    }
    // After two exports to the same path only table.csv may remain; a temporary file left behind
    // would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(CsvFileTest, MissingFolderFailsWithoutWriting) {
    const std::vector<ExportSeries> series{{sampleRows(), context()}};
    EXPECT_THROW(TableExporter::csv(series, folder_ / "missing" / "table.csv"),
                 platform::PlatformError);
    // The failed export must neither create the absent folder nor leave a temporary file beside
    // it.
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace
} // namespace sorvane
