/*
 * Wraps FFmpeg's C calls so that callers get owning handles and readable errors. Failed
 * allocations throw std::bad_alloc, while a conversion that swscale refuses comes back as a null
 * scaler, which the caller must check and report itself. To convert a decoded frame, the caller
 * takes its matrix and range from colourOf and passes them to makeScaler, which maps them to
 * swscale's own tables.
 */
#include "platform/video_file/FfmpegSupport.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <new>

namespace platform::video::detail {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "Unknown error " + std::to_string(code);
    }
    return text;
}

PlatformError failure(const std::string& what, const std::filesystem::path& file,
                      const std::string& reason) {
    return PlatformError(what + " \u201c" + file.string() + "\u201d: " + reason);
}

PlatformError failure(const std::string& what, const std::filesystem::path& file, int code) {
    return failure(what, file, errorText(code));
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

namespace {

// The default covers the BT.601 family, including the SMPTE170M that colourOf picks for small
// untagged frames, and any matrix without a case of its own.
int swsMatrix(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU601;
    }
}

// A format without a descriptor counts as not RGB.
bool isRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

} // namespace

SwsPtr makeScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                  AVPixelFormat dstFormat, std::optional<ColourSetup> yuv, int flags, int threads) {
    SwsPtr sws(sws_alloc_context());
    if (!sws) {
        throw std::bad_alloc();
    }
    SwsContext* c = sws.get();
    // Sizes, formats and threads have to be set before sws_init_context, which builds the scaler
    // from them. On an early return the owning pointer frees the context.
    if (av_opt_set_int(c, "srcw", srcWidth, 0) < 0 || av_opt_set_int(c, "srch", srcHeight, 0) < 0 ||
        av_opt_set_int(c, "src_format", srcFormat, 0) < 0 ||
        av_opt_set_int(c, "dstw", dstWidth, 0) < 0 || av_opt_set_int(c, "dsth", dstHeight, 0) < 0 ||
        av_opt_set_int(c, "dst_format", dstFormat, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", flags, 0) < 0 ||
        av_opt_set_int(c, "threads", threads, 0) < 0) {
        return nullptr;
    }
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        return nullptr;
    }
    if (!yuv) {
        return sws;
    }
    const int* coefficients = sws_getCoefficients(swsMatrix(yuv->matrix));
    const int* rgbSide = sws_getCoefficients(SWS_CS_DEFAULT);
    const int yuvRange = yuv->fullRange ? 1 : 0;
    // The call below takes the source's table and range first and the destination's second, so the
    // YUV settings change places with the direction. The RGB side is given as full range both
    // ways.
    const bool toYuv = isRgb(srcFormat) && !isRgb(dstFormat);
    // Brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
    const int ret =
        toYuv
            ? sws_setColorspaceDetails(c, rgbSide, 1, coefficients, yuvRange, 0, 1 << 16, 1 << 16)
            : sws_setColorspaceDetails(c, coefficients, yuvRange, rgbSide, 1, 0, 1 << 16, 1 << 16);
    if (ret < 0) {
        return nullptr;
    }
    return sws;
}

ColourSetup colourOf(const AVFrame& frame) {
    ColourSetup setup;
    if (frame.colorspace == AVCOL_SPC_UNSPECIFIED) {
        // An untagged frame of 720 rows gets BT.709, one of 576 rows SMPTE170M.
        setup.matrix = frame.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    } else {
        setup.matrix = frame.colorspace;
    }
    // The YUVJ formats imply full range by themselves, so they count even when the range tag is
    // unset.
    setup.fullRange = frame.color_range == AVCOL_RANGE_JPEG ||
                      frame.format == AV_PIX_FMT_YUVJ420P || frame.format == AV_PIX_FMT_YUVJ422P ||
                      frame.format == AV_PIX_FMT_YUVJ444P;
    return setup;
}

} // namespace platform::video::detail
