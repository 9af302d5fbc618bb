/*
 * Converts microsecond time points to and from ISO 8601 text in UTC and seconds counted from 2001,
 * and formats them for display through ICU. Both display functions end in the same formatting
 * helper; the skeleton variant first has ICU choose a pattern for the locale. Malformed ISO text
 * yields an empty optional, whereas unrepresentable seconds and unusable patterns throw.
 */
#include "platform/time/Dates.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::dates {

using namespace std::chrono;

namespace {

constexpr sys_days referenceDate = sys_days{year{2001} / January / 1};

// Reads `count` decimal digits; nothing when any of them is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // The caller must make sure that at + count lies within the text, as nothing here checks it.
    // Signs and spaces are refused like any other non-digit, so "+1" is not a number.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

TimePoint now() {
    return floor<microseconds>(Clock::now());
}

std::string iso8601(TimePoint t) {
    // floor rounds towards the past, so half a second before 1970 becomes 23:59:59 of the day
    // before; a plain cast would round it up to 1970. The type is spelled in full because the new
    // variable `seconds` already hides it here.
    const auto seconds = floor<std::chrono::seconds>(t);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    // Since `day` is also floored, the difference lies between 0 and 86399 seconds, even before
    // 1970.
    const hh_mm_ss time{seconds - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

std::optional<TimePoint> parseIso8601(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // The length test came first in the condition above, so these fixed positions all exist.
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s)
        return std::nullopt;
    // A year_month_day can hold an impossible date such as 30 February, so ok() has to pass before
    // the conversion to sys_days below.
    const year_month_day date{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    return TimePoint{sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s}};
}

double referenceSeconds(TimePoint t) {
    const microseconds sinceReference = t - TimePoint{referenceDate};
    // Counts up to 2^53 microseconds, about 285 years either side of 2001, convert to double
    // exactly before the division.
    return static_cast<double>(sinceReference.count()) / 1e6;
}

TimePoint fromReferenceSeconds(double seconds) {
    // Rounding absorbs the error of the decimal fraction: 1.0000006 becomes 1000000.6 and then
    // 1000001 microseconds.
    const double micro = std::round(seconds * 1e6);
    // Also refuses NaN. The bounds keep the addition below from overflowing.
    constexpr double limit = 9.0e18;
    // The comparison is negated because every comparison with NaN is false. The limit stays below
    // the 64-bit maximum of about 9.22e18, leaving room for the roughly 9.8e14 microseconds
    // between 1970 and 2001.
    if (!(std::fabs(micro) < limit))
        throw std::out_of_range("time outside the representable range");
    return TimePoint{referenceDate} + microseconds{static_cast<std::int64_t>(micro)};
}

TimePoint wholeSeconds(TimePoint t) {
    return TimePoint{floor<std::chrono::seconds>(t)};
}

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

icu::Locale icuLocale(std::string_view locale) {
    // The view need not end in NUL, so a temporary string supplies the C string; it lives until
    // the Locale is built.
    return locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
}

std::string format(TimePoint t, const icu::UnicodeString& pattern, const icu::Locale& where,
                   std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, where, status);
    // The formatter takes ownership of the zone, so it is not deleted here. Without a name, ICU's
    // default zone applies.
    if (!timeZone.empty())
        format.adoptTimeZone(icu::TimeZone::createTimeZone(unicode(timeZone)));
    if (U_FAILURE(status)) {
        std::string text;
        pattern.toUTF8String(text);
        throw std::runtime_error("The date pattern cannot be used: " + text);
    }
    // UDate counts milliseconds since 1970, so finer digits are dropped.
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    icu::UnicodeString text;
    format.format(static_cast<UDate>(milliseconds.count()), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string localText(TimePoint t, std::string_view pattern, std::string_view locale,
                      std::string_view timeZone) {
    return format(t, unicode(pattern), icuLocale(locale), timeZone);
}

std::string skeletonText(TimePoint t, std::string_view skeleton, std::string_view locale,
                         std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    icu::UnicodeString pattern;
    // The generator may be used only if its creation succeeded; either failure ends in the one
    // check below.
    if (U_SUCCESS(status))
        pattern = generator->getBestPattern(unicode(skeleton), status);
    if (U_FAILURE(status))
        throw std::runtime_error("The date skeleton cannot be used: " + std::string(skeleton));
    return format(t, pattern, where, timeZone);
}

} // namespace platform::dates
