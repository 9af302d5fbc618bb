#include "platform/text/FormulaGuard.h"

#include <gtest/gtest.h>
#include <string_view>

namespace platform::text {
namespace {

TEST(FormulaGuard, LooksAtTheFirstUserPerceivedCharacter) {
    struct Case {
        std::string_view text;
        bool formula;
    };
    const Case cases[] = {
        // What a spreadsheet would run or break a line on.
        {"=SUM(A1:A2)", true},
        {"+1", true},
        {"-1", true},
        {"@cell", true},
        {"\tx", true},
        {"\rx", true},
        {"\nx", true},
        {"\r\nx", true},
        {"   =1", true},
        {"=", true},
        {"-\u200B", true}, // a zero-width space is a character of its own
        // A combining mark makes the sign part of another character.
        {"-\u0301name", false},
        {"=\u0308x", false},
        {"+\u20DD", false},
        {"   -\u0301", false},
        // Plain text.
        {"", false},
        {"   ", false},
        {"Kitchen", false},
        {"a=1", false},
        {"\u00A0=1", false}, // only plain spaces are skipped
        {"\u2212"
         "1",
         false},         // the minus sign character is not ASCII "-"
        {"\xC3", false}, // ill-formed UTF-8 is one character of its own
        {"-\xC3", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startsLikeFormula(c.text), c.formula) << '"' << c.text << '"';
}

} // namespace
} // namespace platform::text
