#include "platform/text/FormulaGuard.h"

#include "platform/text/Text.h"

namespace platform::text {

bool startsLikeFormula(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    // A spreadsheet reads the character the user sees, so "-" with a
    // combining accent on it is a letter of a name, not a minus sign. CR LF
    // is one character; it starts a line break like CR alone.
    const std::string character = prefixCharacters(text.substr(first), 1);
    if (character == "\r\n")
        return true;
    if (character.size() != 1)
        return false;
    switch (character[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\n':
        return true;
    default:
        return false;
    }
}

} // namespace platform::text
