// orvex motion track: following object patches through a saved
// recording, as the review screen's "Track" does. Frame numbers are 1-based,
// as the review screen shows them; points are normalised image coordinates
// (0 to 1, top-left origin).
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"
#include "SorvaneKit/ReviewModel/TrackingPass.h"
#include "SorvaneKit/ReviewModel/TrackingRules.h"
#include "tools/orvex/Cli.h"
#include "tools/orvex/MotionSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvex::cli {

namespace {

// The patch width the review screen starts with.
constexpr double defaultFraction = 0.12;

// One --seed option after parsing but before it meets a recording: parseSeed fills it and queue
// turns it into an ObjectSeed. By then point and fraction have been range-checked, while
// frameNumber is only known to be an integer, since its upper limit depends on the recording.
struct SeedText {
    std::string name;
    std::int64_t frameNumber = 0; // 1-based
    sorvane::NormalizedPoint point;
    double fraction = defaultFraction;
};

// The number must take up the whole text, so "12a", " 12" and "+12" are refused as well as an
// empty piece. For double, from_chars also accepts "nan" and "inf", which leaves range checks to
// the caller.
template <typename T> T number(std::string_view text, const std::string& whole) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw UsageError("Not a seed NAME@FRAME:X,Y[,FRACTION]: " + whole);
    return value;
}

// "NAME@FRAME:X,Y[,FRACTION]"; the name may itself hold "@" and may be empty.
SeedText parseSeed(const std::string& text) {
    // Splitting at the last "@" and then at the first colon after it lets the name hold both
    // characters: "a:b@c@12:0.5,0.4" gives the name "a:b@c" and frame 12.
    const std::size_t at = text.rfind('@');
    const std::size_t colon = text.find(':', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || colon == std::string::npos)
        throw UsageError("Not a seed NAME@FRAME:X,Y[,FRACTION]: " + text);
    SeedText seed;
    seed.name = text.substr(0, at);
    seed.frameNumber =
        number<std::int64_t>(std::string_view(text).substr(at + 1, colon - at - 1), text);
    // These views point into text, so they are valid only while it lives.
    std::vector<std::string_view> values;
    std::string_view rest = std::string_view(text).substr(colon + 1);
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        values.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    // The piece after the last comma is added here, even when empty: "0.5,0.4," yields three
    // values, and number then refuses the third.
    values.push_back(rest);
    if (values.size() < 2 || values.size() > 3)
        throw UsageError("Not a seed NAME@FRAME:X,Y[,FRACTION]: " + text);
    seed.point = {number<double>(values[0], text), number<double>(values[1], text)};
    if (values.size() == 3)
        seed.fraction = number<double>(values[2], text);
    if (!seed.point.isInImage())
        throw UsageError("The point of " + text +
                         " is not inside the image (0 ≤ X < 1, 0 ≤ Y < 1).");
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(seed.fraction > 0 && seed.fraction <= 1))
        throw UsageError("The patch width of " + text +
                         " is a fraction of the image width above 0 "
                         "and at most 1.");
    return seed;
}

// The queue the review screen would build from these taps, with its refusals.
std::vector<sorvane::ObjectSeed> queue(const std::vector<SeedText>& texts,
                                       const sorvane::Clip& clip,
                                       const std::vector<sorvane::ObjectTrack>& tracks) {
    using sorvane::TrackingRules;
    const auto& frames = clip.manifest.frames;
    std::vector<sorvane::ObjectSeed> queued;
    for (const SeedText& text : texts) {
        // Checked before the frame is used as an index; a recording without frames refuses every
        // seed here.
        if (text.frameNumber < 1 || text.frameNumber > static_cast<std::int64_t>(frames.size()))
            throw sorvane::SorvaneError(std::string(sorvane::TrackingPass::invalidStartMessage));
        const std::int64_t frame = text.frameNumber - 1;
        const auto& calibration = frames[static_cast<std::size_t>(frame)].calibration;
        // Both sides are cast because integer division would turn 640 / 480 into 1 instead of
        // about 1.33.
        const double aspect =
            static_cast<double>(calibration.width) / static_cast<double>(calibration.height);
        sorvane::ObjectSeed seed{platform::Uuid::random(),
                                 TrackingRules::objectName(text.name, tracks, queued),
                                 frame,
                                 sorvane::NormalizedBox::around(text.point, text.fraction, aspect),
                                 text.point,
                                 TrackingRules::nextColorIndex(tracks, queued)};
        // The seed is compared with those queued before it, so it must not be in the list yet.
        // Names and colours above also take the queue into account, which makes the order of the
        // --seed options matter.
        if (const auto refusal = TrackingRules::queueingRefusal(seed, tracks, queued))
            throw sorvane::SorvaneError(*refusal);
        queued.push_back(std::move(seed));
    }
    return queued;
}

// Every seed is parsed before the storage is opened, so a malformed one ends the command before
// any recording is looked up. Nothing is saved until tracking has returned, and a refusal on the
// way leaves by exception.
int track(Arguments& args) {
    const std::vector<std::string> seedTexts = args.options("--seed");
    const std::string id = args.positional("recording id");
    args.expectEnd();
    if (seedTexts.empty())
        throw UsageError("Give at least one --seed NAME@FRAME:X,Y[,FRACTION].");
    std::vector<SeedText> texts;
    for (const std::string& text : seedTexts)
        texts.push_back(parseSeed(text));

    const sorvane::ClipStorage storage;
    const sorvane::Clip clip = findClip(storage, id);
    const std::vector<sorvane::ObjectTrack> tracks = storage.tracks(clip);
    const std::vector<sorvane::ObjectSeed> seeds = queue(texts, clip, tracks);
    if (const auto refusal = sorvane::TrackingRules::startRefusal(seeds, tracks))
        throw sorvane::SorvaneError(*refusal);

    sorvane::ReviewWorker worker(clip, storage);
    // The progress line rewrites itself with a carriage return, so it is shown only when standard
    // error is a terminal, not in a redirected log.
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    auto found = worker.track(seeds, [&](double progress) {
        if (showProgress)
            std::fprintf(stderr, "\rTracking… %3d %%",
                         static_cast<int>(std::lround(progress * 100)));
    });
    // Ends the rewritten progress line so that later output starts on a fresh one.
    if (showProgress)
        std::fputs("\n", stderr);
    const std::vector<sorvane::ObjectTrack> all =
        sorvane::TrackingRules::combined(tracks, std::move(found), std::nullopt);
    // Saves the combined list, not just the tracks found in this run.
    storage.saveTracks(all, clip);
    // The new tracks come last, after separation from the earlier ones.
    for (std::size_t i = tracks.size(); i < all.size(); ++i)
        printTrackSummary(all[i]);
    return 0;
}

} // namespace

const std::vector<Command>& motionTrackingCommands() {
    // Static because callers get a reference and may keep its address, as the movie program's main
    // does when it passes the command lists on.
    static const std::vector<Command> commands{
        {"motion", "track", track},
    };
    return commands;
}

} // namespace orvex::cli
