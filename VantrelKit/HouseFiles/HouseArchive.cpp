#include "VantrelKit/HouseFiles/HouseArchive.h"

#include "platform/crypto/Sha256.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/AtomicOutputFile.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <vector>

namespace vantrel {

namespace fs = std::filesystem;
using platform::files::File;

namespace {

const char* const videoMissingOrTooLarge =
    "The reference video is missing or exceeds 4 GB. The house was not exported.";
const char* const notAnArchive = "Choose a Nestorvale .nestorvale file.";
const char* const incompleteOrTooLarge = "This house file is incomplete or too large.";
const char* const integrityFailed = "This house file failed its integrity check.";

void putLittle64(std::uint64_t v, std::uint8_t* out) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t getLittle64(const std::uint8_t* in) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | in[i];
    return v;
}

// The size attribute of the video; a file whose size cannot be read counts as
// no video at all, which the caller then checks against the camera records.
std::uint64_t videoSize(const std::optional<fs::path>& video) {
    if (!video)
        return 0;
    try {
        return platform::files::fileSize(*video);
    } catch (const platform::PlatformError&) {
        return 0;
    }
}

} // namespace

std::string HouseArchive::encode(const HouseDocument& document) {
    document.validate();
    std::string json = document.json();
    if (json.size() > maxJSON)
        throw HouseError("This house is too large to save.");
    return json;
}

HouseDocument HouseArchive::decode(std::string_view json) {
    if (json.size() > maxJSON)
        throw HouseError("House data exceeds the supported size.");
    HouseDocument document = HouseDocument::fromJson(json);
    document.validate();
    return document;
}

void HouseArchive::write(const HouseDocument& document, const std::optional<fs::path>& video,
                         const fs::path& destination) {
    const std::string json = encode(document);

    const std::uint64_t videoLength = videoSize(video);
    if (videoLength > maxVideo)
        throw HouseError(videoMissingOrTooLarge);
    if (document.videoFrames.empty() != (videoLength == 0))
        throw HouseError(videoMissingOrTooLarge);

    platform::files::AtomicOutputFile out(destination);

    std::array<std::uint8_t, headerSize> header{};
    std::memcpy(header.data(), magic.data(), magic.size());
    putLittle64(json.size(), header.data() + 13);
    putLittle64(videoLength, header.data() + 21);
    out.write(header);

    platform::Sha256 digest;
    out.write(platform::asBytes(json));
    digest.update(platform::asBytes(json));

    if (videoLength > 0) {
        File in(*video, File::Mode::read);
        std::vector<std::uint8_t> block(copyChunk);
        std::uint64_t total = 0;
        // A file that keeps growing is not followed past its measured
        // size: one block beyond it already proves the change.
        while (total <= videoLength) {
            const std::size_t count = in.read(block);
            if (count == 0)
                break;
            const platform::ByteView bytes(block.data(), count);
            out.write(bytes);
            digest.update(bytes);
            total += count;
        }
        if (total != videoLength)
            throw HouseError("The reference video changed during export. Try again.");
    }

    const platform::Sha256::Digest sum = digest.finish();
    out.write(sum);
    out.commit();
}

HouseDocument HouseArchive::read(const fs::path& archive, const fs::path& folder) {
    File in(archive, File::Mode::read);

    std::array<std::uint8_t, headerSize> header{};
    if (in.read(header) != headerSize ||
        std::memcmp(header.data(), magic.data(), magic.size()) != 0)
        throw HouseError(notAnArchive);

    const std::uint64_t jsonLength = getLittle64(header.data() + 13);
    const std::uint64_t videoLength = getLittle64(header.data() + 21);
    if (jsonLength > maxJSON || videoLength > maxVideo)
        throw HouseError(incompleteOrTooLarge);

    std::uint64_t size = 0;
    try {
        size = in.size();
    } catch (const platform::PlatformError&) {
        throw HouseError(incompleteOrTooLarge);
    }
    if (size != headerSize + jsonLength + videoLength + digestSize)
        throw HouseError(incompleteOrTooLarge);

    std::string json(jsonLength, '\0');
    const std::size_t jsonRead =
        in.read(std::span(reinterpret_cast<std::uint8_t*>(json.data()), json.size()));
    if (jsonRead == 0 || jsonRead != jsonLength)
        throw HouseError("House data is incomplete.");

    HouseDocument document = decode(json);

    if (document.videoFrames.empty() != (videoLength == 0))
        throw HouseError("Video and camera records do not match.");

    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw platform::PlatformError::fromErrno("Could not create the folder", folder,
                                                 error.value());

    platform::Sha256 digest;
    digest.update(platform::asBytes(json));

    if (videoLength > 0) {
        File out(folder / videoFileName, File::Mode::truncateWrite);
        std::vector<std::uint8_t> block(copyChunk);
        std::uint64_t remaining = videoLength;
        while (remaining > 0) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining, copyChunk));
            const std::size_t count = in.read(std::span(block.data(), want));
            if (count == 0)
                throw HouseError("Video is incomplete.");
            const platform::ByteView bytes(block.data(), count);
            out.write(bytes);
            digest.update(bytes);
            remaining -= count;
        }
        out.sync();
        out.close();
    }

    std::array<std::uint8_t, digestSize> stored{};
    const platform::Sha256::Digest computed = digest.finish();
    if (in.read(stored) != digestSize ||
        std::memcmp(stored.data(), computed.data(), digestSize) != 0)
        throw HouseError(integrityFailed);

    platform::files::writeAtomically(folder / documentFileName, std::string_view(json));
    return document;
}

} // namespace vantrel
