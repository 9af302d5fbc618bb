#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The unit in which lengths are shown; its identity is its symbol.
enum class DisplayUnit { metres, centimetres, feet };

inline constexpr std::array<DisplayUnit, 3> allDisplayUnits{
    DisplayUnit::metres, DisplayUnit::centimetres, DisplayUnit::feet};

// "m", "cm", "ft".
std::string_view rawValue(DisplayUnit unit);
std::optional<DisplayUnit> displayUnitFromRaw(std::string_view raw);
// Multiplier from metres.
double factor(DisplayUnit unit);

// A length given in metres as shown on screen: converted in double precision,
// exactly two fraction digits with the locale's separators and grouping, a
// space and the symbol ("1.50 m" in English). `locale` is an ICU locale name
// ("en_US", "de_DE"); empty means the user's current locale.
std::string length(DisplayUnit unit, double metres, std::string_view locale = {});

} // namespace vantrel
