/*
 * Writes houses to archives and unpacks them again, computing the SHA-256 while the data is
 * copied. Writing encodes the document before the output is opened and commits the output as its
 * last step. Reading checks the header and the exact file size first, then the JSON, then the
 * video, and names its files only after the stored digest has matched. Both directions feed the
 * digest the JSON first and the video second, and both send the video through HashingCopy. Its
 * caller alternates next() and hash() from one thread and calls finish() before touching the
 * digest again.
 */
#include "VantrelKit/HouseFiles/HouseArchive.h"

#include "platform/base/LittleEndian.h"
#include "platform/crypto/Sha256.h"
#include "platform/crypto/Uuid.h"
#include "platform/files/AtomicOutputFile.h"
#include "platform/files/File.h"
#include "platform/files/Files.h"
#include "VantrelKit/Models/HouseError.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vantrel {

namespace fs = std::filesystem;
using platform::files::File;

namespace {

const char* const videoMissingOrTooLarge =
    "The reference video is missing or exceeds 4 GB. The house was not exported.";
const char* const notAnArchive = "Choose a Nestorvale .nestorvale file.";
const char* const incompleteOrTooLarge = "This house file is incomplete or too large.";
const char* const integrityFailed = "This house file failed its integrity check.";

// Hashes blocks on a second thread while the calling thread reads and
// writes the next ones: SHA-256 and the copy then take about as long as the
// slower of the two instead of their sum.
class HashingCopy {
public:
    // Keeps a reference to the digest, which must outlive this object and must not be used by the
    // caller until finish() has returned. The thread starts last, once the blocks and the free
    // list it works with are filled.
    explicit HashingCopy(platform::Sha256& digest) : digest_(digest) {
        for (std::size_t i = 0; i < blockCount; ++i) {
            blocks_[i] = std::make_unique_for_overwrite<std::uint8_t[]>(HouseArchive::copyChunk);
            free_.push_back(i);
        }
        worker_ = std::thread([this] { run(); });
    }

    // On the way out of an exception the queued blocks are dropped unhashed.
    ~HashingCopy() { stop(); }

    HashingCopy(const HashingCopy&) = delete;
    HashingCopy& operator=(const HashingCopy&) = delete;

    // A block of copyChunk bytes to fill; waits while all are being hashed.
    std::span<std::uint8_t> next() {
        std::unique_lock lock(mutex_);
        // A failure also ends the wait: the worker returns after one, so no block would ever
        // become free again.
        changed_.wait(lock, [&] { return !free_.empty() || failure_; });
        if (failure_)
            std::rethrow_exception(failure_);
        // The block leaves the free list here and returns only after hashing. One that is taken
        // but never passed to hash(), as at the end of the input, simply stays out.
        filling_ = free_.front();
        free_.pop_front();
        return std::span(blocks_[filling_].get(), HouseArchive::copyChunk);
    }

    // Queues the first `count` bytes of the block from next() for hashing;
    // the caller may still read (not change) them until its next next().
    void hash(std::size_t count) {
        {
            const std::lock_guard lock(mutex_);
            // One queue and one worker keep the blocks in file order, which the digest depends on.
            queue_.push_back({filling_, count});
        }
        changed_.notify_all();
    }

    // Waits until every queued block is hashed.
    void finish() {
        {
            std::unique_lock lock(mutex_);
            // An empty queue is not enough, because the last block has already left it while it is
            // still being hashed.
            changed_.wait(lock, [&] { return (queue_.empty() && !hashing_) || failure_; });
            if (failure_)
                std::rethrow_exception(failure_);
        }
        // Joining the thread guarantees that its last update of the digest is visible to the
        // caller.
        stop();
    }

private:
    static constexpr std::size_t blockCount = 4;

    struct Job {
        std::size_t block;
        std::size_t count;
    };

    void run() {
        for (;;) {
            Job job{};
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
                // Checked before the queue, so stopping abandons whatever is still queued. That is
                // why finish() waits for the queue to drain before it stops the thread.
                if (stopping_)
                    return;
                job = queue_.front();
                queue_.pop_front();
                // Set under the same lock as the removal, so finish() cannot see an empty queue
                // and an idle worker in between.
                hashing_ = true;
            }
            std::exception_ptr failure;
            try {
                // Runs without the lock, so the caller can read and write other blocks in the
                // meantime.
                digest_.update(platform::ByteView(blocks_[job.block].get(), job.count));
            } catch (...) {
                // An exception that left the thread function would terminate the program. It is
                // stored instead and rethrown in the caller by next() or finish().
                failure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                hashing_ = false;
                free_.push_back(job.block);
                if (failure)
                    failure_ = failure;
            }
            changed_.notify_all();
            if (failure)
                return;
        }
    }

    // Runs twice on the normal path, from finish() and from the destructor; the joinable() check
    // makes the second call do nothing.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    platform::Sha256& digest_;
    std::unique_ptr<std::uint8_t[]> blocks_[blockCount];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;
    std::deque<Job> queue_;
    // Index of the block last handed out by next(); only the calling thread uses it.
    std::size_t filling_ = 0;
    bool hashing_ = false;
    bool stopping_ = false;
    // Once set it is never cleared, so each later next() or finish() throws as well.
    std::exception_ptr failure_;
    std::thread worker_;
};

// The size attribute of the video; a file whose size cannot be read counts as
// no video at all, which the caller then checks against the camera records.
std::uint64_t videoSize(const std::optional<fs::path>& video) {
    if (!video)
        return 0;
    try {
        return platform::files::fileSize(*video);
    } catch (const platform::PlatformError&) {
        return 0;
    }
}

} // namespace

