/*
 * Runs a photo engine session on a separate thread for a build and turns its outputs into state
 * changes and one final result. build() starts the thread with copies of what it needs; the thread
 * hands tasks back to the interface thread, where the state is changed and published. A Job shared
 * by both sides carries the session and the cancel flag, so cancel() and the destructor can reach
 * a running session. The last task clears `working` before it calls `done`.
 */
#include "VantrelKit/ObjectReconstruction/ObjectReconstruction.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vantrel {

namespace fs = std::filesystem;
namespace photo = platform::photogrammetry;

// `mutex` guards `session` and `cancelled`, which both threads use; `thread` is handled on the
// interface thread alone. The thread has to be joined before the last reference to the Job goes,
// since destroying a joinable std::thread ends the program.
struct ObjectReconstruction::Job {
    std::mutex mutex;
    std::shared_ptr<Session> session; // set once created, for cancel()
    bool cancelled = false;
    std::thread thread;
};

namespace {

class EngineSession : public ObjectReconstruction::Session {
public:
    EngineSession(const fs::path& input, photo::Configuration configuration)
        : session_(input, std::move(configuration)) {}
    void process(std::vector<photo::ModelFileRequest> requests) override {
        session_.process(std::move(requests));
    }
    void cancel() override { session_.cancel(); }
    std::optional<photo::Output> nextOutput() override { return session_.nextOutput(); }

private:
    photo::PhotogrammetrySession session_;
};

// An ending of the outputs that is not a model: its message is the error.
struct BuildFailed {
    std::string message;
};

} // namespace

ObjectReconstruction::SessionFactory ObjectReconstruction::engineSessions() {
    return [](const fs::path& input, photo::Configuration configuration) {
        return std::make_unique<EngineSession>(input, std::move(configuration));
    };
}

photo::SurfaceMesh ObjectReconstruction::surface(const ObjectAsset& asset) {
    photo::SurfaceMesh mesh;
    for (const MeshPatch& patch : asset.mesh) {
        // Patch indices count from 0 within their own patch, so they are shifted by the number of
        // vertices already collected, read before this patch adds its own. After a first patch of
        // four vertices, the second patch's triangle 0, 1, 2 becomes 4, 5, 6.
        const auto offset = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const auto& p : patch.positions()) {
            // Cropped patches carry identity poses; a patch that still has
            // its own is placed all the same.
            const Point3 q = patch.pose.transform(Point3::from(p));
            mesh.vertices.push_back({q.x, q.y, q.z});
        }
        const std::vector<std::uint32_t> indices = patch.indices();
        // An incomplete triple at the end is dropped: 7 indices give triangles at 0 and 3.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
            mesh.triangles.push_back(
                {offset + indices[i], offset + indices[i + 1], offset + indices[i + 2]});
    }
    return mesh;
}

ObjectReconstruction::ObjectReconstruction(
    Environment environment, std::function<void(const ObjectReconstructionState&)> published)
    : environment_(std::move(environment)), published_(std::move(published)) {
    if (!environment_.store)
        environment_.store = &ObjectStore::shared();
    if (!environment_.makeSession)
        environment_.makeSession = engineSessions();
}

ObjectReconstruction::~ObjectReconstruction() {
    if (!job_)
        return;
    {
        std::lock_guard lock(job_->mutex);
        job_->cancelled = true;
        if (job_->session)
            job_->session->cancel();
    }
    // The lock is released by now: the thread takes the same mutex to drop its session, so joining
    // while holding it would deadlock.
    if (job_->thread.joinable())
        job_->thread.join();
}

const ObjectReconstructionState& ObjectReconstruction::state() const {
    return state_;
}

bool ObjectReconstruction::supported() const {
    return environment_.supported;
}

void ObjectReconstruction::publish() {
    if (published_)
        published_(state_);
}

