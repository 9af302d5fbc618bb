#pragma once

#include "platform/image/Image.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/DepthStorage/DepthReader.h"
#include "SorvaneKit/Models/AnalysisRow.h"
#include "SorvaneKit/Models/Clip.h"
#include "SorvaneKit/Models/Measurement.h"
#include "SorvaneKit/Models/NormalizedPoint.h"
#include "SorvaneKit/Models/ObjectTrack.h"
#include "SorvaneKit/Models/SamplingSettings.h"
#include "SorvaneKit/ReviewModel/ObjectSeed.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace sorvane {

// Everything the review of one recording reads from its files: exact video
// frames, depth measurements, distance tables and their export.
//
// A single-owner component: it holds a movie decoder and a depth file with
// their positions and one-frame caches, so its operations must never run
// concurrently. The review model gives it a serial executor and runs every
// operation there, one after the other, off the interface thread.
//
// Long operations take a stop token and throw OperationCancelled once it is
// set; they test it at the points named below.
class ReviewWorker {
public:
    // Images are scaled to fit this square.
    static constexpr int maximumImageSide = 1280;

    // Opens the recording's movie and depth file; their failures are the
    // platform's errors. `storage` gives the exports folder.
    explicit ReviewWorker(Clip clip, ClipStorage storage = ClipStorage());

    const Clip& clip() const { return clip_; }

    // Depth blobs read from the file so far: the cost of measurements.
    std::uint64_t depthReads() const { return depths_.reads(); }

    // The image of exactly frame `index` (0-based, must exist). Throws
    // SorvaneError when the decoder delivers another frame's time and the
    // reader's error when it cannot decode.
    platform::Image image(std::int64_t index);

    // The distance at `point` on frame `index` (0-based, must exist). Never
    // throws: no point, no stored depth and unreadable depth are status words.
    Measurement measure(std::int64_t index, const std::optional<NormalizedPoint>& point,
                        const SamplingSettings& settings);

    // One row list per track, in track order, each in the order of `indices`
    // (0-based frame indices that must exist). All tracks of a frame are
    // measured together so that they share one depth decode. Tests `stop`
    // once per selected frame.
    std::vector<std::vector<AnalysisRow>> rows(const std::vector<ObjectTrack>& tracks,
                                               const std::vector<std::int64_t>& indices,
                                               const SamplingSettings& settings,
                                               std::stop_token stop = {});
    std::vector<AnalysisRow> rows(const ObjectTrack& track,
                                  const std::vector<std::int64_t>& indices,
                                  const SamplingSettings& settings, std::stop_token stop = {});

    // Writes the distance table of `tracks` for frames `first` to `last`
    // (0-based) every `step` frames into the exports folder as
    // "Sorvane-XXXXXXXX.xlsx" or ".csv" and returns the file. A workbook's
    // row limit is checked before any row is built.
    std::filesystem::path exportTable(const std::vector<ObjectTrack>& tracks,
                                      const SamplingSettings& settings, std::int64_t first,
                                      std::int64_t last, std::int64_t step, bool xlsx,
                                      std::stop_token stop = {});

    // Follows the seeds through the recording (see TrackingPass): one track
    // per seed, in seed order, with one point per frame. `progress` gets
    // values 0…1 from the worker's thread. Tests `stop` once per frame.
    std::vector<ObjectTrack> track(const std::vector<ObjectSeed>& seeds,
                                   const std::function<void(double)>& progress,
                                   std::stop_token stop = {});

private:
    std::vector<std::vector<AnalysisRow>> rowsOf(std::span<const ObjectTrack* const> tracks,
                                                 const std::vector<std::int64_t>& indices,
                                                 const SamplingSettings& settings,
                                                 std::stop_token stop);

    // Shared by every operation, including the tracking pass, which lives in
    // its own source file.
    const FrameRecord& frame(std::int64_t index) const;

    Clip clip_;
    ClipStorage storage_;
    platform::video::FrameReader images_;
    DepthReader depths_;
};

} // namespace sorvane
