/*
 * Checks the archive format byte by byte, the round trip through writing and reading, and the
 * exact message for each kind of refusal. The helpers build archives and read their length fields
 * independently of the code under test, so an error shared by writer and reader would still be
 * noticed. Failure tests also look at what is left on disk: no partial file, an old destination
 * unchanged, no house.json from a refused archive. The codec tests at the end need no files and
 * call encode and decode directly.
 */
#include "platform/base/PlatformError.h"
#include "platform/crypto/Sha256.h"
#include "platform/crypto/Uuid.h"
#include "platform/json/JsonReader.h"
#include "VantrelKit/HouseFiles/HouseArchive.h"
#include "VantrelKit/Models/HouseError.h"
#include "VantrelKit/Models/TestHouses.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using platform::Bytes;
using testing::sampleHouse;

// Spelled out again instead of shared with the implementation, so a changed wording there fails a
// test.
const std::string notAnArchive = "Choose a Nestorvale .nestorvale file.";
const std::string incompleteOrTooLarge = "This house file is incomplete or too large.";
const std::string integrityFailed = "This house file failed its integrity check.";
const std::string videoMissing =
    "The reference video is missing or exceeds 4 GB. The house was not exported.";

// A file that cannot be opened reads as empty, so existence has to be checked separately where it
// matters.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, platform::ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A linear congruential generator with a fixed seed: the content is the same on every run but
// varies along the file, so swapped or missing blocks show up. The top byte is used because the
// low bits of such a generator repeat quickly.
Bytes videoBytes(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Goes from the highest byte down, shifting as it goes. The bytes 01 02 followed by six zeros give
// 2 * 256 + 1 = 513.
std::uint64_t little64(const Bytes& bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | bytes[at + i];
    return v;
}

void putLittle64(Bytes& bytes, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An archive assembled by hand: the header announces exactly these parts and
// the digest is correct, so only the content decides the outcome.
Bytes assemble(std::string_view json, const Bytes& video) {
    Bytes out(HouseArchive::magic.begin(), HouseArchive::magic.end());
    // Extends the 13 bytes of magic by 16 zero bytes, the room for the two lengths.
    out.resize(29);
    putLittle64(out, 13, json.size());
    putLittle64(out, 21, video.size());
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), video.begin(), video.end());
    platform::Sha256 sha;
    sha.update(platform::asBytes(json));
    sha.update(video);
    const auto digest = sha.finish();
    out.insert(out.end(), digest.begin(), digest.end());
    return out;
}

// An empty result means that no HouseError was thrown. Other exceptions, such as PlatformError,
// are not caught here.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
        return "";
    } catch (const HouseError& e) {
        return e.what();
    }
}

// Looks at the folder's own entries and not into subfolders, which is enough because the archives
// are written directly into it.
bool hasPartialFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".partial")
            return true;
    return false;
}

class HouseArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random part keeps tests that run at the same time out of each other's folders.
        dir = fs::temp_directory_path() / ("house-archive-" + platform::Uuid::random().text());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(HouseArchiveTest, ByteLayoutAndRoundTripWithVideo) {
    const HouseDocument house = sampleHouse();
    // Two whole blocks and a partial one.
    const Bytes video = videoBytes(2 * HouseArchive::copyChunk + 12345);
    writeFile(dir / "source.mov", video);

    HouseArchive::write(house, dir / "source.mov", dir / "house.nestorvale");

    const Bytes file = readFile(dir / "house.nestorvale");
    const std::string json = HouseArchive::encode(house);
    // The fixed parts add up to 61 bytes: 29 of header and 32 of digest.
    ASSERT_EQ(file.size(), 61 + json.size() + video.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 13), "NESTORVALE01\n");
    EXPECT_EQ(little64(file, 13), json.size());
    EXPECT_EQ(little64(file, 21), video.size());
    EXPECT_EQ(std::string(file.begin() + 29, file.begin() + 29 + json.size()), json);
    EXPECT_TRUE(std::equal(video.begin(), video.end(), file.begin() + 29 + json.size()));
    // The digest covers the JSON followed by the video; the header is not part of it.
    Bytes hashed(json.begin(), json.end());
    hashed.insert(hashed.end(), video.begin(), video.end());
    const auto digest = platform::Sha256::of(hashed);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), file.end() - 32));
    EXPECT_FALSE(hasPartialFile(dir));

    // Neither of the two folder levels exists yet, so reading has to create both.
    const fs::path out = dir / "unpacked" / "nested";
    const HouseDocument back = HouseArchive::read(dir / "house.nestorvale", out);
    EXPECT_EQ(back, house);
    EXPECT_EQ(readFile(out / "house.json"), Bytes(json.begin(), json.end()));
    EXPECT_EQ(readFile(out / "reference.mov"), video);
}

