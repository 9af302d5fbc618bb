/*
 * Builds JSON text in one string, call by call, and writes whole value trees through the same
 * calls. Each value or container start goes through beforeValue(), which adds the comma and line
 * break and refuses a misplaced value; key() does this for object members and sets afterKey_ so
 * that the next value follows directly. stack_ holds the open containers, which must be closed in
 * reverse order of opening. write() walks a Tree recursively and drives one Writer.
 */
#include "platform/json/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace platform::json {

namespace {

// Bytes that cannot appear raw in a JSON string, or start a multi-byte
// sequence that has to be checked.
constexpr bool needsAttention(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

// Length of the well-formed UTF-8 sequence at `at`, or 0 when it is ill-formed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t validSequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms of values below 0x80, so the range begins at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range depends on the lead: E0 A0 80 is U+0800, the first value that
        // needs three bytes, and ED 9F BF is U+D7FF, the last before the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a truncated
    // sequence.
    if (text.size() - at < length)
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    return length;
}

template <typename T> void appendNumber(std::string& out, T value) {
    // The longest result, a double such as -2.2250738585072014e-308, has 24 characters, so the
    // buffer is large enough and result.ec needs no check.
    char buffer[64];
    // Shortest text that reads back to the same value; integral values
    // come out without a fraction, large ones as e.g. "1e+30" (valid JSON).
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

// Ordinary bytes and valid UTF-8 are copied in runs starting at runStart; only a byte that must be
// replaced ends a run. For a"b the run a is flushed at index 1, \" is written, runStart becomes 2,
// and the final append adds b. text must not point into out, which may reallocate.
void appendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needsAttention(c)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t length = validSequenceLength(text, i)) {
                i += length;
                continue;
            }
        }
        out.append(text.data() + runStart, i - runStart);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                // Only this one byte is consumed, so a truncated E2 82 becomes two U+FFFD.
                out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
            }
        }
        ++i;
        runStart = i;
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out += '"';
}

Writer::Writer(bool pretty) : pretty_(pretty) {}

// Indents by the containers open now, so endObject() and endArray() pop first to line the bracket
// up with its parent.
void Writer::newline() {
    if (!pretty_)
        return;
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
}

void Writer::beforeValue() {
    // key() already wrote the comma and line break, so only the flag is cleared.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (stack_.empty()) {
        if (!out_.empty())
            throw std::logic_error("JSON writer: a second top-level value");
        return;
    }
    Level& level = stack_.back();
    if (level.isObject)
        throw std::logic_error("JSON writer: a value in an object needs a key");
    if (!level.empty)
        out_ += ',';
    level.empty = false;
    newline();
}

Writer& Writer::beginObject() {
    // Runs before the push so that the comma and the empty flag concern the parent, not the new
    // object.
    beforeValue();
    out_ += '{';
    stack_.push_back({true, true});
    return *this;
}

Writer& Writer::endObject() {
    if (stack_.empty() || !stack_.back().isObject || afterKey_)
        throw std::logic_error("JSON writer: endObject without an open object");
    // Read before the pop; an empty object closes as {} without a line break, even when pretty.
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty)
        newline();
    out_ += '}';
    return *this;
}

Writer& Writer::beginArray() {
    beforeValue();
    out_ += '[';
    stack_.push_back({false, true});
    return *this;
}

Writer& Writer::endArray() {
    // afterKey_ needs no test: key() refuses arrays, and opening an array after a key clears it.
    if (stack_.empty() || stack_.back().isObject)
        throw std::logic_error("JSON writer: endArray without an open array");
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty)
        newline();
    out_ += ']';
    return *this;
}

Writer& Writer::key(std::string_view name) {
    if (stack_.empty() || !stack_.back().isObject || afterKey_)
        throw std::logic_error("JSON writer: a key outside an object");
    Level& level = stack_.back();
    if (!level.empty)
        out_ += ',';
    level.empty = false;
    newline();
    appendQuoted(out_, name);
    out_ += pretty_ ? " : " : ":";
    afterKey_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    beforeValue();
    appendQuoted(out_, text);
    return *this;
}

