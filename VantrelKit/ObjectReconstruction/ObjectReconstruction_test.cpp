/*
 * Drives ObjectReconstruction with scripted sessions that replay prepared outputs, and once with
 * the real engine on a simulated scan. A serial queue plays the interface thread: the model is
 * created, used and destroyed through interface.sync(), and start() turns the `done` callback into
 * a future the test waits on. The Script is shared between test and session: the test fills in the
 * answers before the build and reads back what the session recorded. `published` collects states
 * on the queue and may be read once the future is ready, because the final state is published
 * before `done`.
 */
#include "platform/depth_session/simulated/Scene.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/photogrammetry/ObjectPhotos.h"
#include "platform/photogrammetry/UsdzModel.h"
#include "VantrelKit/ObjectCapture/ScriptedObjectScan.h"
#include "VantrelKit/ObjectCore/TestObjects.h"
#include "VantrelKit/ObjectReconstruction/ObjectReconstruction.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
namespace photo = platform::photogrammetry;
using Kind = photo::Output::Kind;

photo::Output out(Kind kind, double fraction = 0, fs::path modelFile = {},
                  std::string message = {}) {
    photo::Output o;
    o.kind = kind;
    o.fraction = fraction;
    o.modelFile = std::move(modelFile);
    o.message = std::move(message);
    return o;
}

// What a scripted session was asked and what it answers.
struct Script {
    // Not all of these settings are read under the lock, so a test sets them before it starts the
    // build.
    std::vector<photo::Output> outputs;
    std::optional<std::string> createFailure;
    std::optional<std::string> processFailure;
    // After the outputs, wait for cancel() and then report the cancellation.
    bool holdUntilCancelled = false;
    // Creating the session waits for this.
    std::optional<std::shared_future<void>> creationGate;

    // Filled in by the session.
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::optional<fs::path> input;
    std::optional<photo::Configuration> configuration;
    std::vector<photo::ModelFileRequest> requests;
    // Tells whether the file from an earlier build was still there when processing began.
    bool outputExistedAtProcess = false;
};

class ScriptedSession : public ObjectReconstruction::Session {
public:
    explicit ScriptedSession(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    void process(std::vector<photo::ModelFileRequest> requests) override {
        if (script_->processFailure)
            throw photo::SessionError(*script_->processFailure);
        std::lock_guard lock(script_->mutex);
        script_->outputExistedAtProcess = fs::exists(requests.at(0).destination);
        script_->requests = std::move(requests);
        // A copy per session, so one Script can serve several builds and replay its outputs in
        // each. The deque needs no lock: the build's thread alone calls process() and
        // nextOutput().
        pending_.assign(script_->outputs.begin(), script_->outputs.end());
    }
    void cancel() override {
        std::lock_guard lock(script_->mutex);
        script_->cancelled = true;
        script_->changed.notify_all();
    }
    // Replays the prepared outputs first. After them the run either ends at once with none, or
    // waits for a cancel, reports it one time and then ends. With one progress output and
    // `holdUntilCancelled`, the calls give the progress, then processingCancelled after a cancel,
    // then none.
    std::optional<photo::Output> nextOutput() override {
        if (!pending_.empty()) {
            photo::Output next = pending_.front();
            pending_.pop_front();
            return next;
        }
        if (!script_->holdUntilCancelled || ended_)
            return std::nullopt;
        std::unique_lock lock(script_->mutex);
        // Waiting on the flag and not on the signal alone means a cancel that came before this
        // call still ends the wait.
        script_->changed.wait(lock, [&] { return script_->cancelled; });
        ended_ = true;
        return out(Kind::processingCancelled);
    }

private:
    std::shared_ptr<Script> script_;
    std::deque<photo::Output> pending_;
    bool ended_ = false;
};

class ObjectReconstructionTest : public ::testing::Test {
protected:
    void SetUp() override {
        base =
            fs::path(::testing::TempDir()) / ("reconstruction-" + platform::Uuid::random().text());
        store = std::make_unique<ObjectStore>(base / "Objects");
    }
    void TearDown() override {
        // The model goes first, on the interface thread: its destructor waits for the build's
        // thread, which may still be using the store. Then the store and its files can go.
        interface.sync([&] { model.reset(); });
        store.reset();
        fs::remove_all(base);
    }