TEST_F(HouseArchiveTest, HouseWithoutVideo) {
    const HouseDocument house = sampleHouse(false);
    HouseArchive::write(house, std::nullopt, dir / "a.nestorvale");

    const Bytes file = readFile(dir / "a.nestorvale");
    const std::string json = HouseArchive::encode(house);
    ASSERT_EQ(file.size(), 61 + json.size());
    EXPECT_EQ(little64(file, 21), 0u);
    const auto digest = platform::Sha256::of(platform::asBytes(json));
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), file.end() - 32));

    EXPECT_EQ(HouseArchive::read(dir / "a.nestorvale", dir / "out"), house);
    EXPECT_TRUE(fs::exists(dir / "out" / "house.json"));
    EXPECT_FALSE(fs::exists(dir / "out" / "reference.mov"));

    // An empty video file means no video as well.
    writeFile(dir / "empty.mov", Bytes{});
    HouseArchive::write(house, dir / "empty.mov", dir / "b.nestorvale");
    // Comparing whole files also shows that an archive depends on its content alone and carries no
    // time or random value.
    EXPECT_EQ(readFile(dir / "b.nestorvale"), file);
}

TEST_F(HouseArchiveTest, ReplacesAnExistingArchive) {
    HouseDocument first = sampleHouse(false);
    HouseArchive::write(first, std::nullopt, dir / "a.nestorvale");
    HouseDocument second = first;
    second.name = "Renamed house";
    HouseArchive::write(second, std::nullopt, dir / "a.nestorvale");
    // The name tells the two archives apart, so finding the second one proves that the first was
    // replaced.
    EXPECT_EQ(HouseArchive::read(dir / "a.nestorvale", dir / "out").name, "Renamed house");
    EXPECT_FALSE(hasPartialFile(dir));
}

TEST_F(HouseArchiveTest, FailedWritesLeaveNothingBehind) {
    writeFile(dir / "video.mov", videoBytes(1000));
    writeFile(dir / "empty.mov", Bytes{});
    // Paired below with a proper video, so that the empty name is the only thing wrong in that
    // case.
    HouseDocument invalid = sampleHouse();
    invalid.name.clear();
    struct Case {
        const char* what;
        HouseDocument house;
        std::optional<fs::path> video;
        std::string message;
    };
    // The missing file and the folder fail in the same way as no video at all, because a size that
    // cannot be read counts as 0.
    const Case cases[] = {
        {"frames without a video", sampleHouse(), std::nullopt, videoMissing},
        {"frames with a missing video file", sampleHouse(), dir / "nowhere.mov", videoMissing},
        {"frames with an empty video file", sampleHouse(), dir / "empty.mov", videoMissing},
        {"frames with a folder as video", sampleHouse(), dir, videoMissing},
        {"a video without frames", sampleHouse(false), dir / "video.mov", videoMissing},
        {"an invalid house", invalid, dir / "video.mov",
         "The house contains invalid or duplicate records."},
    };
    const Bytes old{'o', 'l', 'd'};
    // Each case runs twice, once without a destination file and once over an existing one, since a
    // failure must neither create the first nor touch the second.
    for (const Case& c : cases) {
        // Clears what an earlier failing case might have left, so that one failure does not spread
        // to the next case.
        fs::remove(dir / "fresh.nestorvale");
        EXPECT_EQ(
            messageOf([&] { HouseArchive::write(c.house, c.video, dir / "fresh.nestorvale"); }),
            c.message)
            << c.what;
        EXPECT_FALSE(fs::exists(dir / "fresh.nestorvale")) << c.what;

        writeFile(dir / "old.nestorvale", old);
        EXPECT_EQ(messageOf([&] { HouseArchive::write(c.house, c.video, dir / "old.nestorvale"); }),
                  c.message)
            << c.what;
        EXPECT_EQ(readFile(dir / "old.nestorvale"), old) << c.what;
        EXPECT_FALSE(hasPartialFile(dir)) << c.what;
    }
}

