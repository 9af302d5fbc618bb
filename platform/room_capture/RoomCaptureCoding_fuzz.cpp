// libFuzzer target for the captured-room and merged-structure encodings the
// house keeps. Besides staying in bounds (ASan) it checks that bytes either
// fail with PlatformError or decode to a value that encodes back to exactly
// the same bytes.

#include "platform/base/PlatformError.h"
#include "platform/room_capture/RoomCaptureCoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename Decode> void check(const std::uint8_t* data, std::size_t size, Decode decode) {
    const platform::ByteView bytes(data, size);
    try {
        const platform::Bytes again = platform::roomcapture::encode(decode(bytes));
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
    } catch (const platform::PlatformError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::roomcapture;
    check(data, size, [](platform::ByteView b) { return decodeRoom(b); });
    check(data, size, [](platform::ByteView b) { return decodeStructure(b); });
    return 0;
}
