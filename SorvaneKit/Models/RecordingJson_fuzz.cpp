// libFuzzer target for the JSON of a recording folder ("manifest.json",
// "tracks.json") and of the sampling settings. Each input goes to every
// reader. A text must either be refused with DecodeError or read into a value
// that writes out again to a text reading back to the same value: the library
// rewrites these files through exactly that path.

#include "platform/json/JsonReader.h"
#include "SorvaneKit/Models/RecordingJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using platform::json::DecodeError;
using sorvane::RecordingJson;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "recording JSON fuzz: %s\n", what);
        std::abort();
    }
}

template <typename Decode, typename Encode>
void roundTrip(std::string_view text, Decode decode, Encode encode, const char* what) {
    try {
        const auto value = decode(text);
        const auto again = decode(encode(value));
        require(again == value, what);
    } catch (const DecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip(
        text, [](std::string_view t) { return RecordingJson::decodeManifest(t); },
        [](const auto& m) { return RecordingJson::encodeManifest(m); },
        "a manifest reads back differently");
    roundTrip(
        text, [](std::string_view t) { return RecordingJson::decodeTracks(t); },
        [](const auto& t) { return RecordingJson::encodeTracks(t); },
        "tracks read back differently");
    roundTrip(
        text, [](std::string_view t) { return RecordingJson::decodeSettings(t); },
        [](const auto& s) { return RecordingJson::encodeSettings(s); },
        "settings read back differently");
    return 0;
}