    // A stored colored object of `photos` photos (the scripted sessions
    // never open them).
    ObjectAsset saveObject(std::int64_t photos, std::uint8_t id = 1, bool hasPhotoModel = false) {
        ObjectAsset asset = testing::sampleObject(id);
        asset.colorMode = ObjectAsset::colored;
        asset.photoCount = photos;
        asset.hasPhotoModel = hasPhotoModel;
        fs::create_directories(base / "captured");
        // One small file whatever `photos` says; the build's minimum is checked against the
        // object's photo count, not against the folder.
        platform::files::writeAtomically(base / "captured" / "image_0000.jpg", "photo");
        store->save(asset, base / "captured");
        return asset;
    }

    void make(std::shared_ptr<Script> script, bool supported = true) {
        ObjectReconstruction::Environment environment;
        environment.interfaceThread = interface.executor();
        environment.store = store.get();
        environment.supported = supported;
        // Called on the build's thread, so a wait on the gate holds the build and leaves the
        // interface queue free for cancel().
        environment.makeSession = [script](const fs::path& input,
                                           photo::Configuration configuration)
            -> std::unique_ptr<ObjectReconstruction::Session> {
            if (script->creationGate)
                script->creationGate->wait();
            if (script->createFailure)
                throw photo::SessionError(*script->createFailure);
            std::lock_guard lock(script->mutex);
            script->input = input;
            script->configuration = std::move(configuration);
            return std::make_unique<ScriptedSession>(script);
        };
        interface.sync([&] {
            model = std::make_unique<ObjectReconstruction>(
                std::move(environment),
                [this](const ObjectReconstructionState& state) { published.push_back(state); });
        });
    }

    // Starts a build; the future holds what it hands back.
    std::future<std::optional<ObjectAsset>> start(const ObjectAsset& asset, bool* started) {
        // Shared because the callback is stored in a std::function, which has to be copyable, and
        // a promise is not. For a refused build the callback runs inside build(), so the future is
        // ready when this returns.
        auto promise = std::make_shared<std::promise<std::optional<ObjectAsset>>>();
        auto result = promise->get_future();
        interface.sync([&] {
            *started = model->build(asset, [promise](std::optional<ObjectAsset> updated) {
                promise->set_value(std::move(updated));
            });
        });
        return result;
    }

    // Copies the state on the queue, since the build's tasks change it there.
    ObjectReconstructionState state() {
        ObjectReconstructionState copy;
        interface.sync([&] { copy = model->state(); });
        return copy;
    }

    fs::path textured(const ObjectAsset& asset) const {
        return store->folder(asset.id) / ObjectStore::texturedFileName;
    }

