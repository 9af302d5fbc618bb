// orvex motion ...: the motion tool's recordings (list, import, check, show).
#include "platform/crypto/Uuid.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "tools/orvex/Cli.h"
#include "tools/orvex/MotionSupport.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace orvex::cli {

namespace {

platform::Uuid recordingID(std::string_view idText) {
    const auto id = platform::Uuid::parse(idText);
    if (!id)
        throw UsageError("Not a recording id: " + std::string(idText));
    return *id;
}

} // namespace

sorvane::Clip findClip(const sorvane::ClipStorage& storage, std::string_view idText) {
    // Only this recording's manifest is read, however large the others are.
    const platform::Uuid id = recordingID(idText);
    if (std::optional<sorvane::Clip> clip = storage.clip(id))
        return std::move(*clip);
    throw sorvane::SorvaneError("No recording with the id " + id.text() + ".");
}

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

int list(Arguments& args) {
    args.expectEnd();
    for (const sorvane::Clip& clip : sorvane::ClipStorage().clips()) {
        const auto& m = clip.manifest;
        std::cout << m.id.text() << '\t' << m.name << '\t' << m.frames.size() << " frames\t"
                  << secondsText(m.duration()) << (m.isDemo ? "\tdemo" : "") << '\n';
    }
    return 0;
}

int import(Arguments& args) {
    const std::string folder = args.positional("recording folder");
    args.expectEnd();
    std::cout << sorvane::ClipStorage().importRecording(folder).id().text() << '\n';
    return 0;
}

int verify(Arguments& args) {
    const std::string folder = args.positional("recording folder");
    args.expectEnd();
    sorvane::ClipStorage().checkRecording(folder);
    std::cout << "ok\n";
    return 0;
}

int info(Arguments& args) {
    const std::string id = args.positional("recording id");
    args.expectEnd();
    const sorvane::ClipStorage storage;
    const sorvane::Clip clip = findClip(storage, id);
    const auto& m = clip.manifest;
    std::map<std::string, std::size_t> codecs;
    for (const auto& frame : m.frames)
        ++codecs[frame.depthCodec];
    std::cout << "Name: " << m.name << '\n'
              << "ID: " << m.id.text() << '\n'
              << "Folder: " << clip.folder.string() << '\n'
              << "Frames: " << m.frames.size() << '\n'
              << "Duration: " << secondsText(m.duration()) << '\n'
              << "Nominal frame rate: " << m.nominalFPS << '\n'
              << "Depth codecs:";
    for (const auto& [codec, count] : codecs)
        std::cout << ' ' << codec << " (" << count << ')';
    std::cout << '\n';
    const auto tracks = storage.tracks(clip);
    std::cout << "Tracks: " << tracks.size() << '\n';
    for (const auto& track : tracks)
        std::cout << "  " << track.name << ": " << track.points.size() << " points\n";
    return 0;
}

int remove(Arguments& args) {
    const platform::Uuid id = recordingID(args.positional("recording id"));
    args.expectEnd();
    sorvane::ClipStorage().remove(id);
    return 0;
}

} // namespace

const std::vector<Command>& motionCommands() {
    static const std::vector<Command> commands{
        {"motion", "list", "", list},       {"motion", "import", "FOLDER", import},
        {"motion", "info", "ID", info},     {"motion", "verify", "FOLDER", verify},
        {"motion", "remove", "ID", remove},
    };
    return commands;
}

} // namespace orvex::cli
