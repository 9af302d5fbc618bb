#pragma once

#include "SorvaneKit/Models/ClipManifest.h"

#include <filesystem>

namespace sorvane {

// A saved recording: its manifest and the folder that holds its files.
struct Clip {
    ClipManifest manifest;
    std::filesystem::path folder;

    const platform::Uuid& id() const { return manifest.id; }
    std::filesystem::path movieURL() const { return folder / "video.mov"; }

    bool operator==(const Clip&) const = default;
};

} // namespace sorvane
