/*
 * Maps track point sources to their stored words and back through one table, so the two directions
 * cannot disagree.
 */
#include "SorvaneKit/Models/TrackPoint.h"

#include <array>
#include <utility>

namespace sorvane {

namespace {

// A new source needs a row and a higher count. A count without its row would add an empty word
// that reads as seed.
constexpr std::array<std::pair<TrackPointSource, std::string_view>, 6> sourceWords{{
    {TrackPointSource::seed, "seed"},
    {TrackPointSource::vision, "vision"},
    {TrackPointSource::manual, "manual"},
    {TrackPointSource::lost, "lost"},
    {TrackPointSource::objectOverlap, "object_overlap"},
    {TrackPointSource::identityUncertain, "identity_uncertain"},
}};

} // namespace

std::string_view toText(TrackPointSource source) {
    for (const auto& [value, word] : sourceWords) {
        if (value == source)
            return word;
    }
    return {};
}

// Matches exactly, including case.
std::optional<TrackPointSource> trackPointSourceFromText(std::string_view text) {
    for (const auto& [value, word] : sourceWords) {
        if (word == text)
            return value;
    }
    return std::nullopt;
}

} // namespace sorvane
