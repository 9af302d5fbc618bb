#pragma once

#include "platform/base/Bytes.h"
#include "platform/image/Image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// Picture files: PNG through libpng, JPEG through libjpeg-turbo. Every image
// file the tools read or write goes through here.
class ImageFile {
public:
    enum class Format { png, jpeg };

    // The format a file name asks for by its extension, in any letter case
    // (.png; .jpg or .jpeg); nothing for any other name.
    static std::optional<Format> formatForName(const std::filesystem::path& name);

    // An 8-bit RGBA PNG; alpha is kept.
    static Bytes encodePng(const Image& image);
    // A baseline JPEG, `quality` 1…100 (clamped). JPEG has no alpha: the
    // colour channels are written as they are and alpha is dropped.
    static Bytes encodeJpeg(const Image& image, int quality);
    static Bytes encode(const Image& image, Format format, int jpegQuality = 90);

    // Reads a PNG or JPEG, whichever the bytes are, into RGBA (grey, palette,
    // 16-bit and interlaced PNGs included; pixels without alpha are opaque).
    // A picture wider or taller than `largestSide` (at most `maxSide`) is
    // refused from its header, before any pixel memory is allocated, so a
    // reader that knows the size to expect need not decode a huge one.
    static Image decode(ByteView bytes, int largestSide = maxSide);

    // A copy of a PNG or JPEG whose longer side is at most `longestSide`
    // pixels (a smaller picture comes back at its own size), in the pixel
    // orientation stored in the file: no EXIF rotation is applied. A JPEG is
    // decoded already reduced, at the smallest of libjpeg's scales 1/8 … 8/8
    // that keeps its longer side at `longestSide` or more, and then averaged
    // down, so a camera photo is never decoded whole; a PNG is decoded whole.
    // Fails as `decode` does.
    static Image thumbnail(ByteView bytes, int longestSide);

    // A single-channel PNG picture, values at the file's own bit depth (0…255
    // for 8-bit files, 0…65535 for 16-bit ones), row-major, top row first.
    // Depth cameras store millimetres and confidence levels this way.
    struct GreyPicture {
        int width = 0;
        int height = 0;
        int bitDepth = 8; // 8 or 16
        std::vector<std::uint16_t> values;
    };

    // A grey PNG of `values` (width × height of them) at `bitDepth` 8 or 16;
    // values above 255 in an 8-bit picture are refused. Written without a
    // gamma of its own, so that every value reads back exactly.
    static Bytes encodeGreyPng(const GreyPicture& picture);
    // Reads a grey PNG without any gamma or colour conversion. A colour
    // picture, or one with a palette, is refused, and so is one wider or
    // taller than `largestSide`, as by `decode`.
    static GreyPicture decodeGreyPng(ByteView bytes, int largestSide = maxSide);

    // Writes `image` in `format` in one atomic write. Throws PlatformError
    // naming the file when the image is empty or cannot be encoded or written.
    static void write(const Image& image, const std::filesystem::path& destination, Format format,
                      int jpegQuality = 90);

    // The largest width or height decode accepts; a header claiming more is
    // refused before any pixel memory is allocated.
    static constexpr int maxSide = 16384;
};

} // namespace platform
