// orvex motion list|info|tracks|remove: the motion tool's recordings
// library; nothing here opens a movie (see Cli.h).
#include "platform/crypto/Uuid.h"
#include "platform/json/JsonWriter.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "tools/orvex/Cli.h"
#include "tools/orvex/MotionSupport.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvex::cli {

namespace {

// Rounds to milliseconds for reading, as in "1.500 s"; the JSON output passes the unrounded
// duration instead.
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// Lists the library as one JSON array or as tab-separated lines. An empty library gives an empty
// array in JSON and no output at all as text.
int list(Arguments& args) {
    const bool json = args.flag("--json");
    args.expectEnd();
    const std::vector<sorvane::Clip> clips = sorvane::ClipStorage().clips();
    if (json) {
        platform::json::Writer out;
        out.beginArray();
        for (const sorvane::Clip& clip : clips) {
            const auto& m = clip.manifest;
            out.beginObject()
                .key("id")
                .plainString(m.id.text())
                .key("name")
                .string(m.name)
                .key("frames")
                .uint64(m.frames.size())
                .key("duration")
                .float64(m.duration())
                .key("isDemo")
                .boolean(m.isDemo)
                .endObject();
        }
        out.endArray();
        std::cout << out.text() << '\n';
        return 0;
    }
    // Each line has four columns, id, name, frames and duration, with a fifth, "demo", only for
    // demo recordings. The name goes through printable because it is free text inside a line-based
    // format.
    for (const sorvane::Clip& clip : clips) {
        const auto& m = clip.manifest;
        std::cout << m.id.text() << '\t' << printable(m.name) << '\t' << m.frames.size()
                  << " frames\t" << secondsText(m.duration()) << (m.isDemo ? "\tdemo" : "") << '\n';
    }
    return 0;
}

// Gathers the manifest, codec counts and tracks once, before the output form is chosen, so both
// forms report the same data.
int info(Arguments& args) {
    const bool json = args.flag("--json");
    const std::string id = args.positional("recording id");
    args.expectEnd();
    const sorvane::ClipStorage storage;
    const sorvane::Clip clip = findClip(storage, id);
    const auto& m = clip.manifest;
    // Counts the frames stored with each codec; a codec's first frame creates its entry at 0
    // before the increment. The map is sorted by name, so the order of output doesn't depend on
    // the order of the frames.
    std::map<std::string, std::size_t> codecs;
    for (const auto& frame : m.frames)
        ++codecs[frame.depthCodec];
    const auto tracks = storage.tracks(clip);
    if (json) {
        platform::json::Writer out;
        out.beginObject()
            .key("name")
            .string(m.name)
            .key("id")
            .plainString(m.id.text())
            .key("folder")
            .string(clip.folder.string())
            .key("frames")
            .uint64(m.frames.size())
            .key("duration")
            .float64(m.duration())
            .key("nominalFPS")
            .int64(m.nominalFPS)
            .key("depthCodecs")
            .beginObject();
        for (const auto& [codec, count] : codecs)
            out.key(codec).uint64(count);
        // Closes depthCodecs only; the outer object stays open for the tracks and is closed after
        // their array.
        out.endObject().key("tracks").beginArray();
        for (const auto& track : tracks) {
            out.beginObject()
                .key("name")
                .string(track.name)
                .key("id")
                .plainString(track.id.text())
                .key("points")
                .uint64(track.points.size())
                .endObject();
        }
        out.endArray().endObject();
        std::cout << out.text() << '\n';
        return 0;
    }
    std::cout << "Name: " << printable(m.name) << '\n'
              << "ID: " << m.id.text() << '\n'
              << "Folder: " << printable(clip.folder.string()) << '\n'
              << "Frames: " << m.frames.size() << '\n'
              << "Duration: " << secondsText(m.duration()) << '\n'
              << "Nominal frame rate: " << m.nominalFPS << '\n'
              << "Depth codecs:";
    // Each codec is followed by its number of frames in brackets. A recording without frames
    // leaves the line at its heading.
    for (const auto& [codec, count] : codecs)
        std::cout << ' ' << printable(codec) << " (" << count << ')';
    std::cout << '\n';
    std::cout << "Tracks: " << tracks.size() << '\n';
    for (const auto& track : tracks)
        std::cout << "  " << printable(track.name) << ": " << track.points.size() << " points\n";
    return 0;
}

// Prints one summary line for each track, and nothing for a recording without tracks; an unknown
// id is an error from findClip.
int tracks(Arguments& args) {
    const std::string id = args.positional("recording id");
    args.expectEnd();
    const sorvane::ClipStorage storage;
    for (const sorvane::ObjectTrack& track : storage.tracks(findClip(storage, id)))
        printTrackSummary(track);
    return 0;
}

// Checks only that the text is an id and doesn't load the recording first, unlike info and tracks.
// What happens for an id the library doesn't hold is up to ClipStorage::remove. Success prints
// nothing.
int remove(Arguments& args) {
    const platform::Uuid id = recordingID(args.positional("recording id"));
    args.expectEnd();
    sorvane::ClipStorage().remove(id);
    return 0;
}

} // namespace

// The name remove below means the command above: lookup finds it in this namespace before it
// reaches the C library's global function of that name.
const std::vector<Command>& motionCommands() {
    static const std::vector<Command> commands{
        {"motion", "list", list},
        {"motion", "info", info},
        {"motion", "tracks", tracks},
        {"motion", "remove", remove},
    };
    return commands;
}

} // namespace orvex::cli
