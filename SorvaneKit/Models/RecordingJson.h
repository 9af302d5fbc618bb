#pragma once

#include "platform/base/Bytes.h"
#include "SorvaneKit/Models/ClipManifest.h"
#include "SorvaneKit/Models/ObjectTrack.h"
#include "SorvaneKit/Models/SamplingSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// JSON forms of the records stored in a recording folder. Readers throw
// platform::json::DecodeError naming the offending key: a missing required key
// or a value of the wrong type makes the whole text unreadable, absent
// optional keys give no value and unknown keys are ignored.
class RecordingJson {
public:
    // "manifest.json": pretty-printed, keys sorted, `createdAt` as ISO 8601 UTC
    // whole seconds. Throws std::invalid_argument for a non-finite number.
    static std::string encodeManifest(const ClipManifest& manifest);
    static ClipManifest decodeManifest(std::string_view json);
    static ClipManifest decodeManifest(platform::ByteView json) {
        return decodeManifest(platform::asText(json));
    }

    // "tracks.json": a compact array of tracks.
    static std::string encodeTracks(const std::vector<ObjectTrack>& tracks);
    static std::vector<ObjectTrack> decodeTracks(std::string_view json);
    static std::vector<ObjectTrack> decodeTracks(platform::ByteView json) {
        return decodeTracks(platform::asText(json));
    }

    // Sampling settings are never stored in a recording, but have the same
    // kind of JSON form (compact).
    static std::string encodeSettings(const SamplingSettings& settings);
    static SamplingSettings decodeSettings(std::string_view json);
};

} // namespace sorvane
