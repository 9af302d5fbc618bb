/*
 * Checks archives at byte level, from the empty one and a single entry written out in full to
 * several entries whose headers are followed through their offsets. The limits are tried on both
 * sides, at the largest accepted value and one above it, and the file test shows that a failed
 * write leaves the earlier file alone. The helpers read little-endian fields back and turn a
 * thrown SorvaneError into its message, so that a test can compare it as text.
 */
#include "platform/crypto/Crc32.h"
#include "platform/files/Files.h"
#include "SorvaneKit/Export/ZipStore.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// The top byte is widened to unsigned before its shift, so that it cannot run into the sign bit of
// int. The index is not checked; callers must stay within the archive.
std::uint32_t read32(const platform::Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t read16(const platform::Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Only SorvaneError is turned into text; another exception passes through and fails the test. The
// fallback text matches no expected message, so a missing throw shows up in the comparison.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const SorvaneError& e) {
        return e.message();
    }
    return "(no error)";
}

TEST(ZipStore, EmptyArchiveIsTheEndRecordAlone) {
    const platform::Bytes expected = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ZipStore::build({}), expected);
}

TEST(ZipStore, OneEntryByteForByte) {
    const platform::Bytes data = {'a', 'b', 'c'};
    const platform::Bytes zip = ZipStore::build({{"x.txt", data}});
    const std::uint32_t crc = platform::Crc32::checksum(data); // 0x352441C2
    ASSERT_EQ(crc, 0x352441C2u);
    const platform::Bytes expected = {
        // local header
        0x50, 0x4B, 0x03, 0x04, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00, 0xC2, 0x41, 0x24, 0x35,
        3, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 'x', '.', 't', 'x', 't', 'a', 'b', 'c',
        // central directory header
        0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00, 0xC2, 0x41, 0x24,
        0x35, 3, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x',
        '.', 't', 'x', 't',
        // end record: 1 entry, directory of 51 bytes at offset 38
        0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 51, 0, 0, 0, 38, 0, 0, 0, 0, 0};
    // 38 bytes of local header, name and data, 51 of directory and 22 of end record. Checking the
    // size first gives a shorter failure than the byte comparison.
    EXPECT_EQ(zip.size(), 111u);
    EXPECT_EQ(zip, expected);
}

TEST(ZipStore, SeveralEntriesPointAtTheirHeaders) {
    const std::string sheet = "<worksheet/>";
    // Named rather than temporary, because an entry only views its bytes and the list is built
    // from twice and read again below.
    const platform::Bytes none;
    const std::vector<ZipStore::Entry> entries = {
        {"[Content_Types].xml", platform::asBytes("<Types/>")},
        {"xl/worksheets/sheet1.xml", platform::asBytes(sheet)},
        {"empty", none},
        {"Größe·ü.txt", platform::asBytes("é")}, // UTF-8 name, stored as its bytes
    };
    const platform::Bytes zip = ZipStore::build(entries);
    EXPECT_EQ(ZipStore::build(entries), zip); // no clock, no randomness

    // The end record has a fixed 22 bytes and no comment after it, so it can be found by counting
    // back from the end.
    const std::size_t end = zip.size() - 22;
    ASSERT_EQ(read32(zip, end), 0x06054B50u);
    EXPECT_EQ(read16(zip, end + 8), entries.size());
    EXPECT_EQ(read16(zip, end + 10), entries.size());
    std::size_t central = read32(zip, end + 16);
    EXPECT_EQ(central + read32(zip, end + 12), end);
    // Two cursors move in step: local goes over headers, names and data from the start of the
    // archive, central over the directory. Both must land exactly on the boundaries given in the
    // end record, which rules out stray bytes between entries.
    std::size_t local = 0;
    for (const ZipStore::Entry& e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(read32(zip, central), 0x02014B50u);
        ASSERT_EQ(read32(zip, local), 0x04034B50u);
        // Offset 42 of a central header holds the position of the entry's local header.
        EXPECT_EQ(read32(zip, central + 42), local);
        EXPECT_EQ(read16(zip, local + 6), 0x0800);
        EXPECT_EQ(read16(zip, central + 8), 0x0800);
        EXPECT_EQ(read32(zip, local + 14), platform::Crc32::checksum(e.bytes));
        EXPECT_EQ(read32(zip, central + 16), platform::Crc32::checksum(e.bytes));
        EXPECT_EQ(read16(zip, local + 26), e.name.size());
        EXPECT_EQ(
            std::string(zip.begin() + static_cast<std::ptrdiff_t>(local + 30),
                        zip.begin() + static_cast<std::ptrdiff_t>(local + 30 + e.name.size())),
            e.name);
        const auto data = zip.begin() + static_cast<std::ptrdiff_t>(local + 30 + e.name.size());
        EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), data));
        local += 30 + e.name.size() + e.bytes.size();
        central += 46 + e.name.size();
    }
    EXPECT_EQ(local, read32(zip, end + 16));
    EXPECT_EQ(central, end);
}

TEST(ZipStore, Limits) {
    const std::vector<ZipStore::Entry> tooMany(65'536);
    EXPECT_EQ(failure([&] { ZipStore::build(tooMany); }), "Too many ZIP entries.");
    // Entries with no name and no data cost just their two headers, 30 + 46 = 76 bytes, so the
    // largest count still makes an archive of only about 5 MB.
    EXPECT_EQ(ZipStore::build(std::vector<ZipStore::Entry>(65'535)).size(),
              65'535u * (30 + 46) + 22);

    EXPECT_EQ(failure([] {
                  ZipStore::build({{std::string(65'536, 'n'), {}}});
              }),
              "Export exceeds the ZIP size limit.");
    // The name is counted twice because it stands in both the local and the central header.
    EXPECT_EQ(ZipStore::build({{std::string(65'535, 'n'), {}}}).size(), 30 + 46 + 2 * 65'535u + 22);

    // Sizes are checked before any byte is read or copied: two entries of
    // 2 GiB each over a reserved but untouched address range.
    const std::size_t half = std::size_t{1} << 31;
    // PROT_NONE makes any access to the region fault, so the test would crash if build read the
    // data before checking the sizes.
    void* region =
        ::mmap(nullptr, half, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const platform::ByteView big(static_cast<const std::uint8_t*>(region), half);
    // The first entry alone passes. With the second the body reaches 2 × (30 + 1 + 2^31) =
    // 4,294,967,358 bytes, just above the limit of 4,294,967,294.
    EXPECT_EQ(failure([&] {
                  ZipStore::build({{"a", big}, {"b", big}});
              }),
              "Export exceeds the ZIP size limit.");
    ::munmap(region, half);
}

TEST(ZipStore, WriteReplacesOnlyOnSuccess) {
    // mkdtemp replaces the X characters in place, so the string must be writable, and the folder
    // path can be taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "zip-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path target = folder / "table.xlsx";
    const platform::Bytes data = {1, 2, 3};
    ZipStore::write({{"a.bin", data}}, target);
    EXPECT_EQ(platform::files::readAll(target), ZipStore::build({{"a.bin", data}}));

    const std::vector<ZipStore::Entry> tooMany(65'536);
    EXPECT_THROW(ZipStore::write(tooMany, target), SorvaneError);
    // The file must still hold the first archive, since the second write failed in build.
    EXPECT_EQ(platform::files::readAll(target), ZipStore::build({{"a.bin", data}}));
    fs::remove_all(folder);
}

} // namespace
} // namespace sorvane
