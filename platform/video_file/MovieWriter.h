#pragma once

#include "platform/image/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::video {

struct MovieSettings {
    int width = 0;                   // even, > 0
    int height = 0;                  // even, > 0
    std::int64_t averageBitRate = 0; // bit/s
    int maximumKeyFrameInterval = 0; // frames
    // The rate the source is expected to deliver, for the encoder's bit
    // budget only; presentation times always come from the ticks given.
    // Not set: the encoder plans for 30 frames per second.
    std::optional<double> expectedFrameRate;
    // A live source (a camera) that must not wait for the encoder: encode
    // with x264's fastest preset, which takes about half the processor time
    // of the default at the cost of a little quality for the bit rate.
    bool liveSource = false;
};

// Writes a QuickTime movie with one silent H.264 track whose movie and track
// time scales are 60000. Every frame is presented exactly at the ticks
// (1/60000 s) it was appended with; the encoder makes no B-frames, so there
// are no reordering offsets, and the track ends exactly at the time given to
// finish().
//
// The movie is written through an AtomicOutputFile (a hidden temporary name
// beside the target) and committed by finish(), so the target never holds a
// half-written, unreadable movie; cancel(), a failure and destruction without
// finish() remove the temporary file.
//
// Encoding runs on a worker thread of the writer. Appended images wait in a
// queue of at most `queueLimit` images; isReadyForMoreData() answers whether
// there is room, so that a real-time caller can drop a frame instead of
// waiting. A caller that appends to a full queue waits until there is room.
//
// Operations are for one calling thread at a time (the writer's owner).
// Every failure throws PlatformError naming the file and FFmpeg's reason. A
// failure of the encoder or of the file is reported by the next call after
// it happened (append, finish) and by status()/errorMessage().
class MovieWriter {
public:
    static constexpr int queueLimit = 3;

    enum class Status { writing, completed, failed, cancelled };

    // Creates the temporary file, the encoder and the movie header. Fails on
    // invalid settings, an unwritable folder or a missing H.264 encoder.
    MovieWriter(const std::filesystem::path& file, const MovieSettings& settings);
    ~MovieWriter(); // cancels when neither finished nor cancelled
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    const std::filesystem::path& file() const;
    const MovieSettings& settings() const;

    Status status() const;
    // The failure's message once status() is failed, else empty.
    std::string errorMessage() const;

    // True while writing and the queue has room for another image.
    bool isReadyForMoreData() const;

    // Queues `image` (settings' size) to be presented at `ticks`. Times must
    // start at 0 or later and strictly increase; a time that does not is
    // refused here, before anything reaches the encoder, and the writer
    // stays usable. Pass the image with std::move to spare a copy.
    void append(Image image, std::int64_t ticks);

    // Encodes what is queued, makes the last frame last until `endTicks`
    // (which must be after the last frame's time), writes the index and
    // moves the movie into place. Needs at least one frame. A refused end
    // time or an empty movie leaves the writer writing; any other failure
    // removes the temporary file.
    void finish(std::int64_t endTicks);

    // Abandons the movie: stops encoding and removes the temporary file. The
    // target is not touched. Does nothing after finish() or cancel().
    void cancel() noexcept;

    // The time of the last appended frame, if any.
    std::optional<std::int64_t> lastTicks() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::video