Writer& Writer::float32(float value) {
    // Checked before beforeValue(), so a refused number leaves neither a comma nor a cleared
    // afterKey_ behind.
    if (!std::isfinite(value))
        throw std::invalid_argument("JSON cannot hold a non-finite number");
    beforeValue();
    // Written as a float, 0.1f gives 0.1; widened to double it would give 0.10000000149011612.
    appendNumber(out_, value);
    return *this;
}

Writer& Writer::float64(double value) {
    if (!std::isfinite(value))
        throw std::invalid_argument("JSON cannot hold a non-finite number");
    beforeValue();
    appendNumber(out_, value);
    return *this;
}

Writer& Writer::int64(std::int64_t value) {
    beforeValue();
    appendNumber(out_, value);
    return *this;
}

Writer& Writer::uint64(std::uint64_t value) {
    beforeValue();
    appendNumber(out_, value);
    return *this;
}

Writer& Writer::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

// json is inserted as it stands and must be exactly one complete JSON value, or the whole output
// is malformed.
Writer& Writer::raw(std::string_view json) {
    beforeValue();
    out_ += json;
    return *this;
}

// No escaping is done: text must hold no quote, backslash, control character or ill-formed UTF-8,
// as is true of Base64.
Writer& Writer::plainString(std::string_view text) {
    beforeValue();
    out_.reserve(out_.size() + text.size() + 2);
    out_ += '"';
    out_ += text;
    out_ += '"';
    return *this;
}

// Members keep the order of adding, and equal keys are not merged. The reference is to the stored
// value, so a nested object can be filled after it is added.
Tree& Tree::add(std::string key, Tree value) {
    auto* members = std::get_if<Object>(&data_);
    if (members == nullptr)
        throw std::logic_error("JSON tree: add on a value that is not an object");
    members->push_back(Member{std::move(key), std::move(value)});
    return members->back().value;
}

Tree& Tree::push(Tree value) {
    auto* elements = std::get_if<Array>(&data_);
    if (elements == nullptr)
        throw std::logic_error("JSON tree: push on a value that is not an array");
    elements->push_back(std::move(value));
    return elements->back();
}

namespace {

void writeTree(Writer& writer, const Tree& tree, bool sortedKeys) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writer.null();
            } else if constexpr (std::is_same_v<T, bool>) {
                writer.boolean(value);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                writer.int64(value);
            } else if constexpr (std::is_same_v<T, float>) {
                writer.float32(value);
            } else if constexpr (std::is_same_v<T, double>) {
                writer.float64(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                writer.string(value);
            } else if constexpr (std::is_same_v<T, Tree::Array>) {
                writer.beginArray();
                for (const Tree& element : value)
                    writeTree(writer, element, sortedKeys);
                writer.endArray();
            } else {
                std::vector<const Tree::Member*> members;
                members.reserve(value.size());
                for (const Tree::Member& member : value)
                    members.push_back(&member);
                // Stable, so equal keys keep their order of adding: the reader takes the first of
                // them, and sorting must not change which one that is.
                if (sortedKeys) {
                    // std::string compares as unsigned bytes.
                    std::stable_sort(members.begin(), members.end(),
                                     [](const Tree::Member* a, const Tree::Member* b) {
                                         return a->key < b->key;
                                     });
                }
                writer.beginObject();
                for (const Tree::Member* member : members) {
                    writer.key(member->key);
                    writeTree(writer, member->value, sortedKeys);
                }
                writer.endObject();
            }
        },
        tree.data());
}

} // namespace

std::string write(const Tree& tree, bool pretty, bool sortedKeys) {
    Writer writer(pretty);
    writeTree(writer, tree, sortedKeys);
    return writer.take();
}

} // namespace platform::json
