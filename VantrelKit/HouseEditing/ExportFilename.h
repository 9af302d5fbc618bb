#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// File names of house exports, made from the house name.
class ExportFilename {
public:
    // "Nestorvale - " followed by the name with control characters and path
    // separators (/ \ :) replaced by "-", trimmed, cut to 200 UTF-8 bytes of
    // whole characters; "Untitled house" when nothing is left.
    static std::string stem(std::string_view name);
};

} // namespace vantrel
