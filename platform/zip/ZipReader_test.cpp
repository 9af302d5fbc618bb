/*
 * Checks ZipReader from two sides: intact archives must give back their contents, and damaged ones
 * must fail with a message that names the fault. The intact ones come from ZipWriter, which stores
 * entries and fills in the local headers, and from archiveOf(), which lays out by hand a form
 * ZipWriter does not produce. The damage test applies each mutation to a fresh copy of one good
 * archive, so the cases do not affect each other. Several mutations address bytes by position, so
 * a change to archiveOf()'s layout or to the parts given to it can move the damage elsewhere.
 */
#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"
#include "platform/files/Files.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// `data` is the plain content in either case; `deflate` decides whether archiveOf() compresses it
// before writing.
struct Part {
    std::string name;
    Bytes data;
    bool deflate = false;
};

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Compresses in a single deflate() call, which works because deflateBound() sizes the output for
// the worst case beforehand.
Bytes deflated(const Bytes& data) {
    z_stream z{};
    // Negative window bits leave out the zlib header and trailer: a ZIP entry holds the bare
    // deflate stream and keeps its checksum in the ZIP records.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An archive as other tools write it: deflated entries, and the sizes in the
// local headers left 0 (they follow the data there), as streaming writers do.
Bytes archiveOf(const std::vector<Part>& parts) {
    Bytes out;
    Bytes directory;
    // Low byte first, as ZIP requires; put32 builds on it, so 0x04034B50 comes out as 50 4B 03 04.
    const auto put16 = [](Bytes& b, std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](Bytes& b, std::uint32_t v) {
        put16(b, static_cast<std::uint16_t>(v));
        put16(b, static_cast<std::uint16_t>(v >> 16));
    };
    for (const Part& p : parts) {
        const Bytes stored = p.deflate ? deflated(p.data) : p.data;
        // Taken before the local header is appended, because the directory must point at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t method = p.deflate ? 8 : 0;
        // The checksum covers the plain data, not the deflated bytes, so a reader can verify it
        // only after inflating.
        const std::uint32_t crc = Crc32::checksum(p.data);
        put32(out, 0x04034B50u);
        put16(out, 20);
        put16(out, 0x0008); // sizes in a data descriptor
        put16(out, method);
        put32(out, 0);
        // Checksum, compressed size and size. A reader that took them from here would see an empty
        // entry.
        for (int i = 0; i < 3; ++i)
            put32(out, 0);
        put16(out, static_cast<std::uint16_t>(p.name.size()));
        put16(out, 0);
        out.insert(out.end(), p.name.begin(), p.name.end());
        out.insert(out.end(), stored.begin(), stored.end());
        // The data descriptor: signature, checksum, compressed size and size, 16 bytes between
        // this entry's data and the next header.
        put32(out, 0x08074B50u);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(stored.size()));
        put32(out, static_cast<std::uint32_t>(p.data.size()));

        put32(directory, 0x02014B50u);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0008);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(stored.size()));
        put32(directory, static_cast<std::uint32_t>(p.data.size()));
        put16(directory, static_cast<std::uint16_t>(p.name.size()));
        // Extra field length, comment length, disk number and internal attributes; the 32-bit zero
        // after them is the external attributes.
        for (int i = 0; i < 4; ++i)
            put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), p.name.begin(), p.name.end());
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(parts.size()));
    put16(out, static_cast<std::uint16_t>(parts.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Repeats every 13 bytes (0, 7, 1, 8, 2, ...), so it deflates to far less than its size and a
// misplaced byte shows up.
Bytes pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 7) % 13);
    return b;
}

