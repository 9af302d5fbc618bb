/*
 * Pins down what callers of the reader rely on: typed access, exact error messages, number limits,
 * unescaping, syntax errors, nesting depth, and views that stay in place. The usual path is
 * parse(), root(), an Object or Array, then a typed accessor on a Value, whose result or
 * DecodeError message is compared. A Document parsed from a view keeps referring to its text, so
 * those texts are literals or locals that outlive it. One test reads back what Writer produced, so
 * a change on either side can break it.
 */
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace platform::json {
namespace {

// Expects `call` to throw DecodeError with exactly `message`.
template <typename F> void expectDecodeError(F&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no error; expected: " << message;
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// The raw literal leaves \" and \n as JSON escapes for the parser to resolve. 18446744073709551615
// is 2^64-1 and -9223372036854775808 is -2^63, the outer limits of the two integer accessors.
const char* const house = R"({
    "name": "Flat \"A\"\n",
    "unknown": {"ignored": [1, 2, 3]},
    "items": [
        {"kind": "wall"},
        {"kind": "door", "note": null},
        {"kind": "table", "pose": {"values": [1, 0.5, -2e-3]}, "dims": {"x": 1.5}}
    ],
    "count": 3,
    "big": 18446744073709551615,
    "negative": -9223372036854775808,
    "flag": true
})";

TEST(JsonReader, ReadsTypedValuesAndIgnoresUnknownKeys) {
    const Document document = Document::parse(house);
    const Object root = document.root().object();
    EXPECT_EQ(root["name"].string(), "Flat \"A\"\n");
    EXPECT_EQ(root["count"].int64(), 3);
    EXPECT_EQ(root["count"].uint64(), 3u);
    EXPECT_EQ(root["count"].float32(), 3.0f);
    // Exact only if the integer does not pass through a double, whose nearest value to 2^64-1 is
    // 2^64.
    EXPECT_EQ(root["big"].uint64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(root["negative"].int64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(root["flag"].boolean());
    EXPECT_TRUE(root.has("unknown"));
    EXPECT_FALSE(root.has("absent"));

    const Array items = root["items"].array();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].object()["kind"].stringView(), "door");
    EXPECT_FALSE(items[1].object().optional("note").has_value()); // null = missing
    // Unlike optional(), operator[] returns the null as a Value, which is how a reader can tell
    // null from an absent key.
    EXPECT_TRUE(items[1].object()["note"].isNull());
    EXPECT_FALSE(items[0].object().optional("note").has_value());
    EXPECT_EQ(items[2].object().optional("dims")->object()["x"].float32(), 1.5f);

    const Array values = items[2].object()["pose"].object()["values"].array();
    EXPECT_EQ(values.path(), "items[2].pose.values");
    std::vector<double> read;
    values.forEach([&](const Value& v) { read.push_back(v.number()); });
    EXPECT_EQ(read, (std::vector<double>{1, 0.5, -2e-3}));
}

TEST(JsonReader, ListsKeysInTextOrder) {
    const Document document =
        Document::parse(R"({"b": 1, "a": {"x": 2}, "b": 3, "c\u0041": null})");
    const Object root = document.root().object();
    EXPECT_EQ(root.keys(), (std::vector<std::string_view>{"b", "a", "b", "cA"}));
    EXPECT_EQ(root["a"].object().keys(), (std::vector<std::string_view>{"x"}));
    EXPECT_TRUE(Document::parse("{}").root().object().keys().empty());
}

TEST(JsonReader, ErrorsNameTheKeyWithItsPath) {
    const Document document = Document::parse(house);
    const Object root = document.root().object();
    const Object table = root["items"].array()[2].object();
    const std::string p = "The data couldn’t be read: ";
    expectDecodeError([&] { table["pose"].object()["rotation"]; },
                      p + "key “items[2].pose.rotation” is missing.");
    // The array has three items, so index 3 is the first one past the end; it is reported like a
    // missing key.
    expectDecodeError([&] { root["items"].array()[3]; }, p + "key “items[3]” is missing.");
    expectDecodeError([&] { table["pose"].object()["values"].string(); },
                      p + "key “items[2].pose.values” has the wrong type.");
    expectDecodeError([&] { table["pose"].object()["values"].array()[1].int64(); },
                      p + "key “items[2].pose.values[1]” is not a whole number.");
    expectDecodeError([&] { root["name"].number(); }, p + "key “name” has the wrong type.");
    expectDecodeError([&] { root["count"].boolean(); }, p + "key “count” has the wrong type.");
    expectDecodeError([&] { root["flag"].object(); }, p + "key “flag” has the wrong type.");
    expectDecodeError([&] { root["items"].array()[0].array(); },
                      p + "key “items[0]” has the wrong type.");
    expectDecodeError([&] { root["big"].int64(); }, p + "key “big” is out of range.");
    expectDecodeError([&] { root["negative"].uint64(); }, p + "key “negative” is out of range.");
    expectDecodeError([&] { root["name"].fail("is not a known kind"); },
                      p + "key “name” is not a known kind.");
    // The root has no key to quote, so the message names the top-level value instead.
    expectDecodeError([&] { document.root().array(); },
                      p + "the top-level value has the wrong type.");
}

TEST(JsonReader, NumbersAreCheckedForKindAndRange) {
    // Wholeness is judged by value, not spelling: 1.0 and -1e3 pass as int64, 1.5 does not, and
    // 1e30 is whole but too large. 1e19 lies between 2^63 (about 9.22e18) and 2^64 (about
    // 1.84e19), so it fits uint64 though not int64. 3.4028235e38 is slightly above FLT_MAX but
    // rounds to it, while 3.4028236e38 is past the midpoint to 2^128 and would round to infinity.
    const struct {
        const char* json;
        const char* accessor;
        const char* problem; // nullptr = accepted
    } cases[] = {
        {"1.0", "int64", nullptr},
        {"-1e3", "int64", nullptr},
        {"1.5", "int64", "is not a whole number"},
        {"1e30", "int64", "is out of range"},
        {"9223372036854775807", "int64", nullptr},
        {"9223372036854775808", "int64", "is out of range"},
        {"9.2233720368547758e18", "int64", "is out of range"}, // 2^63 as a double
        {"-9.2233720368547758e18", "int64", nullptr},          // -2^63
        {"-1", "uint64", "is out of range"},
        {"1e19", "uint64", nullptr},
        {"1.8446744073709552e19", "uint64", "is out of range"}, // 2^64
        {"3.4028235e38", "float32", nullptr},                   // FLT_MAX written shortest
        {"-3.4028235e38", "float32", nullptr},                  //
        {"3.4028236e38", "float32", "is out of range"},
        {"1e39", "float32", "is out of range"},
        {"1e300", "float32", "is out of range"},
        {"1e-50", "float32", nullptr}, // underflows to zero, as any parser does
        {"1e300", "number", nullptr},
        {"\"1\"", "number", "has the wrong type"},
    };
    for (const auto& c : cases) {
        // json must be a named object here: the Document views it and is read until the end of the
        // iteration.
        const std::string json = std::string("{\"v\":") + c.json + "}";
        const Document document = Document::parse(json);
        const Value v = document.root().object()["v"];
        const std::string what = std::string(c.accessor) + " of " + c.json;
        try {
            const std::string_view accessor = c.accessor;
            if (accessor == "int64")
                v.int64();
            else if (accessor == "uint64")
                v.uint64();
            else if (accessor == "float32")
                v.float32();
            else
                v.number();
            EXPECT_EQ(c.problem, nullptr) << what << " was accepted";
        } catch (const DecodeError& error) {
            // ASSERT_NE leaves the test before c.problem is turned into a std::string below, which
            // must not happen with nullptr.
            ASSERT_NE(c.problem, nullptr) << what << ": " << error.what();
            EXPECT_EQ(error.what(),
                      "The data couldn’t be read: key “v” " + std::string(c.problem) + ".")
                << what;
        }
    }
    EXPECT_EQ(Document::parse("3.4028235e38").root().float32(), FLT_MAX);
    EXPECT_EQ(Document::parse("-1e3").root().int64(), -1000);
}

TEST(JsonReader, FloatsWrittenByTheWriterReadBackWithTheirSign) {
    const float values[] = {-0.0f, 0.0f, -1.0f, 1.5f, -FLT_MIN, -FLT_TRUE_MIN, -FLT_MAX};
    Writer w;
    w.beginArray();
    for (float v : values)
        w.float32(v);
    w.endArray();
    const std::string text = w.take();
    const Document document = Document::parse(text);
    const Array read = document.root().array();
    ASSERT_EQ(read.size(), std::size(values)) << text;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // -0.0f == 0.0f is true, so only the bit patterns reveal a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[i].float32()),
                  std::bit_cast<std::uint32_t>(values[i]))
            << text << " [" << i << "]";
        // number() is checked by sign only: the shortest text of a float, such as that of FLT_MAX,
        // need not name the same double as the float itself.
        EXPECT_EQ(std::signbit(read[i].number()), std::signbit(values[i]))
            << text << " [" << i << "]";
    }
    // A negative zero is still the whole number 0.
    EXPECT_EQ(read[0].int64(), 0);
    EXPECT_EQ(read[0].uint64(), 0u);
    EXPECT_TRUE(std::signbit(Document::parse("-0").root().float32()));
    EXPECT_FALSE(std::signbit(Document::parse("0").root().float32()));
}