TEST_F(HouseArchiveTest, VideoThatChangesDuringExport) {
    // Kernel attribute files report a size of one page but hold a few bytes:
    // the copy sees fewer bytes than measured, as with a file cut short.
    const fs::path shrinking = "/sys/devices/system/cpu/online";
    std::error_code error;
    // The test needs a measured size larger than the real content. If the file does not exist,
    // file_size returns its error value, which differs from 4096 and skips the test as well.
    if (fs::file_size(shrinking, error) != 4096 || readFile(shrinking).size() >= 4096)
        GTEST_SKIP() << "no kernel attribute file to stand in for a changing video";
    writeFile(dir / "old.nestorvale", Bytes{'o', 'l', 'd'});
    // The measured 4096 bytes satisfy the check against the camera frames, so the refusal comes
    // from the copy, which ends after far fewer bytes.
    EXPECT_EQ(
        messageOf([&] { HouseArchive::write(sampleHouse(), shrinking, dir / "old.nestorvale"); }),
        "The reference video changed during export. Try again.");
    EXPECT_EQ(readFile(dir / "old.nestorvale"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(hasPartialFile(dir));
}

TEST_F(HouseArchiveTest, WriteIntoAMissingFolderFailsWithThePlatformError) {
    // A house without video passes all earlier checks, which leaves the output as the thing that
    // fails. Unlike reading, writing does not create the folder.
    EXPECT_THROW(HouseArchive::write(sampleHouse(false), std::nullopt, dir / "no" / "a.nestorvale"),
                 platform::PlatformError);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(HouseArchiveTest, HostileArchivesAreRefused) {
    const HouseDocument house = sampleHouse();
    const Bytes video = videoBytes(3000);
    writeFile(dir / "video.mov", video);
    HouseArchive::write(house, dir / "video.mov", dir / "good.nestorvale");
    const Bytes good = readFile(dir / "good.nestorvale");
    const std::string json = HouseArchive::encode(house);
    const std::size_t j = json.size();
    // Offsets of the parts in the good archive: JSON from 29, then the video, then the digest in
    // the last 32 bytes.
    const std::size_t videoAt = 29 + j;
    const std::size_t digestAt = videoAt + video.size();

    // Asks decode itself for the expected text, so the cases check that reading passes the
    // parser's message on, whatever its wording.
    auto parseMessage = [](std::string_view text) {
        return messageOf([&] { HouseArchive::decode(text); });
    };
    auto truncated = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + size);
    };
    // Flips the lowest bit of one byte. At offset 29 this turns the opening brace 0x7B into 0x7A,
    // the letter z, which the case for damaged syntax relies on.
    auto flipped = [&](std::size_t at) {
        Bytes b = good;
        b[at] ^= 0x01;
        return b;
    };
    // Changes the announced lengths but not the data. If their sum stays the same, the archive
    // passes the size check and fails only at a later step.
    auto withLengths = [&](std::uint64_t jsonLength, std::uint64_t videoLength) {
        Bytes b = good;
        putLittle64(b, 13, jsonLength);
        putLittle64(b, 21, videoLength);
        return b;
    };
    Bytes extended = good;
    extended.push_back(0);
    Bytes version02 = good;
    // Positions 10 and 11 hold the two version digits, right before the line feed at 12.
    version02[10] = '0';
    version02[11] = '2';
    // Flipping the first letter turns T into U. The JSON and the house stay valid, so only the
    // digest can notice the change.
    const std::size_t nameAt = json.find("Test house");
    HouseDocument noFrames = house;
    noFrames.videoFrames.clear();

    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // The cases roughly follow the order of the checks in read: magic, lengths, JSON, digest, then
    // archives whose digest is correct but whose content is not. With the largest lengths a plain
    // sum would wrap around, so the separate limits have to refuse them. With no JSON announced,
    // its length is moved to the video to get past the size check.
    const Case cases[] = {
        {"empty file", Bytes{}, notAnArchive},
        {"28 bytes", truncated(28), notAnArchive},
        {"magic version 02", version02, notAnArchive},
        {"magic without line feed", flipped(12), notAnArchive},
        {"header only", truncated(29), incompleteOrTooLarge},
        {"cut in the JSON", truncated(29 + j / 2), incompleteOrTooLarge},
        {"cut in the video", truncated(videoAt + 1000), incompleteOrTooLarge},
        {"cut in the digest", truncated(digestAt + 31), incompleteOrTooLarge},
        {"one byte appended", extended, incompleteOrTooLarge},
        {"JSON of 160,000,001 bytes", withLengths(160'000'001, video.size()), incompleteOrTooLarge},
        {"video of 4,000,000,001 bytes", withLengths(j, 4'000'000'001), incompleteOrTooLarge},
        {"largest lengths", withLengths(~0ull, ~0ull), incompleteOrTooLarge},
        {"lengths beyond the file", withLengths(j, video.size() + 1), incompleteOrTooLarge},
        {"JSON announced one byte longer", withLengths(j + 1, video.size() - 1),
         parseMessage(std::string_view(reinterpret_cast<const char*>(good.data()) + 29, j + 1))},
        {"JSON announced one byte shorter", withLengths(j - 1, video.size() + 1),
         parseMessage(std::string_view(json).substr(0, j - 1))},
        {"no JSON", withLengths(0, j + video.size()), "House data is incomplete."},
        {"JSON syntax damaged", flipped(29), parseMessage("z" + json.substr(1))},
        {"name damaged", flipped(29 + nameAt), integrityFailed},
        {"video byte flipped", flipped(videoAt + 1500), integrityFailed},
        {"last video byte flipped", flipped(digestAt - 1), integrityFailed},
        {"digest byte flipped", flipped(digestAt + 7), integrityFailed},
        {"frames but no video", assemble(json, Bytes{}), "Video and camera records do not match."},
        {"video but no frames", assemble(HouseArchive::encode(noFrames), video),
         "Video and camera records do not match."},
        {"invalid house with a correct digest",
         assemble(std::string(json).replace(nameAt, 10, ""), video),
         "The house contains invalid or duplicate records."},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path file = dir / ("case" + std::to_string(n) + ".nestorvale");
        // Each case unpacks into its own folder, so the check for house.json cannot be affected by
        // another case.
        const fs::path out = dir / ("out" + std::to_string(n++));
        writeFile(file, c.bytes);
        // An empty expected message would equal the result for an accepted archive and let the
        // case pass wrongly.
        ASSERT_FALSE(c.message.empty()) << c.what;
        EXPECT_EQ(messageOf([&] { HouseArchive::read(file, out); }), c.message) << c.what;
        EXPECT_FALSE(fs::exists(out / "house.json")) << c.what;
    }
    // The unaltered archive is still accepted, so the refusals above come from the alterations.
    EXPECT_EQ(HouseArchive::read(dir / "good.nestorvale", dir / "good"), house);
}

TEST_F(HouseArchiveTest, MissingArchiveFailsWithThePlatformError) {
    // An archive that cannot be opened is a file-system failure, unlike one that opens with the
    // wrong content, which gives a HouseError.
    EXPECT_THROW(HouseArchive::read(dir / "nothing.nestorvale", dir / "out"),
                 platform::PlatformError);
}

TEST(HouseArchiveCodecTest, DecodeReportsTheParsersDescription) {
    // The text ends right after a key, so it cannot parse. The parser's own message is captured
    // first and then expected from decode.
    const std::string text = R"({"formatVersion":1,"id":)";
    std::string parserMessage;
    try {
        platform::json::Document::parse(text);
    } catch (const platform::json::DecodeError& e) {
        parserMessage = e.what();
    }
    ASSERT_FALSE(parserMessage.empty());
    EXPECT_EQ(messageOf([&] { HouseArchive::decode(text); }), parserMessage);
}

TEST(HouseArchiveCodecTest, DecodeValidates) {
    HouseDocument house = sampleHouse();
    house.formatVersion = 2;
    // Calling json() directly skips the validation in encode, which would refuse this house, as
    // the next check shows.
    EXPECT_EQ(messageOf([&] { HouseArchive::decode(house.json()); }),
              "This house uses an unsupported file version.");
    EXPECT_EQ(messageOf([&] { HouseArchive::encode(house); }),
              "This house uses an unsupported file version.");
    house.formatVersion = 1;
    EXPECT_EQ(HouseArchive::decode(HouseArchive::encode(house)), house);
}

TEST(HouseArchiveCodecTest, SizeLimits) {
    // Longer than the limit: refused before any parsing (a parse would fail
    // on the spaces with another message).
    const std::string tooLong(HouseArchive::maxJSON + 1, ' ');
    EXPECT_EQ(messageOf([&] { HouseArchive::decode(tooLong); }),
              "House data exceeds the supported size.");

    // The opaque structure blob is not limited by validation, only by the
    // JSON limit: 120 MB of bytes become 160 MB of Base64.
    HouseDocument house = sampleHouse(false);
    // Base64 turns 3 bytes into 4 characters, so the blob alone takes exactly 160,000,000
    // characters, the whole limit. The remaining fields push the text beyond it.
    house.nativeStructure = Bytes(120'000'000, 0x5A);
    EXPECT_EQ(messageOf([&] { HouseArchive::encode(house); }), "This house is too large to save.");
}

} // namespace
} // namespace vantrel
