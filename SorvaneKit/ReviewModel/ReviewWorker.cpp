/*
 * Answers requests about one recording from its manifest, movie and depth file. Frame lookups go
 * through one range check, and single distances come from measure(), which settles what it can
 * from the point and the manifest before it touches the depth file. Both row forms end in
 * rowsOf(), which calls measure() frame by frame. exportTable() chains the parts: it selects
 * frames, builds the rows, then writes them to the exports folder, so a cancellation or the row
 * limit stops it before storage is used.
 */
#include "SorvaneKit/ReviewModel/ReviewWorker.h"

#include "platform/crypto/Uuid.h"
#include "SorvaneKit/Export/TableExporter.h"
#include "SorvaneKit/Models/SorvaneError.h"
#include "SorvaneKit/ReviewModel/DepthSampling.h"
#include "SorvaneKit/ReviewModel/FrameSelection.h"
#include "SorvaneKit/ReviewModel/OperationCancelled.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace sorvane {

namespace {

// 0.001 s in movie ticks: a decoded frame this far from the request is
// another frame.
constexpr std::int64_t exactFrameTolerance = movieTimescale / 1000;

} // namespace

// The readers are built from clip_, not from the parameter, which has been moved from by then.
// This works because clip_ is declared before images_ and depths_ in the class, and members are
// initialised in declaration order.
ReviewWorker::ReviewWorker(Clip clip, ClipStorage storage)
    : clip_(std::move(clip)), storage_(std::move(storage)),
      images_(clip_.movieURL(), maximumImageSide), depths_(clip_.folder) {}

// The reference points into the worker's own manifest, so no record is copied. An empty recording
// has no valid index, so index 0 throws too.
const FrameRecord& ReviewWorker::frame(std::int64_t index) const {
    const auto& frames = clip_.manifest.frames;
    if (index < 0 || static_cast<std::size_t>(index) >= frames.size())
        throw std::out_of_range("Frame index " + std::to_string(index) +
                                " is outside the recording.");
    return frames[static_cast<std::size_t>(index)];
}

platform::Image ReviewWorker::image(std::int64_t index) {
    const std::int64_t ticks = frame(index).ticks;
    platform::video::VideoImage decoded = images_.copyFrame(ticks);
    // A difference equal to the tolerance already counts as another frame. The absolute value
    // catches frames on either side of the request.
    if (std::llabs(decoded.ticks - ticks) >= exactFrameTolerance)
        throw SorvaneError("Could not decode the exact video frame; no substitute frame was used.");
    return std::move(decoded.image);
}

Measurement ReviewWorker::measure(std::int64_t index, const std::optional<NormalizedPoint>& point,
                                  const SamplingSettings& settings) {
    if (!point)
        return Measurement::missing(MeasurementStatus::noTrackedPoint);
    const FrameRecord& record = frame(index);
    if (record.depthCodec == "missing")
        return Measurement::missing(MeasurementStatus::noDepth);
    // A pointer, so that the try block covers the depth read alone. An error in the sampling below
    // is not turned into a depth read error.
    const DepthPlane* plane = nullptr;
    try {
        plane = &depths_.plane(record);
    } catch (const std::exception&) {
        // The table shows the status word; the reason is not kept.
        return Measurement::missing(MeasurementStatus::depthReadError);
    }
    // The qualified name picks the free function; a plain measure would find this member.
    return sorvane::measure(*plane, *point, record.calibration, settings);
}

std::vector<std::vector<AnalysisRow>> ReviewWorker::rows(const std::vector<ObjectTrack>& tracks,
                                                         const std::vector<std::int64_t>& indices,
                                                         const SamplingSettings& settings,
                                                         std::stop_token stop) {
    std::vector<const ObjectTrack*> list;
    list.reserve(tracks.size());
    for (const ObjectTrack& track : tracks)
        list.push_back(&track);
    return rowsOf(list, indices, settings, std::move(stop));
}

std::vector<AnalysisRow> ReviewWorker::rows(const ObjectTrack& track,
                                            const std::vector<std::int64_t>& indices,
                                            const SamplingSettings& settings,
                                            std::stop_token stop) {
    const ObjectTrack* list[] = {&track};
    // One track gives one list, even when no frame is selected, so front() has an element to move
    // out.
    return std::move(rowsOf(list, indices, settings, std::move(stop)).front());
}

