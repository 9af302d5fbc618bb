#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

// Streaming JSON writer: keys come out in exactly the order written, nothing
// is added. Compact by default; with `pretty` it indents by two spaces and
// writes "key" : value, one member per line (the layout of pretty-printed
// manifests). Key sorting is the caller's business (see sortedKeys below).
//
// Numbers: floats as the shortest text that reads back to the same 32-bit
// float, doubles the same for 64-bit (std::to_chars); integral values are
// written without a fraction ("1", not "1.0"). Non-finite numbers cannot be
// written in JSON: they throw std::invalid_argument.
class Writer {
public:
    explicit Writer(bool pretty = false);

    Writer& beginObject();
    Writer& endObject();
    Writer& beginArray();
    Writer& endArray();
    Writer& key(std::string_view name);

    Writer& string(std::string_view text);
    Writer& float32(float value);
    Writer& float64(double value);
    Writer& int64(std::int64_t value);
    Writer& uint64(std::uint64_t value);
    Writer& boolean(bool value);
    Writer& null();
    // A value whose JSON text is already made (e.g. a large Base64 string the
    // caller quoted itself). Written verbatim.
    Writer& raw(std::string_view json);
    // A string value whose characters need no escaping (Base64, UUIDs, dates),
    // appended without scanning. The caller guarantees the content.
    Writer& plainString(std::string_view text);

    // Reserve room for a large output.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    // The text; complete only when every object and array was closed.
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void beforeValue();
    void newline();

    std::string out_;
    bool pretty_;
    struct Level {
        bool isObject;
        bool empty;
    };
    std::vector<Level> stack_;
    bool afterKey_ = false;
};

// Appends `text` as a quoted, escaped JSON string (control characters as
// \uXXXX or their short escapes, '"' and '\\' escaped, everything else as
// UTF-8).
void appendQuoted(std::string& out, std::string_view text);

} // namespace platform::json
