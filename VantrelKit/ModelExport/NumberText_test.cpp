/*
 * Pins the number text of the exports from two sides: a fixed table for the exact spelling around
 * the switches of notation, and a sweep that parses the text back to the same float.
 */
#include "VantrelKit/ModelExport/NumberText.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vantrel {
namespace {

TEST(NumberText, PlainBetweenTenThousandthAndTwoToTheTwentyFourth) {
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

TEST(NumberText, ReadsBackToTheSameFloat) {
    // Growing by 1.37 gives varied digits while the sweep crosses both notation limits, 0.0001 and
    // 2^24.
    for (float v = 1e-7f; v < 1e9f; v *= 1.37f) {
        // The float next to v must get a text of its own, or one of the two would not read back
        // exactly.
        for (float s : {v, -v, std::nextafter(v, 0.0f)}) {
            const std::string text = numberText(s);
            // No swept value is 0, so a failed parse, which leaves this untouched, also shows as a
            // mismatch.
            float back = 0;
            std::from_chars(text.data(), text.data() + text.size(), back);
            EXPECT_EQ(back, s) << text;
        }
    }
}

TEST(NumberText, Triple) {
    std::string out;
    appendTriple(out, 0.5f, 1.0f, -2.25f);
    EXPECT_EQ(out, "(0.5, 1.0, -2.25)");
}

} // namespace
} // namespace vantrel
