#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/time/Dates.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct ObjectAsset;

// The object library's listing entry.
struct ObjectSummary {
    platform::Uuid id;
    std::string name;
    platform::dates::TimePoint createdAt{};
    std::int64_t triangleCount = 0;
    std::string colorMode;
    bool isDemo = false;

    static ObjectSummary from(const ObjectAsset& asset);

    // Compact JSON, keys in field order, ISO 8601 date-time.
    std::string json() const;
    // Every key is required; throws HouseError with the parser's description.
    static ObjectSummary fromJson(std::string_view json);

    friend bool operator==(const ObjectSummary&, const ObjectSummary&) = default;
};

} // namespace vantrel
