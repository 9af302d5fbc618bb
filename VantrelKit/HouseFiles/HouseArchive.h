#pragma once

#include "platform/base/Bytes.h"
#include "VantrelKit/Models/HouseDocument.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The ".nestorvale" archive: a 29-byte header (magic, JSON length, video
// length, little-endian), the document JSON, the raw reference video, and the
// SHA-256 of JSON and video. Also the one codec through which every stored
// house document passes, so that nothing unvalidated is ever written or read.
//
// Stateless; every operation throws HouseError with a user-facing message or
// platform::PlatformError for file-system failures.
class HouseArchive {
public:
    static constexpr std::string_view magic{"NESTORVALE01\n", 13};
    static constexpr std::size_t headerSize = 29;
    static constexpr std::size_t digestSize = 32;
    static constexpr std::uint64_t maxJSON = 160'000'000;
    static constexpr std::uint64_t maxVideo = 4'000'000'000;
    static constexpr std::size_t copyChunk = 1'048'576;
    static constexpr std::string_view videoFileName = "reference.mov";
    static constexpr std::string_view documentFileName = "house.json";

    // Validates and encodes as JSON with ISO 8601 date-times.
    static std::string encode(const HouseDocument& document);
    // Size limit, parse (errors carry the parser's description), validation.
    static HouseDocument decode(std::string_view json);
    static HouseDocument decode(platform::ByteView json) { return decode(platform::asText(json)); }

    // Writes an archive of the document and the video file (none: a house
    // without video) to `destination`, replacing an existing file in one
    // step. A failure leaves no partial file and an existing destination
    // untouched.
    static void write(const HouseDocument& document,
                      const std::optional<std::filesystem::path>& video,
                      const std::filesystem::path& destination);

    // Checks an archive and unpacks it into `folder` (created if missing):
    // "house.json" exactly as archived and, with video, "reference.mov".
    // Each file gets its name only when complete and proved by the digest;
    // the caller owns the folder and discards it on a failure.
    static HouseDocument read(const std::filesystem::path& archive,
                              const std::filesystem::path& folder);
};

} // namespace vantrel
