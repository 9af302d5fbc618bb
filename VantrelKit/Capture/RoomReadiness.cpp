/*
 * Adds up time and walked distance under normal tracking, one observation at a time, and answers
 * ready once both have reached their limits.
 */
#include "VantrelKit/Capture/RoomReadiness.h"

#include <cmath>

namespace vantrel {

bool RoomReadiness::update(const std::array<float, 3>& position, double time, bool normal) {
    if (!normal) {
        *this = RoomReadiness();
        return false;
    }
    if (!stableSince)
        stableSince = time;
    if (previousPosition && previousTime && time > *previousTime) {
        const double dx = double(position[0]) - (*previousPosition)[0];
        const double dy = double(position[1]) - (*previousPosition)[1];
        const double dz = double(position[2]) - (*previousPosition)[2];
        const double step = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (step > minimumStep && step < maximumSpeed * (time - *previousTime))
            distance += static_cast<float>(step);
    }
    // Stored even when the step was not counted, so a jump is left out once and the next step is
    // measured from where it landed.
    previousPosition = position;
    previousTime = time;
    return time - *stableSince >= stableSeconds && distance >= requiredDistance;
}

} // namespace vantrel
