#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dates {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<Clock, std::chrono::microseconds>;

TimePoint now();

// "2026-03-14T09:26:53Z": UTC, whole seconds (a fraction is dropped).
std::string iso8601(TimePoint t);
// Parses exactly "YYYY-MM-DDTHH:MM:SSZ" with a valid calendar date and time;
// anything else, a fraction of seconds included, gives nothing.
std::optional<TimePoint> parseIso8601(std::string_view text);

// Seconds since 2001-01-01T00:00:00Z, with fraction, and back (rounded to the
// nearest microsecond). fromReferenceSeconds throws std::out_of_range for a
// value that is not finite or lies beyond about ±285,000 years.
double referenceSeconds(TimePoint t);
TimePoint fromReferenceSeconds(double seconds);

// Cuts a time to whole seconds (what an ISO 8601 round trip keeps).
TimePoint wholeSeconds(TimePoint t);

// `t` in the device's time zone, written with a Unicode date pattern
// ("MMM d, HH:mm:ss") in the device's locale, or in `locale` (an ICU locale
// name such as "en_US" or "de_DE") and `timeZone` (an Olson id such as
// "UTC") when given. For names shown to people; never for files.
std::string localText(TimePoint t, std::string_view pattern, std::string_view locale = {},
                      std::string_view timeZone = {});

// As localText, but with the locale's own arrangement of the fields that a
// Unicode skeleton names ("MMMdjmm": abbreviated month, day, hour in the
// locale's 12- or 24-hour cycle, minute): "Mar 14, 5:26 PM" in en_US,
// "14. März, 17:26" in de_DE.
std::string skeletonText(TimePoint t, std::string_view skeleton, std::string_view locale = {},
                         std::string_view timeZone = {});

} // namespace platform::dates
