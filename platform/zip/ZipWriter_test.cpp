/*
 * Checks the archives ZipWriter produces, byte by byte or field by field, and what it leaves on
 * disk when it fails. The fixture gives each test its own temporary folder; zip() runs a callback
 * on a writer, commits and reads the file back, while the failure tests drive a writer themselves
 * and then count the files in the folder. Offsets into the archive are written out as numbers,
 * based on a 30-byte local header, a 46-byte directory header and a 22-byte end record. The size
 * limit tests pass address ranges without read access, so data touched before the check would
 * crash the test.
 */
#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"
#include "platform/files/Files.h"
#include "platform/zip/ZipWriter.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>
#include <sys/resource.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::uint32_t read32(const Bytes& b, std::size_t at) {
    return loadLittle32(b.data() + at);
}
std::uint16_t read16(const Bytes& b, std::size_t at) {
    return loadLittle16(b.data() + at);
}

// Catches ZipLimitError alone. Another exception type passes through and fails the test, and a
// call that succeeds returns a text that matches no expected message.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZipLimitError& e) {
        return e.what();
    }
    return "(no error)";
}

// An address range of `size` bytes that must never be read: any read faults.
class Unreadable {
public:
    // PROT_NONE with MAP_NORESERVE claims addresses but no memory, so ranges of about 4 GiB cost
    // next to nothing. The mapping can still fail, so ok() has to be checked before bytes() is
    // used.
    explicit Unreadable(std::size_t size) : size_(size) {
        region_ =
            ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~Unreadable() {
        if (region_ != MAP_FAILED)
            ::munmap(region_, size_);
    }
    bool ok() const { return region_ != MAP_FAILED; }
    ByteView bytes() const { return {static_cast<const std::uint8_t*>(region_), size_}; }

private:
    void* region_;
    std::size_t size_;
};

using Entries = std::vector<std::pair<std::string, Bytes>>;

// Every entry's local header, data and directory header, in order, and the
// end record that points at the directory.
void expectEntries(const Bytes& archive, const Entries& entries) {
    // The end record carries no comment, so it is exactly the last 22 bytes.
    const std::size_t end = archive.size() - 22;
    ASSERT_EQ(read32(archive, end), 0x06054B50u);
    EXPECT_EQ(read16(archive, end + 8), entries.size());
    EXPECT_EQ(read16(archive, end + 10), entries.size());
    // Two cursors walk the archive in step: `central` through the directory headers, `local`
    // through the local headers and data.
    std::size_t central = read32(archive, end + 16);
    EXPECT_EQ(central + read32(archive, end + 12), end);
    std::size_t local = 0;
    for (const auto& [name, data] : entries) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read32(archive, central), 0x02014B50u);
        ASSERT_EQ(read32(archive, local), 0x04034B50u);
        // The directory header stores its entry's local header offset at 42.
        EXPECT_EQ(read32(archive, central + 42), local);
        // The UTF-8 names flag, so this helper fits only archives written with the default
        // options.
        EXPECT_EQ(read16(archive, local + 6), 0x0800);
        EXPECT_EQ(read16(archive, central + 8), 0x0800);
        // The directory header has an extra 16-bit "made by" version ahead of these fields, which
        // puts them 2 bytes later: 16, 20 and 24.
        for (const std::size_t field : {14u, 18u, 22u}) // checksum, both sizes
            EXPECT_EQ(read32(archive, local + field), read32(archive, central + field + 2));
        EXPECT_EQ(read32(archive, local + 14), Crc32::checksum(data));
        EXPECT_EQ(read32(archive, local + 22), data.size());
        EXPECT_EQ(read16(archive, local + 26), name.size());
        // No padding field is expected, which is why the data offsets below leave out the extra
        // length; aligned entries need their own check.
        EXPECT_EQ(read16(archive, local + 28), 0u);
        const auto at = [&](std::size_t offset) {
            return archive.begin() + static_cast<std::ptrdiff_t>(offset);
        };
        EXPECT_EQ(std::string(at(local + 30), at(local + 30 + name.size())), name);
        EXPECT_EQ(std::string(at(central + 46), at(central + 46 + name.size())), name);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), at(local + 30 + name.size())));
        local += 30 + name.size() + data.size();
        central += 46 + name.size();
    }
    // The last entry must end where the directory begins, and the directory where the end record
    // begins, so there are no stray bytes in between.
    EXPECT_EQ(local, read32(archive, end + 16));
    EXPECT_EQ(central, end);
}

