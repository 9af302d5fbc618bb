#include "platform/json/JsonReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <simdjson.h>
#include <unistd.h>

namespace platform::json {

namespace od = simdjson::ondemand;

namespace {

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

// The parsed values, which the accessors index.
enum class Kind : std::uint8_t { null, boolean, int64, uint64, float64, string, array, object };

// One parsed value. A container's members (objects) or elements (arrays)
// are contiguous in their table: `count` of them from `first`.
struct Entry {
    Kind kind = Kind::null;
    std::size_t count = 0; // string length, number of members or elements
    union {
        bool boolean;
        std::int64_t int64;
        std::uint64_t uint64;
        double float64;
        const char* text;
        std::size_t first;
    };

    Entry() : first(0) {}
};

struct Member {
    std::string_view key;
    std::size_t entry;
};

struct Table {
    std::vector<Entry> entries; // entries[0] is the root
    std::vector<Member> members;
    std::vector<std::size_t> elements;
};

} // namespace

struct Document::Impl {
    std::string owned;              // the text, when the Document keeps it
    simdjson::padded_string padded; // a copy, when the text could not be read in place
    od::parser parser;              // holds the strings that had escapes
    Table table;

    void build(const char* text, std::size_t length, std::size_t capacity);
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

[[noreturn]] void failParse(simdjson::error_code error) {
    throw DecodeError(std::string(prefix) + simdjson::error_message(error));
}

void check(simdjson::error_code error) {
    if (error)
        failParse(error);
}

// simdjson may read up to SIMDJSON_PADDING bytes past the text. That is safe
// without a copy when those bytes lie on the same memory page as the text's
// last byte (pages are mapped whole). AddressSanitizer would still flag such
// reads, so sanitizer builds always copy (GCC says so with a macro, clang
// with a feature test).
#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_ADDRESS_SANITIZER 1
#endif
#endif
bool paddingIsReadable(std::string_view text) {
#if defined(ORVEX_ADDRESS_SANITIZER)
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

// Walks simdjson's on-demand parse once, from the front, and records every
// value in the table that the accessors index. Strings are located in the
// text rather than copied; only strings with escapes are unescaped (into the
// parser's string buffer, which lives as long as the Document).
class Builder {
public:
    // Containers inside containers, at most. Our files nest a few levels;
    // the walk recurses once per level, so a limit far below the parser's
    // own keeps the stack small whatever the text.
    static constexpr int maximumDepth = 128;

    explicit Builder(Table& table) : table_(table) {}

    template <typename Source> void root(Source& document) {
        od::json_type type;
        check(document.type().get(type));
        switch (type) {
        case od::json_type::object: {
            od::object object;
            check(document.get_object().get(object));
            add(object);
            break;
        }
        case od::json_type::array: {
            od::array array;
            check(document.get_array().get(array));
            add(array);
            break;
        }
        default:
            scalar(document, type);
        }
        // Anything after the first value is an error, as for any parser.
        const char* rest = nullptr;
        if (!document.current_location().get(rest))
            failParse(simdjson::TRAILING_CONTENT);
    }

private:
    std::size_t value(od::value& v) {
        od::json_type type;
        check(v.type().get(type));
        switch (type) {
        case od::json_type::object: {
            od::object object;
            check(v.get_object().get(object));
            return add(object);
        }
        case od::json_type::array: {
            od::array array;
            check(v.get_array().get(array));
            return add(array);
        }
        default:
            return scalar(v, type);
        }
    }

    std::size_t add(od::object& object) {
        const std::size_t index = open(Kind::object);
        const std::size_t base = pendingMembers_.size();
        for (auto result : object) {
            od::field field;
            check(std::move(result).get(field));
            const std::string_view key = keyOf(field);
            const std::size_t member = value(field.value());
            pendingMembers_.push_back({key, member});
        }
        close(index, base, pendingMembers_, table_.members);
        return index;
    }

    std::size_t add(od::array& array) {
        const std::size_t index = open(Kind::array);
        const std::size_t base = pendingElements_.size();
        for (auto result : array) {
            od::value element;
            check(std::move(result).get(element));
            const std::size_t member = value(element);
            pendingElements_.push_back(member);
        }
        close(index, base, pendingElements_, table_.elements);
        return index;
    }

    std::size_t open(Kind kind) {
        if (++depth_ > maximumDepth)
            failParse(simdjson::DEPTH_ERROR);
        table_.entries.emplace_back().kind = kind;
        return table_.entries.size() - 1;
    }

    // Nested containers moved their own members out already, so this
    // container's are the pending tail from `base`.
    template <typename T>
    void close(std::size_t index, std::size_t base, std::vector<T>& pending,
               std::vector<T>& table) {
        Entry& entry = table_.entries[index];
        entry.first = table.size();
        entry.count = pending.size() - base;
        table.insert(table.end(), pending.begin() + static_cast<std::ptrdiff_t>(base),
                     pending.end());
        pending.resize(base);
        --depth_;
    }

    static std::string_view keyOf(od::field& field) {
        // Keys are short; the text after the opening quote is scanned to the
        // closing one (the parser has already checked where strings end).
        const char* const raw = field.key().raw();
        for (const char* p = raw;; ++p) {
            if (*p == '"')
                return std::string_view(raw, static_cast<std::size_t>(p - raw));
            if (*p == '\\') {
                std::string_view key;
                check(field.unescaped_key().get(key));
                return key;
            }
        }
    }

    template <typename Source> std::size_t scalar(Source& v, od::json_type type) {
        Entry entry;
        switch (type) {
        case od::json_type::string:
            entry.kind = Kind::string;
            stringOf(v, entry);
            break;
        case od::json_type::number:
            numberOf(v, entry);
            break;
        case od::json_type::boolean:
            entry.kind = Kind::boolean;
            check(v.get_bool().get(entry.boolean));
            break;
        case od::json_type::null: {
            bool isNull = false;
            check(v.is_null().get(isNull));
            if (!isNull)
                failParse(simdjson::N_ATOM_ERROR);
            entry.kind = Kind::null;
            break;
        }
        default:
            failParse(simdjson::TAPE_ERROR);
        }
        table_.entries.push_back(entry);
        return table_.entries.size() - 1;
    }

    template <typename Source> static void stringOf(Source& v, Entry& entry) {
        // The token runs from the opening quote to the next structural
        // character, so only white space can follow the closing quote.
        std::string_view token;
        check(simdjson::simdjson_result<std::string_view>(v.raw_json_token()).get(token));
        std::size_t end = token.size();
        while (end > 1 && token[end - 1] != '"')
            --end;
        const std::string_view inner = token.substr(1, end >= 2 ? end - 2 : 0);
        if (std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
            entry.text = inner.data();
            entry.count = inner.size();
            // Steps past the string without copying it.
            od::raw_json_string raw;
            check(v.get_raw_json_string().get(raw));
            return;
        }
        std::string_view unescaped;
        check(v.get_string().get(unescaped));
        entry.text = unescaped.data();
        entry.count = unescaped.size();
    }

    template <typename Source> static void numberOf(Source& v, Entry& entry) {
        od::number number;
        check(v.get_number().get(number));
        switch (number.get_number_type()) {
        case od::number_type::signed_integer: {
            entry.kind = Kind::int64;
            entry.int64 = number.get_int64();
            // "-0" is how a negative zero float is written; as an integer it
            // would lose its sign.
            if (entry.int64 == 0) {
                std::string_view token;
                check(simdjson::simdjson_result<std::string_view>(v.raw_json_token()).get(token));
                if (!token.empty() && token.front() == '-') {
                    entry.kind = Kind::float64;
                    entry.float64 = -0.0;
                }
            }
            break;
        }
        case od::number_type::unsigned_integer:
            entry.kind = Kind::uint64;
            entry.uint64 = number.get_uint64();
            break;
        default:
            entry.kind = Kind::float64;
            entry.float64 = number.get_double();
        }
    }

    Table& table_;
    int depth_ = 0;
    std::vector<Member> pendingMembers_;
    std::vector<std::size_t> pendingElements_;
};

} // namespace

void Document::Impl::build(const char* text, std::size_t length, std::size_t capacity) {
    od::document document;
    check(parser.iterate(text, length, capacity).get(document));
    Builder(table).root(document);
}

Document Document::parse(std::string_view text) {
    Document document;
    Impl& impl = *document.impl_;
    if (paddingIsReadable(text)) {
        impl.build(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING);
    } else {
        impl.padded = simdjson::padded_string(text);
        impl.build(impl.padded.data(), impl.padded.size(),
                   impl.padded.size() + simdjson::SIMDJSON_PADDING);
    }
    return document;
}

Document Document::parse(std::string&& text) {
    Document document;
    Impl& impl = *document.impl_;
    impl.owned = std::move(text);
    impl.owned.reserve(impl.owned.size() + simdjson::SIMDJSON_PADDING);
    impl.build(impl.owned.data(), impl.owned.size(), impl.owned.capacity());
    return document;
}

namespace {

const Entry& entryOf(const detail::Node& node) {
    return static_cast<const Table*>(node.document)->entries[node.index];
}

const Member* membersOf(const detail::Node& node, const Entry& entry) {
    return static_cast<const Table*>(node.document)->members.data() + entry.first;
}

const std::size_t* elementsOf(const detail::Node& node, const Entry& entry) {
    return static_cast<const Table*>(node.document)->elements.data() + entry.first;
}

} // namespace

Value Document::root() const {
    return Value(detail::Node{&impl_->table, 0}, std::string());
}

void Value::fail(std::string_view problem) const {
    failAt(path_, problem);
}

bool Value::isNull() const {
    return entryOf(node_).kind == Kind::null;
}

Object Value::object() const {
    if (entryOf(node_).kind != Kind::object)
        fail("has the wrong type");
    return Object(node_, path_);
}

Array Value::array() const {
    if (entryOf(node_).kind != Kind::array)
        fail("has the wrong type");
    return Array(node_, path_);
}

std::string Value::string() const {
    return std::string(stringView());
}

std::string_view Value::stringView() const {
    const Entry& entry = entryOf(node_);
    if (entry.kind != Kind::string)
        fail("has the wrong type");
    return std::string_view(entry.text, entry.count);
}

double Value::number() const {
    const Entry& entry = entryOf(node_);
    switch (entry.kind) {
    case Kind::int64:
        return static_cast<double>(entry.int64);
    case Kind::uint64:
        return static_cast<double>(entry.uint64);
    case Kind::float64:
        return entry.float64;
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
    const Entry& entry = entryOf(node_);
    switch (entry.kind) {
    case Kind::int64:
        return entry.int64;
    case Kind::uint64:
        fail("is out of range");
    case Kind::float64: {
        const double value = entry.float64;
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
    const Entry& entry = entryOf(node_);
    switch (entry.kind) {
    case Kind::int64:
        if (entry.int64 < 0)
            fail("is out of range");
        return static_cast<std::uint64_t>(entry.int64);
    case Kind::uint64:
        return entry.uint64;
    case Kind::float64: {
        const double value = entry.float64;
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
    const Entry& entry = entryOf(node_);
    if (entry.kind != Kind::boolean)
        fail("has the wrong type");
    return entry.boolean;
}

namespace {

// The first member with this key (a later duplicate is ignored), or nothing.
const Member* find(const detail::Node& node, std::string_view key) {
    const Entry& entry = entryOf(node);
    const Member* members = membersOf(node, entry);
    for (std::size_t i = 0; i < entry.count; ++i)
        if (members[i].key == key)
            return &members[i];
    return nullptr;
}

detail::Node nodeAt(const detail::Node& container, std::size_t entry) {
    return detail::Node{container.document, entry};
}

} // namespace

bool Object::has(std::string_view key) const {
    return find(node_, key) != nullptr;
}

Value Object::operator[](std::string_view key) const {
    const Member* member = find(node_, key);
    if (member == nullptr)
        failAt(memberPath(path_, key), "is missing");
    return Value(nodeAt(node_, member->entry), memberPath(path_, key));
}

std::optional<Value> Object::optional(std::string_view key) const {
    const Member* member = find(node_, key);
    if (member == nullptr || entryOf(nodeAt(node_, member->entry)).kind == Kind::null)
        return std::nullopt;
    return Value(nodeAt(node_, member->entry), memberPath(path_, key));
}

std::vector<std::string_view> Object::keys() const {
    const Entry& entry = entryOf(node_);
    const Member* members = membersOf(node_, entry);
    std::vector<std::string_view> keys;
    keys.reserve(entry.count);
    for (std::size_t i = 0; i < entry.count; ++i)
        keys.push_back(members[i].key);
    return keys;
}

void Object::requireKnownKeys(std::initializer_list<std::string_view> known) const {
    const std::vector<std::string_view> names = keys();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(known.begin(), known.end(), names[i]) == known.end())
            (*this)[names[i]].fail("is not a known key");
        const auto before = names.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::find(names.begin(), before, names[i]) != before)
            (*this)[names[i]].fail("is given twice");
    }
}

std::size_t Array::size() const {
    return entryOf(node_).count;
}

Value Array::operator[](std::size_t index) const {
    const Entry& entry = entryOf(node_);
    if (index >= entry.count)
        failAt(elementPath(path_, index), "is missing");
    return Value(nodeAt(node_, elementsOf(node_, entry)[index]), elementPath(path_, index));
}

} // namespace platform::json
