// orvex motion demo|frame|measure|table: the motion tool's analysis on saved
// recordings. Frame numbers are 1-based, as the review screen and the tables
// show them; points are normalised image coordinates (0 to 1, top-left origin).
#include "platform/crypto/Uuid.h"
#include "platform/image/ImageFile.h"
#include "SorvaneKit/DemoClip/DemoClip.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/FrameStill.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"
#include "tools/orvex/Cli.h"
#include "tools/orvex/MotionSupport.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvex::cli {

namespace {

// The text must be one whole number from end to end: "12x", " 12", "+12" and an empty text are
// refused, and so is a number too large for 64 bits. Negative numbers pass, so each caller checks
// its own range.
std::int64_t integerValue(const std::string& text, std::string_view what) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError("Not a whole number for " + std::string(what) + ": " + text);
    return value;
}

// Reads one half of a point; the message quotes the whole text, so the user sees what was typed.
// from_chars ignores the locale, so the decimal separator is a point everywhere and the comma
// stays free to part X from Y. The range is left to the caller.
double decimalValue(std::string_view text, const std::string& whole) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError("Not a point X,Y: " + whole);
    return value;
}

// The name serves both to find the option and to name it in the error. The fallback is returned as
// it is, while a given value still needs the caller's range check.
std::int64_t optionalInteger(Arguments& args, std::string_view name, std::int64_t fallback) {
    const auto text = args.option(name);
    return text ? integerValue(*text, name) : fallback;
}

// A 1-based frame number of the recording, as a 0-based index.
std::int64_t frameIndex(std::int64_t number, const sorvane::Clip& clip) {
    // Signed, so that a negative number compares correctly below. With no frames the count is 0
    // and every number is refused.
    const auto count = static_cast<std::int64_t>(clip.manifest.frames.size());
    if (number < 1 || number > count)
        throw UsageError("The recording has frames 1 to " + std::to_string(count) + ", not " +
                         std::to_string(number) + ".");
    // In a recording of 90 frames, 1 becomes 0 and 90 becomes 89, while 0 and 91 were refused
    // above.
    return number - 1;
}

// Starts from the defaults of SamplingSettings and replaces only what was given. It takes its
// options out of the arguments, so it has to run before expectEnd, as it does in measure and
// table.
sorvane::SamplingSettings samplingSettings(Arguments& args) {
    sorvane::SamplingSettings settings;
    const std::int64_t confidence =
        optionalInteger(args, "--min-confidence", settings.minimumConfidence);
    const std::int64_t radius = optionalInteger(args, "--radius", settings.radius);
    // Checked while still 64 bits wide: after the cast to eight bits below, 256 would have become
    // 0 and passed as low confidence.
    if (confidence < 0 || confidence > 2)
        throw UsageError("--min-confidence is 0 (low), 1 (medium) or 2 (high).");
    if (radius < 0 || radius > 2)
        throw UsageError("--radius is 0, 1 or 2 depth pixels.");
    settings.minimumConfidence = static_cast<std::uint8_t>(confidence);
    settings.radius = radius;
    return settings;
}

// A missing value prints as "none", so it can't be mistaken for a distance of zero; 1.5 prints as
// "1.500000 m".
std::string metres(const std::optional<double>& value) {
    if (!value)
        return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%.6f m", *value);
    return text;
}

// Prints just the new recording's id, ready to be passed to the other motion commands.
int demo(Arguments& args) {
    const bool irregular = args.flag("--irregular");
    args.expectEnd();
    std::cout << sorvane::DemoClip::create(std::nullopt, irregular).id().text() << '\n';
    return 0;
}

// The options and the picture's file type are checked before the storage is opened, so a mistyped
// command fails early. The frame number has to wait, since its upper limit comes from the loaded
// recording.
int frame(Arguments& args) {
    const auto number = args.option("--frame");
    const auto out = args.option("--out");
    const std::string id = args.positional("recording id");
    args.expectEnd();
    if (!number || !out)
        throw UsageError("Give the frame with --frame N and the picture file with --out F.png.");
    const auto format = platform::ImageFile::formatForName(*out);
    if (!format)
        throw UsageError("The picture file is a PNG (.png) or a JPEG (.jpg, .jpeg): " + *out);
    const sorvane::ClipStorage storage;
    sorvane::ReviewWorker worker(findClip(storage, id), storage);
    const std::int64_t index = frameIndex(integerValue(*number, "--frame"), worker.clip());
    sorvane::FrameStill::write(worker.image(index), *out, *format);
    std::cout << *out << '\n';
    return 0;
}