    fs::path base;
    std::unique_ptr<ObjectStore> store;
    platform::SerialQueue interface { "test.interface" };
    std::unique_ptr<ObjectReconstruction> model;
    std::vector<ObjectReconstructionState> published; // interface thread
};

// Each way the engine's outputs can end a build: the error, the result, the
// stored flag and the state it leaves. Every build starts with an old
// "textured.usdz" in place, as a rebuild does, which must be gone before
// processing starts.
TEST_F(ObjectReconstructionTest, OutputSequencesEndTheBuild) {
    const std::string noModel = ObjectReconstruction::noModelMessage;
    const std::string cancelled = ObjectReconstruction::cancelledMessage;
    struct Case {
        const char* name;
        std::vector<photo::Output> outputs;
        std::optional<std::string> createFailure;
        std::optional<std::string> processFailure;
        std::optional<std::string> error;
        // The last progress reported; it stays after a failure.
        double progress;
    };
    // Nothing is written at this path: the build looks just at whether the path is empty.
    const fs::path model = "/written/textured.usdz";
    // Expected results follow from the loop in build(). For a success, a model has to be announced
    // and processing has to complete; in the request error case the error ends the build at the
    // second output, so the processingComplete after it is not read.
    const std::vector<Case> cases{
        {"model made",
         {out(Kind::requestProgress, 0.25), out(Kind::requestProgress, 1.0),
          out(Kind::requestComplete, 1.0, model), out(Kind::processingComplete)},
         {},
         {},
         std::nullopt,
         1.0},
        {"request complete without a model file",
         {out(Kind::requestProgress, 0.5), out(Kind::requestComplete),
          out(Kind::processingComplete)},
         {},
         {},
         noModel,
         0.5},
        {"nothing but processing complete", {out(Kind::processingComplete)}, {}, {}, noModel, 0},
        {"request error, even after a model",
         {out(Kind::requestComplete, 1, model), out(Kind::requestError, 0, {}, "Disk full."),
          out(Kind::processingComplete)},
         {},
         {},
         "Disk full.",
         0},
        {"cancelled",
         {out(Kind::requestProgress, 0.3), out(Kind::processingCancelled)},
         {},
         {},
         cancelled,
         0.3},
        {"outputs end without an ending", {out(Kind::requestProgress, 0.1)}, {}, {}, noModel, 0.1},
        {"session refused",
         {},
         "The photo folder has no JPEG photos.",
         {},
         "The photo folder has no JPEG photos.",
         0},
        {"processing refused", {}, {}, "Nothing was asked for.", "Nothing was asked for.", 0},
    };
    std::uint8_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store refuses a second object with the same ID, so the eight cases use IDs 2 to 9.
        // Twenty photos is the smallest count a build accepts.
        const ObjectAsset asset = saveObject(20, ++id);
        ObjectAsset marked = asset;
        marked.hasPhotoModel = true;
        platform::files::writeAtomically(textured(asset), "old model");
        auto script = std::make_shared<Script>();
        script->outputs = c.outputs;
        script->createFailure = c.createFailure;
        script->processFailure = c.processFailure;
        make(script);
        published.clear();

        bool started = false;
        const std::optional<ObjectAsset> result = start(asset, &started).get();
        EXPECT_TRUE(started);
        const ObjectReconstructionState end = state();
        EXPECT_FALSE(end.working);
        EXPECT_FALSE(end.session);
        EXPECT_EQ(end.error, c.error);
        EXPECT_DOUBLE_EQ(end.progress, c.progress);
        ASSERT_FALSE(published.empty());
        // The first state belongs to the start of the build, before an output has been read.
        EXPECT_TRUE(published.front().working);
        EXPECT_EQ(published.front().progress, 0);
        EXPECT_EQ(published.back(), end);

        const bool made = !c.error;
        EXPECT_EQ(result.has_value(), made);
        EXPECT_EQ(store->load(asset.id), made ? marked : asset);
        if (result) {
            EXPECT_EQ(*result, marked);
        }
        if (!c.createFailure) {
            // build() publishes the session after process() returns, so a run refused by process()
            // must not show one.
            EXPECT_EQ(std::any_of(published.begin(), published.end(),
                                  [](const auto& s) { return s.session && s.working; }),
                      !c.processFailure)
                << "the session is published once it runs";
            // The scripted session writes no file, so nothing replaces the deleted one. The
            // deletion comes before process(), so this holds for a refused run too.
            EXPECT_FALSE(fs::exists(textured(asset))) << "the old model is deleted first";
            std::lock_guard lock(script->mutex);
            if (!c.processFailure) {
                EXPECT_FALSE(script->outputExistedAtProcess);
                ASSERT_EQ(script->requests.size(), 1u);
                EXPECT_EQ(script->requests[0].destination, textured(asset));
                EXPECT_EQ(script->requests[0].detail, photo::Detail::reduced);
            }
            ASSERT_TRUE(script->configuration);
            EXPECT_EQ(script->configuration->sampleOrdering,
                      photo::Configuration::SampleOrdering::sequential);
            EXPECT_EQ(script->configuration->featureSensitivity,
                      photo::Configuration::FeatureSensitivity::high);
            EXPECT_TRUE(script->configuration->isObjectMaskingEnabled);
            EXPECT_EQ(script->configuration->surface.triangles.size(), asset.triangleCount());
            EXPECT_EQ(script->input, store->folder(asset.id) / "Images");
        } else {
            EXPECT_TRUE(fs::exists(textured(asset))) << "nothing is deleted before a session";
        }
        // `this->` is needed because the local path `model` hides the member. Destroying the model
        // joins the build's thread before the next case starts.
        interface.sync([&] { this->model.reset(); });
    }
}

