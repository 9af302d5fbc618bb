#pragma once

#include "platform/base/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

// Base64 with the RFC 4648 standard alphabet and '=' padding. Reading is
// strict: length a multiple of 4, padding only at the end, no white space,
// unused bits zero. Fast enough for blobs of ~100 MB.
namespace platform::base64 {

std::string encode(ByteView bytes);
// Appends the encoding to `out` (avoids a copy when building large texts).
void encodeAppend(ByteView bytes, std::string& out);
// Returns nothing when the text is not valid standard Base64.
std::optional<Bytes> decode(std::string_view text);

} // namespace platform::base64
