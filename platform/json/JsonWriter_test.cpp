/*
 * Checks the JSON writer and the in-memory tree against exact expected text, and parses part of
 * that text with the JSON reader to show that it reads back. One sample document goes through both
 * the compact and the pretty layout, so the two differ in white space alone. Numbers, escapes and
 * errors are then tried on short-lived writers. The tree test builds nested values and writes them
 * both in insertion order and sorted by key.
 */
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <stdexcept>

namespace platform::json {
namespace {

// The calls cover the places where separators matter: first and later members, empty containers,
// nested containers, and the two calls that skip escaping.
void writeSample(Writer& w) {
    w.beginObject();
    w.key("name").string("Kitchen");
    w.key("size").beginArray().int64(1).float32(2.5f).endArray();
    w.key("empty").beginObject().endObject();
    w.key("none").beginArray().endArray();
    w.key("nested").beginObject().key("a").boolean(true).key("b").null().endObject();
    w.key("blob").plainString("Zm9v");
    // Raw text is not laid out again, so even the pretty test expects [1,2] on one line here.
    w.key("made").raw("[1,2]");
    // The largest unsigned 64-bit value: a detour through int64 or double would change its digits.
    w.key("count").uint64(18446744073709551615ull);
    w.endObject();
}

TEST(JsonWriter, CompactKeepsKeyOrderAndAddsNothing) {
    Writer w;
    writeSample(w);
    EXPECT_EQ(w.text(), R"({"name":"Kitchen","size":[1,2.5],"empty":{},"none":[],)"
                        R"("nested":{"a":true,"b":null},"blob":"Zm9v","made":[1,2],)"
                        R"("count":18446744073709551615})");
}

TEST(JsonWriter, PrettyIndentsTwoSpacesWithSpacedColons) {
    Writer w(true);
    writeSample(w);
    EXPECT_EQ(w.text(), "{\n"
                        "  \"name\" : \"Kitchen\",\n"
                        "  \"size\" : [\n"
                        "    1,\n"
                        "    2.5\n"
                        "  ],\n"
                        "  \"empty\" : {},\n"
                        "  \"none\" : [],\n"
                        "  \"nested\" : {\n"
                        "    \"a\" : true,\n"
                        "    \"b\" : null\n"
                        "  },\n"
                        "  \"blob\" : \"Zm9v\",\n"
                        "  \"made\" : [1,2],\n"
                        "  \"count\" : 18446744073709551615\n"
                        "}");
}

TEST(JsonWriter, NumbersAreShortestRoundTripText) {
    // Minus zero keeps its sign, since 0 and -0 are different bit patterns. The smallest denormal
    // needs one digit, because its neighbours, 0 and about 2.8e-45, are far enough away, while
    // FLT_MAX needs eight.
    const std::pair<float, const char*> floats[] = {
        {1.0f, "1"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {0.1f, "0.1"},
        {2.5f, "2.5"},
        {-1.75f, "-1.75"},
        {1e30f, "1e+30"},
        {1e-7f, "1e-07"},
        {16777216.0f, "16777216"},
        {FLT_MAX, "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {0.3f, "0.3"},
        {123456.79f, "123456.79"},
    };
    for (const auto& [value, text] : floats) {
        Writer w;
        w.float32(value);
        EXPECT_EQ(w.text(), text);
    }
    // The last row widens 0.1f to 64 bits. It is no longer the double nearest to 0.1, so 17 digits
    // are needed where float32() writes 0.1.
    const std::pair<double, const char*> doubles[] = {
        {0.1, "0.1"},
        {1.0, "1"},
        {795173213.25, "795173213.25"},
        {1e300, "1e+300"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
    };
    for (const auto& [value, text] : doubles) {
        Writer w;
        w.float64(value);
        EXPECT_EQ(w.text(), text);
    }
    Writer w;
    // The smallest int64 has no positive counterpart, so formatting it by negating first would
    // overflow.
    w.beginArray().int64(std::numeric_limits<std::int64_t>::min()).int64(0).endArray();
    EXPECT_EQ(w.text(), "[-9223372036854775808,0]");
}

TEST(JsonWriter, FloatsReadBackBitForBit) {
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(3);
    Writer w;
    std::vector<float> values;
    w.beginArray();
    // Random bit patterns reach tiny and huge exponents alike, which evenly spread values would
    // not. Patterns that are infinite or NaN are drawn again, because the writer throws on them.
    for (int i = 0; i < 20000; ++i) {
        float value;
        do
            value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        while (!std::isfinite(value));
        values.push_back(value);
        w.float32(value);
    }
    w.endArray();
    const Document document = Document::parse(w.text());
    const Array array = document.root().array();
    ASSERT_EQ(array.size(), values.size());
    // Compared as bits, because == would take -0 for 0.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(array[i].float32()),
                  std::bit_cast<std::uint32_t>(values[i]))
            << values[i];
}

TEST(JsonWriter, NonFiniteNumbersThrowAndWriteNothing) {
    for (double value : {NAN, INFINITY, -INFINITY}) {
        Writer w;
        w.beginArray().int64(1);
        // The check must come before the separator: a comma written ahead of the throw would leave
        // "[1,]" instead of "[1]".
        EXPECT_THROW(w.float64(value), std::invalid_argument);
        EXPECT_THROW(w.float32(static_cast<float>(value)), std::invalid_argument);
        w.endArray();
        EXPECT_EQ(w.text(), "[1]");
    }
}

TEST(JsonWriter, StringsAreEscapedAndAlwaysValidUtf8) {
    // In the last row \xFF, the cut-off \xC3 and each of the three bytes of an encoded surrogate
    // become one U+FFFD apiece. The row with \0 passes its length, since a std::string made from a
    // plain literal would end at the zero byte.
    const struct {
        std::string input;
        std::string quoted;
        std::string readBack; // what a reader gets from `quoted`
    } cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"quote \" and \\ backslash", R"("quote \" and \\ backslash")",
         "quote \" and \\ backslash"},
        {"a/b", "\"a/b\"", "a/b"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"",
         std::string("\0\x01\x1f\x7f", 4)},
        {"caf\u00E9 \U0001F600 \u2028", "\"caf\u00E9 \U0001F600 \u2028\"",
         "caf\u00E9 \U0001F600 \u2028"},
        {"bad \xFF\xC3( \xED\xA0\x80", "\"bad \uFFFD\uFFFD( \uFFFD\uFFFD\uFFFD\"",
         "bad \uFFFD\uFFFD( \uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        // Starting from "x" shows that the text is appended and does not replace what was there.
        std::string out = "x";
        appendQuoted(out, c.input);
        EXPECT_EQ(out, "x" + c.quoted);
        EXPECT_EQ(Document::parse(c.quoted).root().string(), c.readBack);
    }
}

// One broken rule per line: a value in an object without a key, a key in an array, the wrong
// closing call, a key left without its value, and a second top-level value.
TEST(JsonWriter, MisuseIsALogicError) {
    EXPECT_THROW(Writer().beginObject().int64(1), std::logic_error);
    EXPECT_THROW(Writer().beginArray().key("a"), std::logic_error);
    EXPECT_THROW(Writer().beginArray().endObject(), std::logic_error);
    EXPECT_THROW(Writer().beginObject().key("a").endObject(), std::logic_error);
    EXPECT_THROW(Writer().int64(1).int64(2), std::logic_error);
}

TEST(JsonTree, SortedKeysByBytesAtEveryLevel) {
    Tree root = Tree::object();
    root.add("version", Tree::int64(1));
    // Both references point into vectors owned by their parents, so the frame is filled before the
    // next root.add(), which may move the members.
    Tree& frames = root.add("frames", Tree::array());
    Tree& frame = frames.push(Tree::object());
    frame.add("timestamp", Tree::float64(0.5));
    frame.add("depth", Tree::float32(1.5f));
    frame.add("Zed", Tree::boolean(false));
    root.add("createdAt", Tree::string("2026-03-14T09:26:53Z"));
    root.add("\u00E9t\u00E9", Tree::null());
    root.add("_x", Tree::object());

    EXPECT_EQ(write(root, false, false),
              R"({"version":1,"frames":[{"timestamp":0.5,"depth":1.5,"Zed":false}],)"
              R"("createdAt":"2026-03-14T09:26:53Z","été":null,"_x":{}})");
    // Byte order puts capitals first, then "_", then small letters, and "é" last because its first
    // byte is 0xC3. So "Zed" comes before "depth".
    EXPECT_EQ(write(root, true, true), "{\n"
                                       "  \"_x\" : {},\n"
                                       "  \"createdAt\" : \"2026-03-14T09:26:53Z\",\n"
                                       "  \"frames\" : [\n"
                                       "    {\n"
                                       "      \"Zed\" : false,\n"
                                       "      \"depth\" : 1.5,\n"
                                       "      \"timestamp\" : 0.5\n"
                                       "    }\n"
                                       "  ],\n"
                                       "  \"version\" : 1,\n"
                                       "  \"\u00E9t\u00E9\" : null\n"
                                       "}");
    EXPECT_THROW(root.push(Tree()), std::logic_error);
    Tree array = Tree::array();
    EXPECT_THROW(array.add("k", Tree()), std::logic_error);
    // The tree itself accepts NaN; the error comes when it is written.
    EXPECT_THROW(write(Tree::float32(NAN), false, false), std::invalid_argument);
}

} // namespace
} // namespace platform::json
