#pragma once

#include "platform/depth_session/simulated/Scene.h"
#include "VantrelKit/Capture/ScanModel.h"
#include "VantrelKit/Capture/ScanWalk.h"
#include "VantrelKit/Models/HouseDocument.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// What a stepped scan walks and where it saves.
struct SteppedScanOptions {
    platform::depth::sim::Scene scene;
    ScanWalk walk;
    // Continue this saved house (rooms added), or re-record its room
    // `replacing` (the walk then has one room).
    std::optional<HouseDocument> existing;
    std::optional<platform::Uuid> replacing;
    std::optional<std::string> houseName;  // none: the scan's own default
    std::optional<bool> recordVideo;       // none: the scan's own default
    std::filesystem::path temporaryFolder; // empty: the system's
    // Saves the finished house and its captured video (ScanModel's
    // saveHouse).
    std::function<void(const HouseDocument&, const std::optional<std::filesystem::path>&)>
        saveHouse;
};

// Performs a scripted walk through a house scan on the simulated camera in
// stepped time, through ScanModel as the scan screen drives it: a serial
// queue is the interface thread, frame time is the scan's clock, and every
// frame is handled (room capture, reference video at 15 frames a second of
// frame time) before the next is rendered, so a run repeats exactly.
//
// For each room of the walk: for a further room "add room"
// (prepareNextRoom), then the approach until the position is confirmed and
// the doorway reached, start(), the room's walk and finishRoom; at the end
// finishHouse() and the wait for the saved house. Shared by the command
// line, the tests and the benchmarks.
class SteppedScan {
public:
    explicit SteppedScan(SteppedScanOptions options);
    ~SteppedScan();
    SteppedScan(const SteppedScan&) = delete;
    SteppedScan& operator=(const SteppedScan&) = delete;

    // Walks the whole scan and returns the saved house. Throws HouseError
    // with the scan's `error`, or with what went wrong with the walk (the
    // position not confirmed during an approach, a phase that never came).
    HouseDocument run();

    // Called on the driving thread after each frame has been handled.
    std::function<void(const platform::depth::DepthFrame&, const ScanState&)> frameHandled;

    int framesPerSecond() const;
    int framesStepped() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantrel
