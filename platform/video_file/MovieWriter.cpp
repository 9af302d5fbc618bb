/*
 * Encodes RGBA images with explicit times into an H.264 QuickTime movie, on a worker thread of its
 * own. open() checks the settings, sets up encoder, muxer and converter on a temporary file and
 * starts the worker. append() checks and queues images on the caller's thread; run() takes them
 * from the queue, encode() converts them to YUV, and send() passes them through the encoder to the
 * muxer. One mutex and one condition variable guard the queue, the status and the error text.
 * finish() has to follow the last append(): it lets the queue drain, joins the worker, writes the
 * end of the movie and commits the file, while cancel() drops it.
 */
#include "platform/video_file/MovieWriter.h"

#include "platform/files/AtomicOutputFile.h"
#include "platform/video_file/FfmpegSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::video {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// A queued frame. It owns its pixels, which move from the caller through the queue to the worker
// without being copied.
struct Job {
    Image image;
    std::int64_t ticks = 0;
};

std::string ticksText(std::int64_t ticks) {
    return std::to_string(ticks) + " ticks";
}

} // namespace

struct MovieWriter::State {
    fs::path file;
    fs::path temporary;
    // Owns the temporary file: removed when dropped uncommitted.
    std::optional<files::AtomicOutputFile> outputFile;
    MovieSettings settings;

    // FFmpeg objects. After construction only the worker thread touches them,
    // until finish() or cancel() has joined it.
    AVFormatContext* output = nullptr;
    // Belongs to `output` and is freed with it, so it must not be released separately.
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    SwsPtr converter;
    FramePtr yuv;
    PacketPtr packet;
    PacketPtr held; // the newest packet, written once the next one gives its duration
    // True while `held` contains a packet that is not yet written. At the end of the movie it also
    // tells whether the encoder produced anything at all.
    bool holding = false;
    Image staging; // for images whose rows are not padded

    // The caller's side.
    std::optional<std::int64_t> last;

    // Shared with the worker.
    mutable std::mutex mutex;
    // Serves several conditions: a job has arrived, the queue has room, the worker is idle, the
    // status has changed. Waiters therefore test a predicate, and every change notifies all of
    // them.
    std::condition_variable changed;
    std::deque<Job> queue;
    // Needed beside `queue`, because the queue is already empty while its last image is still
    // being encoded.
    bool encoding = false; // the worker holds a job
    bool stopping = false;
    // Starts as writing and leaves that state once, to completed, failed or cancelled; no path
    // leads back.
    Status status = Status::writing;
    std::string error;
    std::thread worker;

    ~State() {
        // The worker uses the FFmpeg objects, so it has to be joined before they are closed. An
        // uncommitted temporary file goes afterwards, when the members are destroyed.
        stopWorker();
        closeOutput();
    }

    // May run repeatedly and on a half-opened movie: each step tests or clears its pointer. The
    // byte stream `pb` is closed first because freeing the format context does not close it.
    void closeOutput() noexcept {
        encoder.reset();
        if (output) {
            if (output->pb) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
            output = nullptr;
        }
    }

