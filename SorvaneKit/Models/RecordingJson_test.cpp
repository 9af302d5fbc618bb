/*
 * Checks the JSON forms of manifests, tracks and sampling settings from three sides: values
 * survive a round trip, the written text has the exact keys and layout expected, and damaged text
 * is refused with DecodeError. Helpers build one sample manifest, which the manifest tests copy
 * and alter or encode and then edit as text. Changing a value in those helpers therefore also
 * means changing the literal texts that the tests search for or compare with.
 */
#include "platform/json/JsonReader.h"
#include "SorvaneKit/Models/RecordingJson.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace sorvane {
namespace {

using platform::json::DecodeError;

// For literals known to be valid only: the result is dereferenced without a check.
platform::Uuid uuid(std::string_view text) {
    return *platform::Uuid::parse(text);
}

FrameRecord frame(std::int64_t id, std::int64_t ticks) {
    FrameRecord f;
    f.id = id;
    f.ticks = ticks;
    // Frame 0 gets 1000.25, which prints briefly in the expected text. Frame 1 gets 1000.25 +
    // 1/60, which has no short decimal form, so the round trip also tests that enough digits are
    // written.
    f.arTimestamp = 1000.25 + static_cast<double>(id) / 60;
    // Positional: width, height, fx, fy, cx, cy.
    f.calibration = {1920, 1440, 1598.5, 1598.5, 959.75, 719.5};
    f.depthWidth = 256;
    f.depthHeight = 192;
    // Blocks of 1000 bytes lie end to end: frame 1 starts at 1000, where frame 0 stops.
    f.depthOffset = static_cast<std::uint64_t>(id) * 1000;
    f.depthLength = 1000;
    f.depthCodec = "lzfse";
    f.cameraTracking = "normal";
    return f;
}

// The sample for the manifest tests: two ordinary frames and one without depth. The name holds a
// character outside ASCII, so the round trip covers that too.
ClipManifest manifest() {
    ClipManifest m;
    m.id = uuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
    m.name = "Recording · Mar 14, 09:26:53";
    m.createdAt = *platform::dates::parseIso8601("2026-03-14T09:26:53Z");
    m.device = "iPad Pro";
    m.nominalFPS = 30;
    m.droppedVideoFrames = 2;
    // Ticks run at 60000 a second, so a step of 2000 is one frame at 30 fps.
    m.frames = {frame(0, 0), frame(1, 2000)};
    FrameRecord missing = frame(2, 4000);
    missing.depthCodec = "missing";
    // Zero sizes must be read back as zeros, not refused.
    missing.depthWidth = missing.depthHeight = missing.depthLength = 0;
    missing.depthOffset = std::numeric_limits<std::uint64_t>::max(); // beyond a double's 53 bits
    missing.cameraTracking = "limited_excessiveMotion";
    m.frames.push_back(missing);
    return m;
}

// Compares whole manifests, so a member that is written but not read, or the reverse, shows up as
// soon as its sample value differs from the default.
TEST(RecordingJson, ManifestRoundTripsEveryField) {
    const ClipManifest m = manifest();
    EXPECT_EQ(RecordingJson::decodeManifest(RecordingJson::encodeManifest(m)), m);
}

TEST(RecordingJson, ManifestIsPrettyWithSortedKeys) {
    ClipManifest m = manifest();
    // Keeps only frame 0, which holds the expected text to one frame with short numbers.
    m.frames.resize(1);
    m.name = "Demo";
    const std::string expected = R"({
  "createdAt" : "2026-03-14T09:26:53Z",
  "device" : "iPad Pro",
  "droppedVideoFrames" : 2,
  "formatVersion" : 1,
  "frames" : [
    {
      "arTimestamp" : 1000.25,
      "calibration" : {
        "cx" : 959.75,
        "cy" : 719.5,
        "fx" : 1598.5,
        "fy" : 1598.5,
        "height" : 1440,
        "width" : 1920
      },
      "cameraTracking" : "normal",
      "depthCodec" : "lzfse",
      "depthHeight" : 192,
      "depthLength" : 1000,
      "depthOffset" : 0,
      "depthWidth" : 256,
      "id" : 0,
      "ticks" : 0
    }
  ],
  "id" : "0F8FAD5B-D9CB-469F-A165-70867728950E",
  "isDemo" : false,
  "name" : "Demo",
  "nominalFPS" : 30
})";
    // Compares the entire text, so spacing around colons, indentation, key order and the missing
    // final newline are all fixed by this test.
    EXPECT_EQ(RecordingJson::encodeManifest(m), expected);
}

