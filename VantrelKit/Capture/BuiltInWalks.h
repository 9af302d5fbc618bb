#pragma once

#include <span>
#include <string_view>

namespace vantrel {

// A scan walk compiled into the library (from Capture/walks/*.json, in the order the build lists
// them).
struct BuiltInWalk {
    std::string_view name; // the file's name without ".json"
    std::string_view json;
};

std::span<const BuiltInWalk> builtInWalks();

} // namespace vantrel