bool ObjectReconstruction::build(const ObjectAsset& asset,
                                 std::function<void(std::optional<ObjectAsset>)> done) {
    if (!environment_.supported || state_.working || asset.photoCount < minimumPhotos) {
        if (done)
            done(std::nullopt);
        return false;
    }
    // The previous build has handed back its result; its thread is ending.
    if (job_ && job_->thread.joinable())
        job_->thread.join();

    // Set before the thread exists, so the first state published for a build is working, at 0 and
    // without the last error.
    state_.working = true;
    state_.progress = 0;
    state_.error.reset();
    publish();

    auto job = std::make_shared<Job>();
    job_ = job;
    ObjectStore* store = environment_.store;
    const fs::path input = store->folder(asset.id) / ObjectStore::imagesFolderName;
    const fs::path output = store->folder(asset.id) / ObjectStore::texturedFileName;
    const platform::depth::Executor post = environment_.interfaceThread;
    const std::weak_ptr<int> alive = alive_;
    // Runs `task` on the interface thread unless this model is gone by then.
    auto onInterface = [post, alive](std::function<void()> task) {
        post([alive, task = std::move(task)] {
            if (!alive.expired())
                task();
        });
    };

    // The thread reads no member of this object: `this` is captured just for the queued tasks, and
    // what else it needs is a copy or a pointer to the store.
    job->thread = std::thread([this, job, asset, store, input, output, onInterface,
                               makeSession = environment_.makeSession,
                               done = std::move(done)]() mutable {
        std::optional<ObjectAsset> result;
        std::optional<std::string> failure;
        try {
            photo::Configuration configuration;
            // The photos are numbered in the order they were taken.
            configuration.sampleOrdering = photo::Configuration::SampleOrdering::sequential;
            configuration.featureSensitivity = photo::Configuration::FeatureSensitivity::high;
            configuration.isObjectMaskingEnabled = true;
            configuration.surface = surface(asset);
            // Created before the old file is deleted, so a refused folder leaves the earlier model
            // in place.
            std::shared_ptr<Session> session = makeSession(input, std::move(configuration));
            // A model left from an earlier build must not pass for this
            // one's; a file that will not go is overwritten by the engine.
            std::error_code ignored;
            fs::remove(output, ignored);
            session->process({photo::ModelFileRequest{output, photo::Detail::reduced}});
            // Published for cancel() only once it runs: a session may forget
            // a cancel that comes before its processing starts.
            bool cancelledEarly = false;
            {
                // Storing the session and reading the flag under one lock leaves no gap: a
                // cancel() before this point is seen in the flag, and a later one finds the
                // session.
                std::lock_guard lock(job->mutex);
                job->session = session;
                cancelledEarly = job->cancelled;
            }
            if (cancelledEarly)
                session->cancel();
            onInterface([this] {
                state_.session = true;
                publish();
            });

            bool produced = false;
            bool ended = false;
            while (!ended) {
                std::optional<photo::Output> next = session->nextOutput();
                if (!next)
                    throw BuildFailed{noModelMessage};
                switch (next->kind) {
                case photo::Output::Kind::requestProgress: {
                    const double fraction = std::clamp(next->fraction, 0.0, 1.0);
                    onInterface([this, fraction] {
                        state_.progress = fraction;
                        publish();
                    });
                    break;
                }
                case photo::Output::Kind::requestComplete:
                    // A completed request does not end the build; it is noted here and judged when
                    // processing completes. An empty path does not count as a model.
                    if (!next->modelFile.empty())
                        produced = true;
                    break;
                case photo::Output::Kind::requestError:
                    throw BuildFailed{next->message.empty() ? "The photo model could not be made."
                                                            : next->message};
                case photo::Output::Kind::processingComplete:
                    if (!produced)
                        throw BuildFailed{noModelMessage};
                    // If the store throws here, `result` stays empty and the build ends with the
                    // store's message, although the engine reported a model.
                    result = store->markPhotoModel(asset);
                    ended = true;
                    break;
                case photo::Output::Kind::processingCancelled:
                    throw BuildFailed{cancelledMessage};
                }
            }
        } catch (const BuildFailed& e) {
            failure = e.message;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "The photo model could not be made.";
        }
        {
            // The session (and the engine's own thread) ends here, off the
            // interface thread.
            std::lock_guard lock(job->mutex);
            // The pointer local to the try block is gone, so this drops the last reference. The
            // lock keeps cancel() from using the session meanwhile; afterwards it finds none.
            job->session.reset();
        }
        onInterface([this, result = std::move(result), failure = std::move(failure),
                     done = std::move(done)]() mutable {
            // The state is final and published before `done` runs, so `done` sees `working` false
            // and may start the next build.
            state_.error = std::move(failure);
            state_.session = false;
            state_.working = false;
            publish();
            if (done)
                done(std::move(result));
        });
    });
    return true;
}

void ObjectReconstruction::cancel() {
    if (!job_ || !state_.working)
        return;
    std::lock_guard lock(job_->mutex);
    job_->cancelled = true;
    if (job_->session)
        job_->session->cancel();
}

} // namespace vantrel
