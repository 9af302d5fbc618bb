/*
 * Checks trimming, counting, cutting and validation of UTF-8 text against characters built from
 * several code points and against broken bytes. The shared sample strings are each one
 * user-perceived character, so a count or cut that worked on bytes or code points would give a
 * different result. Counting and prefix functions are also checked against each other: a prefix of
 * n characters must count as n, and the remainder must account for the rest.
 */
#include "platform/text/Text.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

// Four emoji of 4 bytes joined by three U+200D of 3 bytes: 25 bytes, seven code points, one
// character.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string flag = "\U0001F1E9\U0001F1EA";     // regional indicators D E
const std::string thumbsUp = "\U0001F44D\U0001F3FD"; // with skin tone
const std::string eAcute = "e\u0301";                // decomposed
const std::string hangul = "\u1100\u1161\u11A8";     // jamo: one syllable

// White space inside the text stays, as the U+00A0 in "Bad room" shows. U+200B lacks the
// White_Space property, so it stops the trimming.
TEST(Text, TrimmedRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Kitchen  ", "Kitchen"},
        {"\t\r\nLiving room\r\n", "Living room"},
        {"\u00A0\u2028\u2029\u3000\u2003Bad\u00A0room\u0085\u000B\u000C", "Bad\u00A0room"},
        {" \n \u3000 ", ""},
        {"", ""},
        {"\u200BZero width\u200B", "\u200BZero width\u200B"}, // not white space
        {" " + family + " ", family},
        {" \xFF x \xFF ", "\xFF x \xFF"}, // stops at invalid bytes, keeps them
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(trimmed(input), expected) << input;
}

// Order matters for line breaks: CR LF is one character but LF CR is two. Two flags in a row are
// four regional indicators, which pair up from the left into two characters.
TEST(Text, CountsUserPerceivedCharacters) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},          {"Kitchen", 7},   {"a\r\nb", 3}, // CR LF is one character
        {"\n\r", 2},      {"caf\u00E9", 4}, {"caf" + eAcute, 4}, {family, 1},
        {flag + flag, 2}, {thumbsUp, 1},    {hangul, 1},
    };
    for (const auto& [input, count] : cases)
        EXPECT_EQ(characterCount(input), count) << input;
}

TEST(Text, FiveHundredEmojiCountAsFiveHundredAndCutWhole) {
    const std::string kinds[] = {family, flag, thumbsUp, "\U0001F600", "\u2764\uFE0F"};
    std::string text;
    // Cycling through the five kinds gives 100 of each and never puts two flags side by side.
    for (int i = 0; i < 500; ++i)
        text += kinds[i % 5];
    EXPECT_EQ(characterCount(text), 500u);

    const std::string first200 = prefixCharacters(text, 200);
    EXPECT_EQ(characterCount(first200), 200u);
    EXPECT_EQ(text.compare(0, first200.size(), first200), 0);
    // If the cut had split a character, the remainder would begin with a fragment and the two
    // counts would not fit together.
    EXPECT_EQ(characterCount(text.substr(first200.size())), 300u);
    EXPECT_EQ(prefixCharacters(text, 500), text);
    EXPECT_EQ(prefixCharacters(text, 10'000), text);
    EXPECT_EQ(prefixCharacters(text, 0), "");
    // Two characters take three bytes here, because CR LF counts as one.
    EXPECT_EQ(prefixCharacters("a\r\nb", 2), "a\r\n");
}

TEST(Text, PrefixBytesCutsAtCharacterBoundaries) {
    // The characters end at bytes 1, 2, 27, 28 and 31; a limit between two ends falls back to the
    // lower one, so 30 gives the 28-byte prefix.
    const std::string mixed = "ab" + family + "c" + eAcute; // 2 + 25 + 1 + 3 bytes
    const struct {
        std::size_t maxBytes;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "a"},
        {2, "ab"},
        {26, "ab"}, // one byte short of the whole family
        {27, "ab" + family},
        {28, "ab" + family + "c"},
        {30, "ab" + family + "c"}, // 'e' without its accent would change the text
        {31, mixed},
        {1000, mixed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefixBytes(mixed, c.maxBytes), c.expected) << c.maxBytes;
    // A limit of 2 falls between CR and LF, so the pair is left out whole.
    EXPECT_EQ(prefixBytes("a\r\nb", 2), "a");
}

TEST(Text, InvalidUtf8IsSegmentedWithoutChangingBytes) {
    // Each ill-formed sequence counts as one replacement character.
    const std::string broken = "a\xFF\xC3(\xE2\x82" + family + "\xF0";
    // Taking E2 82 as one truncated sequence gives seven: a, FF, C3, the parenthesis, E2 82, the
    // family and F0.
    const std::size_t count = characterCount(broken);
    EXPECT_GE(count, 5u);
    EXPECT_LE(count, 7u);
    std::string rebuilt;
    // The loop includes n == count, so the last prefix left in `rebuilt` must be the entire input,
    // broken bytes included.
    for (std::size_t n = 0; n <= count; ++n) {
        const std::string prefix = prefixCharacters(broken, n);
        EXPECT_EQ(broken.compare(0, prefix.size(), prefix), 0);
        rebuilt = prefix;
    }
    EXPECT_EQ(rebuilt, broken);
    // Every limit from zero to the full size must hold, even where it falls inside an ill-formed
    // sequence.
    for (std::size_t max = 0; max <= broken.size(); ++max)
        EXPECT_LE(prefixBytes(broken, max).size(), max);
}

TEST(Text, IsValidUtf8IsStrict) {
    // EF BF BD is U+FFFD properly encoded and therefore valid, unlike the broken bytes that merely
    // count as one. The string with a NUL needs its explicit length, or it would end after "a".
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\u00E9\u20AC\U0001F600", true},
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xEF\xBF\xBD", true},
        {std::string("a\0b", 3), true},
        {"\xC0\x80", false},         // overlong NUL
        {"\xC1\xBF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xF0\x80\x80\xAF", false}, // overlong
        {"\xED\xA0\x80", false},     // surrogate U+D800
        {"\xED\xBF\xBF", false},     // surrogate U+DFFF
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},        // lone continuation
        {"\xC3", false},        // truncated
        {"\xE2\x82", false},    // truncated
        {"\xE2\x82(", false},   // bad continuation
        {"\xF0\x9F\x98", false} // truncated 4-byte
    };
    // PrintToString makes unprintable bytes readable in a failure message.
    for (const auto& [input, valid] : cases)
        EXPECT_EQ(isValidUtf8(input), valid) << testing::PrintToString(input);
}

} // namespace
} // namespace platform::text
