#include "platform/text/FormulaGuard.h"

namespace platform::text {

bool startsLikeFormula(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    switch (text[first]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': // a CR LF pair starts with CR, so it counts as one character
    case '\n':
        return true;
    default:
        return false;
    }
}

} // namespace platform::text
