#pragma once

#include "platform/crypto/Uuid.h"
#include "platform/time/Dates.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct HouseDocument;

// The library's listing entry of one house.
struct HouseSummary {
    platform::Uuid id;
    std::string name;
    platform::dates::TimePoint modifiedAt{};
    std::int64_t rooms = 0;
    std::int64_t objects = 0; // object items only
    bool hasVideo = false;    // at least one video frame
    bool isDemo = false;

    static HouseSummary from(const HouseDocument& document);

    // Compact JSON, keys in field order, `modifiedAt` as seconds since
    // 2001-01-01T00:00:00Z (a number with fraction).
    std::string json() const;
    // Throws HouseError with the parser's description.
    static HouseSummary fromJson(std::string_view json);

    friend bool operator==(const HouseSummary&, const HouseSummary&) = default;
};

} // namespace vantrel
