/*
 * Checks the object store against real folders on disk: saving, loading, both listings and the
 * exports. The fixture gives a test its own temporary base folder with the store's root inside it,
 * so exports written beside the root are cleaned up as well. Tests save small sample objects, then
 * read the files directly or damage them behind the store's back, and compare what the store
 * reports. Failures are checked through their message text with messageOf(), and photo archives
 * are opened with a small ZIP reader instead of the store's own code.
 */
#include "platform/base/LittleEndian.h"
#include "platform/crypto/Crc32.h"
#include "platform/files/Files.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/ObjectCore/ObjectGeometry.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"
#include "VantrelKit/ObjectCore/TestObjects.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::sampleObject;

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string read(const fs::path& file) {
    return std::string(platform::asText(platform::files::readAll(file)));
}

// The stored entries of a ZIP archive, by name, read through the local
// headers; the CRC of each is checked against its data.
std::map<std::string, std::string> zipEntries(const fs::path& archive) {
    const platform::Bytes bytes = platform::files::readAll(archive);
    std::map<std::string, std::string> found;
    std::size_t at = 0;
    // The fixed part of a local header is 30 bytes, followed by name, extra field and data. With
    // no extra field, "Images/image_0000.jpg" (21 characters) has its data at 30 + 21 = 51;
    // "first" takes 5 bytes, so the next header is at 56. The loop ends at the first signature
    // that is not a local header.
    while (at + 30 <= bytes.size() && platform::loadLittle32(bytes.data() + at) == 0x04034b50) {
        const std::uint32_t crc = platform::loadLittle32(bytes.data() + at + 14);
        const std::uint32_t size = platform::loadLittle32(bytes.data() + at + 18);
        const std::uint16_t nameSize = platform::loadLittle16(bytes.data() + at + 26);
        const std::uint16_t extraSize = platform::loadLittle16(bytes.data() + at + 28);
        const std::size_t data = at + 30 + nameSize + extraSize;
        // A size that runs past the end leaves `at` on the local header, so the central directory
        // check below fails instead of the entry being dropped silently.
        if (data + size > bytes.size())
            break;
        const platform::ByteView content(bytes.data() + data, size);
        EXPECT_EQ(platform::Crc32::checksum(content), crc);
        found[std::string(reinterpret_cast<const char*>(bytes.data() + at + 30), nameSize)] =
            std::string(platform::asText(content));
        at = data + size;
    }
    EXPECT_EQ(platform::loadLittle32(bytes.data() + at), 0x02014b50u) << "central directory";
    return found;
}

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::path(::testing::TempDir()) / ("object-store-" + platform::Uuid::random().text());
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }

    // Runs `f` and returns the message of the runtime_error it throws, or a fixed text when
    // nothing is thrown, so one EXPECT_EQ covers both outcomes. A filesystem_error is a
    // runtime_error too and is caught here; an exception of another kind goes on to the test
    // framework and fails the test.
    template <typename F> static std::string messageOf(F&& f) {
        try {
            f();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "<no error>";
    }

    // The ID comes from `id`, so two objects in one test need different numbers; `created` sets
    // the date that the listings sort by.
    ObjectAsset object(std::uint8_t id, const char* created) {
        ObjectAsset asset = sampleObject(id);
        asset.name = "Object " + std::to_string(id);
        asset.createdAt = platform::dates::parseIso8601(created).value();
        return asset;
    }

    // Two files although sampleObject() gives a photo count of 3: save() is expected to accept the
    // folder without the numbers matching.
    fs::path photos() {
        const fs::path folder = base / "capture";
        fs::create_directories(folder);
        platform::files::writeAtomically(folder / "image_0000.jpg", std::string_view("first"));
        platform::files::writeAtomically(folder / "image_0001.jpg", std::string_view("second"));
        return folder;
    }

    fs::path root() const { return base / "Objects"; }

    fs::path base;
};

TEST_F(ObjectStoreTest, SavesAWholeFolderAndLoadsItBack) {
    ObjectStore store(root());
    const ObjectAsset asset = object(1, "2026-01-01T10:00:00Z");
    store.save(asset, photos());

    EXPECT_EQ(entries(root()), std::set<std::string>{asset.id.text()});
    const fs::path folder = store.folder(asset.id);
    EXPECT_EQ(folder, root() / asset.id.text());
    EXPECT_EQ(entries(folder),
              (std::set<std::string>{"Images", "scan.json", "summary.json", "surface.usdz"}));
    EXPECT_EQ(entries(folder / "Images"),
              (std::set<std::string>{"image_0000.jpg", "image_0001.jpg"}));
    EXPECT_EQ(read(folder / "scan.json"), asset.json());
    EXPECT_EQ(read(folder / "summary.json"), ObjectSummary::from(asset).json());
    EXPECT_EQ(store.load(asset.id), asset);

    // The expected file comes from the same writer and is compared byte for byte, so
    // ObjectGeometry::usdz() has to give identical output for identical input.
    ObjectGeometry::usdz(base / "expected.usdz", asset);
    EXPECT_EQ(read(folder / "surface.usdz"), read(base / "expected.usdz"));
}

