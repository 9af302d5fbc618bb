/*
 * Turns a length in metres into on-screen text through ICU, with the symbol from rawValue serving
 * both as the text after the number and as the key that displayUnitFromRaw looks up.
 */
#include "VantrelKit/Models/DisplayUnit.h"

#include <cstdio>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

namespace vantrel {

std::string_view rawValue(DisplayUnit unit) {
    switch (unit) {
    case DisplayUnit::metres:
        return "m";
    case DisplayUnit::centimetres:
        return "cm";
    case DisplayUnit::feet:
        return "ft";
    }
    // Reached only by a value outside the enumerators; factor falls back to metres too, so number
    // and symbol still agree.
    return "m";
}

// Matches exactly, so "CM" gives nothing. A new unit must also join allDisplayUnits to be found
// here.
std::optional<DisplayUnit> displayUnitFromRaw(std::string_view raw) {
    for (DisplayUnit unit : allDisplayUnits)
        if (rawValue(unit) == raw)
            return unit;
    return std::nullopt;
}

double factor(DisplayUnit unit) {
    switch (unit) {
    case DisplayUnit::metres:
        return 1.0;
    case DisplayUnit::centimetres:
        return 100.0;
    case DisplayUnit::feet:
        return 3.280839895;
    }
    return 1.0;
}

std::string length(DisplayUnit unit, double metres, std::string_view locale) {
    const icu::Locale where =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    // ICU calls do nothing once the status holds a failure, so one check after the whole chain is
    // enough.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted = icu::number::NumberFormatter::withLocale(where)
                                             .precision(icu::number::Precision::fixedFraction(2))
                                             .formatDouble(metres * factor(unit), status)
                                             .toString(status);
    std::string text;
    if (U_SUCCESS(status)) {
        formatted.toUTF8String(text);
    } else {
        // ICU without locale data still must not leave the label empty.
        char buffer[64];
        // This path does not group digits: 1234.5 metres gives "1234.50", not "1,234.50".
        std::snprintf(buffer, sizeof buffer, "%.2f", metres * factor(unit));
        text = buffer;
    }
    text += ' ';
    text += rawValue(unit);
    return text;
}

} // namespace vantrel
