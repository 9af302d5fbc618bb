#pragma once

#include "VantrelKit/ObjectCore/ObjectAsset.h"
#include "VantrelKit/ObjectCore/ObjectSummary.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

// The object library: one folder per object under the root, named by the
// object's id, holding "scan.json", "summary.json" (for fast listing),
// "surface.usdz", the source photos in "Images" and, after a photo
// reconstruction, "textured.usdz". Exports go to fresh folders in the root's
// sibling "Exports".
//
// A single-owner component: the operations of one instance run one at a
// time (a caller on another thread waits for the running one to finish).
// Every failure throws HouseError with a user-facing message or
// platform::PlatformError naming the file and the system's reason.
class ObjectStore {
public:
    enum class Export { model, surface, obj, photos };

    static constexpr std::string_view scanFileName = "scan.json";
    static constexpr std::string_view summaryFileName = "summary.json";
    static constexpr std::string_view surfaceFileName = "surface.usdz";
    static constexpr std::string_view texturedFileName = "textured.usdz";
    static constexpr std::string_view imagesFolderName = "Images";

    // The instance on the documents folder's "Objects", beside the houses.
    static ObjectStore& shared();

    // Clears what killed processes left in the root and in "Exports".
    explicit ObjectStore(const std::filesystem::path& root);
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folder(const platform::Uuid& id) const;
    // The root's sibling "Exports".
    std::filesystem::path exportsFolder() const;

    // Refuses a "scan.json" above the size limit before reading it; the
    // asset read is validated.
    ObjectAsset load(const platform::Uuid& id);
    // The objects, newest first (equal dates keep the folder's listing
    // order); a folder that cannot be read is left out. Creates the root.
    std::vector<ObjectSummary> summaries();
    // The same walk with the whole assets.
    std::vector<ObjectAsset> list();

    // Assembles a new object (with a copy of `capturedImages` as "Images")
    // in a working folder and moves it into place in one step; on failure
    // nothing is left behind. An id that is already saved is refused.
    void save(const ObjectAsset& asset,
              const std::optional<std::filesystem::path>& capturedImages = std::nullopt);
    // Records that "textured.usdz" exists: rewrites "scan.json" (not the
    // summary) and returns the updated asset.
    ObjectAsset markPhotoModel(const ObjectAsset& asset);

    // Writes an export to "Exports/RANDOM/Vantrel - NAME.EXT" and returns
    // its location. A failed export leaves its fresh folder in place.
    std::filesystem::path exportFile(const ObjectAsset& asset, Export kind);

    // The file extension of an export kind ("usdz", "obj", "zip").
    static std::string_view extension(Export kind);
    // "Vantrel - NAME": the house exports' file name stem of the name.
    static std::string exportStem(std::string_view name);

private:
    ObjectAsset loadLocked(const platform::Uuid& id);
    template <typename Record, typename Read> std::vector<Record> walk(Read read);

    std::filesystem::path root_;
    std::mutex mutex_;
};

} // namespace vantrel
