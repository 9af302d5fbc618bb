#pragma once

#include "platform/depth_session/DepthSession.h"
#include "platform/photogrammetry/PhotogrammetrySession.h"
#include "VantrelKit/ObjectCore/ObjectAsset.h"
#include "VantrelKit/ObjectCore/ObjectStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// What the review shows of a photo reconstruction. Changed only on the
// interface thread.
struct ObjectReconstructionState {
    double progress = 0; // 0…1, as the engine reports it
    bool working = false;
    std::optional<std::string> error; // the last failure's message
    // An engine session exists for the running build (it can be cancelled).
    bool session = false;

    friend bool operator==(const ObjectReconstructionState&,
                           const ObjectReconstructionState&) = default;
};

// Turns a saved colored object into a textured model: runs the photo engine
// on the object's "Images" folder with its surface, writes "textured.usdz"
// into the object's folder and marks the stored object as having a photo
// model. The surface and the photos are never touched, so a failed or
// cancelled build loses nothing.
//
// Plain C++, like ObjectCaptureModel: every public operation is called on
// the interface thread, and state changes only there. The engine's outputs
// are read on a thread of the build's own and handed back to the interface
// thread one by one; the store's rewrite runs on that thread too (the store
// serialises its own operations).
class ObjectReconstruction {
public:
    // One engine session as a build drives it. The default is our photo
    // engine; tests script the outputs.
    class Session {
    public:
        virtual ~Session() = default;
        // Throws with a readable message when the run cannot start.
        virtual void process(std::vector<platform::photogrammetry::ModelFileRequest> requests) = 0;
        // Any thread; the run then ends with processingCancelled.
        virtual void cancel() = 0;
        // Waits for the next output; none once the run has ended.
        virtual std::optional<platform::photogrammetry::Output> nextOutput() = 0;
    };
    // Creates a session on an input folder; throws with a readable message
    // when the folder or the configuration is refused.
    using SessionFactory = std::function<std::unique_ptr<Session>(
        const std::filesystem::path& input, platform::photogrammetry::Configuration configuration)>;

    // Whether this device has the photo engine (it has: ours needs no
    // special hardware).
    static bool isSupported() {
        return platform::photogrammetry::PhotogrammetrySession::isSupported();
    }

    struct Environment {
        // Queues a task on the interface thread; called from any thread.
        platform::depth::Executor interfaceThread;
        // Defaults to ObjectStore::shared().
        ObjectStore* store = nullptr;
        // Defaults to sessions of the photo engine.
        SessionFactory makeSession;
        bool supported = isSupported();
    };

    static constexpr std::int64_t minimumPhotos = 20;
    static constexpr const char* noModelMessage =
        "No photo model was produced. Your surface scan and photos are saved.";
    static constexpr const char* cancelledMessage =
        "Photo reconstruction was cancelled. Your surface scan and photos are saved.";

    // `published` is called on the interface thread after every change of
    // state().
    ObjectReconstruction(Environment environment,
                         std::function<void(const ObjectReconstructionState&)> published = {});
    // Cancels a running build and waits for its thread; its result is
    // dropped.
    ~ObjectReconstruction();
    ObjectReconstruction(const ObjectReconstruction&) = delete;
    ObjectReconstruction& operator=(const ObjectReconstruction&) = delete;

    const ObjectReconstructionState& state() const;
    bool supported() const;

    // Starts a build of `asset` and returns true; `done` is then called on
    // the interface thread with the updated asset (hasPhotoModel true) or
    // none after a failure, which is in state().error. Returns false and
    // calls `done` with none at once, changing nothing, when the device is
    // not supported, a build is running or the object has fewer than 20
    // photos.
    bool build(const ObjectAsset& asset, std::function<void(std::optional<ObjectAsset>)> done);
    // Asks the running build's session to cancel; harmless when none runs.
    void cancel();

    // The engine's input for an object: its surface, every patch in the
    // region frame its photos' camera records use.
    static platform::photogrammetry::SurfaceMesh surface(const ObjectAsset& asset);
    // The sessions of our photo engine.
    static SessionFactory engineSessions();

    struct Job;

private:
    void publish();

    Environment environment_;
    std::function<void(const ObjectReconstructionState&)> published_;
    ObjectReconstructionState state_;
    // Shared with the build's thread and its queued tasks; a task finding
    // the token gone (the model was destroyed) does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<Job> job_;
};

} // namespace vantrel