// Measures one point of one frame and prints the result as "name: value" lines. A surface that
// can't be measured is still a result, printed with its status and an exit code of 0; only a
// failed read of the depth is an error.
int measure(Arguments& args) {
    const auto number = args.option("--frame");
    const auto at = args.option("--at");
    const sorvane::SamplingSettings settings = samplingSettings(args);
    const std::string id = args.positional("recording id");
    args.expectEnd();
    if (!number || !at)
        throw UsageError("Give the frame with --frame N and the point with --at X,Y.");
    // Splits at the first comma: "0.5,0.25" gives X 0.5 and Y 0.25. A second comma stays in the Y
    // half, so "1,2,3" is refused there, as is the empty half of "0.5,".
    const std::size_t comma = at->find(',');
    if (comma == std::string::npos)
        throw UsageError("Not a point X,Y: " + *at);
    const sorvane::NormalizedPoint point{
        decimalValue(std::string_view(*at).substr(0, comma), *at),
        decimalValue(std::string_view(*at).substr(comma + 1), *at)};
    if (!point.isInImage())
        throw UsageError("The point " + *at + " is not inside the image (0 ≤ X < 1, 0 ≤ Y < 1).");

    const sorvane::ClipStorage storage;
    sorvane::ReviewWorker worker(findClip(storage, id), storage);
    const std::int64_t index = frameIndex(integerValue(*number, "--frame"), worker.clip());
    const sorvane::Measurement m = worker.measure(index, point, settings);
    // The other statuses describe the surface; this one is the file failing.
    if (m.status == sorvane::MeasurementStatus::depthReadError)
        throw sorvane::SorvaneError(std::string(sorvane::statusLabel(m.status)));
    std::cout << "range: " << metres(m.range) << '\n'
              << "axialDepth: " << metres(m.axialDepth) << '\n'
              << "confidence: " << (m.confidence ? std::to_string(*m.confidence) : "none") << '\n'
              << "validPixels: " << m.validPixels << '\n'
              << "spread: " << metres(m.spread) << '\n'
              << "status: " << sorvane::toText(m.status);
    // The label explains a status other than ok; the text before it stays the same for scripts to
    // match.
    if (m.status != sorvane::MeasurementStatus::ok)
        std::cout << " (" << sorvane::statusLabel(m.status) << ')';
    std::cout << '\n';
    return 0;
}

// The tracks named by --object (a name or an id) or all of them with --all.
std::vector<sorvane::ObjectTrack> chosenTracks(std::vector<sorvane::ObjectTrack> tracks,
                                               const std::optional<std::string>& object, bool all) {
    // Comes before the test for --all, so a recording without tracks is an error there too and not
    // an empty table.
    if (tracks.empty())
        throw sorvane::SorvaneError("This recording has no tracked objects yet, so there is no "
                                    "distance table to export.");
    if (all)
        return tracks;
    // Without --all the object must have a value; table guarantees this by demanding exactly one
    // of the two.
    const auto asId = platform::Uuid::parse(*object);
    std::vector<sorvane::ObjectTrack> chosen;
    // The tracks were passed by value, so the matching ones can be moved out. A track matching by
    // both name and id is still added once, because the two tests share one condition.
    for (sorvane::ObjectTrack& track : tracks) {
        if (track.name == *object || (asId && *asId == track.id))
            chosen.push_back(std::move(track));
    }
    if (chosen.empty())
        throw sorvane::SorvaneError("This recording has no object named “" + *object + "”.");
    // Names needn't be unique, so a shared one is refused rather than exporting a track the user
    // may not have meant.
    if (chosen.size() > 1)
        throw sorvane::SorvaneError("Several objects are named “" + *object +
                                    "”; give the object’s id instead.");
    return chosen;
}

// Exports the distances of the chosen tracks over a range of frames and prints the path of the
// written file. Choices that need no recording are checked first, then the tracks and the range
// against the loaded clip, and the worker is made last.
int table(Arguments& args) {
    const bool all = args.flag("--all");
    const bool csv = args.flag("--csv");
    const bool xlsx = args.flag("--xlsx");
    const auto object = args.option("--object");
    const auto first = args.option("--first");
    const auto last = args.option("--last");
    const std::int64_t step = optionalInteger(args, "--step", 1);
    const sorvane::SamplingSettings settings = samplingSettings(args);
    const std::string id = args.positional("recording id");
    args.expectEnd();
    // Equal means both or neither: --all with --object gives true == true, and no choice at all
    // gives false == false. The file type below is tested the same way.
    if (all == object.has_value())
        throw UsageError("Choose the objects with either --object NAME or --all.");
    if (csv == xlsx)
        throw UsageError("Choose the file type with either --csv or --xlsx.");
    if (step < 1)
        throw UsageError("--step is a whole number of frames, at least 1.");

    const sorvane::ClipStorage storage;
    const sorvane::Clip clip = findClip(storage, id);
    const std::vector<sorvane::ObjectTrack> tracks =
        chosenTracks(storage.tracks(clip), object, all);
    const auto count = static_cast<std::int64_t>(clip.manifest.frames.size());
    // Without options the range is the whole recording: for 100 frames, 0 to 99. Equal ends are
    // allowed and name a single frame.
    const std::int64_t from = frameIndex(first ? integerValue(*first, "--first") : 1, clip);
    const std::int64_t to = frameIndex(last ? integerValue(*last, "--last") : count, clip);
    if (from > to)
        throw UsageError("The first frame comes after the last.");
    sorvane::ReviewWorker worker(clip, storage);
    // Exactly one file type is set by now, so xlsx alone tells which; false means CSV.
    std::cout << worker.exportTable(tracks, settings, from, to, step, xlsx).string() << '\n';
    return 0;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Command>& motionAnalysisCommands() {
    static const std::vector<Command> commands{
        {"motion", "demo", demo},
        {"motion", "frame", frame},
        {"motion", "measure", measure},
        {"motion", "table", table},
    };
    return commands;
}

} // namespace orvex::cli