TEST(RecordingJson, ManifestReading) {
    const std::string good = RecordingJson::encodeManifest(manifest());
    // Replaces the first match only, so an edit to "cx" touches frame 0 and leaves the others
    // whole. A search text that is not found fails the test instead of quietly leaving the good
    // text in place.
    auto edited = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };

    // Unknown keys are ignored; UUIDs are read in either case.
    const ClipManifest extra = RecordingJson::decodeManifest(
        edited("\"isDemo\" : false", "\"isDemo\" : true, \"colour\" : [1, {\"a\" : null}]"));
    // The added "colour" holds an array with a nested object, so skipping an unknown key has to
    // skip its whole value.
    EXPECT_TRUE(extra.isDemo);
    EXPECT_EQ(RecordingJson::decodeManifest(edited("0F8FAD5B-D9CB-469F-A165-70867728950E",
                                                   "0f8fad5b-d9cb-469f-a165-70867728950e"))
                  .id,
              manifest().id);

    // Each row makes one edit to a readable manifest, so the refusal can only come from that edit.
    // Removed keys take their comma along, which keeps the text valid JSON and tests the missing
    // key rather than the syntax.
    const struct {
        std::string_view from, to;
    } unreadable[] = {
        {"\"isDemo\" : false,", ""},                       // required key missing
        {"\"isDemo\" : false", "\"isDemo\" : 0"},          // wrong type
        {"\"nominalFPS\" : 30", "\"nominalFPS\" : 29.97"}, // not an integer
        {"\"nominalFPS\" : 30", "\"nominalFPS\" : null"},
        {"\"ticks\" : 2000", "\"ticks\" : \"2000\""},
        {"\"depthOffset\" : 0", "\"depthOffset\" : -1"}, // unsigned
        {"\"cx\" : 959.75,", ""},                        // nested required key
        {"2026-03-14T09:26:53Z", "2026-03-14T09:26:53.5Z"},
        {"2026-03-14T09:26:53Z", "2026-03-14 09:26:53"},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5B"},
    };
    for (const auto& c : unreadable)
        EXPECT_THROW(RecordingJson::decodeManifest(edited(c.from, c.to)), DecodeError) << c.to;
    // Valid JSON with the wrong root, then text that ends too early; both must surface as the same
    // exception type.
    EXPECT_THROW(RecordingJson::decodeManifest("[]"), DecodeError);
    EXPECT_THROW(RecordingJson::decodeManifest("{"), DecodeError);
}

TEST(RecordingJson, DerivedTimes) {
    ClipManifest m = manifest();
    EXPECT_DOUBLE_EQ(m.frames[1].seconds(), 2000.0 / 60000);
    // The last frame starts at 4000 / 60000 s and lasts one nominal interval of 1/30 s, which
    // makes 0.1 s in all.
    EXPECT_DOUBLE_EQ(m.duration(), 4000.0 / 60000 + 1.0 / 30);
    m.frames.clear();
    m.nominalFPS = 0; // an interval of at most one second, never a division by zero
    EXPECT_DOUBLE_EQ(m.duration(), 1.0);
}

TEST(RecordingJson, TracksAreCompactAndOmitAbsentOptionals) {
    ObjectTrack track;
    track.id = uuid("C0FFEE00-0000-4000-8000-000000000001");
    track.name = "Ball \"red\"";
    track.seedFrame = 1;
    // Only the frame and source are set, so all the optional keys must be missing from its text.
    TrackPoint lost;
    lost.frame = 0;
    lost.source = TrackPointSource::lost;
    TrackPoint seen;
    seen.frame = 1;
    seen.box = NormalizedBox{0.1, 0.2, 0.12, 0.16};
    seen.confidence = 0.875;
    seen.source = TrackPointSource::vision;
    seen.samplePoint = NormalizedPoint{0.16, 0.28};
    seen.segmentSeed = 1;
    track.points = {lost, seen};
    // Copies the track to vary it: this one has a colour index and a single point, while the first
    // has none and two points.
    ObjectTrack plain = track;
    plain.id = uuid("C0FFEE00-0000-4000-8000-000000000002");
    plain.colorIndex = 3;
    plain.points = {lost};
    const std::vector<ObjectTrack> tracks{track, plain};

    const std::string text = RecordingJson::encodeTracks(tracks);
    // Searching the whole text works because neither name contains a line break or a colon
    // followed by a space.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_NE(text.find(R"({"frame":0,"source":"lost"})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("id":"C0FFEE00-0000-4000-8000-000000000001")"), std::string::npos);

    const std::vector<ObjectTrack> back = RecordingJson::decodeTracks(text);
    // The quotes inside the name must survive here as well, which shows that they are escaped on
    // writing.
    EXPECT_EQ(back, tracks);
    EXPECT_FALSE(back[0].points[0].box.has_value());
    EXPECT_FALSE(back[0].colorIndex.has_value());

    EXPECT_EQ(RecordingJson::encodeTracks({}), "[]");
    EXPECT_TRUE(RecordingJson::decodeTracks("[]").empty());
    // null counts as absent for an optional key, but not for a required one
    EXPECT_FALSE(RecordingJson::decodeTracks(
                     R"([{"id":"C0FFEE00-0000-4000-8000-000000000001","name":"a","seedFrame":0,
                          "points":[{"frame":0,"source":"lost","box":null}],"colorIndex":null}])")
                     [0]
                         .points[0]
                         .box.has_value());
    // The same null that an optional key tolerates is an error for "source".
    EXPECT_THROW(RecordingJson::decodeTracks(
                     R"([{"id":"C0FFEE00-0000-4000-8000-000000000001","name":"a","seedFrame":0,
                          "points":[{"frame":0,"source":null}]}])"),
                 DecodeError);
    // The right type but no UUID, so this reaches the check behind the string read.
    EXPECT_THROW(
        RecordingJson::decodeTracks(R"([{"id":"x","name":"a","seedFrame":0,"points":[]}])"),
        DecodeError);
    EXPECT_THROW(RecordingJson::decodeTracks("{}"), DecodeError);
}

