#pragma once

#include "platform/base/Bytes.h"
#include "platform/crypto/Uuid.h"
#include "platform/time/Dates.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/MeshPatch.h"
#include "VantrelKit/Models/RoomRecord.h"
#include "VantrelKit/Models/VideoFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Everything a house scan produces. A plain value: copies share nothing.
struct HouseDocument {
    std::int64_t formatVersion = 1; // only 1 is accepted
    platform::Uuid id;              // also the name of the house's library folder
    std::string name;
    platform::dates::TimePoint createdAt = platform::dates::now();
    platform::dates::TimePoint modifiedAt = platform::dates::now();
    std::vector<RoomRecord> rooms; // scan order
    std::vector<HouseItem> items;  // structure and objects
    std::vector<MeshPatch> mesh;
    std::vector<VideoFrame> videoFrames; // time order; empty without video
    std::optional<platform::Bytes> nativeStructure;
    std::optional<platform::Bytes> worldMap; // saved positioning map
    std::string notes;
    bool isDemo = false;
    std::vector<std::string> captureNotes;

    // Limits (inclusive maxima) enforced by `validate`.
    static constexpr std::size_t maxWorldMapBytes = 40'000'000;
    static constexpr std::size_t maxNameCharacters = 500;
    static constexpr std::size_t maxRooms = 200;
    static constexpr std::size_t maxItems = 50'000;
    static constexpr float maxItemSize = 1000;
    static constexpr std::size_t maxMeshPatches = 20'000;
    static constexpr std::size_t maxVertices = 2'000'000;
    static constexpr std::size_t maxTriangles = 4'000'000;
    static constexpr std::size_t maxVideoFrames = 200'000;
    static constexpr std::int64_t maxFrameSide = 8192;
    // Names typed for rooms and items are cut to this many characters.
    static constexpr std::size_t maxEditedNameCharacters = 200;

    // The object items, in item order.
    std::vector<HouseItem> objects() const;
    // Seconds of the last video frame; 0 without frames.
    double videoDuration() const;

    // Runs the fixed checks in their fixed order and throws HouseError with
    // the first failure's message. Never repairs anything.
    void validate() const;
    // The part of validate() that a record made only of a name and a mesh
    // (an object scan) must pass, in the same order and with the same
    // messages: name, duplicate patch ids, size limits, damaged patches.
    static void validateNamedMesh(std::string_view name, std::span<const MeshPatch> mesh);

    // Removes the first object item with this id. Structure items are never
    // removed this way. Returns false (and changes nothing) when there is none.
    bool removeObject(const platform::Uuid& itemID);
    // Trims the name; an empty result or an unknown room changes nothing.
    // Otherwise the room takes the first 200 characters of the trimmed name.
    void renameRoom(const platform::Uuid& roomID, std::string_view newName);

    // Compact JSON with ISO 8601 date-times, keys in field order, absent
    // optionals left out. No validation (the archive codec adds it).
    std::string json() const;
    // Reads the JSON above; a syntax error or a missing or malformed key
    // throws HouseError with the parser's description. No validation.
    static HouseDocument fromJson(std::string_view json);

    friend bool operator==(const HouseDocument&, const HouseDocument&) = default;
};

} // namespace vantrel