// Nothing starts below 20 photos, on a device without the engine, or while
// another build runs; the build that runs is left alone and can be
// cancelled.
TEST_F(ObjectReconstructionTest, OnlyOneBuildOfEnoughPhotosRuns) {
    const ObjectAsset nineteen = saveObject(19);
    for (const bool supported : {true, false}) {
        make(std::make_shared<Script>(), supported);
        published.clear();
        // Starts as true so that the test sees build() write false.
        bool started = true;
        EXPECT_FALSE(start(nineteen, &started).get());
        EXPECT_FALSE(started);
        EXPECT_TRUE(published.empty()) << "nothing changes";
    }
    const ObjectAsset twenty = saveObject(20, 9);

    make(std::make_shared<Script>(), false);
    bool started = true;
    EXPECT_FALSE(start(twenty, &started).get());
    EXPECT_FALSE(started);

    auto script = std::make_shared<Script>();
    // One progress and then a wait keep the build running until the test cancels it.
    script->outputs = {out(Kind::requestProgress, 0.4)};
    script->holdUntilCancelled = true;
    make(script);
    auto running = start(twenty, &started);
    ASSERT_TRUE(started);
    // Until the session exists and the first progress has arrived.
    while (!(state().session && state().progress > 0))
        std::this_thread::yield();

    bool second = true;
    // The refused call gets its own empty result at once; `running` is still waiting.
    EXPECT_FALSE(start(twenty, &second).get());
    EXPECT_FALSE(second);
    EXPECT_TRUE(state().working);
    {
        std::lock_guard lock(script->mutex);
        EXPECT_FALSE(script->cancelled);
    }

    interface.sync([&] { model->cancel(); });
    EXPECT_FALSE(running.get());
    const ObjectReconstructionState end = state();
    EXPECT_FALSE(end.working);
    EXPECT_FALSE(end.session);
    EXPECT_EQ(end.error, std::string(ObjectReconstruction::cancelledMessage));
    EXPECT_FALSE(store->load(twenty.id).hasPhotoModel);
    // A new build may start afterwards and clears the old error.
    {
        // Both builds share this script. With the old flag left set, the second session would
        // report a cancellation without having been cancelled.
        std::lock_guard lock(script->mutex);
        script->cancelled = false;
    }
    published.clear();
    auto again = start(twenty, &started);
    EXPECT_TRUE(started);
    // This may come before or after the session exists; both ways must end in a cancelled build.
    interface.sync([&] { model->cancel(); });
    EXPECT_FALSE(again.get());
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front().error, std::nullopt);
}

// A cancel that comes while the session is still being created is kept
// and reaches the session once it runs.
TEST_F(ObjectReconstructionTest, CancelBeforeTheSessionRunsIsKept) {
    const ObjectAsset asset = saveObject(20);
    auto script = std::make_shared<Script>();
    script->holdUntilCancelled = true;
    // The gate is closed while cancel() is called, so the session cannot exist yet. If the build
    // forgot the cancel, the session would wait for one forever and result.get() would not return.
    std::promise<void> gate;
    script->creationGate = gate.get_future().share();
    make(script);
    bool started = false;
    auto result = start(asset, &started);
    ASSERT_TRUE(started);
    interface.sync([&] { model->cancel(); });
    gate.set_value();
    EXPECT_FALSE(result.get());
    EXPECT_EQ(state().error, std::string(ObjectReconstruction::cancelledMessage));
    EXPECT_FALSE(state().working);
}

