#pragma once

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"
#include "SorvaneKit/Models/ObjectTrack.h"

#include <string_view>

namespace orvex::cli {

// A recording id from the command line; a usage error otherwise.
platform::Uuid recordingID(std::string_view idText);

// The saved recording with this id (either case); a clear error otherwise.
sorvane::Clip findClip(const sorvane::ClipStorage& storage, std::string_view idText);

// One line per track: name, id, seed frame and where its points came from.
void printTrackSummary(const sorvane::ObjectTrack& track);

} // namespace orvex::cli
