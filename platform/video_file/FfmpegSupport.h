#pragma once

// Shared plumbing of MovieWriter and FrameReader: owning handles for FFmpeg
// objects, error texts, colour conversion setup. Not part of the public
// interface.

#include "platform/base/PlatformError.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace platform::video::detail {

// Every stream we write counts time in 1/60000 s.
inline constexpr AVRational tickBase{1, 60000};
inline constexpr int ticksPerSecond = 60000;

// FFmpeg's own wording of an error code ("Invalid data found when processing input").
std::string errorText(int code);

// "<what> “<file>”: <reason>", the form every platform error takes.
PlatformError failure(const std::string& what, const std::filesystem::path& file,
                      const std::string& reason);
PlatformError failure(const std::string& what, const std::filesystem::path& file, int code);

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct InputDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

FramePtr makeFrame();
PacketPtr makePacket();

struct ColourSetup {
    AVColorSpace matrix = AVCOL_SPC_BT709;
    bool fullRange = false;
    friend bool operator==(const ColourSetup&, const ColourSetup&) = default;
};

// A scaler between two sizes and pixel formats. Between RGB and YUV, `yuv`
// sets the colour matrix and range of the YUV side explicitly (swscale's
// defaults would silently use BT.601 for everything); leave it empty between
// two YUV formats of the same colours. `threads` > 1 splits the work into
// horizontal slices (sws_scale_frame only). Returns null when swscale
// refuses the combination.
SwsPtr makeScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                  AVPixelFormat dstFormat, std::optional<ColourSetup> yuv, int flags, int threads);

// The matrix to decode a frame with: its own tag, or for untagged frames the
// usual guess by picture height (BT.709 for HD, BT.601 below).
ColourSetup colourOf(const AVFrame& frame);

} // namespace platform::video::detail
