#include "platform/video_file/FrameReader.h"

#include "platform/video_file/FfmpegSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::video {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// Two threads on whole frames: they keep presentation times exact, and while
// the caller converts one frame the next is already being decoded.
constexpr int decoderThreads = 2;
constexpr int scalerThreads = 2;

void keepBuffer(void*, std::uint8_t*) {}

} // namespace

struct FrameReader::State {
    fs::path file;
    int maximumSide = 0;
    InputPtr input;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet;
    FramePtr received;
    ImageSize stored;
    ImageSize output;

    // Decoder position. `positioned`: the demuxer and decoder continue where
    // the last request stopped, so reading on is valid without a seek.
    bool positioned = false;
    FramePtr current; // the last frame decoded, kept for a repeated request
    bool haveCurrent = false;
    std::int64_t currentTicks = 0;
    std::uint64_t decodedFrames = 0;

    // The scalers and the frame layout they were made for: `converter` makes
    // the RGBA image, from the frame itself or from `resized`, the frame
    // shrunk by `resizer`.
    SwsPtr converter;
    SwsPtr resizer;
    FramePtr resized;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    ColourSetup scalerColour;

    std::int64_t toTicks(std::int64_t streamTime) const {
        return av_rescale_q_rnd(streamTime, stream->time_base, tickBase,
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF));
    }
    std::int64_t toStreamFloor(std::int64_t ticks) const {
        return av_rescale_q_rnd(ticks, tickBase, stream->time_base,
                                static_cast<AVRounding>(AV_ROUND_DOWN));
    }

    static std::string readWhat(std::int64_t ticks) {
        return "Could not read the frame at " + std::to_string(ticks) + " ticks of the movie";
    }

    void open() {
        const char* what = "Could not open the movie";
        if (maximumSide <= 0) {
            throw failure(what, file, "the maximum image size must be positive");
        }
        AVFormatContext* raw = nullptr;
        int ret = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
        if (ret < 0) {
            throw failure(what, file, ret); // the context is freed on failure
        }
        input.reset(raw);
        const AVCodec* codec = nullptr;
        ret = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (ret == AVERROR_STREAM_NOT_FOUND) {
            throw failure(what, file, "it has no video track");
        }
        if (ret < 0 || !codec) {
            throw failure(what, file, ret < 0 ? ret : AVERROR_DECODER_NOT_FOUND);
        }
        stream = raw->streams[ret];
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (raw->streams[i] != stream) {
                raw->streams[i]->discard = AVDISCARD_ALL;
            }
        }
        stored = {stream->codecpar->width, stream->codecpar->height};
        if (stored.width <= 0 || stored.height <= 0) {
            throw failure(what, file, "its video track has no picture size");
        }
        output = fittedSize(stored, maximumSide);

        decoder.reset(avcodec_alloc_context3(codec));
        if (!decoder) {
            throw failure(what, file, AVERROR(ENOMEM));
        }
        ret = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = decoderThreads;
        decoder->thread_type = FF_THREAD_FRAME;
        ret = avcodec_open2(decoder.get(), codec, nullptr);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        packet = makePacket();
        received = makeFrame();
        current = makeFrame();
    }

    // True when reading on from the current position reaches `ticks` without
    // passing a key frame, i.e. without decoding more than a seek would.
    bool canReadOn(std::int64_t ticks) const {
        if (!positioned || !haveCurrent || ticks <= currentTicks) {
            return false;
        }
        const int index =
            av_index_search_timestamp(stream, toStreamFloor(ticks), AVSEEK_FLAG_BACKWARD);
        if (index < 0) {
            // No index: reading on is the only way forward that is sure to work.
            return avformat_index_get_entries_count(stream) == 0;
        }
        const AVIndexEntry* key = avformat_index_get_entry(stream, index);
        return key && toTicks(key->timestamp) <= currentTicks;
    }

    void seek(std::int64_t ticks) {
        positioned = false;
        haveCurrent = false;
        av_frame_unref(current.get());
        const int ret =
            av_seek_frame(input.get(), stream->index, toStreamFloor(ticks), AVSEEK_FLAG_BACKWARD);
        if (ret < 0) {
            throw failure(readWhat(ticks), file, ret);
        }
        avcodec_flush_buffers(decoder.get());
        positioned = true;
    }

    // Decodes on until a frame at or after `ticks` comes out; that frame
    // becomes `current`. False at the end of the movie.
    bool decodeUntil(std::int64_t ticks) {
        for (;;) {
            int ret = avcodec_receive_frame(decoder.get(), received.get());
            if (ret == 0) {
                ++decodedFrames;
                const std::int64_t pts = received->pts != AV_NOPTS_VALUE
                                             ? received->pts
                                             : received->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) {
                    av_frame_unref(received.get());
                    continue;
                }
                av_frame_unref(current.get());
                av_frame_move_ref(current.get(), received.get());
                haveCurrent = true;
                currentTicks = toTicks(pts);
                if (currentTicks >= ticks) {
                    return true;
                }
                continue;
            }
            if (ret == AVERROR_EOF) {
                positioned = false; // the decoder must be flushed before reuse
                return false;
            }
            if (ret != AVERROR(EAGAIN)) {
                positioned = false;
                throw failure(readWhat(ticks), file, ret);
            }
            ret = av_read_frame(input.get(), packet.get());
            if (ret == AVERROR_EOF) {
                ret = avcodec_send_packet(decoder.get(), nullptr);
                if (ret < 0 && ret != AVERROR_EOF) {
                    positioned = false;
                    throw failure(readWhat(ticks), file, ret);
                }
                continue;
            }
            if (ret < 0) {
                positioned = false;
                throw failure(readWhat(ticks), file, ret);
            }
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            ret = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (ret < 0) {
                positioned = false;
                throw failure(readWhat(ticks), file, ret);
            }
        }
    }

    // Makes the scalers for frames laid out like `frame`, unless they exist.
    void prepareScalers(const AVFrame& frame) {
        const ColourSetup colour = colourOf(frame);
        if (converter && scalerWidth == frame.width && scalerHeight == frame.height &&
            scalerFormat == frame.format && scalerColour == colour) {
            return;
        }
        converter.reset();
        resizer.reset();
        resized.reset();
        const auto format = static_cast<AVPixelFormat>(frame.format);
        const ImageSize size = fittedSize({frame.width, frame.height}, maximumSide);
        const bool shrink = size != ImageSize{frame.width, frame.height};
        const char* what = "Could not convert a frame of the movie";
        if (shrink && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)) {
            // Shrinking the YUV planes first and then converting the smaller
            // picture with swscale's fast unscaled converter takes about half
            // the time of converting while scaling.
            resizer = makeScaler(frame.width, frame.height, format, size.width, size.height, format,
                                 std::nullopt, SWS_BILINEAR, scalerThreads);
            resized = makeFrame();
            resized->format = format;
            resized->width = size.width;
            resized->height = size.height;
            const int ret = av_frame_get_buffer(resized.get(), 0);
            if (ret < 0) {
                throw failure(what, file, ret);
            }
            converter = makeScaler(size.width, size.height, format, size.width, size.height,
                                   AV_PIX_FMT_RGBA, colour, SWS_BILINEAR, scalerThreads);
        } else {
            converter = makeScaler(frame.width, frame.height, format, size.width, size.height,
                                   AV_PIX_FMT_RGBA, colour, SWS_BILINEAR, scalerThreads);
        }
        if (!converter || (resized && !resizer)) {
            throw failure(what, file, "its picture format is not supported");
        }
        scalerWidth = frame.width;
        scalerHeight = frame.height;
        scalerFormat = frame.format;
        scalerColour = colour;
        output = size;
    }

    Image convert(const AVFrame& frame) {
        const char* what = "Could not convert a frame of the movie";
        prepareScalers(frame);
        const AVFrame* source = &frame;
        if (resizer) {
            const int ret = sws_scale_frame(resizer.get(), resized.get(), &frame);
            if (ret < 0) {
                throw failure(what, file, ret);
            }
            source = resized.get();
        }
        Image image = Image::forOverwrite(output.width, output.height);
        // The scaler writes straight into the image through a frame that
        // borrows the image's memory.
        FramePtr target = makeFrame();
        target->buf[0] =
            av_buffer_create(image.data(), image.pixels.size(), keepBuffer, nullptr, 0);
        if (!target->buf[0]) {
            throw failure(what, file, AVERROR(ENOMEM));
        }
        target->data[0] = image.data();
        target->linesize[0] = static_cast<int>(image.stride);
        target->width = image.width;
        target->height = image.height;
        target->format = AV_PIX_FMT_RGBA;
        const int ret = sws_scale_frame(converter.get(), target.get(), source);
        if (ret < 0) {
            throw failure(what, file, ret);
        }
        return image;
    }
};