class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the XXXXXX in place, so `pattern` holds the real folder name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "zip-writer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The archive `fill` writes, committed and read back.
    Bytes zip(const std::function<void(ZipWriter&)>& fill, ZipWriter::Options options = {}) {
        // The name is the same on each call, so a later archive replaces the earlier one and at
        // most one archive.zip counts in fileCount().
        const fs::path file = folder_ / "archive.zip";
        ZipWriter writer(file, options);
        fill(writer);
        writer.commit();
        return files::readAll(file);
    }

    std::size_t fileCount() const {
        // Counts the folder's direct entries, so a temporary file left in it would raise the
        // number.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
};

TEST_F(ZipWriterTest, EmptyArchiveIsTheEndRecordAlone) {
    // The 4-byte signature and 18 zeros: no entries, and a directory of size 0 at offset 0.
    const Bytes expected = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                            0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(zip([](ZipWriter&) {}), expected);
}

TEST_F(ZipWriterTest, OneEntryByteForByteWholeOrInPieces) {
    const Bytes data = {'a', 'b', 'c'};
    // Confirms the checksum that is written by hand into both headers below, low byte first as C2
    // 41 24 35.
    ASSERT_EQ(Crc32::checksum(data), 0x352441C2u);
    const Bytes expected = {
        // local header
        0x50, 0x4B, 0x03, 0x04, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00, 0xC2, 0x41, 0x24, 0x35,
        3, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 'x', '.', 't', 'x', 't', 'a', 'b', 'c',
        // central directory header
        0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00, 0xC2, 0x41, 0x24,
        0x35, 3, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x',
        '.', 't', 'x', 't',
        // end record: 1 entry, directory of 51 bytes at offset 38
        0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 51, 0, 0, 0, 38, 0, 0, 0, 0, 0};
    // Guards the table itself: 30 + 5 + 3 = 38 bytes of local entry, 46 + 5 = 51 of directory and
    // 22 of end record.
    ASSERT_EQ(expected.size(), 111u);

    const std::pair<const char*, std::function<void(ZipWriter&)>> ways[] = {
        {"whole",
         [&](ZipWriter& z) {
             z.add("x.txt", data);
         }},
        {"pieces",
         [](ZipWriter& z) {
             z.beginEntry("x.txt");
             z.write(std::string_view("a"));
             // An empty piece must change neither the checksum nor the size.
             z.write(std::string_view(""));
             z.write(std::string_view("bc"));
             z.endEntry();
         }},
        {"left open", // commit() ends the entry
         [](ZipWriter& z) {
             z.beginEntry("x.txt");
             z.write(std::string_view("abc"));
         }},
    };
    for (const auto& [way, fill] : ways)
        EXPECT_EQ(zip(fill), expected) << way;
}