// The process ID in the file name keeps test runs in parallel processes from sharing a file.
TEST(ZipReader, ReadsStoredAndDeflatedEntries) {
    // Our own writer's archives.
    const fs::path file = fs::temp_directory_path() / ("zip-reader-" + std::to_string(::getpid()));
    {
        ZipWriter writer(file);
        writer.add("metadata", asBytes("{\"w\":1}"));
        writer.add("rgbd/0.depth", pattern(5000));
        writer.add("empty", ByteView());
        writer.commit();
    }
    const Bytes ours = files::readAll(file);
    fs::remove(file);
    const ZipReader fromWriter(ours);
    ASSERT_EQ(fromWriter.entries().size(), 3u);
    EXPECT_EQ(fromWriter.read(*fromWriter.find("metadata"), 100), text("{\"w\":1}"));
    // The limit equals the entry's size, so this also pins down that the limit is inclusive; the
    // empty entry does the same with 0.
    EXPECT_EQ(fromWriter.read(*fromWriter.find("rgbd/0.depth"), 5000), pattern(5000));
    EXPECT_EQ(fromWriter.read(*fromWriter.find("empty"), 0), Bytes());
    EXPECT_EQ(fromWriter.find("rgbd/1.depth"), nullptr);

    // Deflated, with data descriptors, as other tools write.
    const Bytes theirs = archiveOf({{"a.txt", text("hello hello hello hello"), true},
                                    {"big", pattern(300'000), true},
                                    {"plain", text("as it is"), false},
                                    {"nothing", Bytes(), true}});
    EXPECT_TRUE(ZipReader::looksLikeZip(theirs));
    const ZipReader reader(theirs);
    EXPECT_EQ(reader.read(*reader.find("a.txt"), 100), text("hello hello hello hello"));
    EXPECT_EQ(reader.read(*reader.find("big"), 300'000), pattern(300'000));
    EXPECT_EQ(reader.read(*reader.find("plain"), 100), text("as it is"));
    // Deflating nothing still gives a short stream, so this entry has a compressed size above zero
    // and a size of zero.
    EXPECT_EQ(reader.read(*reader.find("nothing"), 100), Bytes());
}

TEST(ZipReader, RefusesDamageWithTheFaultAndTheEntry) {
    const Bytes good = archiveOf({{"a.txt", pattern(2000), true}, {"b", pattern(64), false}});
    struct Case {
        const char* expected;
        std::function<void(Bytes&)> damage;
        std::uint64_t limit = 1'000'000;
    };
    const std::vector<Case> cases{
        {"no directory",
         [](Bytes& b) {
             // Cuts off the end record, which is what leads to the directory.
             b.resize(b.size() / 2);
         }},
        {"too short",
         [](Bytes& b) {
             // Fewer bytes than the 22 of an end record.
             b.resize(10);
         }},
        {"“b” is damaged (its checksum",
         [](Bytes& b) {
             // With c the deflated size of “a.txt”, the archive has 282 + c bytes and b's data
             // fills offsets 82 + c to 145 + c. The flipped bit is at 121 + c/2, which is inside
             // that data while c is at most 78. As “b” is stored, only its checksum can reveal the
             // change.
             b[b.size() / 2 - 20] ^= 1;
         }},
        {"“a.txt” is damaged (its compressed data",
         [](Bytes& b) {
             // The local header and name take 30 + 5 = 35 bytes, so the damage starts at the sixth
             // byte of the deflate stream and leaves the header intact.
             for (std::size_t i = 40; i < 60; ++i)
                 b[i] = 0xFF;
         }},
        {"“a.txt” is too large (2000 bytes; at most 100)", [](Bytes&) {}, 100},
        {"“a.txt” uses compression method 12",
         [](Bytes& b) {
             // The directory offset is at 16 in the 22-byte end record, hence 6 bytes before the
             // end of the archive. The method is at offset 10 of a directory header, and the first
             // header belongs to “a.txt”.
             const std::size_t directory = loadLittle32(b.data() + b.size() - 6);
             storeLittle16(12, b.data() + directory + 10);
         }},
        {"directory lies outside",
         [](Bytes& b) {
             storeLittle32(0xFFFFFFF0u, b.data() + b.size() - 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Bytes bytes = good;
        c.damage(bytes);
        // Construction and reading share one try block, because some faults appear while the
        // directory is parsed and others when an entry is read.
        try {
            const ZipReader reader(bytes);
            for (const ZipReader::Entry& entry : reader.entries())
                reader.read(entry, c.limit);
            // Reached only if nothing was thrown, which means the damage went unnoticed.
            ADD_FAILURE() << "read";
        } catch (const PlatformError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(ZipReader::looksLikeZip(text("just text")));
}

} // namespace
} // namespace platform