TEST(JsonReader, EscapedKeysAndStringsAreUnescaped) {
    const std::string text = R"({"a\u0062":"x\ny","ab":2,"s":"t\u00e9","k":1,"k":2})";
    const Document document = Document::parse(text);
    const Object root = document.root().object();
    EXPECT_EQ(root["ab"].string(), "x\ny"); // the first of two equal keys counts
    EXPECT_EQ(root["s"].string(), "t\u00E9");
    EXPECT_EQ(root["k"].int64(), 1);
}

TEST(JsonReader, SyntaxErrorsCarryTheParsersDescription) {
    // Besides broken structure, the list holds a byte that is not UTF-8, a number beyond the range
    // of double (1e400), unknown escapes, a raw tab inside a string, and several complete values
    // in one text. The error must come from parse() itself, since no accessor is called.
    for (const char* text : {"",
                             "  ",
                             "{",
                             "{\"a\":1,}",
                             "[1 2]",
                             "{\"a\":\"\xFF\"}",
                             "nul",
                             "[1e400]",
                             "{\"a\":01}",
                             "[NaN]",
                             "[1] [2]",
                             "{} x",
                             "1 2",
                             "\"a\" \"b\"",
                             "[\"a\\q\"]",
                             "{\"a\\q\":1}",
                             "{\"a\":\"tab\there\"}",
                             "[tru]",
                             "{\"a\" 1}",
                             "[1,]"}) {
        try {
            Document::parse(std::string_view(text));
            ADD_FAILURE() << "parsed: " << text;
        } catch (const DecodeError& error) {
            const std::string message = error.what();
            // rfind with position 0 tests for a prefix. The parser's own wording is not fixed
            // here, only that more than five characters follow the prefix.
            EXPECT_EQ(message.rfind("The data couldn’t be read: ", 0), 0u) << message;
            EXPECT_GT(message.size(), std::string("The data couldn’t be read: ").size() + 5);
        }
    }
}

