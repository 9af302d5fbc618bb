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

// What a scripted scan walks, how and where it saves.
struct ScriptedScanOptions {
    platform::depth::sim::Scene scene;
    ScanWalk walk;
    // Continue this saved house (rooms added), or re-record its room
    // `replacing` (the walk then has one room).
    std::optional<HouseDocument> existing;
    std::optional<platform::Uuid> replacing;
    std::optional<std::string> houseName;  // none: the scan's own default
    std::optional<bool> recordVideo;       // none: the scan's own default
    std::filesystem::path temporaryFolder; // empty: the system's
    // Real time instead of stepped time (benchmarks): the camera renders on
    // its own thread at its format's rate, skipping what it cannot draw in
    // time, the scan's clock is the steady clock, the recorder samples on
    // its own timer, and the camera follows the walk by wall-clock time.
    bool realTime = false;
    // The room-capture service on the camera; none: the device's own (for
    // tests that watch what the capture settles on).
    std::function<std::unique_ptr<platform::roomcapture::RoomCaptureSession>(
        platform::depth::DepthSession&)>
        roomCapture;
    // Saves the finished house and its captured video (ScanModel's
    // saveHouse).
    std::function<void(const HouseDocument&, const std::optional<std::filesystem::path>&)>
        saveHouse;
};

// Performs a scripted walk through a house scan on the simulated camera,
// through ScanModel as the scan screen drives it, with a serial queue as the
// interface thread. In stepped time (the command line, tests) frame time is
// the scan's clock and every frame is handled (room capture, reference
// video at 15 frames a second of frame time) before the next is rendered,
// so a run repeats exactly.
//
// For each room of the walk: for a further room "add room"
// (prepareNextRoom), then the approach until the position is confirmed and
// the doorway reached, start(), the room's walk and finishRoom; at the end
// finishHouse() and the wait for the saved house. Shared by the command
// line, the tests and the benchmarks.
class ScriptedScan {
public:
    explicit ScriptedScan(ScriptedScanOptions options);
    ~ScriptedScan();
    ScriptedScan(const ScriptedScan&) = delete;
    ScriptedScan& operator=(const ScriptedScan&) = delete;

    // Walks the whole scan and returns the saved house. Throws HouseError
    // with the scan's `error`, or with what went wrong with the walk (the
    // position not confirmed during an approach, a phase that never came).
    HouseDocument run();

    // What the run took, for the benchmarks: camera frames that reached
    // the scan while walking (in real time, those it did not skip), seconds
    // of walking, and seconds from finishHouse() until the house was saved.
    struct Figures {
        long frames = 0;
        double walkSeconds = 0;
        double savingSeconds = 0;
    };
    Figures figures() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantrel
