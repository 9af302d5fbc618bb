/*
 * Checks the text that number formatting produces for floats, doubles and 64-bit integers. Tables
 * pair a value with its exact text, with rows at the borders between plain and exponent notation,
 * for signed zero, infinities and NaN. A template helper then sweeps wide ranges and parses each
 * shortest text back, which catches lost digits that no table row would show. The appending
 * functions are judged by what they leave in a caller's string.
 */
#include "platform/text/NumberText.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace platform::text {
namespace {

// The upper border is inclusive: 16777216 (2^24) stays plain, while the next float, 16777218,
// already takes an exponent.
TEST(NumberText, FloatsPlainBetweenTenThousandthAndTwoToTheTwentyFourth) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.0f, "1.0"},
        {0.0125f, "0.0125"},
        {-2.5f, "-2.5"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {100.0f, "100.0"},
        {-0.55f, "-0.55"},
        {123456.79f, "123456.79"},
        // The float nearest 0.0001 lies below it but its shortest text is 0.0001.
        {0.0001f, "0.0001"},
        {0.00012f, "0.00012"},
        {9.9999e-05f, "9.9999e-05"},
        {0.00001f, "1e-05"},
        {16777216.0f, "16777216.0"},
        {16777218.0f, "1.6777218e+07"},
        {-16777218.0f, "-1.6777218e+07"},
        {1e20f, "1e+20"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortestNumberText(c.value), c.text) << c.text;
}

// The border for doubles is 2^54, so 1e16 is written out in full and 1e17 is not. Whole values
// keep a trailing ".0".
TEST(NumberText, DoublesPlainBetweenTenThousandthAndTwoToTheFiftyFourth) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},
        {12, "12.0"},
        {5, "5.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {4000.0 / 60000, "0.06666666666666667"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e-05, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1.2345e-100, "1.2345e-100"},
        {1e16, "10000000000000000.0"},
        {18014398509481984.0, "18014398509481984.0"}, // 2^54
        {1e17, "1e+17"},
        {-1.25e300, "-1.25e+300"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(shortestNumberText(value), text) << text;
}

// Needs a positive `from` and a factor above 1, otherwise the loop would not reach `to`.
template <typename T> void expectReadsBack(T from, T to, T factor) {
    for (T v = from; v < to; v *= factor) {
        // The direct neighbours of v differ from it by one unit in the last place, so a text with
        // too few digits would read back as the wrong one.
        for (T s : {v, -v, std::nextafter(v, T(0)), std::nextafter(v, to)}) {
            const std::string text = shortestNumberText(s);
            T back = 0;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
            // The parser must consume the whole text; a stray trailing character would leave the
            // value right but stop ptr early.
            EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
            EXPECT_EQ(back, s) << text;
        }
    }
}

TEST(NumberText, ReadsBackToTheSameValue) {
    // This range crosses both borders of plain notation for floats, 0.0001 and 2^24.
    expectReadsBack(1e-7f, 1e9f, 1.37f);
    expectReadsBack(1e-300, 1e300, 1.0137);
}

TEST(NumberText, FixedDecimalsAndIntegers) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } fixed[] = {
        {1.5, 6, "1.500000"},
        {0.5, 6, "0.500000"},
        {-0.0, 6, "-0.000000"},
        {1e-7, 6, "0.000000"},
        {1.2555, 6, "1.255500"},
        {4000.0 / 60000, 6, "0.066667"},
        {1234567.25, 6, "1234567.250000"},
        {2.5, 0, "2"}, // to nearest even, as printf does
    };
    for (const auto& c : fixed) {
        // Starting from a non-empty string shows that the number is appended and the existing
        // content kept.
        std::string out = "x";
        appendFixedNumber(out, c.value, c.decimals);
        EXPECT_EQ(out, std::string("x") + c.text) << c.text;
    }
    std::string largest;
    appendFixedNumber(largest, -std::numeric_limits<double>::max(), 17);
    // One sign, 309 integer digits, the point and 17 decimals make 328 characters.
    EXPECT_EQ(largest.size(), 1 + 309 + 1 + 17u);
    EXPECT_TRUE(largest.starts_with("-17976931348623157")) << largest;

    // The minimum has no positive counterpart in 64 bits, so code that negated it first would
    // overflow.
    const std::pair<std::int64_t, const char*> integers[] = {
        {0, "0"},
        {-15, "-15"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    };
    for (const auto& [value, text] : integers) {
        std::string out;
        appendInteger(out, value);
        EXPECT_EQ(out, text);
    }
}

} // namespace
} // namespace platform::text