// Ties the enumerators to the words stored in files. Renaming a word would make existing tracks
// unreadable, and this test would fail first.
TEST(RecordingJson, TrackPointSourcesAreTheirWordsAndOtherWordsAreRefused) {
    ObjectTrack track;
    track.id = uuid("C0FFEE00-0000-4000-8000-000000000003");
    track.name = "Cup";
    for (const TrackPointSource source :
         {TrackPointSource::seed, TrackPointSource::vision, TrackPointSource::manual,
          TrackPointSource::lost, TrackPointSource::objectOverlap,
          TrackPointSource::identityUncertain}) {
        TrackPoint p;
        // The size before the push is the new point's index, so the frames run from 0 to 5.
        p.frame = static_cast<std::int64_t>(track.points.size());
        p.source = source;
        track.points.push_back(p);
    }
    const std::string text = RecordingJson::encodeTracks({track});
    EXPECT_NE(text.find(R"("points":[{"frame":0,"source":"seed"},{"frame":1,"source":"vision"},)"
                        R"({"frame":2,"source":"manual"},{"frame":3,"source":"lost"},)"
                        R"({"frame":4,"source":"object_overlap"},)"
                        R"({"frame":5,"source":"identity_uncertain"}])"),
              std::string::npos)
        << text;
    const std::vector<ObjectTrack> back = RecordingJson::decodeTracks(text);
    ASSERT_EQ(back, std::vector<ObjectTrack>{track});
    // The withdrawn point comes back withdrawn: no point to sample.
    EXPECT_TRUE(back[0].points[5].withdrawn());
    EXPECT_FALSE(back[0].points[5].point().has_value());

    // Near misses: another word, a capital letter, a space for the underscore, and nothing at all.
    // Matching is exact.
    for (const char* word : {"tracked", "Seed", "identity uncertain", ""}) {
        const std::string json =
            R"([{"id":"C0FFEE00-0000-4000-8000-000000000001","name":"a","seedFrame":0,)"
            R"("points":[{"frame":0,"source":")" +
            std::string(word) + R"("}]}])";
        // Catches by hand because the message matters too: it must name the key as well as the
        // reason.
        try {
            RecordingJson::decodeTracks(json);
            // Without this line, a reader that accepted the word would pass unnoticed.
            ADD_FAILURE() << "accepted \"" << word << '"';
        } catch (const DecodeError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("source"), std::string::npos) << message;
            EXPECT_NE(message.find("is not a track point source"), std::string::npos) << message;
        }
    }
}

TEST(RecordingJson, SamplingSettings) {
    const SamplingSettings defaults;
    EXPECT_EQ(defaults, (SamplingSettings{1, 1, 5.0}));
    // Differs from the defaults in all three members, so a value lost on the way cannot be hidden
    // by its default.
    const SamplingSettings s{2, 0, 3.5};
    EXPECT_EQ(RecordingJson::decodeSettings(RecordingJson::encodeSettings(s)), s);
    // 256 is the first value past a byte; the other keys are fine, so only the range check can
    // refuse it.
    EXPECT_THROW(
        RecordingJson::decodeSettings(R"({"minimumConfidence":256,"radius":1,"maximumRange":5})"),
        DecodeError);
    // No default steps in for the missing "maximumRange".
    EXPECT_THROW(RecordingJson::decodeSettings(R"({"minimumConfidence":1,"radius":1})"),
                 DecodeError);
}

} // namespace
} // namespace sorvane
