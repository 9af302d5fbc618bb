#pragma once

#include "platform/crypto/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <QColor>

namespace sorvane {

// The colours of the motion tool's screens: the platform's standard named
// colours in their dark-scheme values, and the colour of each object.
class ObjectColors {
public:
    static QColor mint() { return QColor(102, 212, 207); }
    static QColor orange() { return QColor(255, 159, 10); }
    static QColor cyan() { return QColor(100, 210, 255); }
    static QColor pink() { return QColor(255, 55, 95); }
    static QColor yellow() { return QColor(255, 214, 10); }
    static QColor purple() { return QColor(191, 90, 242); }
    static QColor blue() { return QColor(10, 132, 255); }
    static QColor red() { return QColor(255, 69, 58); }

    // With a colour slot n: golden-ratio hue steps (hue = frac(n × 0.618… +
    // 0.44), saturation 0.65, brightness 0.96), so neighbouring slots differ
    // strongly. Without a slot, one of seven named colours chosen by the id's
    // first three bytes; without an id, mint.
    static QColor objectColor(const std::optional<platform::Uuid>& id,
                              std::optional<std::int64_t> colorIndex);
};

} // namespace sorvane
