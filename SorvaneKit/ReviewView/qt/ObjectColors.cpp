/*
 * Picks a colour for an object, trying the colour slot first, then the id, and falling back to
 * mint when both are absent.
 */
#include "SorvaneKit/ReviewView/qt/ObjectColors.h"

#include <cmath>

namespace sorvane {

QColor ObjectColors::objectColor(const std::optional<platform::Uuid>& id,
                                 std::optional<std::int64_t> colorIndex) {
    if (colorIndex) {
        // Slot 0 gives hue 0.44; slot 1 gives 1.058, which wraps to 0.058.
        const double turn = static_cast<double>(*colorIndex) * 0.61803398875 + 0.44;
        // Fractional part; negative slots wrap into [0, 1) as well.
        const double hue = turn - std::floor(turn);
        return QColor::fromHsvF(static_cast<float>(hue), 0.65f, 0.96f, 1.0f);
    }
    if (!id)
        return mint();
    const std::array<QColor, 7> named = {mint(),   orange(), cyan(), pink(),
                                         yellow(), purple(), blue()};
    const auto& b = id->bytes();
    return named[(b[0] + 3 * b[1] + 7 * b[2]) % 7];
}

} // namespace sorvane
