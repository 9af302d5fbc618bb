/*
 * Formats numbers through std::to_chars, which ignores the locale. The shortest form starts from
 * scientific notation, whose digits are either kept as they are or laid out again as a plain
 * decimal. The text-returning functions wrap the appending ones.
 */
#include "platform/text/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace platform::text {

namespace {

template <typename T> void appendShortest(std::string& out, T value, T plainLimit) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // An 'e' is certain to be found, because NaN and the infinities have returned above.
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so only the plus is skipped.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), result.ptr,
                    exponent);

    // The notation follows the decimal exponent of the shortest digits, not
    // the binary value: the float nearest 0.0001 lies just below it, yet its
    // text is "0.0001" and it belongs to the plain range.
    if (exponent < -4 || std::fabs(value) > plainLimit) {
        out += scientific;
        return;
    }

    // The sign is written first, so the digits can be placed without it; negative zero becomes
    // "-0.0".
    std::string_view mantissa = scientific.substr(0, e);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    char digits[32];
    std::size_t count = 0;
    for (const char c : mantissa) {
        if (c != '.')
            digits[count++] = c;
    }
    // For 0.0125, or 1.25e-02, one zero goes between "0." and the digits 125.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // 1200 is 1.2e+03: two digits for four places, so two zeros are added. 12.5 has three digits
    // for two places and is split instead.
    if (count <= integerDigits) {
        out.append(digits, count);
        out.append(integerDigits - count, '0');
        out += ".0";
    } else {
        out.append(digits, integerDigits);
        out += '.';
        out.append(digits + integerDigits, count - integerDigits);
    }
}

} // namespace

void appendShortestNumber(std::string& out, float value) {
    appendShortest(out, value, 0x1.0p24f);
}

void appendShortestNumber(std::string& out, double value) {
    appendShortest(out, value, 0x1.0p54);
}

std::string shortestNumberText(float value) {
    std::string text;
    appendShortestNumber(text, value);
    return text;
}

std::string shortestNumberText(double value) {
    std::string text;
    appendShortestNumber(text, value);
    return text;
}

void appendFixedNumber(std::string& out, double value, int decimals) {
    // Room for the 309 integer digits of the largest double and the fraction.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, the smallest 64-bit integer, takes 20 characters with its sign.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace platform::text
