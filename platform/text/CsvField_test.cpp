/*
 * Checks CSV quoting, the formula guard and their combination against a table of exact outputs.
 */
#include "platform/text/CsvField.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(CsvField, QuotesAndGuardsText) {
    // The apostrophe belongs inside the opening quote and quotes are doubled after it: ="x" has to
    // come out as "'=""x""". Leading spaces are kept, even when the guard looks past them.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "\"\""},
        {"Sofa", "\"Sofa\""},
        {"a=b", "\"a=b\""},
        {"=1+1", "\"'=1+1\""},
        {"=SUM(A1)", "\"'=SUM(A1)\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM", "\"'@SUM\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"\nx", "\"'\nx\""},
        {"\r\nx", "\"'\r\nx\""},
        {"  @x", "\"'  @x\""},
        {"  -x", "\"'  -x\""},
        {"   ", "\"   \""},
        {" x-1", "\" x-1\""},
        {"=\"x\"", "\"'=\"\"x\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"\"", "\"\"\"\"\"\""},
        {"Grey \"corner\" sofa\r\nwith cushions", "\"Grey \"\"corner\"\" sofa\r\nwith cushions\""},
        {"bell\x07", "\"bell\x07\""}, // control characters stay
        {"Küche · 2", "\"Küche · 2\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csvText(c.in), c.out) << c.in;
        // Starting from a string that is not empty shows that appending leaves earlier fields
        // alone.
        std::string out = "x,";
        appendCsvText(out, c.in);
        EXPECT_EQ(out, std::string("x,") + c.out) << c.in;
    }
}

} // namespace
} // namespace platform::text