FrameReader::FrameReader(const fs::path& file, int maximumSide)
    : state_(std::make_unique<State>()) {
    // The libraries would print notes to the terminal; failures reach the
    // caller as errors instead.
    av_log_set_level(AV_LOG_QUIET);
    state_->file = file;
    state_->maximumSide = maximumSide;
    state_->open();
}

FrameReader::~FrameReader() = default;

const fs::path& FrameReader::file() const {
    return state_->file;
}

VideoImage FrameReader::copyFrame(std::int64_t ticks) {
    State& s = *state_;
    if (!(s.haveCurrent && s.currentTicks == ticks)) {
        if (!s.canReadOn(ticks)) {
            s.seek(ticks);
        }
        if (!s.decodeUntil(ticks) || s.currentTicks != ticks) {
            throw failure(State::readWhat(ticks), s.file, "no frame is presented at this time");
        }
    }
    return VideoImage{s.convert(*s.current), s.currentTicks};
}

std::optional<VideoImage> FrameReader::nextFrame() {
    State& s = *state_;
    // Decoded frames leave the decoder in presentation order, so "the first
    // one after the last frame read" is the next in that order.
    const std::int64_t after =
        s.haveCurrent ? s.currentTicks + 1 : std::numeric_limits<std::int64_t>::min();
    if (!s.positioned) {
        s.seek(s.haveCurrent ? after : 0);
    }
    if (!s.decodeUntil(after)) {
        return std::nullopt;
    }
    return VideoImage{s.convert(*s.current), s.currentTicks};
}

