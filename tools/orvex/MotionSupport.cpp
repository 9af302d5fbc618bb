/*
 * Turns the recording id typed on a command line into a loaded clip, and prints a track as one
 * line. Text that is no id ends in a UsageError, while a proper id without a recording ends in a
 * SorvaneError.
 */
#include "tools/orvex/MotionSupport.h"

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "tools/orvex/Cli.h"

#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace orvex::cli {

platform::Uuid recordingID(std::string_view idText) {
    const auto id = platform::Uuid::parse(idText);
    if (!id)
        throw UsageError("Not a recording id: " + std::string(idText));
    return *id;
}

sorvane::Clip findClip(const sorvane::ClipStorage& storage, std::string_view idText) {
    // Only this recording's manifest is read, however large the others are.
    const platform::Uuid id = recordingID(idText);
    if (std::optional<sorvane::Clip> clip = storage.clip(id))
        return std::move(*clip);
    throw sorvane::SorvaneError("No recording with the id " + id.text() + ".");
}

void printTrackSummary(const sorvane::ObjectTrack& track) {
    using sorvane::TrackPointSource;
    std::map<TrackPointSource, std::size_t> sources;
    for (const auto& p : track.points)
        ++sources[p.source];
    // Points with a position count as tracked, whether seeded, followed or set by hand. A source
    // that never occurred reads as 0. With 1 seed, 7 vision and 2 lost points the line says
    // "tracked 8/10".
    const std::size_t followed = sources[TrackPointSource::seed] +
                                 sources[TrackPointSource::vision] +
                                 sources[TrackPointSource::manual];
    std::cout << printable(track.name) << '\t' << track.id.text() << "\tseed frame "
              << track.seedFrame + 1 << "\ttracked " << followed << '/' << track.points.size()
              << "\toverlap " << sources[TrackPointSource::objectOverlap] << "\tuncertain "
              << sources[TrackPointSource::identityUncertain] << "\tlost "
              << sources[TrackPointSource::lost] << '\n';
}

} // namespace orvex::cli
