/*
 * Turns clip manifests, object tracks and sampling settings into JSON text and back. Encoding
 * passes one writer down through the helpers for nested records, so keys land in the order of the
 * calls. Decoding parses the whole text first, then looks keys up by name and builds the record
 * from the inside out. The two directions share only the key names, so a field added to one needs
 * its partner in the other. A failed read leaves as an exception, and the caller gets no
 * half-filled record.
 */
#include "SorvaneKit/Models/RecordingJson.h"

#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace sorvane {

namespace json = platform::json;

namespace {

// The manifest's keys are written in sorted (byte) order by hand: every
// object below lists its members alphabetically.

void writeCalibration(json::Writer& w, const CameraCalibration& c) {
    w.beginObject();
    w.key("cx").float64(c.cx);
    w.key("cy").float64(c.cy);
    w.key("fx").float64(c.fx);
    w.key("fy").float64(c.fy);
    w.key("height").int64(c.height);
    w.key("width").int64(c.width);
    w.endObject();
}

void writeFrame(json::Writer& w, const FrameRecord& f) {
    w.beginObject();
    w.key("arTimestamp").float64(f.arTimestamp);
    // Byte order decides the neighbours: "calibration" precedes "cameraTracking" because "l" sorts
    // before "m".
    w.key("calibration");
    writeCalibration(w, f.calibration);
    w.key("cameraTracking").string(f.cameraTracking);
    w.key("depthCodec").string(f.depthCodec);
    w.key("depthHeight").int64(f.depthHeight);
    w.key("depthLength").int64(f.depthLength);
    // Written as an unsigned 64-bit integer, so an offset above 2^53, which a double would round,
    // comes back exact.
    w.key("depthOffset").uint64(f.depthOffset);
    w.key("depthWidth").int64(f.depthWidth);
    w.key("id").int64(f.id);
    w.key("ticks").int64(f.ticks);
    w.endObject();
}

// The keys of a box, a point and a track keep a fixed order that is not the sorted one of the
// manifest. Reading does not depend on it, since members are found by name.
void writeBox(json::Writer& w, const NormalizedBox& b) {
    w.beginObject();
    w.key("x").float64(b.x);
    w.key("y").float64(b.y);
    w.key("width").float64(b.width);
    w.key("height").float64(b.height);
    w.endObject();
}

void writePoint(json::Writer& w, const NormalizedPoint& p) {
    w.beginObject();
    w.key("x").float64(p.x);
    w.key("y").float64(p.y);
    w.endObject();
}

// Absent optionals are left out rather than written as null, so a point with nothing but its frame
// becomes {"frame":0,"source":"lost"}.
void writeTrackPoint(json::Writer& w, const TrackPoint& p) {
    w.beginObject();
    w.key("frame").int64(p.frame);
    if (p.box) {
        w.key("box");
        writeBox(w, *p.box);
    }
    if (p.confidence)
        w.key("confidence").float64(*p.confidence);
    // plainString takes text from a fixed alphabet, such as source words, UUIDs and dates. Free
    // text such as a track's name goes through string, which copes with quotes.
    w.key("source").plainString(toText(p.source));
    if (p.samplePoint) {
        w.key("samplePoint");
        writePoint(w, *p.samplePoint);
    }
    if (p.segmentSeed)
        w.key("segmentSeed").int64(*p.segmentSeed);
    w.endObject();
}

void writeTrack(json::Writer& w, const ObjectTrack& t) {
    w.beginObject();
    w.key("id").plainString(t.id.text());
    w.key("name").string(t.name);
    w.key("seedFrame").int64(t.seedFrame);
    w.key("points").beginArray();
    for (const TrackPoint& p : t.points)
        writeTrackPoint(w, p);
    w.endArray();
    // Zero is a real index and is written; only a missing value drops the key.
    if (t.colorIndex)
        w.key("colorIndex").int64(*t.colorIndex);
    w.endObject();
}

// Takes the value rather than its text so that a failure can name the key it came from.
platform::Uuid readUuid(const json::Value& v) {
    auto id = platform::Uuid::parse(v.stringView());
    if (!id)
        v.fail("is not a valid UUID");
    // Reached only with a parsed UUID, because fail throws.
    return *id;
}

CameraCalibration readCalibration(const json::Object& o) {
    CameraCalibration c;
    c.width = o["width"].int64();
    c.height = o["height"].int64();
    c.fx = o["fx"].number();
    c.fy = o["fy"].number();
    c.cx = o["cx"].number();
    c.cy = o["cy"].number();
    return c;
}

FrameRecord readFrame(const json::Object& o) {
    FrameRecord f;
    f.id = o["id"].int64();
    f.ticks = o["ticks"].int64();
    f.arTimestamp = o["arTimestamp"].number();
    f.calibration = readCalibration(o["calibration"].object());
    f.depthWidth = o["depthWidth"].int64();
    f.depthHeight = o["depthHeight"].int64();
    f.depthOffset = o["depthOffset"].uint64();
    f.depthLength = o["depthLength"].int64();
    f.depthCodec = o["depthCodec"].string();
    f.cameraTracking = o["cameraTracking"].string();
    return f;
}

// The braces fill the box by position, so these four reads must follow the member order x, y,
// width, height.
NormalizedBox readBox(const json::Object& o) {
    return {o["x"].number(), o["y"].number(), o["width"].number(), o["height"].number()};
}

NormalizedPoint readPoint(const json::Object& o) {
    return {o["x"].number(), o["y"].number()};
}

TrackPoint readTrackPoint(const json::Object& o) {
    TrackPoint p;
    p.frame = o["frame"].int64();
    if (auto v = o.optional("box"))
        p.box = readBox(v->object());
    if (auto v = o.optional("confidence"))
        p.confidence = v->number();
    // Kept as a value because two steps need it: the lookup of its word, and the error that names
    // "source" when the word is unknown.
    const json::Value source = o["source"];
    const auto known = trackPointSourceFromText(source.stringView());
    if (!known)
        source.fail("is not a track point source");
    p.source = *known;
    if (auto v = o.optional("samplePoint"))
        p.samplePoint = readPoint(v->object());
    if (auto v = o.optional("segmentSeed"))
        p.segmentSeed = v->int64();
    return p;
}

ObjectTrack readTrack(const json::Object& o) {
    ObjectTrack t;
    t.id = readUuid(o["id"]);
    t.name = o["name"].string();
    t.seedFrame = o["seedFrame"].int64();
    // An empty array is fine and gives a track without points, but the key itself must be there.
    const json::Array points = o["points"].array();
    t.points.reserve(points.size());
    points.forEach([&](const json::Value& v) { t.points.push_back(readTrackPoint(v.object())); });
    if (auto v = o.optional("colorIndex"))
        t.colorIndex = v->int64();
    return t;
}

} // namespace