TEST_F(ObjectStoreTest, AFailedSaveLeavesNothingBehind) {
    ObjectStore store(root());
    const ObjectAsset saved = object(1, "2026-01-01T10:00:00Z");
    store.save(saved);
    const std::string before = read(store.folder(saved.id) / "scan.json");

    ObjectAsset again = saved;
    again.name = "Replacement";
    EXPECT_EQ(messageOf([&] { store.save(again, photos()); }),
              "An object with this ID is already saved.");
    EXPECT_EQ(read(store.folder(saved.id) / "scan.json"), before);

    ObjectAsset invalid = object(2, "2026-01-01T10:00:00Z");
    invalid.photoCount = 201;
    EXPECT_EQ(messageOf([&] { store.save(invalid); }), "The object scan is incomplete.");

    const ObjectAsset noPhotos = object(3, "2026-01-01T10:00:00Z");
    EXPECT_NE(messageOf([&] { store.save(noPhotos, base / "missing"); }), "<no error>");

    // After three refused saves the root holds the first object's folder alone, so neither a
    // folder for objects 2 and 3 nor a partial one remains.
    EXPECT_EQ(entries(root()), std::set<std::string>{saved.id.text()});
}

TEST_F(ObjectStoreTest, LoadRefusesOversizedOrMissingScans) {
    ObjectStore store(root());
    const ObjectAsset asset = object(1, "2026-01-01T10:00:00Z");
    // A scan that does not exist is expected to give the same message as one that is too large.
    EXPECT_EQ(messageOf([&] { store.load(asset.id); }), "This object scan is too large.");

    store.save(asset);
    const fs::path scan = store.folder(asset.id) / "scan.json";
    fs::resize_file(scan, ObjectAsset::maxJSON + 1); // sparse: nothing is written
    EXPECT_EQ(messageOf([&] { store.load(asset.id); }), "This object scan is too large.");

    ObjectAsset invalid = asset;
    // Twelve floats are three channels for each of the sample's four vertices, so the blob has the
    // right length and the value 2.0 is what load() must refuse. The file is written directly
    // because the test is about load(), not save().
    invalid.vertexColors = {testing::colorBlob(std::vector<float>(12, 2.0f))};
    platform::files::writeAtomically(scan, invalid.json());
    EXPECT_EQ(messageOf([&] { store.load(asset.id); }), "The object contains invalid colors.");
}

TEST_F(ObjectStoreTest, ListingsSkipWhatIsNotAnObjectAndPutTheNewestFirst) {
    ObjectStore store(root());
    const ObjectAsset older = object(1, "2026-01-01T10:00:00Z");
    const ObjectAsset newer = object(2, "2026-02-01T10:00:00Z");
    const ObjectAsset noSummary = object(3, "2026-01-15T10:00:00Z");
    const ObjectAsset damaged = object(4, "2026-03-01T10:00:00Z");
    for (const ObjectAsset* asset : {&older, &newer, &noSummary, &damaged})
        store.save(*asset);
    // Without its summary an object must still be listed, here as "Object 3". The damaged one has
    // neither file readable and is dropped; its date is the latest, so it would come first if it
    // slipped through.
    fs::remove(store.folder(noSummary.id) / "summary.json");
    platform::files::writeAtomically(store.folder(damaged.id) / "summary.json", "{");
    platform::files::writeAtomically(store.folder(damaged.id) / "scan.json", "{}");
    // Folders that are not objects: a name that is no UUID, a UUID with a suffix, and a plain UUID
    // with nothing inside.
    fs::create_directories(root() / "notes");
    fs::create_directories(root() / (platform::Uuid::random().text() + ".partial"));
    fs::create_directories(root() / platform::Uuid::random().text()); // empty

    std::vector<std::string> names;
    for (const ObjectSummary& summary : store.summaries())
        names.push_back(summary.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Object 2", "Object 3", "Object 1"}));

    const std::vector<ObjectAsset> assets = store.list();
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0], newer);
    EXPECT_EQ(assets[1], noSummary);
    EXPECT_EQ(assets[2], older);
}