std::string HouseArchive::encode(const HouseDocument& document) {
    document.validate();
    std::string json = document.json();
    if (json.size() > maxJSON)
        throw HouseError("This house is too large to save.");
    return json;
}

HouseDocument HouseArchive::decode(std::string_view json) {
    if (json.size() > maxJSON)
        throw HouseError("House data exceeds the supported size.");
    HouseDocument document = HouseDocument::fromJson(json);
    document.validate();
    return document;
}

void HouseArchive::write(const HouseDocument& document, const std::optional<fs::path>& video,
                         const fs::path& destination) {
    // Done before the output is opened, so an invalid or oversized house never gets as far as the
    // destination.
    const std::string json = encode(document);

    const std::uint64_t videoLength = videoSize(video);
    if (videoLength > maxVideo)
        throw HouseError(videoMissingOrTooLarge);
    // True when exactly one of the two is absent: camera frames without a video, or a video
    // without frames.
    if (document.videoFrames.empty() != (videoLength == 0))
        throw HouseError(videoMissingOrTooLarge);

    platform::files::AtomicOutputFile out(destination);

    std::array<std::uint8_t, headerSize> header{};
    // The magic fills bytes 0 to 12, the JSON length 13 to 20 and the video length 21 to 28, which
    // makes 29 bytes.
    std::memcpy(header.data(), magic.data(), magic.size());
    platform::storeLittle64(json.size(), header.data() + 13);
    platform::storeLittle64(videoLength, header.data() + 21);
    out.write(header);

    platform::Sha256 digest;
    out.write(platform::asBytes(json));
    digest.update(platform::asBytes(json));

    if (videoLength > 0) {
        File in(*video, File::Mode::read);
        HashingCopy copy(digest);
        std::uint64_t total = 0;
        // A file that keeps growing is not followed past its measured
        // size: one block beyond it already proves the change.
        while (total <= videoLength) {
            const std::span<std::uint8_t> block = copy.next();
            const std::size_t count = in.read(block);
            // For an unchanged file the loop runs once more after the last byte, since total then
            // equals videoLength, and ends here on the empty read.
            if (count == 0)
                break;
            copy.hash(count);
            out.write(block.first(count));
            total += count;
        }
        copy.finish();
        // Catches both directions: a file that ended early and one that delivered more than was
        // measured.
        if (total != videoLength)
            throw HouseError("The reference video changed during export. Try again.");
    }

    const platform::Sha256::Digest sum = digest.finish();
    out.write(sum);
    out.commit();
}

HouseDocument HouseArchive::read(const fs::path& archive, const fs::path& folder) {
    File in(archive, File::Mode::read);

    std::array<std::uint8_t, headerSize> header{};
    if (in.read(header) != headerSize ||
        std::memcmp(header.data(), magic.data(), magic.size()) != 0)
        throw HouseError(notAnArchive);

    const std::uint64_t jsonLength = platform::loadLittle64(header.data() + 13);
    const std::uint64_t videoLength = platform::loadLittle64(header.data() + 21);
    // Limiting both lengths first also keeps the sum in the size check below from wrapping around.
    if (jsonLength > maxJSON || videoLength > maxVideo)
        throw HouseError(incompleteOrTooLarge);

    std::uint64_t size = 0;
    try {
        size = in.size();
    } catch (const platform::PlatformError&) {
        throw HouseError(incompleteOrTooLarge);
    }
    // Must match exactly, so trailing bytes are refused too. It also means the JSON buffer is
    // allocated only for a length the file really has.
    if (size != headerSize + jsonLength + videoLength + digestSize)
        throw HouseError(incompleteOrTooLarge);

    std::string json(jsonLength, '\0');
    const std::size_t jsonRead =
        in.read(std::span(reinterpret_cast<std::uint8_t*>(json.data()), json.size()));
    // The zero test is for an announced length of 0, where both numbers would agree.
    if (jsonRead == 0 || jsonRead != jsonLength)
        throw HouseError("House data is incomplete.");

    // Parsed before the digest is checked, so JSON that no longer parses is reported with the
    // parser's message and not as a failed integrity check.
    HouseDocument document = decode(json);

    if (document.videoFrames.empty() != (videoLength == 0))
        throw HouseError("Video and camera records do not match.");

    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw platform::PlatformError::fromErrno("Could not create the folder", folder,
                                                 error.value());

    platform::Sha256 digest;
    digest.update(platform::asBytes(json));

    // The video gets its name only once the digest has proved it.
    std::optional<platform::files::AtomicOutputFile> out;
    if (videoLength > 0) {
        out.emplace(folder / videoFileName);
        HashingCopy copy(digest);
        std::uint64_t remaining = videoLength;
        while (remaining > 0) {
            // Capped at what remains, so the digest behind the video is not read as part of it. A
            // video of 1,048,577 bytes takes a full block and then one byte.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining, copyChunk));
            const std::span<std::uint8_t> block = copy.next().first(want);
            const std::size_t count = in.read(block);
            // The size check has passed, so this happens only if the file became shorter since.
            if (count == 0)
                throw HouseError("Video is incomplete.");
            copy.hash(count);
            out->write(block.first(count));
            remaining -= count;
        }
        copy.finish();
    }

    std::array<std::uint8_t, digestSize> stored{};
    const platform::Sha256::Digest computed = digest.finish();
    if (in.read(stored) != digestSize ||
        std::memcmp(stored.data(), computed.data(), digestSize) != 0)
        throw HouseError(integrityFailed);
    if (out)
        out->commit();

    // Stores the archived text itself instead of encoding the document anew. Coming last, it
    // leaves house.json only where every earlier step has succeeded.
    platform::files::writeAtomically(folder / documentFileName, std::string_view(json));
    return document;
}

} // namespace vantrel
