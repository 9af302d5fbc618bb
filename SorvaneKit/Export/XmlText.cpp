/*
 * Turns arbitrary bytes into text that can stand in an XML document. appendXmlText walks the input
 * from left to right: a run of plain ASCII is copied whole, a markup character is replaced by its
 * entity, and whatever is left goes through decodeUtf8 and is then kept or dropped by
 * allowedInXml. Output is only appended, so what the caller's string already holds stays in place.
 */
#include "SorvaneKit/Export/XmlText.h"

namespace sorvane {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` and its
// code point, or 0 when the sequence is ill-formed.
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    // Needs at least one byte of text; appendXmlText leaves its loop at the end of the input
    // before it could pass an empty view.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    // Smallest code point that needs this many bytes. A decoded value below it is overlong: C0 80
    // gives 0, which is under 0x80, and is refused.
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
    // Has to precede the loop, because byte(i) does no bounds check.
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

// Surrogates and values above 0x10FFFF need no test here, as decodeUtf8 has already refused them.
bool allowedInXml(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

bool plainXml(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

} // namespace

void appendXmlText(std::string& out, std::string_view text) {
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
            // Moving on by a single byte lets a valid character right after the bad byte survive.
            ++i;
            continue;
        }
        if (allowedInXml(codePoint))
            out.append(text.substr(i, length));
        i += length;
    }
}

std::string xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendXmlText(out, text);
    return out;
}

} // namespace sorvane