std::string RecordingJson::encodeManifest(const ClipManifest& m) {
    json::Writer w(/*pretty=*/true);
    // A size estimate that spares regrowth on long recordings: three frames ask for 512 + 3 * 560
    // = 2192 bytes.
    w.reserve(512 + m.frames.size() * 560);
    w.beginObject();
    w.key("createdAt").plainString(platform::dates::iso8601(m.createdAt));
    w.key("device").string(m.device);
    w.key("droppedVideoFrames").int64(m.droppedVideoFrames);
    w.key("formatVersion").int64(m.formatVersion);
    w.key("frames").beginArray();
    for (const FrameRecord& f : m.frames)
        writeFrame(w, f);
    w.endArray();
    w.key("id").plainString(m.id.text());
    w.key("isDemo").boolean(m.isDemo);
    w.key("name").string(m.name);
    w.key("nominalFPS").int64(m.nominalFPS);
    w.endObject();
    return w.take();
}

// Reads in member order, not in the order of the text. When several keys are bad, the error names
// the first one read here.
ClipManifest RecordingJson::decodeManifest(std::string_view text) {
    const json::Document doc = json::Document::parse(text);
    const json::Object o = doc.root().object();
    ClipManifest m;
    m.formatVersion = o["formatVersion"].int64();
    m.id = readUuid(o["id"]);
    m.name = o["name"].string();
    const json::Value created = o["createdAt"];
    auto date = platform::dates::parseIso8601(created.stringView());
    // A string of the right JSON type can still be no date, so this check reports it under
    // "createdAt" in the same way as a wrong type.
    if (!date)
        created.fail("is not an ISO 8601 date");
    m.createdAt = *date;
    m.device = o["device"].string();
    m.nominalFPS = o["nominalFPS"].int64();
    m.droppedVideoFrames = o["droppedVideoFrames"].int64();
    const json::Array frames = o["frames"].array();
    m.frames.reserve(frames.size());
    frames.forEach([&](const json::Value& v) { m.frames.push_back(readFrame(v.object())); });
    m.isDemo = o["isDemo"].boolean();
    return m;
}

// Uses the writer's default compact form; no tracks at all give "[]".
std::string RecordingJson::encodeTracks(const std::vector<ObjectTrack>& tracks) {
    json::Writer w;
    w.beginArray();
    for (const ObjectTrack& t : tracks)
        writeTrack(w, t);
    w.endArray();
    return w.take();
}

// One bad track fails the whole array, as the exception passes through forEach and drops the
// tracks read so far.
std::vector<ObjectTrack> RecordingJson::decodeTracks(std::string_view text) {
    const json::Document doc = json::Document::parse(text);
    const json::Array array = doc.root().array();
    std::vector<ObjectTrack> tracks;
    tracks.reserve(array.size());
    array.forEach([&](const json::Value& v) { tracks.push_back(readTrack(v.object())); });
    return tracks;
}

std::string RecordingJson::encodeSettings(const SamplingSettings& s) {
    json::Writer w;
    w.beginObject();
    w.key("minimumConfidence").int64(s.minimumConfidence);
    w.key("radius").int64(s.radius);
    w.key("maximumRange").float64(s.maximumRange);
    w.endObject();
    return w.take();
}

SamplingSettings RecordingJson::decodeSettings(std::string_view text) {
    const json::Document doc = json::Document::parse(text);
    const json::Object o = doc.root().object();
    SamplingSettings s;
    const json::Value confidence = o["minimumConfidence"];
    // Read at full width so that the range can be checked before narrowing. A direct cast would
    // turn 256 into 0 and -1 into 255, both of which look like valid values.
    const std::int64_t c = confidence.int64();
    if (c < 0 || c > 255)
        confidence.fail("does not fit in a byte");
    s.minimumConfidence = static_cast<std::uint8_t>(c);
    s.radius = o["radius"].int64();
    s.maximumRange = o["maximumRange"].number();
    return s;
}

} // namespace sorvane
