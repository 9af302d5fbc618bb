#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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
// UTF-8). Ill-formed UTF-8 is written as U+FFFD so that the output always
// reads back.
void appendQuoted(std::string& out, std::string_view text);

// A JSON value held in memory, for formats whose keys are written sorted
// (the streaming Writer keeps the order of the calls).
class Tree {
public:
    struct Member;
    using Array = std::vector<Tree>;
    using Object = std::vector<Member>;

    // Defined below, once Member is complete (clang with libstdc++ needs the
    // element types of the variant complete where it is constructed).
    Tree(); // null
    static Tree null();
    static Tree boolean(bool value);
    static Tree int64(std::int64_t value);
    static Tree float32(float value);
    static Tree float64(double value);
    static Tree string(std::string value);
    static Tree array();
    static Tree object();

    // Appends a member to an object (std::logic_error for other kinds) and
    // returns the added value. The reference is valid until the next add.
    Tree& add(std::string key, Tree value);
    // Appends an element to an array (std::logic_error for other kinds) and
    // returns it. The reference is valid until the next push.
    Tree& push(Tree value);

    using Data =
        std::variant<std::monostate, bool, std::int64_t, float, double, std::string, Array, Object>;
    const Data& data() const { return data_; }

private:
    explicit Tree(Data data);
    Data data_;
};

struct Tree::Member {
    std::string key;
    Tree value;
};

inline Tree::Tree() = default;
inline Tree::Tree(Data data) : data_(std::move(data)) {}
inline Tree Tree::null() { return Tree(); }
inline Tree Tree::boolean(bool value) { return Tree(Data(value)); }
inline Tree Tree::int64(std::int64_t value) { return Tree(Data(value)); }
inline Tree Tree::float32(float value) { return Tree(Data(value)); }
inline Tree Tree::float64(double value) { return Tree(Data(value)); }
inline Tree Tree::string(std::string value) { return Tree(Data(std::move(value))); }
inline Tree Tree::array() { return Tree(Data(Array())); }
inline Tree Tree::object() { return Tree(Data(Object())); }

// Writes a tree as JSON text. With `sortedKeys`, the members of every object
// come out ordered by the bytes of their keys.
std::string write(const Tree& tree, bool pretty, bool sortedKeys);

} // namespace platform::json
