#pragma once

#include <array>
#include <optional>

namespace vantrel {

// Whether the device has found its position again well enough to start the
// next room: tracking normal for a while, and some walking done with it (a
// device that has not moved may still be unsure where it is). A default
// value is the reset state.
struct RoomReadiness {
    static constexpr float minimumStep = 0.008f; // metres: below is jitter
    static constexpr float maximumSpeed = 2.0f;  // metres per second: above is a jump
    static constexpr double stableSeconds = 3.0;
    static constexpr float requiredDistance = 0.5f; // metres

    float distance = 0; // walked with normal tracking since the last reset
    std::optional<std::array<float, 3>> previousPosition;
    std::optional<double> previousTime;
    std::optional<double> stableSince;

    // One observation: the camera's position, the frame's time stamp
    // (seconds) and whether tracking is normal. True when ready; limited
    // tracking starts everything again.
    bool update(const std::array<float, 3>& position, double time, bool normal);

    friend bool operator==(const RoomReadiness&, const RoomReadiness&) = default;
};

} // namespace vantrel
