#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>

namespace vantrel {

// The standard reflected CRC-32 of ZIP archives (polynomial 0xEDB88320).
class Crc32 {
public:
    void update(platform::ByteView bytes);
    std::uint32_t value() const { return ~state_; }

    static std::uint32_t of(platform::ByteView bytes);

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

} // namespace vantrel
