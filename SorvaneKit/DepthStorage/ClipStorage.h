#pragma once

#include "SorvaneKit/Models/Clip.h"
#include "SorvaneKit/Models/ClipManifest.h"
#include "SorvaneKit/Models/ObjectTrack.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace sorvane {

// The motion tool's file store: the "Recordings" and "Exports" folders of the
// documents folder. Holds no state; every operation works directly on the file
// system and either completes or throws (SorvaneError for the import's own
// checks, platform::PlatformError for the file system,
// platform::json::DecodeError for unreadable JSON).
//
// Recordings live in folders named by their id. Constructing a storage
// removes what killed processes left in "Recordings" and "Exports" (working
// folders, half-written files) and nothing a running process still holds.
class ClipStorage {
public:
    // The most frames a recording may have, and the import's size limits of
    // its JSON files. The manifest's leaves room for the largest recording:
    // 200,000 frames with every number at its widest come to about 107 MB
    // as the recorder writes them (a typical one about 99 MB).
    static constexpr std::size_t maximumFrames = 200'000;
    static constexpr std::uint64_t maximumManifestSize = 128'000'000;
    static constexpr std::uint64_t maximumTracksSize = 64'000'000;

    // Uses the program's documents folder.
    ClipStorage();
    explicit ClipStorage(std::filesystem::path documents);

    std::filesystem::path root() const;    // "Recordings"
    std::filesystem::path exports() const; // "Exports"

    // Creates both folders and marks "Recordings" as not to be backed up.
    void prepare() const;

    // Writes "manifest.json" into `folder` atomically.
    void save(const ClipManifest& manifest, const std::filesystem::path& folder) const;

    // The saved recordings, newest first. Folders under construction and
    // folders without a usable manifest are left out silently. Creates
    // nothing: without a "Recordings" folder there are none.
    std::vector<Clip> clips() const;

    // The saved recording `id`, reading only its own manifest; none when
    // there is no usable recording of that id.
    std::optional<Clip> clip(const platform::Uuid& id) const;

    // Deletes the recording `id` so that it is never listed half-deleted:
    // its folder leaves the listing in one rename and is removed from there.
    // SorvaneError "No recording with the id ID." when there is none.
    void remove(const platform::Uuid& id) const;

    // The clip's object tracks; none when it has no "tracks.json".
    std::vector<ObjectTrack> tracks(const Clip& clip) const;
    void saveTracks(const std::vector<ObjectTrack>& tracks, const Clip& clip) const;

    // Runs every check of an import on the recording folder `source` without
    // copying anything (the files, the manifest's rules, the movie holding
    // every frame, the tracks); returns its manifest or throws the first
    // failure.
    ClipManifest checkRecording(const std::filesystem::path& source) const;

    // Validates the recording folder `source` and copies it under a fresh id
    // into `destination` ("Recordings" when none is given). The source is never
    // modified; a failed import leaves no recording folder behind.
    Clip importRecording(const std::filesystem::path& source,
                         const std::optional<std::filesystem::path>& destination = {}) const;

private:
    ClipManifest checkRecording(const std::filesystem::path& source, bool& hasTracks) const;

    std::filesystem::path documents_;
};

} // namespace sorvane
