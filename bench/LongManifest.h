#pragma once

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/Models/ClipManifest.h"

#include <cstdint>

namespace orvex::bench {

// The manifest of a recording of `frames` frames at 30 fps with LZFSE depth,
// shaped like a real device's (about 450 bytes of JSON a frame).
inline sorvane::ClipManifest longManifest(std::int64_t frames) {
    sorvane::ClipManifest m;
    m.id = platform::Uuid::random();
    m.name = "Recording · Mar 14, 09:26:53";
    m.device = "iPad Pro";
    m.nominalFPS = 30;
    for (std::int64_t i = 0; i < frames; ++i) {
        sorvane::FrameRecord f;
        f.id = i;
        f.ticks = i * 2000;
        f.arTimestamp = 81234.567891 + static_cast<double>(i) / 30;
        f.calibration = {1920, 1440, 1598.123, 1598.123, 959.51, 719.37};
        f.depthWidth = 256;
        f.depthHeight = 192;
        f.depthOffset = static_cast<std::uint64_t>(i) * 120'000;
        f.depthLength = 118'765;
        f.depthCodec = "lzfse";
        f.cameraTracking = "normal";
        m.frames.push_back(f);
    }
    return m;
}

} // namespace orvex::bench