TEST_F(ObjectStoreTest, EqualDatesKeepTheFolderListingOrder) {
    ObjectStore store(root());
    for (std::uint8_t id = 1; id <= 5; ++id)
        store.save(object(id, "2026-01-01T10:00:00Z"));
    // The order of a directory listing is unspecified, so the expected order is read from the
    // disk, not assumed from the IDs. With five equal dates the sort by date must leave that order
    // alone.
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(root()))
        listed.push_back(entry.path().filename().string());
    std::vector<std::string> summaries;
    for (const ObjectSummary& summary : store.summaries())
        summaries.push_back(summary.id.text());
    std::vector<std::string> assets;
    for (const ObjectAsset& asset : store.list())
        assets.push_back(asset.id.text());
    EXPECT_EQ(summaries, listed);
    EXPECT_EQ(assets, listed);
}

TEST_F(ObjectStoreTest, SummariesCreateTheRoot) {
    ObjectStore store(root());
    EXPECT_TRUE(store.summaries().empty());
    EXPECT_TRUE(fs::is_directory(root()));
}

TEST_F(ObjectStoreTest, ExportFileNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Blue vase", "Vantrel - Blue vase"},
        {"Cup/saucer", "Vantrel - Cup-saucer"},
        {"", "Vantrel - Untitled house"},
        {"Nestorvale - copy", "Vantrel - Vantrel - copy"},
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(ObjectStore::exportStem(name), stem) << name;
}

TEST_F(ObjectStoreTest, ExportsGoToFreshFoldersBesideTheRoot) {
    ObjectStore store(root());
    const ObjectAsset asset = object(1, "2026-01-01T10:00:00Z");
    store.save(asset);
    const std::string surface = read(store.folder(asset.id) / "surface.usdz");

    // The object has no photo model, so the model export falls back to the surface file.
    const fs::path model = store.exportFile(asset, ObjectStore::Export::model);
    EXPECT_EQ(model.filename(), "Vantrel - Object 1.usdz");
    EXPECT_EQ(model.parent_path().parent_path(), base / "Exports");
    EXPECT_TRUE(platform::Uuid::parse(model.parent_path().filename().string()));
    EXPECT_EQ(read(model), surface);

    const fs::path again = store.exportFile(asset, ObjectStore::Export::surface);
    EXPECT_NE(again.parent_path(), model.parent_path());
    EXPECT_EQ(read(again), surface);

    const fs::path obj = store.exportFile(asset, ObjectStore::Export::obj);
    EXPECT_EQ(obj.filename(), "Vantrel - Object 1.obj");
    ObjectGeometry::obj(base / "expected.obj", asset);
    EXPECT_EQ(read(obj), read(base / "expected.obj"));
}

TEST_F(ObjectStoreTest, APhotoModelReplacesTheSurfaceInModelExports) {
    ObjectStore store(root());
    const ObjectAsset asset = object(1, "2026-01-01T10:00:00Z");
    store.save(asset);
    const std::string summary = read(store.folder(asset.id) / "summary.json");
    // Not a real model: the test needs bytes that differ from the surface to see which file an
    // export picked.
    platform::files::writeAtomically(store.folder(asset.id) / "textured.usdz",
                                     std::string_view("textured"));

    const ObjectAsset marked = store.markPhotoModel(asset);
    EXPECT_TRUE(marked.hasPhotoModel);
    EXPECT_EQ(store.load(asset.id), marked);
    // A summary has no photo model field, so marking the object has no reason to change it.
    EXPECT_EQ(read(store.folder(asset.id) / "summary.json"), summary);
    EXPECT_EQ(read(store.exportFile(marked, ObjectStore::Export::model)), "textured");
    EXPECT_EQ(read(store.exportFile(marked, ObjectStore::Export::surface)),
              read(store.folder(asset.id) / "surface.usdz"));
}

TEST_F(ObjectStoreTest, PhotoExportsZipTheImagesFolder) {
    ObjectStore store(root());
    const ObjectAsset asset = object(1, "2026-01-01T10:00:00Z");
    store.save(asset, photos());
    const fs::path archive = store.exportFile(asset, ObjectStore::Export::photos);
    EXPECT_EQ(archive.filename(), "Vantrel - Object 1.zip");
    EXPECT_EQ(zipEntries(archive),
              (std::map<std::string, std::string>{{"Images/image_0000.jpg", "first"},
                                                  {"Images/image_0001.jpg", "second"}}));

    ObjectAsset none = object(2, "2026-01-01T10:00:00Z");
    // A count of zero gets its own message; object 3 below claims the sample's 3 photos but was
    // saved without a folder, so the error comes from reading "Images".
    none.photoCount = 0;
    store.save(none);
    EXPECT_EQ(messageOf([&] { store.exportFile(none, ObjectStore::Export::photos); }),
              "This scan has no source photos.");
    // A photo count without the photos on disk: the file system's message.
    const ObjectAsset missing = object(3, "2026-01-01T10:00:00Z");
    store.save(missing);
    const std::string message =
        messageOf([&] { store.exportFile(missing, ObjectStore::Export::photos); });
    EXPECT_NE(message.find("Images"), std::string::npos) << message;
}

} // namespace
} // namespace vantrel
