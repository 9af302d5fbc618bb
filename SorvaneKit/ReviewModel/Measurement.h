#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

// One distance reading. Every outcome carries a status word; only "ok"
// carries numbers, and a failed reading never stands in for a distance with
// zero.
struct Measurement {
    std::optional<double> range;            // metres from the optical centre
    std::optional<double> axialDepth;       // metres along the optical axis (median)
    std::optional<std::int64_t> confidence; // lowest accepted category, 0 to 2
    std::int64_t validPixels = 0;           // depth pixels in the median
    std::optional<double> spread;           // largest minus smallest accepted depth
    std::string status;

    // The failed form: no numbers, no pixels, the given status word.
    static Measurement missing(std::string status);

    bool operator==(const Measurement&) const = default;
};

// The text shown where a distance would stand. Words without a text of their
// own ("ok" included) fall back to the general invalid-depth hint.
std::string_view statusLabel(std::string_view status);

} // namespace sorvane
