/*
 * Turns a house name into the stem of an export's file name. Separators are replaced first, then
 * the text is trimmed and cut, and only then is the empty case checked, so a name of blanks also
 * gets the fallback.
 */
#include "VantrelKit/HouseEditing/ExportFilename.h"

#include "platform/text/Text.h"

namespace vantrel {

namespace {

// Applies to the name alone; with the 13-byte prefix a stem has at most 213 bytes.
constexpr std::size_t maxNameBytes = 200;

// Control characters are C0 (U+0000–U+001F), DEL and C1 (U+0080–U+009F); C1
// characters take two bytes in UTF-8 (C2 80 … C2 9F).
std::string withSeparatorsReplaced(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for c <
        // 0x20.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
            out += '-';
        } else if (c == 0xC2 && i + 1 < name.size() &&
                   static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            out += '-';
            // Skips the second byte, so the character becomes one dash.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string ExportFilename::stem(std::string_view name) {
    std::string text = platform::text::prefixBytes(
        platform::text::trimmed(withSeparatorsReplaced(name)), maxNameBytes);
    if (text.empty())
        text = "Untitled house";
    return "Nestorvale - " + text;
}

} // namespace vantrel
