#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// JSON reading over simdjson: the whole text is checked and parsed once into
// a table of values, which the accessors below read in any order. Typed
// accessors throw DecodeError whose message names the offending key with its
// path, e.g.
//   The data couldn’t be read: key “items[2].pose.values” is missing.
// Unknown keys are ignored (Object::keys() lists them for readers that
// refuse them). Numbers are checked for range and kind (an
// integer accessor refuses 1.5 or 1e30; a float accessor refuses values that
// do not fit a 32-bit float); "-0" reads as a negative zero. Of two equal keys
// the first counts.
namespace platform::json {

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Value;
class Object;
class Array;

namespace detail {
// A parsed value: its document and its position in the document's value
// table, held by value so that simdjson stays out of this header.
struct Node {
    const void* document = nullptr;
    std::size_t index = 0;
};
} // namespace detail

// The parsed form of a text. Strings without escapes are viewed in the text
// itself (a house document is mostly Base64 text, which is never copied), so
// the text must outlive the Document unless the Document owns it. Every Value,
// Object and Array refers into the Document and must not outlive it.
class Document {
public:
    // Parses the text, which must stay alive and unchanged as long as the
    // Document; a syntax error throws DecodeError with the parser's description.
    static Document parse(std::string_view text);
    static Document parse(ByteView bytes) { return parse(asText(bytes)); }
    // Parses a text that the Document keeps (moved in, not copied).
    static Document parse(std::string&& text);
    // A literal lives for the whole program; without this, the two overloads
    // above would be equally good for it.
    static Document parse(const char* text) { return parse(std::string_view(text)); }

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Value root() const;

private:
    Document();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Value {
public:
    Value(detail::Node node, std::string path) : node_(node), path_(std::move(path)) {}

    bool isNull() const;
    Object object() const;
    Array array() const;
    std::string string() const;
    std::string_view stringView() const; // valid while the Document lives
    double number() const;               // any JSON number
    float float32() const;               // must round to a finite float
    std::int64_t int64() const;          // integral JSON number
    std::uint64_t uint64() const;
    bool boolean() const;

    const std::string& path() const { return path_; }
    // Throws DecodeError "… key “<path>” <problem>".
    [[noreturn]] void fail(std::string_view problem) const;

private:
    detail::Node node_;
    std::string path_;
};

class Object {
public:
    Object(detail::Node node, std::string path) : node_(node), path_(std::move(path)) {}

    bool has(std::string_view key) const;
    // Required member; missing throws DecodeError naming the key.
    Value operator[](std::string_view key) const;
    // Optional member: nothing when the key is missing (a JSON null counts as missing).
    std::optional<Value> optional(std::string_view key) const;
    // The keys in the order of the text (duplicates included), for readers
    // that refuse keys they do not know. Valid while the Document lives.
    std::vector<std::string_view> keys() const;
    // Refuses keys outside `known` ("is not a known key") and keys given
    // twice ("is given twice"): a misspelt key would otherwise be ignored
    // silently and its default used.
    void requireKnownKeys(std::initializer_list<std::string_view> known) const;

    const std::string& path() const { return path_; }

private:
    detail::Node node_;
    std::string path_;
};

class Array {
public:
    Array(detail::Node node, std::string path) : node_(node), path_(std::move(path)) {}

    std::size_t size() const;
    Value operator[](std::size_t index) const; // O(1)

    template <typename F> void forEach(F&& f) const {
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i)
            f((*this)[i]);
    }

    const std::string& path() const { return path_; }

private:
    detail::Node node_;
    std::string path_;
};

} // namespace platform::json