// A model was made but the store could not rewrite the object: the failure
// is the store's, and the stored object stays as it was.
TEST_F(ObjectReconstructionTest, FailedRewriteLeavesTheObjectUnchanged) {
    const ObjectAsset asset = saveObject(25);
    const fs::path scan = store->folder(asset.id) / "scan.json";
    // Moved aside, not deleted, so it can be put back and loaded to show that the failed rewrite
    // changed nothing.
    fs::rename(scan, base / "scan.json");
    // A folder in the way of the rename that replaces the file.
    fs::create_directories(scan / "in-the-way");
    auto script = std::make_shared<Script>();
    script->outputs = {out(Kind::requestComplete, 1, textured(asset)),
                       out(Kind::processingComplete)};
    make(script);
    bool started = false;
    EXPECT_FALSE(start(asset, &started).get());
    EXPECT_TRUE(started);
    const ObjectReconstructionState end = state();
    ASSERT_TRUE(end.error);
    // The store's own message must reach the state, naming the file, in place of a general text.
    EXPECT_NE(end.error->find("scan.json"), std::string::npos) << *end.error;
    EXPECT_FALSE(end.working);
    fs::remove_all(scan);
    fs::rename(base / "scan.json", scan);
    EXPECT_EQ(store->load(asset.id), asset);
    EXPECT_TRUE(fs::exists(store->folder(asset.id) / "Images" / "image_0000.jpg"));
}

// Our engine on a real colored scan of the simulated vase: the model file
// is written, reads back with the scan's surface, and seen from a photo's
// camera it looks like that photo, which it only can when the surface and
// the camera records share one frame.
TEST_F(ObjectReconstructionTest, EngineBuildsATexturedModelOfAColoredScan) {
    ScriptedObjectScanOptions options;
    options.scene = platform::depth::sim::Scene::builtIn("object");
    options.path = ObjectScanPath::aroundVase(6);
    options.videoFormat = platform::depth::VideoFormat{320, 240, 2};
    options.temporaryFolder = base;
    // The scan saves straight into this test's store, where the build later looks for the photos.
    options.saveObject = [this](const ObjectAsset& asset, const std::optional<fs::path>& images) {
        store->save(asset, images);
    };
    const ObjectAsset scanned = runScriptedObjectScan(std::move(options)).saved;
    // With fewer photos build() would refuse and the rest would prove nothing.
    ASSERT_GE(scanned.photoCount, ObjectReconstruction::minimumPhotos);

    // `makeSession` stays empty, so the constructor puts in the real engine; make() would install
    // the scripted one.
    ObjectReconstruction::Environment environment;
    environment.interfaceThread = interface.executor();
    environment.store = store.get();
    interface.sync([&] {
        model = std::make_unique<ObjectReconstruction>(
            std::move(environment),
            [this](const ObjectReconstructionState& s) { published.push_back(s); });
    });
    bool started = false;
    const std::optional<ObjectAsset> result = start(scanned, &started).get();
    ASSERT_TRUE(started);
    ASSERT_TRUE(result) << state().error.value_or("");
    EXPECT_TRUE(result->hasPhotoModel);
    EXPECT_TRUE(store->load(scanned.id).hasPhotoModel);
    EXPECT_EQ(state().progress, 1.0);

    const photo::TexturedModel textured = photo::readUsdz(this->textured(scanned));
    // The engine is given the surface, so the model must have the same triangles as the scan, here
    // compared by number.
    EXPECT_EQ(textured.triangles.size(), scanned.triangleCount());
    EXPECT_GT(textured.atlas.width, 0);

    const fs::path images = store->folder(scanned.id) / "Images";
    const std::vector<photo::CameraRecord> cameras = photo::readCameraFile(images);
    // A view a third of the way through the records; 24 cameras would give index 8.
    const photo::CameraRecord& camera = cameras.at(cameras.size() / 3);
    const platform::Image picture =
        platform::ImageFile::decode(platform::files::readAll(images / camera.file));
    std::vector<std::uint8_t> covered;
    const platform::Image drawn = photo::synthetic::renderModel(textured, camera, covered);
    const auto pixels = std::count(covered.begin(), covered.end(), std::uint8_t{1});
    // More than a twentieth of the mask must be covered, or the comparison below would rest on a
    // handful of pixels.
    EXPECT_GT(pixels, static_cast<std::ptrdiff_t>(covered.size() / 20)) << "the vase is in view";
    // By the usual definition 20 dB is a root mean square error of a tenth of the full range. The
    // mask is passed along because the drawn model has no background to compare.
    EXPECT_GT(photo::synthetic::psnr(picture, drawn, covered), 20.0);
}

} // namespace
} // namespace vantrel
