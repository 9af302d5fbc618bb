#include "platform/text/Text.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

// Invalid UTF-8 is never an error here: for segmentation each ill-formed
// sequence counts as one U+FFFD (what ICU's UTF-8 text access does), and every
// result is cut from the original bytes, so nothing is rewritten.
namespace platform::text {

namespace {

struct Decoded {
    std::int32_t codePoint; // -1 when ill-formed
    std::size_t length;     // bytes consumed (1 for an ill-formed byte)
};

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, at most U+10FFFF.
Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::int32_t value = 0;
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return {-1, 1};
    }
    if (text.size() - at < length)
        return {-1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (c < lo || c > hi)
            return {-1, 1};
        value = value << 6 | (c & 0x3F);
    }
    return {value, length};
}

// The code point that ends exactly at `end` (exclusive), or -1.
Decoded decodeBefore(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const Decoded d = decodeAt(text, start);
    if (d.codePoint < 0 || start + d.length != end)
        return {-1, 1};
    return d;
}

bool isTrimmable(std::int32_t c) {
    return c >= 0 && (u_isUWhiteSpace(c) || c == '\n' || c == '\r');
}

bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

struct BreakIterator {
    UBreakIterator* iterator = nullptr;
    ~BreakIterator() { ubrk_close(iterator); }
};

// Calls `next(end)` with the end offset of each user-perceived character in
// turn until it returns false.
template <typename F> void forEachCharacterEnd(std::string_view text, F&& next) {
    if (text.empty())
        return;
    if (isAscii(text)) {
        // Among ASCII characters only CR LF forms a single cluster.
        for (std::size_t i = 1; i <= text.size(); ++i) {
            if (i < text.size() && text[i - 1] == '\r' && text[i] == '\n')
                continue;
            if (!next(i))
                return;
        }
        return;
    }
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("text too long for character segmentation");

    // Opening a break iterator loads rules; one per thread is reused.
    thread_local BreakIterator cached;
    UErrorCode status = U_ZERO_ERROR;
    if (cached.iterator == nullptr)
        cached.iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    UText source = UTEXT_INITIALIZER;
    utext_openUTF8(&source, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_SUCCESS(status))
        ubrk_setUText(cached.iterator, &source, &status);
    if (U_FAILURE(status)) {
        utext_close(&source);
        throw std::runtime_error(std::string("Unicode segmentation failed: ") +
                                 u_errorName(status));
    }
    ubrk_first(cached.iterator);
    for (std::int32_t end = ubrk_next(cached.iterator); end != UBRK_DONE;
         end = ubrk_next(cached.iterator)) {
        if (!next(static_cast<std::size_t>(end)))
            break;
    }
    utext_close(&source);
}

} // namespace

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decodeAt(text, begin);
        if (!isTrimmable(d.codePoint))
            break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const Decoded d = decodeBefore(text, end);
        if (!isTrimmable(d.codePoint))
            break;
        end -= d.length;
    }
    return std::string(text.substr(begin, end - begin));
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCharacterEnd(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    std::size_t cut = 0;
    std::size_t taken = 0;
    if (count > 0) {
        forEachCharacterEnd(text, [&](std::size_t end) {
            cut = end;
            return ++taken < count;
        });
    }
    return std::string(text.substr(0, cut));
}

std::string prefixBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t cut = 0;
    forEachCharacterEnd(text, [&](std::size_t end) {
        if (end > maxBytes)
            return false;
        cut = end;
        return true;
    });
    return std::string(text.substr(0, cut));
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decodeAt(text, i);
        if (d.codePoint < 0)
            return false;
        i += d.length;
    }
    return true;
}

} // namespace platform::text
