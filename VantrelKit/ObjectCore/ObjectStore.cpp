/*
 * Keeps scanned objects on disk and produces their export files. Public operations that read or
 * write objects take the mutex and then work through helpers that expect it to be held. A save
 * builds the whole object in a working folder and moves it to its final name last, so listings
 * find complete objects. Listings walk the root and pass each folder whose name is an id to a
 * reader, which leaves out what it cannot read. Exports copy a stored file, write the surface from
 * the asset in memory, or zip the photos, each into a new folder.
 */
#include "VantrelKit/ObjectCore/ObjectStore.h"

#include "platform/base/PlatformError.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "platform/files/StaleSweep.h"
#include "platform/files/WorkingFolder.h"
#include "platform/zip/ZipWriter.h"
#include "VantrelKit/HouseEditing/ExportFilename.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"

#include <algorithm>
#include <array>

namespace vantrel {

namespace fs = std::filesystem;
using platform::PlatformError;
using platform::files::copyFileSynced;
using platform::files::createFolders;
using platform::files::isPresent;

namespace {

// Shared by readScan and save, which apply the same limit.
constexpr const char* tooLargeMessage = "This object scan is too large.";

// Uses the error_code form of fs::copy, so that a failure is thrown as a PlatformError with both
// paths. No overwrite option is set, so a file already at the destination is an error.
void copyFolder(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    fs::copy(source, destination, fs::copy_options::recursive, error);
    if (error)
        throw PlatformError::fromErrno("Could not copy “" + source.string() + "” to", destination,
                                       error.value());
}

// The regular files under `folder`, as paths relative to it with "/" between
// folders, sorted so that the same photos give the same archive.
std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, error);
    // A failed increment also turns the iterator into the end iterator, so the loop alone cannot
    // tell failure from completion; `error` is tested again after it.
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not regular and is left out without ending
        // the walk.
        if (entries->is_regular_file(typeError))
            names.push_back(entries->path().lexically_relative(folder).generic_string());
    }
    if (error)
        throw PlatformError::fromErrno("Could not read the folder", folder, error.value());
    std::sort(names.begin(), names.end());
    return names;
}

// Streams each photo into the archive, so that large photo sets never sit in
// memory whole.
void zipFolder(const fs::path& folder, std::string_view entryFolder, const fs::path& destination) {
    platform::ZipWriter zip(destination);
    // One 64 KiB buffer serves all the files.
    std::array<std::uint8_t, 1 << 16> buffer{};
    for (const std::string& name : filesUnder(folder)) {
        platform::files::File file(folder / name, platform::files::File::Mode::read);
        // With the entry folder "Images", the file "left/1.jpg" becomes "Images/left/1.jpg".
        zip.beginEntry(std::string(entryFolder) + "/" + name);
        // A read of 0 bytes marks the end of the file. Only the n bytes just read are passed on,
        // since the rest of the buffer may still hold data from an earlier read.
        for (std::size_t n; (n = file.read(buffer)) > 0;)
            zip.write(platform::ByteView(buffer.data(), n));
        zip.endEntry();
    }
    zip.commit();
}

platform::Bytes readScan(const fs::path& scan) {
    std::uint64_t size = 0;
    try {
        size = platform::files::fileSize(scan);
    } catch (const PlatformError&) {
        throw HouseError(tooLargeMessage);
    }
    // A file of exactly maxJSON bytes is still accepted, as it is in save.
    if (size > ObjectAsset::maxJSON)
        throw HouseError(tooLargeMessage);
    return platform::files::readAll(scan);
}

} // namespace

ObjectStore& ObjectStore::shared() {
    // Built on the first call, and only once even if several threads arrive together. If the
    // constructor throws, the next call tries again.
    static ObjectStore instance(platform::documentsFolder() / "Objects");
    return instance;
}

ObjectStore::ObjectStore(const fs::path& root) : root_(fs::absolute(root).lexically_normal()) {
    // A trailing separator would make parent_path() return the folder itself: for "/a/Objects/",
    // exportsFolder() would be "/a/Objects/Exports" and so inside the root. The separator is
    // dropped here, except when the path is a file system root.
    if (!root_.has_filename() && root_.has_parent_path() && root_ != root_.root_path())
        root_ = root_.parent_path();
    // What a save or an export left when its process was killed; whatever a
    // running process still works on stays.
    platform::files::sweepStale(root_);
    // Must follow the trimming above, because exportsFolder() is derived from root_.
    platform::files::sweepStale(exportsFolder());
}

fs::path ObjectStore::folder(const platform::Uuid& id) const {
    return root_ / id.text();
}

fs::path ObjectStore::exportsFolder() const {
    return root_.parent_path() / "Exports";
}

ObjectAsset ObjectStore::load(const platform::Uuid& id) {
    std::lock_guard lock(mutex_);
    return loadLocked(id);
}

// The caller must hold mutex_. summaries() and list() use this and not load(), because std::mutex
// cannot be locked twice by the same thread.
ObjectAsset ObjectStore::loadLocked(const platform::Uuid& id) {
    const platform::Bytes bytes = readScan(folder(id) / scanFileName);
    ObjectAsset asset = ObjectAsset::fromJson(platform::asText(bytes));
    asset.validate();
    return asset;
}

// Shared by summaries() and list(), which hold mutex_ while it runs. `read` returns nullopt to
// leave an object out. Creating the root first makes a new library an empty list and not an error.
template <typename Record, typename Read> std::vector<Record> ObjectStore::walk(Read read) {
    createFolders(root_);
    std::vector<Record> records;
    std::error_code error;
    fs::directory_iterator entries(root_, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        // Entries whose names are not ids are passed over.
        const auto id = platform::Uuid::parse(entries->path().filename().string());
        if (!id)
            continue;
        if (std::optional<Record> record = read(*id))
            records.push_back(std::move(*record));
    }
    // Covers both opening the folder and stepping through it. The records gathered so far are
    // dropped, so a caller never takes a partial list for the whole.
    if (error)
        throw PlatformError::fromErrno("Could not read the folder", root_, error.value());
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.createdAt > b.createdAt; });
    return records;
}