TEST_F(ZipWriterTest, EntriesPointAtTheirHeadersWhateverThePieces) {
    // A large entry streamed in uneven pieces crosses the write buffer many
    // times, so its header is patched in the file, not in memory.
    std::mt19937 random(7);
    // More than eleven times the writer's 256 KiB buffer. The generator's fixed seed makes the
    // content the same on each run.
    Bytes large(3'000'000);
    for (auto& b : large)
        b = static_cast<std::uint8_t>(random());
    const Bytes none;
    const Entries entries = {
        {"[Content_Types].xml", Bytes{'<', 'T', '/', '>'}},
        {"xl/worksheets/sheet1.xml", large},
        {"empty", none},
        {"Größe·ü.txt", Bytes{0xC3, 0xA9}}, // UTF-8 name, stored as its bytes
        {"after", Bytes(300'000, 'z')},
    };
    const auto fill = [&](ZipWriter& z) {
        for (const auto& [name, data] : entries) {
            if (data.size() < 1000) {
                z.add(name, data);
                continue;
            }
            z.beginEntry(name);
            std::size_t at = 0;
            // Steps grow as 1, 4, 13, 40 and so on up to 265,720; the next, 797,161, wraps to
            // 397,161. Pieces therefore fall on both sides of the 262,144-byte buffer capacity, so
            // some are gathered and others go straight to the file.
            for (std::size_t step = 1; at < data.size(); step = step * 3 + 1) {
                const std::size_t n = std::min(step % 400'000, data.size() - at);
                z.write(ByteView(data).subspan(at, n));
                at += n;
            }
            z.endEntry();
        }
    };
    const Bytes archive = zip(fill);
    EXPECT_EQ(zip(fill), archive); // no clock, no randomness

    expectEntries(archive, entries);
}

TEST_F(ZipWriterTest, FailedWriteMidwayLeavesNothing) {
    const fs::path target = folder_ / "big.zip";
    files::writeAtomically(target, std::string_view("old"));
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // 3 MiB, against the 10,000,000 bytes the loop tries to write, so the failure comes partway
    // through the entry. Only the soft limit is lowered, which lets the process raise it again
    // afterwards.
    small.rlim_cur = 3 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message = "(no error)";
    // The message is kept and compared later, so the saved limit is back in place before anything
    // is asserted. Leaving the block also destroys the writer, which has to happen before the
    // files are counted.
    try {
        ZipWriter writer(target);
        writer.beginEntry("sheet.xml");
        const Bytes piece(100'000, 'x');
        for (int i = 0; i < 100; ++i)
            writer.write(piece);
        writer.commit();
    } catch (const PlatformError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message, "Could not write “" + target.string() + "”: File too large");
    EXPECT_EQ(files::readAll(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(fileCount(), 1u); // no temporary left behind
}

// Traced through padding(): “a.usda” has 30 + 6 + 4 = 40 bytes before its data, so 24 zeros bring
// it to 64. “b” follows at 74 and ends at 106. “textures/c.png” would start its data at 154 and
// gets 3,942 zeros to reach 4096. “d” would start at 4141 and gets 19 to reach 4160, a multiple of
// 64.
TEST_F(ZipWriterTest, AlignedEntriesStartOnTheirBoundary) {
    const std::string text = "#usda 1.0\n";
    const Bytes archive = zip(
        [&](ZipWriter& z) {
            z.add("a.usda", asBytes(text), 64);
            z.add("b", asBytes("x")); // unaligned: no extra field
            z.add("textures/c.png", asBytes(text), 4096);
            z.add("d", asBytes(text), 64);
        },
        {.utf8Names = false});

    std::size_t local = 0;
    for (const auto& [name, alignment] : std::vector<std::pair<std::string, std::size_t>>{
             {"a.usda", 64}, {"b", 1}, {"textures/c.png", 4096}, {"d", 64}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read32(archive, local), 0x04034B50u);
        EXPECT_EQ(read16(archive, local + 6), 0u); // names not flagged UTF-8
        const std::size_t extra = read16(archive, local + 28);
        const std::size_t data = local + 30 + name.size() + extra;
        EXPECT_EQ(data % alignment, 0u);
        if (alignment == 1) {
            EXPECT_EQ(extra, 0u);
        } else {
            const std::size_t padding = local + 30 + name.size();
            // The padding field starts with its ID and the length of what follows, 4 bytes that
            // the extra length includes and the field's own length does not.
            EXPECT_EQ(read16(archive, padding), 0x1986u);
            EXPECT_EQ(read16(archive, padding + 2), extra - 4);
            // The padding must be the smallest that works; a full extra `alignment` of zeros would
            // also align the data but waste space.
            EXPECT_LT(extra - 4, alignment);
            for (std::size_t i = padding + 4; i < data; ++i)
                ASSERT_EQ(archive[i], 0) << i;
        }
        // Moves past the data by the size in the local header, which holds because the entries are
        // stored and the size has been patched in.
        local = data + read32(archive, local + 22);
    }
    // The directory's headers carry no extra field.
    EXPECT_EQ(read16(archive, local + 30), 0u);
    EXPECT_EQ(read16(archive, local + 8), 0u);
}

TEST_F(ZipWriterTest, EntryCountLimit) {
    // Exactly 65,535 entries, the most a 16-bit count can hold, must still succeed. Empty names
    // and data keep each entry to its two headers, and show that the writer accepts repeated
    // names.
    const Bytes full = zip([](ZipWriter& z) {
        for (std::size_t i = 0; i < ZipWriter::maximumEntries; ++i)
            z.add("", {});
    });
    EXPECT_EQ(full.size(), 65'535u * (30 + 46) + 22);

    const std::pair<const char*, std::function<void(ZipWriter&)>> extra[] = {
        {"add",
         [](ZipWriter& z) {
             z.add("", {});
         }},
        {"beginEntry",
         [](ZipWriter& z) {
             z.beginEntry("");
         }},
    };
    for (const auto& [way, call] : extra) {
        SCOPED_TRACE(way);
        const fs::path target = folder_ / "many.zip";
        // The writer lives inside the callback, so it is already destroyed when the destination
        // and the folder are examined.
        EXPECT_EQ(failure([&] {
                      ZipWriter writer(target);
                      for (std::size_t i = 0; i < ZipWriter::maximumEntries; ++i)
                          writer.add("", {});
                      call(writer);
                      writer.commit();
                  }),
                  "Too many ZIP entries.");
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(fileCount(), 1u); // archive.zip; no temporary left behind
}

TEST_F(ZipWriterTest, SizeLimitIsCheckedBeforeTheDataIsRead) {
    // The longest name a 16-bit length can hold. It appears twice, in the local header and in the
    // directory header; one byte more is refused in the cases below.
    EXPECT_EQ(zip([](ZipWriter& z) { z.add(std::string(65'535, 'n'), {}); }).size(),
              30 + 46 + 2 * 65'535u + 22);

    // Header, data and directory header of one entry named "a" must stay
    // within 0xFFFFFFFE bytes; one byte more is refused without reading any.
    const std::size_t overLimit = 0xFFFFFFFEu - (30 + 1 + 46 + 1) + 1;
    const Unreadable big(overLimit);
    const Unreadable huge(std::size_t{1} << 32);
    ASSERT_TRUE(big.ok() && huge.ok());
    const std::pair<const char*, std::function<void(ZipWriter&)>> cases[] = {
        {"long name",
         [](ZipWriter& z) {
             z.add(std::string(65'536, 'n'), {});
         }},
        {"long name streamed",
         [](ZipWriter& z) {
             z.beginEntry(std::string(65'536, 'n'));
         }},
        {"4 GiB entry",
         [&](ZipWriter& z) {
             z.add("a", huge.bytes());
         }},
        {"one byte over",
         [&](ZipWriter& z) {
             z.add("a", big.bytes());
         }},
        {"one byte over streamed",
         [&](ZipWriter& z) {
             // The header alone passes the check in beginEntry(). write() then has to refuse the
             // piece, with the 31 header bytes already counted in the archive's offset.
             z.beginEntry("a");
             z.write(big.bytes());
         }},
        {"one byte over after a small entry",
         [&](ZipWriter& z) {
             // The empty entry “b” uses 31 bytes of body and 47 of directory. Taking the same 78
             // bytes off the data puts the total one byte over again, which shows that the
             // directory of earlier entries is counted.
             z.add("b", {});
             z.add("a", big.bytes().subspan(30 + 1 + 46 + 1));
         }},
    };
    const fs::path target = folder_ / "big.zip";
    // An existing file at the destination must survive each refused archive unchanged.
    files::writeAtomically(target, std::string_view("old"));
    for (const auto& [what, call] : cases) {
        EXPECT_EQ(failure([&] {
                      ZipWriter writer(target);
                      call(writer);
                      writer.commit();
                  }),
                  "Export exceeds the ZIP size limit.")
            << what;
        EXPECT_EQ(files::readAll(target), (Bytes{'o', 'l', 'd'})) << what;
    }
    EXPECT_EQ(fileCount(), 2u); // archive.zip and big.zip; no temporaries
}

} // namespace
} // namespace platform
