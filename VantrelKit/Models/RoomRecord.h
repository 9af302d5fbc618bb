#pragma once

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"

#include <optional>
#include <string>

namespace vantrel {

// One scanned room.
struct RoomRecord {
    platform::Uuid id;
    std::string name;
    // The room-capture service's own encoding of the room, kept opaque.
    std::optional<platform::Bytes> nativeData;

    friend bool operator==(const RoomRecord&, const RoomRecord&) = default;
};

} // namespace vantrel