// Nesting beyond what any of our files needs is refused before the walk
// runs out of stack (a fuzzer found a few thousand "[" in a house document).
TEST(JsonReader, DeepNestingIsRefusedAndReasonableNestingRead) {
    // nested(2, "[", "1", "]") gives [[1]], so depth counts the containers around inner.
    const auto nested = [](int depth, const char* open, const char* inner, const char* close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // 128 levels is the deepest accepted, for arrays and objects alike. The temporary string
    // selects the overload that keeps the text.
    EXPECT_NO_THROW(Document::parse(nested(128, "[", "1", "]")));
    EXPECT_NO_THROW(Document::parse(nested(128, "{\"a\":", "1", "}")));
    // 129 is one level too many; in the last text the inner {} adds a further level, 130 in all.
    for (const std::string& text : {nested(129, "[", "1", "]"), nested(5000, "[", "", "]"),
                                    nested(129, "{\"a\":", "{}", "}")}) {
        try {
            Document::parse(text);
            ADD_FAILURE() << "parsed " << text.size() << " bytes";
        } catch (const DecodeError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("The data couldn’t be read: ", 0), 0u);
        }
    }
}

TEST(JsonReader, LargeStringsAreViewedInPlace) {
    // A long string is handed out as a view into the document.
    const std::string blob(4'000'000, 'A');
    const std::string json = "{\"vertices\":\"" + blob + "\"}";
    const Document document = Document::parse(json);
    const std::string_view view = document.root().object()["vertices"].stringView();
    EXPECT_EQ(view.size(), blob.size());
    EXPECT_TRUE(view == blob);
    // Equal addresses from two separate lookups show that no copy is made per call.
    EXPECT_EQ(document.root().object()["vertices"].stringView().data(), view.data());

    const Document small = Document::parse("[[],[1],[1,2]]");
    EXPECT_EQ(small.root().array()[2].array().size(), 2u);
    EXPECT_EQ(small.root().array()[0].array().size(), 0u);
}

// simdjson's element count saturates at 0xFFFFFF. Disabled because it needs
// about 1 GB of memory; run with --gtest_also_run_disabled_tests.
TEST(JsonReader, DISABLED_ArraysLongerThanSimdjsonCounts) {
    // 0x1000005 is 16777221, six more than 0xFFFFFF, so a size taken from the saturated count
    // would be too small.
    const std::size_t count = 0x1000005;
    std::string numbers = "[";
    numbers.reserve(count * 2 + 2);
    for (std::size_t i = 0; i < count; ++i) {
        numbers += static_cast<char>('0' + i % 10);
        numbers += ',';
    }
    numbers.back() = ']';
    const Document big = Document::parse(numbers);
    const Array array = big.root().array();
    ASSERT_EQ(array.size(), count);
    // The last two indexes lie past 0xFFFFFF. Element i is the digit i % 10, so a lookup that is
    // off by one shows.
    for (std::size_t i : {std::size_t{0}, std::size_t{12345}, count - 2, count - 1})
        EXPECT_EQ(array[i].int64(), static_cast<std::int64_t>(i % 10)) << i;
    EXPECT_THROW(array[count], DecodeError);
}

TEST(JsonReader, MovingADocumentKeepsViewsValid) {
    // A text handed over as a temporary is kept by the Document.
    Document owning = Document::parse(std::string(R"({"a":"kept text"})"));
    Document moved = std::move(owning);
    EXPECT_EQ(moved.root().object()["a"].stringView(), "kept text");

    Document first = Document::parse(R"({"a":"text"})");
    // The view is taken before the move and its address compared afterwards, since equal
    // characters alone would not show that old views still hold.
    const std::string_view before = first.root().object()["a"].stringView();
    Document second = std::move(first);
    EXPECT_EQ(second.root().object()["a"].stringView(), "text");
    EXPECT_EQ(before.data(), second.root().object()["a"].stringView().data());
}

} // namespace
} // namespace platform::json