// Tries the small summary file first and loads the full scan only when that is absent or
// unreadable. The rebuilt summary is not written back, so such an object costs a full load at each
// call. If both fail, the object is left out and the others are still listed.
std::vector<ObjectSummary> ObjectStore::summaries() {
    std::lock_guard lock(mutex_);
    return walk<ObjectSummary>([&](const platform::Uuid& id) -> std::optional<ObjectSummary> {
        try {
            const platform::Bytes bytes = platform::files::readAll(folder(id) / summaryFileName);
            return ObjectSummary::fromJson(platform::asText(bytes));
        } catch (...) {
        }
        try {
            return ObjectSummary::from(loadLocked(id));
        } catch (...) {
        }
        return std::nullopt;
    });
}

std::vector<ObjectAsset> ObjectStore::list() {
    std::lock_guard lock(mutex_);
    return walk<ObjectAsset>([&](const platform::Uuid& id) -> std::optional<ObjectAsset> {
        try {
            // Reads and validates the full scan of every object, which costs more than
            // summaries().
            return loadLocked(id);
        } catch (...) {
        }
        return std::nullopt;
    });
}

void ObjectStore::save(const ObjectAsset& asset, const std::optional<fs::path>& capturedImages) {
    std::lock_guard lock(mutex_);
    // Comes before any folder is created, so an invalid asset leaves the disk untouched.
    asset.validate();
    createFolders(root_);
    // Removed by its destructor on every path that does not move it into place.
    platform::files::WorkingFolder staging(root_, platform::Uuid::random().text());
    if (capturedImages)
        copyFolder(*capturedImages, staging.path() / imagesFolderName);
    const std::string json = asset.json();
    // Applies the limit that readScan enforces, so that no scan is saved that load() would refuse
    // for its size.
    if (json.size() > ObjectAsset::maxJSON)
        throw HouseError(tooLargeMessage);
    platform::files::writeAtomically(staging.path() / scanFileName, json);
    platform::files::writeAtomically(staging.path() / summaryFileName,
                                     ObjectSummary::from(asset).json());
    ObjectGeometry::usdz(staging.path() / surfaceFileName, asset);
    const fs::path destination = folder(asset.id);
    // Checked under the same lock as the move, so no other save through this instance can take the
    // id in between.
    if (isPresent(destination))
        throw HouseError("An object with this ID is already saved.");
    // Must stay last: until this step the object does not exist under its id, and a failure above
    // discards only the working folder.
    staging.moveIntoPlace(destination);
}

ObjectAsset ObjectStore::markPhotoModel(const ObjectAsset& asset) {
    std::lock_guard lock(mutex_);
    // Works on a copy, so the caller's asset keeps its old flag; exportFile picks the textured
    // model only when given the returned one. The file is rewritten from the asset passed in, not
    // from what is on disk, so an outdated copy would overwrite newer fields.
    ObjectAsset marked = asset;
    marked.hasPhotoModel = true;
    platform::files::writeAtomically(folder(asset.id) / scanFileName, marked.json());
    return marked;
}

std::string_view ObjectStore::extension(Export kind) {
    switch (kind) {
    case Export::model:
    case Export::surface:
        return "usdz";
    case Export::obj:
        return "obj";
    case Export::photos:
        return "zip";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new kind is not handled.
    return "";
}

std::string ObjectStore::exportStem(std::string_view name) {
    // The house exports' rules (separators replaced, trimmed, cut, a fallback
    // name) under this tool's own prefix.
    static constexpr std::string_view houseTool = "Nestorvale - ";
    static constexpr std::string_view objectTool = "Vantrel - ";
    std::string stem = ExportFilename::stem(name);
    // Replaces each occurrence and continues after the inserted text. The old prefix has 13
    // characters and the new one 10, so after a match at 0 the next search starts at 10.
    for (std::size_t at = stem.find(houseTool); at != std::string::npos;
         at = stem.find(houseTool, at + objectTool.size()))
        stem.replace(at, houseTool.size(), objectTool);
    return stem;
}

fs::path ObjectStore::exportFile(const ObjectAsset& asset, Export kind) {
    std::lock_guard lock(mutex_);
    // A new folder for each export lets two objects with the same name be exported without one
    // overwriting the other.
    const fs::path exportFolder = exportsFolder() / platform::Uuid::random().text();
    createFolders(exportFolder);
    const fs::path location =
        exportFolder / (exportStem(asset.name) + "." + std::string(extension(kind)));
    const fs::path objectFolder = folder(asset.id);
    switch (kind) {
    case Export::model:
        // The choice rests on the flag in the asset passed in, not on a look at which files exist.
        copyFileSynced(objectFolder / (asset.hasPhotoModel ? texturedFileName : surfaceFileName),
                       location);
        break;
    case Export::surface:
        copyFileSynced(objectFolder / surfaceFileName, location);
        break;
    case Export::obj:
        // Written from the asset in memory, so unlike the other kinds it reads nothing from the
        // object's folder.
        ObjectGeometry::obj(location, asset);
        break;
    case Export::photos:
        if (asset.photoCount <= 0)
            throw HouseError("This scan has no source photos.");
        zipFolder(objectFolder / imagesFolderName, imagesFolderName, location);
        // Makes sure that an archive is really there before its path is returned.
        if (!isPresent(location))
            throw HouseError("The source photos could not be packaged.");
        break;
    }
    return location;
}

} // namespace vantrel
