#include "VantrelKit/ModelExport/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel {

void appendNumber(std::string& out, float value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    if (value == 0.0f) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    char buffer[64];
    // The choice between the two notations follows the decimal exponent of the
    // shortest digits, not the binary value: the float nearest 0.0001 lies just
    // below it, yet its shortest text is "0.0001" and it belongs to the plain range.
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', scientific.ptr - buffer));
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), scientific.ptr, exponent);
    if (exponent < -4 || std::fabs(value) > 16777216.0f) {
        out.append(buffer, scientific.ptr);
        return;
    }
    const auto fixed =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, fixed.ptr);
    if (!std::memchr(buffer, '.', fixed.ptr - buffer))
        out += ".0";
}

std::string numberText(float value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

void appendTriple(std::string& out, float x, float y, float z) {
    out += '(';
    appendNumber(out, x);
    out += ", ";
    appendNumber(out, y);
    out += ", ";
    appendNumber(out, z);
    out += ')';
}

} // namespace vantrel