std::vector<std::int64_t> FrameReader::frameTimes() const {
    const State& s = *state_;
    const int count = avformat_index_get_entries_count(s.stream);
    std::vector<std::int64_t> times;
    times.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(s.stream, i);
        if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME)) {
            times.push_back(s.toTicks(entry->timestamp));
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::int64_t FrameReader::durationTicks() const {
    const State& s = *state_;
    if (s.stream->duration != AV_NOPTS_VALUE) {
        // A track whose first frame comes later starts with an empty edit;
        // the media duration then counts from that first frame.
        const std::int64_t start =
            s.stream->start_time != AV_NOPTS_VALUE ? s.stream->start_time : 0;
        return s.toTicks(start + s.stream->duration);
    }
    if (s.input->duration != AV_NOPTS_VALUE) {
        return av_rescale_q(s.input->duration, AVRational{1, AV_TIME_BASE}, tickBase);
    }
    return 0;
}

std::uint64_t FrameReader::decodedFrameCount() const {
    return state_->decodedFrames;
}

ImageSize FrameReader::storedSize() const {
    return state_->stored;
}

ImageSize FrameReader::outputSize() const {
    return state_->output;
}

ImageSize FrameReader::fittedSize(ImageSize size, int maximumSide) {
    const int longer = std::max(size.width, size.height);
    if (maximumSide <= 0 || longer <= maximumSide) {
        return size;
    }
    const double factor = static_cast<double>(maximumSide) / longer;
    const auto scaled = [factor](int side) {
        return std::max(1, static_cast<int>(std::lround(side * factor)));
    };
    if (size.width >= size.height) {
        return {maximumSide, scaled(size.height)};
    }
    return {scaled(size.width), maximumSide};
}

} // namespace platform::video
