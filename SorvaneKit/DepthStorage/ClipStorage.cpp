#include "SorvaneKit/DepthStorage/ClipStorage.h"

#include "platform/base/PlatformError.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/files/Files.h"
#include "platform/files/StaleSweep.h"
#include "platform/files/WorkingFolder.h"
#include "platform/text/Text.h"
#include "SorvaneKit/DepthStorage/ClipStorageFolders.h"
#include "SorvaneKit/Models/RecordingJson.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace sorvane {

namespace fs = std::filesystem;
namespace files = platform::files;
using detail::entryExists;
using platform::files::createFolders;

namespace {

// Backup tools on Linux (tar --exclude-caches, borg, restic, Déjà Dup) skip
// the contents of a folder holding this file, which must start with this
// exact signature (the Cache Directory Tagging convention).
constexpr std::string_view backupTagName = "CACHEDIR.TAG";
constexpr std::string_view backupTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";
constexpr std::string_view backupTagText =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This file marks the Orvex Tools recordings as not to be backed up,\n"
    "# because recordings can be large.\n"
    "# For information about cache directory tags see https://bford.info/cachedir/\n";

// A recording folder's manifest when it is one the library can show.
std::optional<ClipManifest> usableManifest(const fs::path& folder) {
    try {
        ClipManifest manifest =
            RecordingJson::decodeManifest(files::readAll(folder / "manifest.json"));
        if (manifest.formatVersion == 1 && !manifest.frames.empty())
            return manifest;
    } catch (const std::exception&) {
        // Unreadable: not a recording to show.
    }
    return std::nullopt;
}

} // namespace

ClipStorage::ClipStorage() : ClipStorage(platform::documentsFolder()) {}

ClipStorage::ClipStorage(fs::path documents) : documents_(std::move(documents)) {
    // What a demo, an import, an export or a deletion left when its process
    // was killed; whatever a running process still works on stays.
    files::sweepStale(root());
    files::sweepStale(exports());
}

fs::path ClipStorage::root() const {
    return documents_ / "Recordings";
}

fs::path ClipStorage::exports() const {
    return documents_ / "Exports";
}

void ClipStorage::prepare() const {
    const fs::path recordings = root();
    createFolders(recordings);
    createFolders(exports());

    const fs::path tag = recordings / backupTagName;
    try {
        const platform::Bytes existing = files::readAll(tag);
        if (platform::asText(existing).starts_with(backupTagSignature))
            return;
    } catch (const platform::PlatformError&) {
        // Not there yet (or unreadable): write it.
    }
    files::writeAtomically(tag, backupTagText);
}

void ClipStorage::save(const ClipManifest& manifest, const fs::path& folder) const {
    files::writeAtomically(folder / "manifest.json", RecordingJson::encodeManifest(manifest));
}

std::vector<Clip> ClipStorage::clips() const {
    const fs::path recordings = root();
    std::vector<Clip> result;
    std::error_code ec;
    fs::directory_iterator it(recordings, ec);
    // Nothing saved yet; reading never creates the library's folders.
    if (ec == std::errc::no_such_file_or_directory)
        return result;
    const fs::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        const std::string name = folder.filename().string();
        if (files::WorkingFolder::isWorkingName(name) || name == backupTagName)
            continue;
        // One bad recording never hides the others.
        if (std::optional<ClipManifest> manifest = usableManifest(folder))
            result.push_back({std::move(*manifest), folder});
    }
    if (ec)
        throw platform::PlatformError::fromErrno("Could not list", recordings, ec.value());
    std::stable_sort(result.begin(), result.end(), [](const Clip& a, const Clip& b) {
        return a.manifest.createdAt > b.manifest.createdAt;
    });
    return result;
}

std::optional<Clip> ClipStorage::clip(const platform::Uuid& id) const {
    const fs::path folder = root() / id.text();
    std::optional<ClipManifest> manifest = usableManifest(folder);
    if (!manifest || manifest->id != id)
        return std::nullopt;
    return Clip{std::move(*manifest), folder};
}

void ClipStorage::remove(const platform::Uuid& id) const {
    const fs::path folder = root() / id.text();
    if (!entryExists(folder))
        throw SorvaneError("No recording with the id " + id.text() + ".");
    files::discardFolder(folder);
}

std::vector<ObjectTrack> ClipStorage::tracks(const Clip& clip) const {
    const fs::path path = clip.folder / "tracks.json";
    std::error_code ec;
    if (fs::status(path, ec).type() == fs::file_type::not_found)
        return {};
    return RecordingJson::decodeTracks(files::readAll(path));
}

void ClipStorage::saveTracks(const std::vector<ObjectTrack>& tracks, const Clip& clip) const {
    files::writeAtomically(clip.folder / "tracks.json", RecordingJson::encodeTracks(tracks));
}

} // namespace sorvane
