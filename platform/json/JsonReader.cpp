#include "platform/json/JsonReader.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <simdjson.h>
#include <type_traits>
#include <unistd.h>

namespace platform::json {

namespace dom = simdjson::dom;

namespace {

static_assert(sizeof(dom::element) == sizeof(detail::Node) &&
                  alignof(dom::element) <= alignof(detail::Node) &&
                  std::is_trivially_copyable_v<dom::element>,
              "detail::Node must be able to hold a simdjson DOM element");

dom::element elementOf(const detail::Node& node) {
    dom::element element;
    std::memcpy(static_cast<void*>(&element), &node, sizeof element);
    return element;
}

detail::Node nodeOf(const dom::element& element) {
    detail::Node node;
    std::memcpy(&node, static_cast<const void*>(&element), sizeof node);
    return node;
}

constexpr std::string_view prefix = "The data couldn’t be read: ";

[[noreturn]] void failAt(const std::string& path, std::string_view problem) {
    std::string message(prefix);
    if (path.empty()) {
        message += "the top-level value ";
    } else {
        message += "key “";
        message += path;
        message += "” ";
    }
    message += problem;
    message += '.';
    throw DecodeError(message);
}

std::string memberPath(const std::string& parent, std::string_view key) {
    std::string path;
    path.reserve(parent.size() + key.size() + 1);
    path += parent;
    if (!parent.empty())
        path += '.';
    path += key;
    return path;
}

std::string elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// The largest magnitude below which a double rounds to a finite float: half
// an ulp above FLT_MAX (exactly that value rounds to even, i.e. infinity).
constexpr double floatRoundingLimit = 0x1.ffffffp+127;
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

} // namespace

struct Document::Impl {
    dom::parser parser;
    dom::element root;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

// simdjson may read up to SIMDJSON_PADDING bytes past the text. That is safe
// without a copy when those bytes lie on the same memory page as the text's
// last byte (pages are mapped whole). AddressSanitizer would still flag such
// reads, so sanitizer builds always copy.
bool paddingIsReadable(std::string_view text) {
#if defined(__SANITIZE_ADDRESS__)
    (void)text;
    return false;
#else
    if (text.empty())
        return false;
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto last = reinterpret_cast<std::uintptr_t>(text.data() + text.size() - 1);
    return pageSize > 0 && last / pageSize == (last + simdjson::SIMDJSON_PADDING) / pageSize;
#endif
}

} // namespace

Document Document::parse(std::string_view text) {
    Document document;
    // The parsed document holds its own unescaped copy of every string, so a
    // padded copy of the text is needed only during parsing (a 160 MB
    // document would otherwise be kept twice).
    simdjson::error_code error;
    if (paddingIsReadable(text)) {
        error =
            document.impl_->parser.parse(text.data(), text.size(), false).get(document.impl_->root);
    } else {
        const simdjson::padded_string padded(text);
        error = document.impl_->parser.parse(padded.data(), padded.size(), false)
                    .get(document.impl_->root);
    }
    if (error)
        throw DecodeError(std::string(prefix) + simdjson::error_message(error));
    return document;
}

Value Document::root() const {
    return Value(nodeOf(impl_->root), std::string());
}

void Value::fail(std::string_view problem) const {
    failAt(path_, problem);
}

bool Value::isNull() const {
    return elementOf(node_).is_null();
}

Object Value::object() const {
    if (!elementOf(node_).is_object())
        fail("has the wrong type");
    return Object(node_, path_);
}

Array Value::array() const {
    if (!elementOf(node_).is_array())
        fail("has the wrong type");
    return Array(node_, path_);
}

std::string Value::string() const {
    return std::string(stringView());
}

std::string_view Value::stringView() const {
    std::string_view text;
    if (elementOf(node_).get_string().get(text))
        fail("has the wrong type");
    return text;
}

double Value::number() const {
    const dom::element element = elementOf(node_);
    switch (element.type()) {
    case dom::element_type::INT64:
        return static_cast<double>(element.get_int64().value_unsafe());
    case dom::element_type::UINT64:
        return static_cast<double>(element.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
        return element.get_double().value_unsafe();
    default:
        fail("has the wrong type");
    }
}

float Value::float32() const {
    const double value = number();
    // JSON text has no NaN or infinity, so `value` is finite; it fits when it
    // rounds to a finite float (the shortest text of FLT_MAX reads back as a
    // double slightly above FLT_MAX).
    if (!(std::fabs(value) < floatRoundingLimit))
        fail("is out of range");
    return static_cast<float>(value);
}

std::int64_t Value::int64() const {
    const dom::element element = elementOf(node_);
    switch (element.type()) {
    case dom::element_type::INT64:
        return element.get_int64().value_unsafe();
    case dom::element_type::UINT64:
        fail("is out of range");
    case dom::element_type::DOUBLE: {
        const double value = element.get_double().value_unsafe();
        if (value != std::trunc(value))
            fail("is not a whole number");
        if (!(value >= -twoTo63 && value < twoTo63))
            fail("is out of range");
        return static_cast<std::int64_t>(value);
    }
    default:
        fail("has the wrong type");
    }
}

std::uint64_t Value::uint64() const {
    const dom::element element = elementOf(node_);
    switch (element.type()) {
    case dom::element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        if (value < 0)
            fail("is out of range");
        return static_cast<std::uint64_t>(value);
    }
    case dom::element_type::UINT64:
        return element.get_uint64().value_unsafe();
    case dom::element_type::DOUBLE: {
        const double value = element.get_double().value_unsafe();
        if (value != std::trunc(value))
            fail("is not a whole number");
        if (!(value >= 0 && value < twoTo64))
            fail("is out of range");
        return static_cast<std::uint64_t>(value);
    }
    default:
        fail("has the wrong type");
    }
}

bool Value::boolean() const {
    bool value = false;
    if (elementOf(node_).get_bool().get(value))
        fail("has the wrong type");
    return value;
}

bool Object::has(std::string_view key) const {
    dom::element member;
    return !elementOf(node_).get_object().value_unsafe().at_key(key).get(member);
}

Value Object::operator[](std::string_view key) const {
    dom::element member;
    if (elementOf(node_).get_object().value_unsafe().at_key(key).get(member))
        failAt(memberPath(path_, key), "is missing");
    return Value(nodeOf(member), memberPath(path_, key));
}

std::optional<Value> Object::optional(std::string_view key) const {
    dom::element member;
    if (elementOf(node_).get_object().value_unsafe().at_key(key).get(member) || member.is_null())
        return std::nullopt;
    return Value(nodeOf(member), memberPath(path_, key));
}

std::size_t Array::size() const {
    // simdjson counts elements only up to 0xFFFFFF; beyond that the table
    // below knows the real count.
    const std::size_t counted = elementOf(node_).get_array().value_unsafe().size();
    if (counted < 0xFFFFFF)
        return counted;
    if (!index_)
        (void)(*this)[0];
    return index_->size();
}

Value Array::operator[](std::size_t index) const {
    // dom::array::at() walks from the front; a table of the elements makes
    // indexing constant-time for large arrays.
    if (!index_) {
        const dom::array elements = elementOf(node_).get_array().value_unsafe();
        auto table = std::make_shared<std::vector<detail::Node>>();
        table->reserve(elements.size());
        for (const dom::element element : elements)
            table->push_back(nodeOf(element));
        index_ = std::move(table);
    }
    if (index >= index_->size())
        failAt(elementPath(path_, index), "is missing");
    return Value((*index_)[index], elementPath(path_, index));
}

} // namespace platform::json
