/*
 * Converts the house records to and from JSON. The document writer and reader work down through
 * the lists to the records, and those down to shared helpers for ids, blobs, dates, points and
 * poses. A reader checks only that a value has the right form and throws if not; limits and links
 * between records are left to HouseDocument::validate(). Each writer has a reader that must use
 * the same keys and encodings, or a saved house no longer reads back as the same document.
 */
#include "VantrelKit/Models/HouseJson.h"

#include "platform/crypto/Base64.h"

#include <cmath>

namespace vantrel::housejson {

namespace {

// Each started group of 3 bytes becomes 4 characters, and 2 are added for the quotes: 10 bytes
// give 4 groups, so 16 + 2 = 18.
std::size_t base64Size(std::size_t bytes) {
    return (bytes + 2) / 3 * 4 + 2;
}

// Generous per-record allowances for keys, numbers and punctuation.
constexpr std::size_t poseSize = 16 * 16 + 16;
// Room for two ids, three floats and a pose; an id is 36 characters plus its quotes. The sum is 76
// + 48 + 272 + 160 = 556. A field added to the item's JSON needs its share here.
constexpr std::size_t itemOverhead = 2 * 38 + 3 * 16 + poseSize + 160;
constexpr std::size_t patchOverhead = 38 + poseSize + 60;
constexpr std::size_t frameOverhead = 20 + poseSize + 2 * 12 + 4 * 16 + 100;

// Dates far outside any plausible house cannot be held by a microsecond
// clock; they are refused rather than wrapped.
constexpr double maxReferenceSeconds = 1e12;

// Reads the elements in order with the given reader. If one of them throws, the whole list is
// dropped and the error passes on to the caller.
template <typename T, typename Read> std::vector<T> readList(const Value& v, Read read) {
    const auto array = v.array();
    std::vector<T> result;
    result.reserve(array.size());
    array.forEach([&](const Value& element) { result.push_back(read(element)); });
    return result;
}

} // namespace

void writeUuid(Writer& w, const platform::Uuid& id) {
    // An id's text is hex digits and hyphens, with nothing JSON would have to escape.
    w.plainString(id.text());
}

// fail() has to throw, since the line after it dereferences the result. The other scalar readers
// here rely on the same thing.
platform::Uuid readUuid(const Value& v) {
    const auto id = platform::Uuid::parse(v.stringView());
    if (!id)
        v.fail("is not a UUID");
    return *id;
}

void writeBytes(Writer& w, platform::ByteView bytes) {
    std::string text;
    // Reserved up front so that a large blob is encoded without the string being regrown and
    // copied along the way.
    text.reserve(base64Size(bytes.size()));
    platform::base64::encodeAppend(bytes, text);
    w.plainString(text);
}

platform::Bytes readBytes(const Value& v) {
    auto bytes = platform::base64::decode(v.stringView());
    if (!bytes)
        v.fail("is not valid Base64");
    // Moves the blob out of the optional; returning *bytes as it stands would copy it.
    return std::move(*bytes);
}

void writeDate(Writer& w, platform::dates::TimePoint t) {
    w.plainString(platform::dates::iso8601(t));
}

platform::dates::TimePoint readDate(const Value& v) {
    const auto t = platform::dates::parseIso8601(v.stringView());
    if (!t)
        v.fail("is not an ISO 8601 date-time in whole seconds");
    return *t;
}

void writeReferenceDate(Writer& w, platform::dates::TimePoint t) {
    w.float64(platform::dates::referenceSeconds(t));
}

platform::dates::TimePoint readReferenceDate(const Value& v) {
    const double seconds = v.number();
    // The finite test is needed for NaN, which compares false with the limit and would slip past
    // the second test. The limit of 1e12 seconds is 1e18 microseconds, which still fits a signed
    // 64-bit count.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxReferenceSeconds)
        v.fail("is out of the range of dates");
    return platform::dates::fromReferenceSeconds(seconds);
}

void write(Writer& w, const Point3& p) {
    w.beginObject();
    w.key("x").float32(p.x);
    w.key("y").float32(p.y);
    w.key("z").float32(p.z);
    w.endObject();
}

// Writes as many values as the pose holds, so a pose of the wrong length is stored as it is.
void write(Writer& w, const Pose& pose) {
    w.beginObject();
    w.key("values").beginArray();
    for (float v : pose.values)
        w.float32(v);
    w.endArray();
    w.endObject();
}

void write(Writer& w, const HouseItem& item) {
    w.beginObject();
    w.key("id");
    writeUuid(w, item.id);
    // The key is left out for an item that belongs to the whole house; readHouseItem then leaves
    // roomID empty.
    if (item.roomID) {
        w.key("roomID");
        writeUuid(w, *item.roomID);
    }
    w.key("name").string(item.name);
    w.key("category").string(item.category);
    // Stored as text that itemKindFromRaw must recognise; a kind known to only one of the two
    // functions would make a saved house unreadable.
    w.key("kind").plainString(rawValue(item.kind));
    w.key("dimensions");
    write(w, item.dimensions);
    w.key("pose");
    write(w, item.pose);
    w.key("confidence").string(item.confidence);
    w.key("source").string(item.source);
    w.key("notes").string(item.notes);
    w.endObject();
}

void write(Writer& w, const RoomRecord& room) {
    w.beginObject();
    w.key("id");
    writeUuid(w, room.id);
    w.key("name").string(room.name);
    // Tests for presence, not size: an empty blob is still written, so it stays distinct from no
    // blob.
    if (room.nativeData) {
        w.key("nativeData");
        writeBytes(w, *room.nativeData);
    }
    w.endObject();
}

// The vertices and triangles go out as raw bytes. Lengths and indices are not checked here, so a
// damaged patch can be written too.
void write(Writer& w, const MeshPatch& patch) {
    w.beginObject();
    w.key("id");
    writeUuid(w, patch.id);
    w.key("pose");
    write(w, patch.pose);
    w.key("vertices");
    writeBytes(w, patch.vertices);
    w.key("triangles");
    writeBytes(w, patch.triangles);
    w.endObject();
}

void write(Writer& w, const VideoFrame& frame) {
    w.beginObject();
    w.key("ticks").int64(frame.ticks);
    w.key("camera");
    write(w, frame.camera);
    w.key("width").int64(frame.width);
    w.key("height").int64(frame.height);
    w.key("fx").float32(frame.fx);
    w.key("fy").float32(frame.fy);
    w.key("cx").float32(frame.cx);
    w.key("cy").float32(frame.cy);
    w.key("tracking").string(frame.tracking);
    w.endObject();
}

// Nothing is validated on the way out. The three optional blobs of the house, nativeStructure and
// worldMap here and nativeData in the rooms, appear only when present; the lists are written even
// when empty because the reader requires their keys.
void write(Writer& w, const HouseDocument& d) {
    w.beginObject();
    w.key("formatVersion").int64(d.formatVersion);
    w.key("id");
    writeUuid(w, d.id);
    w.key("name").string(d.name);
    w.key("createdAt");
    writeDate(w, d.createdAt);
    w.key("modifiedAt");
    writeDate(w, d.modifiedAt);
    w.key("rooms").beginArray();
    for (const RoomRecord& room : d.rooms)
        write(w, room);
    w.endArray();
    w.key("items").beginArray();
    for (const HouseItem& item : d.items)
        write(w, item);
    w.endArray();
    w.key("mesh").beginArray();
    for (const MeshPatch& patch : d.mesh)
        write(w, patch);
    w.endArray();
    w.key("videoFrames").beginArray();
    for (const VideoFrame& frame : d.videoFrames)
        write(w, frame);
    w.endArray();
    if (d.nativeStructure) {
        w.key("nativeStructure");
        writeBytes(w, *d.nativeStructure);
    }
    if (d.worldMap) {
        w.key("worldMap");
        writeBytes(w, *d.worldMap);
    }
    w.key("notes").string(d.notes);
    w.key("isDemo").boolean(d.isDemo);
    w.key("captureNotes").beginArray();
    for (const std::string& note : d.captureNotes)
        w.string(note);
    w.endArray();
    w.endObject();
}

void write(Writer& w, const HouseSummary& s) {
    w.beginObject();
    w.key("id");
    writeUuid(w, s.id);
    w.key("name").string(s.name);
    w.key("modifiedAt");
    // The summary stores its date as a number of seconds, unlike the ISO 8601 text in the
    // document, so the two date readers cannot be swapped.
    writeReferenceDate(w, s.modifiedAt);
    w.key("rooms").int64(s.rooms);
    w.key("objects").int64(s.objects);
    w.key("hasVideo").boolean(s.hasVideo);
    w.key("isDemo").boolean(s.isDemo);
    w.endObject();
}

Point3 readPoint3(const Value& v) {
    const auto o = v.object();
    Point3 p;
    p.x = o["x"].float32();
    p.y = o["y"].float32();
    p.z = o["z"].float32();
    return p;
}

// Accepts any number of values. A pose of 15 decodes here and is refused later by validate().
Pose readPose(const Value& v) {
    const auto o = v.object();
    Pose pose;
    pose.values = readList<float>(o["values"], [](const Value& e) { return e.float32(); });
    return pose;
}

// An unknown kind is an error and not a fallback to object, so one such item stops the whole
// document from decoding.
ItemKind readItemKind(const Value& v) {
    const auto kind = itemKindFromRaw(v.stringView());
    if (!kind)
        v.fail("is not a known item kind");
    return *kind;
}

HouseItem readHouseItem(const Value& v) {
    const auto o = v.object();
    HouseItem item;
    item.id = readUuid(o["id"]);
    // With the key absent, roomID keeps its empty default. Whether the id names a room of the
    // house is a question for validate().
    if (const auto room = o.optional("roomID"))
        item.roomID = readUuid(*room);
    item.name = o["name"].string();
    item.category = o["category"].string();
    item.kind = readItemKind(o["kind"]);
    item.dimensions = readPoint3(o["dimensions"]);
    item.pose = readPose(o["pose"]);
    item.confidence = o["confidence"].string();
    item.source = o["source"].string();
    item.notes = o["notes"].string();
    return item;
}

RoomRecord readRoomRecord(const Value& v) {
    const auto o = v.object();
    RoomRecord room;
    room.id = readUuid(o["id"]);
    room.name = o["name"].string();
    if (const auto data = o.optional("nativeData"))
        room.nativeData = readBytes(*data);
    return room;
}

MeshPatch readMeshPatch(const Value& v) {
    const auto o = v.object();
    MeshPatch patch;
    patch.id = readUuid(o["id"]);
    patch.pose = readPose(o["pose"]);
    patch.vertices = readBytes(o["vertices"]);
    patch.triangles = readBytes(o["triangles"]);
    return patch;
}

// Sizes, ticks and focal lengths are taken as they come: a width of 8193 decodes and fails only in
// validate().
VideoFrame readVideoFrame(const Value& v) {
    const auto o = v.object();
    VideoFrame frame;
    frame.ticks = o["ticks"].int64();
    frame.camera = readPose(o["camera"]);
    frame.width = o["width"].int64();
    frame.height = o["height"].int64();
    frame.fx = o["fx"].float32();
    frame.fy = o["fy"].float32();
    frame.cx = o["cx"].float32();
    frame.cy = o["cy"].float32();
    frame.tracking = o["tracking"].string();
    return frame;
}

// The version is read but not compared with the supported one; validate() does that. Every list is
// required, while the two blobs may be absent.
HouseDocument readHouseDocument(const Value& v) {
    const auto o = v.object();
    HouseDocument d;
    d.formatVersion = o["formatVersion"].int64();
    d.id = readUuid(o["id"]);
    d.name = o["name"].string();
    d.createdAt = readDate(o["createdAt"]);
    d.modifiedAt = readDate(o["modifiedAt"]);
    d.rooms = readList<RoomRecord>(o["rooms"], readRoomRecord);
    d.items = readList<HouseItem>(o["items"], readHouseItem);
    d.mesh = readList<MeshPatch>(o["mesh"], readMeshPatch);
    d.videoFrames = readList<VideoFrame>(o["videoFrames"], readVideoFrame);
    if (const auto structure = o.optional("nativeStructure"))
        d.nativeStructure = readBytes(*structure);
    if (const auto map = o.optional("worldMap"))
        d.worldMap = readBytes(*map);
    d.notes = o["notes"].string();
    d.isDemo = o["isDemo"].boolean();
    d.captureNotes =
        readList<std::string>(o["captureNotes"], [](const Value& e) { return e.string(); });
    return d;
}

// The counts are taken as stored. Nothing here compares them with the document they were derived
// from.
HouseSummary readHouseSummary(const Value& v) {
    const auto o = v.object();
    HouseSummary s;
    s.id = readUuid(o["id"]);
    s.name = o["name"].string();
    s.modifiedAt = readReferenceDate(o["modifiedAt"]);
    s.rooms = o["rooms"].int64();
    s.objects = o["objects"].int64();
    s.hasVideo = o["hasVideo"].boolean();
    s.isDemo = o["isDemo"].boolean();
    return s;
}

// Adds a fixed allowance per record to the sizes of its strings and blobs, without encoding
// anything. A patch with 48 vertex bytes and 24 triangle bytes counts as 370 + 66 + 34 = 470. A
// new field in a writer should be added here as well.
std::size_t estimatedSize(const HouseDocument& d) {
    // Text counts double to leave room for escapes: a quote or a line break takes two characters
    // in JSON.
    std::size_t size = 512 + d.name.size() * 2 + d.notes.size() * 2;
    for (const RoomRecord& room : d.rooms)
        size +=
            80 + room.name.size() * 2 + (room.nativeData ? base64Size(room.nativeData->size()) : 0);
    for (const HouseItem& item : d.items)
        size +=
            itemOverhead + 2 * (item.name.size() + item.category.size() + item.confidence.size() +
                                item.source.size() + item.notes.size());
    for (const MeshPatch& patch : d.mesh)
        size +=
            patchOverhead + base64Size(patch.vertices.size()) + base64Size(patch.triangles.size());
    for (const VideoFrame& frame : d.videoFrames)
        size += frameOverhead + frame.tracking.size() * 2;
    if (d.nativeStructure)
        size += base64Size(d.nativeStructure->size()) + 20;
    if (d.worldMap)
        size += base64Size(d.worldMap->size()) + 20;
    // The extra 4 cover the quotes and the comma around each note.
    for (const std::string& note : d.captureNotes)
        size += 4 + note.size() * 2;
    return size;
}

} // namespace vantrel::housejson
