/*
 * Pins symbols, factors, order and the exact text for named locales, with a looser check for the
 * default locale, whose separators depend on the machine.
 */
#include "VantrelKit/Models/DisplayUnit.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(DisplayUnitTest, SymbolsFactorsAndOrder) {
    ASSERT_EQ(allDisplayUnits.size(), 3u);
    EXPECT_EQ(rawValue(allDisplayUnits[0]), "m");
    EXPECT_EQ(rawValue(allDisplayUnits[1]), "cm");
    EXPECT_EQ(rawValue(allDisplayUnits[2]), "ft");
    // Exact equality holds because the factor is returned as the same literal, without arithmetic.
    EXPECT_EQ(factor(DisplayUnit::feet), 3.280839895);
    EXPECT_EQ(displayUnitFromRaw("cm"), DisplayUnit::centimetres);
    EXPECT_FALSE(displayUnitFromRaw("mm"));
}

TEST(DisplayUnitTest, FormatsTwoFractionDigitsPerLocale) {
    struct Case {
        DisplayUnit unit;
        double metres;
        const char* locale;
        const char* text;
    };
    // The row with 12.345678 covers conversion, rounding and grouping together: times 100 it is
    // 1234.5678, shown as "1,234.57". The German row swaps the two separators.
    const Case cases[] = {
        {DisplayUnit::metres, 1.5, "en_US", "1.50 m"},
        {DisplayUnit::centimetres, 1.5, "en_US", "150.00 cm"},
        {DisplayUnit::feet, 1.5, "en_US", "4.92 ft"},
        {DisplayUnit::feet, 1.0, "en_US", "3.28 ft"},
        {DisplayUnit::metres, 0.0, "en_US", "0.00 m"},
        {DisplayUnit::centimetres, 12.345678, "en_US", "1,234.57 cm"},
        {DisplayUnit::metres, 1234.5, "de_DE", "1.234,50 m"},
        {DisplayUnit::metres, 0.25, "fr_FR", "0,25 m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(length(c.unit, c.metres, c.locale), c.text) << c.locale << " " << c.metres;
}

TEST(DisplayUnitTest, DefaultLocaleStillGivesTwoDigitsAndSymbol) {
    // Half a metre is 50.00 cm, too small for grouping, so no separator can split the "50"
    // searched for below.
    const std::string text = length(DisplayUnit::centimetres, 0.5);
    EXPECT_TRUE(text.ends_with(" cm")) << text;
    EXPECT_NE(text.find("50"), std::string::npos) << text;
}

} // namespace
} // namespace vantrel
