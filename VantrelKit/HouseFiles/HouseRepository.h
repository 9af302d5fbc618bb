#pragma once

#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseSummary.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

// The house library: one folder per house under the root, named by the
// house's id, holding "house.json", "summary.json" (for fast listing) and,
// when the house has video, "reference.mov"; exports go to fresh folders in
// the root's sibling "Exports".
//
// A single-owner component: the operations of one instance run one at a
// time (a caller on another thread waits for the running one to finish).
// Instances on different roots are independent. Every failure throws
// HouseError with a user-facing message or platform::PlatformError naming the
// file and the system's reason.
//
// Constructing a repository removes what killed processes left in the root
// and in "Exports" (working folders, half-written files), never anything a
// running process still holds.
class HouseRepository {
public:
    // The instance on the documents folder's "Houses".
    static HouseRepository& shared();

    explicit HouseRepository(const std::filesystem::path& root);
    HouseRepository(const HouseRepository&) = delete;
    HouseRepository& operator=(const HouseRepository&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folder(const platform::Uuid& id) const;
    std::filesystem::path video(const platform::Uuid& id) const;
    // The root's sibling "Exports".
    std::filesystem::path exportsFolder() const;

    // Creates the root (with its parents) if missing.
    void prepare();

    // The houses, newest first (equal times keep directory order). A house
    // whose files cannot be read is left out silently; only an unreadable
    // root fails. Creates nothing: without a root there are no houses.
    std::vector<HouseSummary> list();

    HouseDocument load(const platform::Uuid& id);

    // A new house is assembled under "ID.partial" (the captured video copied
    // in) and moved into place in one step; an edit of a saved house rewrites
    // its "house.json" and "summary.json" in place, each atomically.
    void save(const HouseDocument& document,
              const std::optional<std::filesystem::path>& capturedVideo = std::nullopt);

    // Moves the house's folder out of the listing in one step, then deletes it.
    void remove(const platform::Uuid& id);

    // Unpacks an archive as a new house with a new id and `modifiedAt` now;
    // a failure leaves nothing in the library.
    HouseDocument importHouse(const std::filesystem::path& archive);

    // A location "Exports/RANDOM/STEM.EXTENSION" whose folders exist.
    std::filesystem::path exportURL(std::string_view extension, std::string_view name);
    // Writes the house's archive (with its video when it has one) to a new
    // export location and returns it.
    std::filesystem::path exportHouse(const HouseDocument& document);
    // Writes the inventory CSV to a new export location and returns it.
    std::filesystem::path exportInventory(const HouseDocument& document);

private:
    void prepareLocked();
    std::filesystem::path exportURLLocked(std::string_view extension, std::string_view name);

    std::filesystem::path root_;
    std::mutex mutex_;
};

} // namespace vantrel
