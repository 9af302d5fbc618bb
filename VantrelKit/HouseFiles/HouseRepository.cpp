/*
 * Stores houses on disk as folders named by id, and moves them in and out as archives. A new or
 * imported house is put together in a working folder and enters the library by one final move, so
 * the listing does not meet it half-built. The document file is the authority; the summary is a
 * quicker copy of part of it, and the listing rebuilds a missing or unreadable one from the
 * document. After construction, the operations that read or write files hold one mutex that cannot
 * be taken twice, so code already holding it calls the Locked variants.
 */
#include "VantrelKit/HouseFiles/HouseRepository.h"

#include "platform/base/PlatformError.h"
#include "platform/files/DocumentsFolder.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "platform/files/StaleSweep.h"
#include "platform/files/WorkingFolder.h"
#include "VantrelKit/HouseEditing/ExportFilename.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/ModelExport/InventoryExporter.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>

namespace vantrel {

namespace fs = std::filesystem;
using platform::PlatformError;
using platform::files::copyFileSynced;
using platform::files::createFolders;
using platform::files::isPresent;

namespace {

constexpr std::string_view summaryFileName = "summary.json";

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    // Reached also when neither path exists, where equivalent() reports an error. Resolving what
    // exists and comparing the rest by name still matches a house's own video after its file has
    // gone, so save() then reports it as missing and not as a second capture.
    std::error_code errorA, errorB;
    const fs::path canonicalA = fs::weakly_canonical(a, errorA);
    const fs::path canonicalB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

// Tries the summary, then the document, and gives nothing when neither yields this folder's house.
// Exceptions end here, so one bad folder cannot fail the whole listing.
std::optional<HouseSummary> readSummary(const fs::path& folder, const std::string& folderName) {
    // A summary or document naming another house would list an entry that
    // cannot be opened; such a folder is treated as damaged.
    try {
        const platform::Bytes bytes = platform::files::readAll(folder / summaryFileName);
        HouseSummary summary = HouseSummary::fromJson(platform::asText(bytes));
        // A mismatch does not return: control falls through to the document, which may still name
        // the right house.
        if (summary.id.text() == folderName)
            return summary;
    } catch (...) {
    }
    try {
        const fs::path document = folder / HouseArchive::documentFileName;
        // The same limit as in load(), checked before reading; a document of exactly maxJSON bytes
        // still passes.
        if (platform::files::fileSize(document) > HouseArchive::maxJSON)
            return std::nullopt;
        const HouseDocument house = HouseArchive::decode(platform::files::readAll(document));
        if (house.id.text() == folderName)
            return HouseSummary::from(house);
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Built at the first call, which therefore also runs the constructor's sweep; the language
// guarantees one construction even with several threads calling.
HouseRepository& HouseRepository::shared() {
    static HouseRepository instance(platform::documentsFolder() / "Houses");
    return instance;
}

HouseRepository::HouseRepository(const fs::path& root)
    : root_(fs::absolute(root).lexically_normal()) {
    // A trailing slash leaves an empty last part: for "/d/Houses/" the parent would be "/d/Houses"
    // and exports would land inside the library. Dropping it gives "/d/Houses" and exports in
    // "/d/Exports". It must happen before exportsFolder() is used below. A bare "/" stays as it
    // is.
    if (!root_.has_filename() && root_.has_parent_path() && root_ != root_.root_path())
        root_ = root_.parent_path();
    // What a save, an import, an export or a removal left when its process
    // was killed; whatever a running process still works on stays.
    platform::files::sweepStale(root_);
    platform::files::sweepStale(exportsFolder());
}

// The id's text is the key on disk: readSummary() compares it with the folder's name, so writing
// ids differently would hide saved houses.
fs::path HouseRepository::folder(const platform::Uuid& id) const {
    return root_ / id.text();
}

// Only builds the path; save() checks whether the file is there.
fs::path HouseRepository::video(const platform::Uuid& id) const {
    return folder(id) / HouseArchive::videoFileName;
}

fs::path HouseRepository::exportsFolder() const {
    return root_.parent_path() / "Exports";
}

void HouseRepository::prepare() {
    std::lock_guard lock(mutex_);
    prepareLocked();
}

// The caller holds mutex_. save() and importHouse() come here, as calling prepare() would lock the
// mutex a second time.
void HouseRepository::prepareLocked() {
    createFolders(root_);
}

std::vector<HouseSummary> HouseRepository::list() {
    std::lock_guard lock(mutex_);

    std::vector<HouseSummary> summaries;
    std::error_code error;
    // The error code form lets a missing root be told from an unreadable one without an exception.
    fs::directory_iterator entries(root_, error);
    // Nothing saved yet; reading never creates the library's folder.
    if (error == std::errc::no_such_file_or_directory)
        return summaries;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& entry = entries->path();
        const std::string name = entry.filename().string();
        // Drops names such as "notes" or "ID.partial". A plain file named like an id gets through
        // and is dropped by readSummary().
        if (!platform::Uuid::parse(name))
            continue;
        if (auto summary = readSummary(entry, name))
            summaries.push_back(std::move(*summary));
    }
    // A failure part-way through the walk also ends the loop; throwing keeps a partial list from
    // passing as the whole library.
    if (error)
        throw PlatformError::fromErrno("Could not read the folder", root_, error.value());

    // The strict comparison treats equal times as ties, which the stable sort leaves in directory
    // order: days 14, 16, 14 become 16, 14, 14.
    std::stable_sort(
        summaries.begin(), summaries.end(),
        [](const HouseSummary& a, const HouseSummary& b) { return a.modifiedAt > b.modifiedAt; });
    return summaries;
}

HouseDocument HouseRepository::load(const platform::Uuid& id) {
    std::lock_guard lock(mutex_);
    const fs::path document = folder(id) / HouseArchive::documentFileName;
    // Refused before reading, so an oversized file is never taken into memory.
    if (platform::files::fileSize(document) > HouseArchive::maxJSON)
        throw HouseError("House data exceeds the supported size.");
    return HouseArchive::decode(platform::files::readAll(document));
}

void HouseRepository::save(const HouseDocument& document,
                           const std::optional<fs::path>& capturedVideo) {
    std::lock_guard lock(mutex_);
    // Encoded before the disk is touched, so a document the encoder refuses leaves no folder and
    // no changed file.
    const std::string json = HouseArchive::encode(document);
    prepareLocked();

    const fs::path houseFolder = folder(document.id);
    const bool hasVideo = !document.videoFrames.empty();

    if (!isPresent(houseFolder)) {
        // A leftover of an interrupted save goes first (one that another
        // process is still writing is refused).
        platform::files::WorkingFolder temporary(root_, document.id.text());
        // Frames in the document decide whether a video is stored; for a new house without frames
        // a given video is ignored.
        if (hasVideo) {
            if (!capturedVideo)
                throw HouseError("The captured reference video is missing.");
            copyFileSynced(*capturedVideo, temporary.path() / HouseArchive::videoFileName);
        }
        platform::files::writeAtomically(temporary.path() / HouseArchive::documentFileName, json);
        platform::files::writeAtomically(temporary.path() / summaryFileName,
                                         HouseSummary::from(document).json());
        // Last, when video, document and summary are complete. If an earlier step throws, the
        // working folder is removed and the id remains free.
        temporary.moveIntoPlace(houseFolder);
        return;
    }

    // The stored video is never replaced by an edit: the caller passes none or the house's own.
    // This check and the next come before the first write, so a refused edit leaves the saved
    // house unchanged.
    if (capturedVideo && !sameFile(*capturedVideo, video(document.id)))
        throw HouseError("A capture with this house ID already exists.");
    if (hasVideo && !isPresent(video(document.id)))
        throw HouseError("The reference video is missing. Save the original capture again.");
    // The document goes first: if this write throws, the old document and old summary still agree.
    platform::files::writeAtomically(houseFolder / HouseArchive::documentFileName, json);
    const fs::path summary = houseFolder / summaryFileName;
    try {
        platform::files::writeAtomically(summary, HouseSummary::from(document).json());
    } catch (...) {
        // The listing reads "house.json" when there is no summary; an old
        // summary left in place would show the house as it was before.
        platform::files::removeIfPresent(summary);
    }
}

void HouseRepository::remove(const platform::Uuid& id) {
    std::lock_guard lock(mutex_);
    const fs::path houseFolder = folder(id);
    // Makes a second removal of the same id fail with the system's "no such file" reason.
    if (!isPresent(houseFolder))
        throw PlatformError::fromErrno("Could not remove", houseFolder, ENOENT);
    // Out of the listing in one step, so a removal stopped half-way never
    // leaves a house that lost its video but still shows.
    platform::files::discardFolder(houseFolder);
}

HouseDocument HouseRepository::importHouse(const fs::path& archive) {
    std::lock_guard lock(mutex_);
    prepareLocked();
    platform::files::WorkingFolder temporary(root_, platform::Uuid::random().text());

    HouseDocument document = HouseArchive::read(archive, temporary.path());
    // Set before encoding, because the document, the summary and the folder's name must all carry
    // the same id or the listing drops the house. A fresh id also lets one archive be imported
    // twice.
    document.id = platform::Uuid::random();
    // Whole seconds: what "house.json" keeps, so the returned value equals
    // what a later load gives.
    document.modifiedAt = platform::dates::wholeSeconds(platform::dates::now());
    platform::files::writeAtomically(temporary.path() / HouseArchive::documentFileName,
                                     HouseArchive::encode(document));
    platform::files::writeAtomically(temporary.path() / summaryFileName,
                                     HouseSummary::from(document).json());
    temporary.moveIntoPlace(folder(document.id));
    return document;
}

fs::path HouseRepository::exportURL(std::string_view extension, std::string_view name) {
    std::lock_guard lock(mutex_);
    return exportURLLocked(extension, name);
}

// The caller holds mutex_. The random folder keeps two exports of one name apart while the file
// keeps a readable name. Only the folder is created; writing the file is left to the caller.
fs::path HouseRepository::exportURLLocked(std::string_view extension, std::string_view name) {
    const fs::path exportFolder = exportsFolder() / platform::Uuid::random().text();
    createFolders(exportFolder);
    return exportFolder / (ExportFilename::stem(name) + "." + std::string(extension));
}

// Archives the document as passed in, which may differ from the saved one, but takes the video
// from the library.
fs::path HouseRepository::exportHouse(const HouseDocument& document) {
    std::lock_guard lock(mutex_);
    const fs::path location = exportURLLocked("nestorvale", document.name);
    try {
        std::optional<fs::path> houseVideo;
        if (!document.videoFrames.empty())
            houseVideo = video(document.id);
        HouseArchive::write(document, houseVideo, location);
    } catch (...) {
        // The fresh folder is ours and holds nothing else.
        platform::files::removeIfPresent(location.parent_path());
        throw;
    }
    return location;
}

fs::path HouseRepository::exportInventory(const HouseDocument& document) {
    std::lock_guard lock(mutex_);
    const fs::path location = exportURLLocked("csv", document.name);
    try {
        platform::files::writeAtomically(location, InventoryExporter::csv(document));
    } catch (...) {
        // Removes the random folder made for this export, not "Exports" itself.
        platform::files::removeIfPresent(location.parent_path());
        throw;
    }
    return location;
}

} // namespace vantrel
