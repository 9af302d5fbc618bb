/*
 * Runs a table of inputs through both entry points, covering escaping, dropped characters and the
 * repair of ill-formed UTF-8.
 */
#include "SorvaneKit/Export/XmlText.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(XmlText, EscapesMarkupDropsWhatXmlForbidsAndRepairsUtf8) {
    // The literals after \xFF are split because a hex escape would otherwise swallow the following
    // b as one more digit.
    const std::pair<std::string, std::string> cases[] = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"&lt;", "&amp;lt;"},
        {"bell\x07 and \x01\x1F", "bell and "},
        {"\t\n\r", "\t\n\r"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},   // U+FFFE, U+FFFF
        {"é漢😀\xEF\xBF\xBD", "é漢😀\xEF\xBF\xBD"}, // U+FFFD itself is allowed
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                    // ill-formed byte
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong NUL
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"cut \xE6\xBC", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(xmlText(text), expected) << expected;
        // Starting from a non-empty string shows that appendXmlText keeps what is already there.
        std::string out = "<t>";
        appendXmlText(out, text);
        EXPECT_EQ(out, "<t>" + expected) << expected;
    }
}

} // namespace
} // namespace sorvane
