// libFuzzer target for positioning maps handed back to run(). Besides
// staying in bounds (ASan) it checks that bytes either fail with
// PlatformError or are a map that writes back to exactly the same bytes.

#include "platform/base/PlatformError.h"
#include "platform/depth_session/simulated/PositioningMap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::depth::sim;
    const platform::ByteView bytes(data, size);
    PositioningMap map;
    try {
        map = PositioningMap::decode(bytes);
    } catch (const platform::PlatformError&) {
        return 0;
    }
    const platform::Bytes again = map.encode();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    return 0;
}