    // Discards images still queued; a job already in the encoder runs to its end first. The caller
    // must not hold the mutex, since the worker needs it to notice `stopping` and the join would
    // otherwise never return. A second call finds no joinable thread and has no further effect.
    void stopWorker() noexcept {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
        }
        changed.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
    }

    void open() {
        const int w = settings.width;
        const int h = settings.height;
        const char* what = "Could not create the movie";
        // YUV 4:2:0 stores one colour sample for each 2 × 2 block of pixels, hence the even sides.
        // This and the other settings checks come before the temporary file is created, so refused
        // settings leave nothing on disk.
        if (w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0) {
            throw failure(what, file,
                          "the frame size " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
                              " is not a positive even size");
        }
        if (settings.averageBitRate <= 0 || settings.maximumKeyFrameInterval <= 0) {
            throw failure(what, file, "the bit rate and key-frame interval must be positive");
        }
        const double rate = settings.expectedFrameRate.value_or(30.0);
        // NaN compares false with both limits and would pass them; isfinite() is what catches it.
        if (!std::isfinite(rate) || rate <= 0 || rate > 1000) {
            throw failure(what, file, "the expected frame rate is not a usable rate");
        }

        try {
            outputFile.emplace(file);
        } catch (const PlatformError& e) {
            // Keep this writer's wording; the reason is the system's.
            const std::string_view message = e.what();
            // Cuts the reason off behind the last closing quote and colon: a message ending in
            // “a.mov”: No space left on device yields “No space left on device”. Without such a
            // separator the whole message is kept.
            const auto reason = message.rfind("\u201d: ");
            throw failure(
                what, file,
                std::string(reason == std::string_view::npos
                                ? message
                                : message.substr(reason + std::string_view("\u201d: ").size())));
        }
        temporary = outputFile->temporaryPath();

        // The format is named explicitly, so it does not depend on the extension of the temporary
        // file's name.
        int ret = avformat_alloc_output_context2(&output, nullptr, "mov", temporary.c_str());
        if (ret < 0 || !output) {
            throw failure(what, file, ret < 0 ? ret : AVERROR(ENOMEM));
        }
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) {
            throw failure(what, file, "the H.264 encoder libx264 is not available");
        }
        stream = avformat_new_stream(output, nullptr);
        encoder.reset(avcodec_alloc_context3(codec));
        if (!stream || !encoder) {
            throw failure(what, file, AVERROR(ENOMEM));
        }
        AVCodecContext* c = encoder.get();
        c->width = w;
        c->height = h;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = tickBase;
        // Without a nominal rate x264 assumes one frame per tick and plans its
        // bit budget and level for 60000 frames per second.
        c->framerate = av_d2q(rate, 60000);
        c->bit_rate = settings.averageBitRate;
        c->gop_size = settings.maximumKeyFrameInterval;
        // No B-frames: decode order is presentation order, so the movie needs
        // no composition offsets and every packet's time is the frame's time.
        c->max_b_frames = 0;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        // Formats with this flag keep the codec's parameter sets in the file header instead of in
        // the stream. The encoder has to know before it is opened, as it produces them then.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* codecOptions = nullptr;
        // A live source cannot wait for the encoder, so speed goes before compression there.
        av_dict_set(&codecOptions, "preset", settings.liveSource ? "ultrafast" : "veryfast", 0);
        // Key frames at exactly the interval, never extra ones at scene cuts:
        // a reader's cost of reaching any frame stays bounded and predictable.
        av_dict_set(&codecOptions, "x264-params", "scenecut=0", 0);
        ret = avcodec_open2(c, codec, &codecOptions);
        // avcodec_open2() takes out the options it recognises and leaves the rest in the
        // dictionary, which is freed on success and failure alike.
        av_dict_free(&codecOptions);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        // Only possible after opening, because the parameter sets the muxer needs exist from then
        // on.
        ret = avcodec_parameters_from_context(stream->codecpar, c);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        stream->time_base = tickBase;

        ret = avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        // Without movie_timescale the movie-level durations would be counted
        // in 1/1000 s.
        AVDictionary* muxOptions = nullptr;
        // With one track unit per tick, a frame time such as 2013 is stored exactly and not
        // rounded.
        av_dict_set(&muxOptions, "video_track_timescale", "60000", 0);
        av_dict_set(&muxOptions, "movie_timescale", "60000", 0);
        ret = avformat_write_header(output, &muxOptions);
        av_dict_free(&muxOptions);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        // The time base set on the stream is only a request, and writing the header may replace
        // it. A different one would round the frame times, so it is refused here.
        if (av_cmp_q(stream->time_base, tickBase) != 0) {
            throw failure(what, file, "the muxer did not accept the time scale 60000");
        }

        // One YUV frame is reused for all images. Its colour description matches the encoder's,
        // and its buffer is allocated once the format and size are set.
        yuv = makeFrame();
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = w;
        yuv->height = h;
        yuv->colorspace = c->colorspace;
        yuv->color_range = c->color_range;
        ret = av_frame_get_buffer(yuv.get(), 0);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        converter = makeScaler(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P,
                               ColourSetup{AVCOL_SPC_BT709, false}, SWS_BILINEAR, 1);
        if (!converter) {
            throw failure(what, file, "the image converter refused the frame size");
        }
        packet = makePacket();
        held = makePacket();
        // Started last: everything run() uses exists by now, and a failure in an earlier step
        // leaves no thread to stop.
        worker = std::thread([this] { run(); });
    }

    // The worker: takes queued images one by one and encodes them.
    void run() {
        // The lock is held except while waiting and while encoding, so callers can add images and
        // query the status during the slow part.
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            // Tested before the queue, so a stop request wins over waiting images.
            if (stopping) {
                return;
            }
            Job job = std::move(queue.front());
            queue.pop_front();
            // Set under the same lock that removed the job. Otherwise finish() could see an empty
            // queue and an idle worker while this image is still to be encoded.
            encoding = true;
            lock.unlock();
            changed.notify_all(); // room in the queue
            std::string failed;
            try {
                encode(job);
            } catch (const std::exception& e) {
                failed = e.what();
            }
            job.image = Image(); // free it before taking the lock
            lock.lock();
            encoding = false;
            if (!failed.empty()) {
                status = Status::failed;
                error = failed;
                // After a failure the remaining images are worthless. The thread itself stays,
                // waiting for stopWorker(), while the notification releases an append() or
                // finish() that is blocked.
                queue.clear();
            }
            changed.notify_all();
        }
    }

    void encode(const Job& job) {
        const Image* source = &job.image;
        // The converter reads whole groups of pixels and may run past the
        // end of an unpadded row; such images go through a padded copy.
        if (source->stride < Image::paddedStride(source->width)) {
            // Allocated for the first such image and then reused, as append() admits only images
            // of the movie's size.
            if (staging.width != source->width || staging.height != source->height) {
                staging = Image(source->width, source->height);
            }
            const std::size_t rowBytes = static_cast<std::size_t>(source->width) * 4;
            // Row by row, because the two images have different strides.
            for (int y = 0; y < source->height; ++y) {
                std::memcpy(staging.row(y), source->row(y), rowBytes);
            }
            source = &staging;
        }
        // The encoder may still hold a reference to the previous picture's buffer. Writing into it
        // would change that picture, so FFmpeg supplies a fresh buffer when the current one is
        // shared.
        int ret = av_frame_make_writable(yuv.get());
        if (ret < 0) {
            throw failure("Could not write the movie", file, ret);
        }
        const std::uint8_t* planes[4] = {source->data(), nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(source->stride), 0, 0, 0};
        sws_scale(converter.get(), planes, strides, 0, source->height, yuv->data, yuv->linesize);
        yuv->pts = job.ticks;
        send(yuv.get());
    }

    // Sends a frame (null: end of stream) and writes the packets that come out.
    void send(const AVFrame* frame) {
        int ret = avcodec_send_frame(encoder.get(), frame);
        if (ret < 0) {
            throw failure("Could not encode the movie", file, ret);
        }
        for (;;) {
            ret = avcodec_receive_packet(encoder.get(), packet.get());
            // Neither is an error: EAGAIN means the encoder wants another frame first, and EOF
            // that it is fully drained after the null frame. One frame in can thus give no packet
            // or several.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
                return;
            }
            if (ret < 0) {
                throw failure("Could not encode the movie", file, ret);
            }
            // libx264 gives packets no duration; the muxer would otherwise
            // guess the last one. Each packet lasts until the next one.
            if (holding) {
                // With frames at 0 and 2013 the first packet gets a duration of 2013 and is
                // written when the second one arrives. The difference is positive because append()
                // accepts only increasing times and packets come out in that order.
                held->duration = packet->pts - held->pts;
                writeHeld();
            }
            av_packet_move_ref(held.get(), packet.get());
            holding = true;
        }
    }

    void writeHeld() {
        held->stream_index = stream->index;
        // The encoder counts in `tickBase`, the muxer in the stream's time base.
        av_packet_rescale_ts(held.get(), tickBase, stream->time_base);
        const int ret = av_interleaved_write_frame(output, held.get());
        // Cleared before the result is checked: the muxer takes over the packet's reference even
        // when writing fails, so there is nothing left to write again.
        holding = false;
        if (ret < 0) {
            throw failure("Could not write the movie", file, ret);
        }
    }

    // Runs on the caller's thread after the worker is joined, and without the mutex.
    void complete(std::int64_t endTicks) {
        send(nullptr);
        if (!holding) {
            throw failure("Could not write the movie", file, "the encoder returned no frames");
        }
        // No packet follows the last one, so the given end time closes it: an end of 40000 after a
        // frame at 38000 makes 2000 ticks. finish() has already checked that the end is later.
        held->duration = endTicks - held->pts;
        writeHeld();
        int ret = av_write_trailer(output);
        if (ret < 0) {
            throw failure("Could not write the movie", file, ret);
        }
        // Closing writes out buffered data and can fail, on a full disk for example. It is checked
        // here, before the commit, so that an incomplete movie does not become the final file.
        ret = avio_closep(&output->pb);
        if (ret < 0) {
            throw failure("Could not write the movie", file, ret);
        }
        closeOutput();
        outputFile->commit();
    }

    // Turns a status other than writing into the error to throw. After a failure that is the
    // worker's original message, not `what`. The caller holds the mutex, which must not be locked
    // again here.
    PlatformError notWriting(const std::string& what) const {
        if (status == Status::failed) {
            return PlatformError(error);
        }
        return failure(what, file,
                       status == Status::completed ? "the movie is already finished"
                                                   : "the movie was cancelled");
    }
};

