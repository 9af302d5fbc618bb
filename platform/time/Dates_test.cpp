/*
 * Checks time conversions in both directions and the display text for several locales. Most times
 * are built by one helper from a calendar day, a time of day and optional microseconds, which
 * keeps the expected values independent of the parser under test. Round trips are compared at the
 * precision each format keeps: whole seconds for ISO text, microseconds for reference seconds.
 */
#include "platform/time/Dates.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace platform::dates {
namespace {

using namespace std::chrono;

// All parts are taken as UTC, and the sum has microsecond precision.
TimePoint at(sys_days day, seconds time, microseconds extra = {}) {
    return TimePoint{day} + time + extra;
}

TEST(Dates, Iso8601WritesWholeSecondsUtc) {
    struct Case {
        TimePoint time;
        const char* text;
    } cases[] = {
        {at(2026y / March / 14, 9h + 26min + 53s), "2026-03-14T09:26:53Z"},
        {at(2026y / March / 14, 9h + 26min + 53s, 999'999us), "2026-03-14T09:26:53Z"},
        {at(2001y / January / 1, 0s), "2001-01-01T00:00:00Z"},
        {at(2024y / February / 29, 23h + 59min + 59s), "2024-02-29T23:59:59Z"},
        // Before 1970 the fraction is still dropped towards the past.
        {at(1969y / December / 31, 23h + 59min + 59s, 500'000us), "1969-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iso8601(c.time), c.text);
        // An empty optional never equals a time, so a refused text fails here too.
        EXPECT_EQ(parseIso8601(c.text), wholeSeconds(c.time)) << c.text;
    }
    // The current time usually carries a fraction, so the expected value is cut to whole seconds
    // first.
    const TimePoint current = now();
    EXPECT_EQ(parseIso8601(iso8601(current)), wholeSeconds(current));
}

// Almost every row departs from the accepted form in a single respect, so it tests one rule of the
// parser.
TEST(Dates, ParseRefusesEveryOtherForm) {
    for (const char* text : {
             "",
             "2026-03-14T09:26:53.5Z",    // fraction of seconds
             "2026-03-14T09:26:53.000Z",  //
             "2026-03-14t09:26:53Z",      // lower case
             "2026-03-14T09:26:53z",      //
             "2026-03-14T09:26:53",       // no zone
             "2026-03-14T09:26:53+00:00", // offset
             "2026-03-14 09:26:53Z",      // space
             "2026-03-14T09:26Z",         // no seconds
             "26-03-14T09:26:53Z",        // short year
             "+2026-03-14T09:26:53Z",     //
             "2026-3-14T09:26:53Z",       // one-digit month
             "2026-02-30T09:26:53Z",      // no such day
             "2025-02-29T00:00:00Z",      // not a leap year
             "2026-00-10T00:00:00Z",      //
             "2026-13-10T00:00:00Z",      //
             "2026-03-00T00:00:00Z",      //
             "2026-03-14T24:00:00Z",      // hour 24
             "2026-03-14T23:60:00Z",      //
             "2026-03-14T23:59:60Z",      // leap second
             "2026-03-14T0a:00:00Z",      //
             " 2026-03-14T09:26:53Z",     //
         })
        EXPECT_FALSE(parseIso8601(text).has_value()) << "accepted: " << text;
    // 2000 is divisible by 400 and so is a leap year, in contrast to the refused 29 February 2025.
    EXPECT_TRUE(parseIso8601("2000-02-29T00:00:00Z").has_value());
}

TEST(Dates, ReferenceSecondsBothWays) {
    // For 14 March 2026, 9203 days of 86400 seconds plus 34013 seconds give 795173213. The 1999
    // row is negative: the 366 days of 2000 and one second more.
    struct Case {
        TimePoint time;
        double seconds;
    } cases[] = {
        {at(2001y / January / 1, 0s), 0.0},
        {at(2026y / March / 14, 9h + 26min + 53s), 795173213.0},
        {at(2026y / March / 14, 9h + 26min + 53s, 250'000us), 795173213.25},
        {at(1999y / December / 31, 23h + 59min + 59s), -31622401.0},
        {at(2000y / December / 31, 23h + 59min + 59s, 999'999us), -0.000001},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(referenceSeconds(c.time), c.seconds);
        EXPECT_EQ(fromReferenceSeconds(c.seconds), c.time) << c.seconds;
    }
    // Every microsecond survives the trip through a double.
    const TimePoint base = at(2026y / March / 14, 9h + 26min + 53s);
    // A step of 997 takes 1004 samples across the second. Near 8e8 seconds adjacent doubles lie
    // about 0.12 microseconds apart, so rounding finds the original microsecond again.
    for (int micro = 0; micro < 1'000'000; micro += 997) {
        const TimePoint t = base + microseconds{micro};
        EXPECT_EQ(fromReferenceSeconds(referenceSeconds(t)), t);
    }
    // Rounds to the nearest microsecond.
    EXPECT_EQ(fromReferenceSeconds(1.0000004), at(2001y / January / 1, 1s));
    EXPECT_EQ(fromReferenceSeconds(1.0000006), at(2001y / January / 1, 1s, 1us));
    EXPECT_THROW(fromReferenceSeconds(NAN), std::out_of_range);
    EXPECT_THROW(fromReferenceSeconds(INFINITY), std::out_of_range);
    // Still finite after scaling to 1e306 microseconds, so it is the range limit that refuses it.
    EXPECT_THROW(fromReferenceSeconds(1e300), std::out_of_range);
}

TEST(Dates, LocalTextFollowsPatternLocaleAndZone) {
    // The 700 milliseconds must not round the displayed 03 up to 04.
    const TimePoint t = at(2026y / March / 4, 9h + 6min + 3s, 700'000us);
    EXPECT_EQ(localText(t, "MMM d, HH:mm:ss", "en_US", "UTC"), "Mar 4, 09:06:03");
    EXPECT_EQ(localText(t, "MMM d, HH:mm:ss", "en_US", "Asia/Tokyo"), "Mar 4, 18:06:03");
    // A pattern fixes the order of the fields; the locale only supplies the month name, hence
    // "mars 4" and not "4 mars".
    EXPECT_EQ(localText(t, "MMM d, HH:mm:ss", "fr_FR", "UTC"), "mars 4, 09:06:03");
    // Locale and zone come from the machine running the test, so the exact text cannot be known.
    EXPECT_FALSE(localText(t, "MMM d, HH:mm:ss").empty());
    // A skeleton takes each locale's own order, separators and hour cycle.
    EXPECT_EQ(skeletonText(t, "MMMdjmm", "en_US", "UTC"),
              "Mar 4, 9:06\u202FAM"); // CLDR: narrow no-break space
    // The "j" in the skeleton becomes a 24-hour field here and a 12-hour field with AM in en_US.
    EXPECT_EQ(skeletonText(t, "MMMdjmm", "de_DE", "UTC"), "4. März, 09:06");
    EXPECT_EQ(skeletonText(t, "MMMdjmm", "en_GB", "UTC"), "4 Mar, 09:06");
}

} // namespace
} // namespace platform::dates
