/*
 * Checks the package byte by byte against the ZIP layout, then how the write behaves on disk. Each
 * test works in a folder of its own, looks at the raw bytes or at what the folder holds, and
 * removes the folder at the end. Offsets are computed by hand instead of through a ZIP reader, so
 * a changed flag, padding or header field fails at its exact position.
 */
#include "platform/base/LittleEndian.h"
#include "platform/crypto/Crc32.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/Files.h"
#include "VantrelKit/ModelExport/StoredUSDZ.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mman.h>

namespace vantrel {
namespace {

// Does not check bounds: the caller asserts the package size before reading fields. Widened to 32
// bits so that results compare with unsigned literals.
std::uint32_t u16(const platform::Bytes& b, std::size_t at) {
    return platform::loadLittle16(b.data() + at);
}
std::uint32_t u32(const platform::Bytes& b, std::size_t at) {
    return platform::loadLittle32(b.data() + at);
}

// The random part of the name keeps repeated or parallel runs apart; the caller removes the
// folder.
std::filesystem::path freshFolder(const std::string& prefix) {
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / (prefix + platform::Uuid::random().text());
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(StoredUSDZ, PackageLayout) {
    const std::string text = "#usda 1.0\nhello\n";
    const auto folder = freshFolder("usdz-layout-");
    StoredUSDZ::write(platform::asBytes(text), folder / "model.usdz");
    const platform::Bytes p = platform::files::readAll(folder / "model.usdz");
    std::filesystem::remove_all(folder);
    const std::uint32_t n = 10, d = static_cast<std::uint32_t>(text.size());
    const std::uint32_t crc = platform::Crc32::checksum(platform::asBytes(text));
    // Data offset, data, central header, its name and end record: 64 + 16 + 46 + 10 + 22 = 158
    // bytes for this text. An assertion, because the reads below would run past a shorter file.
    ASSERT_EQ(p.size(), 64 + d + 46 + n + 22);

    // Local header; the extra field pads the data to offset 64.
    EXPECT_EQ(u32(p, 0), 0x04034B50u);
    EXPECT_EQ(u16(p, 4), 20u);
    EXPECT_EQ(u16(p, 6), 0u);
    EXPECT_EQ(u16(p, 8), 0u);
    EXPECT_EQ(u16(p, 10), 0u);
    // Time and date are constants and not the clock, so the same data gives the same header.
    EXPECT_EQ(u16(p, 12), 0x0021u);
    EXPECT_EQ(u32(p, 14), crc);
    // Both sizes equal the text's length because the entry is stored, not compressed.
    EXPECT_EQ(u32(p, 18), d);
    EXPECT_EQ(u32(p, 22), d);
    EXPECT_EQ(u16(p, 26), n);
    // The fixed header takes 30 bytes and the name 10, so 24 more reach 64: 4 for the extra
    // field's own id and size, then 20 zero bytes.
    EXPECT_EQ(u16(p, 28), 24u);
    EXPECT_EQ(std::string(p.begin() + 30, p.begin() + 40), "house.usda");
    EXPECT_EQ(u16(p, 40), 0x1986u);
    EXPECT_EQ(u16(p, 42), 20u);
    for (std::size_t i = 44; i < 64; ++i)
        EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(std::string(p.begin() + 64, p.begin() + 64 + d), text);

    // Central directory.
    const std::size_t c = 64 + d;
    EXPECT_EQ(u32(p, c), 0x02014B50u);
    EXPECT_EQ(u16(p, c + 4), 20u);
    EXPECT_EQ(u16(p, c + 6), 20u);
    EXPECT_EQ(u16(p, c + 8), 0u);
    EXPECT_EQ(u16(p, c + 10), 0u);
    EXPECT_EQ(u16(p, c + 12), 0u);
    EXPECT_EQ(u16(p, c + 14), 0x0021u);
    EXPECT_EQ(u32(p, c + 16), crc);
    EXPECT_EQ(u32(p, c + 20), d);
    EXPECT_EQ(u32(p, c + 24), d);
    EXPECT_EQ(u16(p, c + 28), n);
    for (std::size_t at = c + 30; at < c + 46; ++at)
        EXPECT_EQ(p[at], 0) << at; // extra, comment, disk, attributes, local offset 0
    EXPECT_EQ(std::string(p.begin() + c + 46, p.begin() + c + 56), "house.usda");

    // End record.
    const std::size_t e = c + 56;
    EXPECT_EQ(u32(p, e), 0x06054B50u);
    EXPECT_EQ(u16(p, e + 4), 0u);
    EXPECT_EQ(u16(p, e + 6), 0u);
    EXPECT_EQ(u16(p, e + 8), 1u);
    EXPECT_EQ(u16(p, e + 10), 1u);
    // The directory's size is one 46-byte header plus the 10-byte name; its offset follows, right
    // after the data.
    EXPECT_EQ(u32(p, e + 12), 56u);
    EXPECT_EQ(u32(p, e + 16), 64 + d);
    EXPECT_EQ(u16(p, e + 20), 0u);
}

TEST(StoredUSDZ, WritesThePackageAtomically) {
    const auto folder = freshFolder("usdz-write-");
    const auto target = folder / "model.usdz";
    // An older file at the target makes the write replace it, not just create one.
    platform::files::writeAtomically(target, std::string_view("old"));

    const std::string text = "#usda 1.0\n";
    StoredUSDZ::write(platform::asBytes(text), target);
    const platform::Bytes p = platform::files::readAll(target);
    ASSERT_EQ(p.size(), 64 + text.size() + 46 + 10 + 22);
    EXPECT_EQ(std::string(p.begin() + 64, p.begin() + 64 + 10), text);
    // One entry in the folder means that no temporary file stays beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A missing parent folder is an error; the write does not create it.
    EXPECT_THROW(StoredUSDZ::write(platform::asBytes(text), folder / "missing" / "m.usdz"),
                 platform::PlatformError);
    std::filesystem::remove_all(folder);
}

TEST(StoredUSDZ, RefusesAModelBeyondTheZipLimitsWithoutReadingIt) {
    const auto folder = freshFolder("usdz-large-");
    // An address range that faults on any read: the size alone must decide.
    const std::size_t size = std::size_t{1} << 32;
    void* region =
        ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    try {
        StoredUSDZ::write({static_cast<const std::uint8_t*>(region), size}, folder / "m.usdz");
        ADD_FAILURE() << "no error";
    } catch (const platform::PlatformError& e) {
        EXPECT_STREQ(e.what(), "The model is too large for a USDZ package.");
    }
    ::munmap(region, size);
    // The refused write must leave neither a partial package nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace vantrel