MovieWriter::MovieWriter(const fs::path& file, const MovieSettings& settings)
    : state_(std::make_unique<State>()) {
    // The libraries would print notes to the terminal; failures reach the
    // caller as errors instead.
    av_log_set_level(AV_LOG_QUIET);
    state_->file = file;
    state_->settings = settings;
    // On a failure the State's destructor closes what was opened and removes
    // the temporary file.
    state_->open();
}

MovieWriter::~MovieWriter() {
    // A movie that was not finished is discarded; for a completed one cancel() returns at once.
    cancel();
}

const fs::path& MovieWriter::file() const {
    return state_->file;
}

const MovieSettings& MovieWriter::settings() const {
    return state_->settings;
}

MovieWriter::Status MovieWriter::status() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

std::string MovieWriter::errorMessage() const {
    std::lock_guard lock(state_->mutex);
    return state_->status == Status::failed ? state_->error : std::string();
}

bool MovieWriter::isReadyForMoreData() const {
    std::lock_guard lock(state_->mutex);
    // Only append() fills the queue, so for a single calling thread true means that the next
    // append() will not block. It can still throw if the worker fails in the meantime.
    return state_->status == Status::writing &&
           state_->queue.size() < static_cast<std::size_t>(queueLimit);
}

std::optional<std::int64_t> MovieWriter::lastTicks() const {
    // Read without the lock, because only append() changes it and the worker never touches it. It
    // names the last frame accepted, which may not be encoded yet.
    return state_->last;
}