std::vector<std::vector<AnalysisRow>>
ReviewWorker::rowsOf(std::span<const ObjectTrack* const> tracks,
                     const std::vector<std::int64_t>& indices, const SamplingSettings& settings,
                     std::stop_token stop) {
    const std::size_t frameCount = clip_.manifest.frames.size();
    // Frame → point of each track. Points outside the recording cannot be
    // looked up and are left out; a repeated frame keeps its first point.
    std::vector<std::vector<const TrackPoint*>> lookup(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // One slot per frame of the recording makes each later lookup a plain index. With points
        // for frames 2, 5 and 5, the first two fill slots 2 and 5 and the third is skipped.
        lookup[t].assign(frameCount, nullptr);
        for (const TrackPoint& p : tracks[t]->points) {
            if (p.frame >= 0 && static_cast<std::size_t>(p.frame) < frameCount &&
                !lookup[t][static_cast<std::size_t>(p.frame)])
                lookup[t][static_cast<std::size_t>(p.frame)] = &p;
        }
    }

    std::vector<std::vector<AnalysisRow>> result(tracks.size());
    for (auto& list : result)
        list.reserve(indices.size());
    for (const std::int64_t i : indices) {
        if (stop.stop_requested())
            throw OperationCancelled();
        // Throws on an index outside the recording, so the lookup below is not subscripted with
        // it.
        const FrameRecord& record = frame(i);
        // Tracks are the inner loop because the depth reader keeps one frame. For 2 tracks on 7
        // frames with depth that is 7 decodes; with the loops swapped it would be 14.
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const TrackPoint* p = lookup[t][static_cast<std::size_t>(i)];
            AnalysisRow row;
            row.frame = i;
            row.seconds = record.seconds();
            row.cameraTracking = record.cameraTracking;
            if (!p) {
                row.source = TrackPointSource::lost;
                row.measurement = measure(i, std::nullopt, settings);
            } else {
                row.point = p->point();
                row.trackingConfidence = p->confidence;
                row.source = p->source;
                // A withdrawn point gets its status from its source, and its depth is not sampled.
                if (const auto withdrawn = withdrawalStatus(p->source))
                    row.measurement = Measurement::missing(*withdrawn);
                else
                    row.measurement = measure(i, row.point, settings);
            }
            result[t].push_back(std::move(row));
        }
    }
    return result;
}

std::filesystem::path ReviewWorker::exportTable(const std::vector<ObjectTrack>& tracks,
                                                const SamplingSettings& settings,
                                                std::int64_t first, std::int64_t last,
                                                std::int64_t step, bool xlsx,
                                                std::stop_token stop) {
    const ClipManifest& manifest = clip_.manifest;
    const std::vector<std::int64_t> indices = FrameSelection::indices(
        static_cast<std::int64_t>(manifest.frames.size()), first, last, step);
    // The count is widened to 64 bits before the product is formed. With a limit of 1,048,575, 90
    // frames and 11,650 tracks make 1,048,500 rows and pass.
    if (xlsx &&
        static_cast<std::uint64_t>(indices.size()) * tracks.size() > TableExporter::maximumDataRows)
        throw SorvaneError(std::string(TableExporter::rowLimitMessage));

    std::vector<std::vector<AnalysisRow>> lists = rows(tracks, indices, settings, stop);
    std::vector<ExportSeries> series;
    series.reserve(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        ExportContext context;
        context.recordingID = manifest.id.text();
        context.recordingName = manifest.name;
        context.objectName = tracks[t].name;
        context.objectID = tracks[t].id.text();
        context.settings = settings;
        // The spacing the rows really have: a step below 1 selects every frame.
        context.frameStep = std::max<std::int64_t>(step, 1);
        // These are the bounds as requested, not as clamped: asking for 0 to 200 in a 90-frame
        // recording selects frames up to 89 but still records 200.
        context.startFrame = first;
        context.endFrame = last;
        context.demo = manifest.isDemo;
        series.push_back({std::move(lists[t]), std::move(context)});
    }

    storage_.prepare();
    const std::string name =
        "Sorvane-" + platform::Uuid::random().text().substr(0, 8) + (xlsx ? ".xlsx" : ".csv");
    const std::filesystem::path destination = storage_.exports() / name;
    if (xlsx)
        TableExporter::xlsx(series, destination);
    else
        TableExporter::csv(series, destination);
    return destination;
}

} // namespace sorvane
