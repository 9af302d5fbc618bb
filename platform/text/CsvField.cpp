/*
 * Writes text as a quoted CSV field onto the end of a caller's string, so that a row can be built
 * up in one buffer.
 */
#include "platform/text/CsvField.h"

#include "platform/text/FormulaGuard.h"

namespace platform::text {

void appendCsvText(std::string& out, std::string_view text) {
    out += '"';
    if (startsLikeFormula(text))
        out += '\'';
    // Runs without a quote are copied in one go.
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
        out.append(text.substr(0, quote + 1));
        out += '"';
        text.remove_prefix(quote + 1);
    }
    out.append(text);
    out += '"';
}

std::string csvText(std::string_view text) {
    std::string out;
    // Two enclosing quotes and a possible apostrophe; quotes inside the text can still make it
    // grow.
    out.reserve(text.size() + 3);
    appendCsvText(out, text);
    return out;
}

} // namespace platform::text