void MovieWriter::append(Image image, std::int64_t ticks) {
    State& s = *state_;
    const std::string what = "Could not add the frame at " + ticksText(ticks) + " to the movie";
    {
        std::lock_guard lock(s.mutex);
        // Checked before the arguments, so that a failed or finished movie is reported as such and
        // not as a wrong time or size.
        if (s.status != Status::writing) {
            throw s.notWriting(what);
        }
    }
    if (ticks < 0) {
        throw failure(what, s.file, "frame times start at 0");
    }
    if (s.last && ticks <= *s.last) {
        throw failure(what, s.file,
                      "its time is not after the previous frame\u2019s (" + ticksText(*s.last) +
                          ")");
    }
    // The buffer must really hold the rows its stride and height promise, since the worker later
    // reads them without further checks.
    if (image.width != s.settings.width || image.height != s.settings.height ||
        image.stride < static_cast<std::size_t>(image.width) * 4 ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height)) {
        throw failure(what, s.file,
                      "the image is " + std::to_string(image.width) + " \u00d7 " +
                          std::to_string(image.height) + ", the movie " +
                          std::to_string(s.settings.width) + " \u00d7 " +
                          std::to_string(s.settings.height));
    }
    std::unique_lock lock(s.mutex);
    // Blocks while the queue is full, which limits the memory taken by waiting images. A status
    // change also ends the wait, and it has to be tested again because the mutex was released
    // meanwhile.
    s.changed.wait(lock, [&s] {
        return s.status != Status::writing || s.queue.size() < static_cast<std::size_t>(queueLimit);
    });
    if (s.status != Status::writing) {
        throw s.notWriting(what);
    }
    s.queue.push_back(Job{std::move(image), ticks});
    // Recorded only once the frame is queued, so a refused frame leaves its time free for another
    // attempt.
    s.last = ticks;
    lock.unlock();
    s.changed.notify_all();
}

