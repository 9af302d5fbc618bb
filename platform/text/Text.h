#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as a user sees it. All strings are UTF-8. Ill-formed UTF-8 is not an
// error: each ill-formed sequence counts as one character (as U+FFFD would)
// and every result is cut from the original bytes.
namespace platform::text {

// Removes white space and line breaks from both ends: every Unicode White_Space
// character (spaces, tabs, U+00A0, U+2028, U+2029, U+3000, ...) and CR/LF.
std::string trimmed(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters, ICU).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters (the whole text when shorter).
std::string prefixCharacters(std::string_view text, std::size_t count);

// The longest prefix of whole user-perceived characters whose UTF-8 length is
// at most `maxBytes`.
std::string prefixBytes(std::string_view text, std::size_t maxBytes);

// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

} // namespace platform::text
