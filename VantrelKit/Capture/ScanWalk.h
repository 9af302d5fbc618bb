#pragma once

#include "platform/depth_session/simulated/Scene.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A person's walk through a house scan, scripted for the simulated camera:
// one segment per room, each with the name typed for the room, an optional
// approach (walked before the room starts: for a further room or a
// continued house, the walk in already scanned space that lets the device
// find its position, ending in the new room's doorway) and the walk while
// the room is scanned. File format in README.md ("Scan walks").
//
// All keyframes of a walk lie on one timeline: times increase strictly from
// the first room's keys to the last room's, so that the walk is one
// continuous path and no segment jumps.
struct ScanWalk {
    struct Room {
        std::string name; // as typed; blank leaves the numbering to the scan
        std::vector<platform::depth::sim::Keyframe> approach; // may be empty
        std::vector<platform::depth::sim::Keyframe> scan;     // at least one
    };

    std::string name;
    std::string description;
    std::vector<Room> rooms; // at least one

    // Every keyframe in time order, as one path of the camera.
    platform::depth::sim::Path path() const;
    // When room `index`'s approach begins: where the walk before it ended
    // (the walk's first keyframe for the first room).
    double approachStart(std::size_t index) const;
    // When room `index`'s scan begins: where its approach ended, or, without
    // an approach, at its scan's first keyframe.
    double scanStart(std::size_t index) const;
    double scanEnd(std::size_t index) const { return rooms.at(index).scan.back().time; }

    // Reads a walk file. Throws platform::json::DecodeError whose message
    // names the key path of the fault ("rooms[1].scan[3].time"), or
    // platform::PlatformError when the file cannot be read.
    static ScanWalk read(const std::filesystem::path& file);
    static ScanWalk parse(std::string_view json);

    // The walks compiled into the program (VantrelKit/Capture/walks/) for
    // the built-in scenes, in this order: "house", "house-hall";
    // std::invalid_argument for another name.
    static ScanWalk builtIn(std::string_view name);
    static std::vector<std::string> builtInNames();
};

} // namespace vantrel