void MovieWriter::finish(std::int64_t endTicks) {
    State& s = *state_;
    const std::string what = "Could not finish the movie";
    {
        std::unique_lock lock(s.mutex);
        if (s.status != Status::writing) {
            throw s.notWriting(what);
        }
        // This check and the next leave the status at writing, so the caller can still add frames
        // or call again with a later end.
        if (!s.last) {
            throw failure(what, s.file, "it has no frames");
        }
        if (endTicks <= *s.last) {
            throw failure(what, s.file,
                          "its end (" + ticksText(endTicks) + ") is not after the last frame (" +
                              ticksText(*s.last) + ")");
        }
        // stopWorker() throws away what is queued, so all images have to be encoded before it is
        // called.
        s.changed.wait(
            lock, [&s] { return s.status != Status::writing || (s.queue.empty() && !s.encoding); });
    }
    s.stopWorker();
    {
        std::lock_guard lock(s.mutex);
        // The worker may have failed on one of the last images. The partial file is removed, and
        // its message goes to the caller.
        if (s.status == Status::failed) {
            s.closeOutput();
            s.outputFile.reset();
            throw PlatformError(s.error);
        }
    }
    // The worker is gone: the FFmpeg objects are ours alone now.
    try {
        s.complete(endTicks);
    } catch (const std::exception& e) {
        // Closed before the temporary file is dropped. The status becomes failed, so later calls
        // report this same error.
        s.closeOutput();
        s.outputFile.reset();
        std::lock_guard lock(s.mutex);
        s.status = Status::failed;
        s.error = e.what();
        throw PlatformError(s.error);
    }
    std::lock_guard lock(s.mutex);
    // Set only after the commit, so completed means that the file is in place.
    s.status = Status::completed;
}

void MovieWriter::cancel() noexcept {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        // A completed movie must keep its file. A failed one goes on, since after a failure in the
        // worker the thread and the temporary file still exist.
        if (s.status == Status::completed || s.status == Status::cancelled) {
            return;
        }
    }
    s.stopWorker();
    s.closeOutput();
    s.outputFile.reset();
    std::lock_guard lock(s.mutex);
    // A failure stays visible: cleaning up after it does not turn the status into cancelled, and
    // errorMessage() keeps its text.
    if (s.status == Status::writing) {
        s.status = Status::cancelled;
    }
}

} // namespace platform::video
