#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// A text field of a CSV table meant for spreadsheets: enclosed in double
// quotes, each double quote inside doubled, and an apostrophe in front of a
// text that would start like a formula (see startsLikeFormula), so that the
// cell shows the text instead of running it. Line breaks stay inside the
// quotes.
void appendCsvText(std::string& out, std::string_view text);
std::string csvText(std::string_view text);

} // namespace platform::text
