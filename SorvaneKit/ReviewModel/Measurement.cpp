/*
 * Builds the failed form of a reading and turns status words into the sentences shown in place of
 * a distance. A table is searched from the top, and a word it does not hold ends at the same hint
 * that the two invalid-depth words share.
 */
#include "SorvaneKit/ReviewModel/Measurement.h"

#include <array>
#include <utility>

namespace sorvane {

Measurement Measurement::missing(std::string status) {
    Measurement m;
    m.status = std::move(status);
    return m;
}

std::string_view statusLabel(std::string_view status) {
    static constexpr std::string_view noValidDepth =
        "No valid depth at this point. Try a nearby surface.";
    // The count 12 must match the list. More entries do not compile, and fewer would leave empty
    // pairs, so an empty status would match one and show no text.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> labels{{
        {"invalid_coordinate", noValidDepth},
        {"invalid_depth", noValidDepth},
        {"confidence_unavailable", "Depth confidence was unavailable."},
        {"low_depth_confidence", "Depth quality is below your selected threshold."},
        {"out_of_range", "Surface is beyond the 5 m range filter."},
        {"no_tracked_point", "Tap a surface to read its distance."},
        {"no_depth", "No LiDAR depth was captured for this frame."},
        {"depth_read_error", "This frame’s depth file could not be read."},
        {"object_overlap", "Object patches overlap. No distance is assigned to either object."},
        {"identity_uncertain",
         "Identity is uncertain beyond a crossing. Select this object again to continue."},
        {"tap_an_object", "Tap a surface to read its distance."},
        {"loading", "Reading this frame…"},
    }};
    for (const auto& [word, text] : labels) {
        if (word == status)
            return text;
    }
    return noValidDepth;
}

} // namespace sorvane
