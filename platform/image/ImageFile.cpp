#include "platform/image/ImageFile.h"

#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <png.h>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform {

namespace {

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t jpegSignature[] = {0xFF, 0xD8, 0xFF};

bool startsWith(ByteView bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// A caller's limit, never above the readers' own.
int sideLimit(int largestSide) {
    return std::clamp(largestSide, 1, ImageFile::maxSide);
}

void checkSize(long long width, long long height, int largestSide) {
    const int limit = sideLimit(largestSide);
    if (width <= 0 || height <= 0 || width > limit || height > limit)
        throw PlatformError("The picture is " + std::to_string(width) + " × " +
                            std::to_string(height) + " pixels; at most " + std::to_string(limit) +
                            " on a side can be read.");
}

// libpng's simplified interface reports errors through the image structure,
// so no longjmp crosses our frames.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

Image decodePng(ByteView bytes, int largestSide) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        throw PlatformError(std::string("The PNG picture is damaged: ") + png.image.message);
    checkSize(png.image.width, png.image.height, largestSide);
    png.image.format = PNG_FORMAT_RGBA;
    Image out =
        Image::forOverwrite(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
    // The row step is counted in components, which for 8-bit RGBA are bytes.
    if (!png_image_finish_read(&png.image, nullptr, out.data(), static_cast<png_int_32>(out.stride),
                               nullptr))
        throw PlatformError(std::string("The PNG picture is damaged: ") + png.image.message);
    return out;
}

// libjpeg reports errors by calling error_exit, which must not return; it
// jumps back to the setjmp in the function that started the work. Those
// functions keep every object with a destructor outside the jump's reach
// (in their caller), so nothing is skipped by the jump.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegNoOutput(j_common_ptr) {} // warnings are not errors here

// Fills `out` (sized here once the header is read); false with `errors`'
// message when the data is not a readable JPEG. A `reduceTo` above 0 lets
// libjpeg scale while it decodes (the inverse DCT at M/8 of the size): the
// smallest M whose longer side is still at least `reduceTo`, so a large photo
// never exists at full size in memory.
bool decodeJpegInto(ByteView bytes, Image& out, JpegErrors& errors, int reduceTo = 0,
                    int largestSide = ImageFile::maxSide) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegNoOutput;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const int limit = sideLimit(largestSide);
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > static_cast<unsigned>(limit) ||
        info.image_height > static_cast<unsigned>(limit)) {
        std::snprintf(errors.message, sizeof errors.message,
                      "the picture is %u × %u pixels; at most %d on a side can be read",
                      info.image_width, info.image_height, limit);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA; // alpha comes out opaque
    if (reduceTo > 0) {
        info.scale_denom = 8;
        for (unsigned scale = 1; scale <= 8; ++scale) {
            info.scale_num = scale;
            jpeg_calc_output_dimensions(&info);
            if (std::max(info.output_width, info.output_height) >= static_cast<unsigned>(reduceTo))
                break;
        }
    }
    jpeg_start_decompress(&info);
    out = Image::forOverwrite(static_cast<int>(info.output_width),
                              static_cast<int>(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.row(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

Image decodeJpeg(ByteView bytes, int reduceTo = 0, int largestSide = ImageFile::maxSide) {
    Image out;
    JpegErrors errors{};
    if (!decodeJpegInto(bytes, out, errors, reduceTo, largestSide))
        throw PlatformError(std::string("The JPEG picture is damaged: ") + errors.message);
    return out;
}

// The compressed bytes land in a buffer libjpeg allocates (`*data`), freed by
// the caller whatever happened.
bool encodeJpegInto(const Image& image, int quality, unsigned char** data, unsigned long* size,
                    JpegErrors& errors) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegNoOutput;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, data, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA; // the fourth byte is skipped
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(image.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// How a line of `from` pixels is shrunk onto `to` pixels: a box filter, in
// which each source pixel adds to the output pixels it overlaps in proportion
// to the overlap, so that fine detail neither aliases nor gets dropped
// between samples. Output pixel i reads source pixels first[i] onwards with
// the `span` weights at weights[i × span …] (unused trailing weights are 0),
// a fixed count that keeps the inner loops free of bookkeeping.
struct Coverage {
    int span = 0;
    std::vector<int> first;
    std::vector<float> weights;
};

Coverage coverage(int from, int to) {
    const double scale = static_cast<double>(from) / to;
    Coverage c;
    c.span = static_cast<int>(std::ceil(scale)) + 1;
    c.first.resize(static_cast<std::size_t>(to));
    c.weights.assign(static_cast<std::size_t>(to) * static_cast<std::size_t>(c.span), 0.0f);
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = std::min((i + 1) * scale, static_cast<double>(from));
        // The last pixel starts early enough that its span stays inside the line.
        const int first = std::min(static_cast<int>(start), std::max(from - c.span, 0));
        c.first[static_cast<std::size_t>(i)] = first;
        float* w =
            c.weights.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(c.span);
        for (int s = first; s < end && s < first + c.span; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
            if (covered > 0)
                w[s - first] = static_cast<float>(covered / scale);
        }
    }
    return c;
}

// One RGBA pixel as four float lanes (GCC and Clang vector extensions: SSE2
// on x86-64, NEON on ARM), so that the filter works on whole pixels.
using Pixel = float __attribute__((vector_size(16)));
using PixelBytes = std::uint8_t __attribute__((vector_size(4)));
using PixelInts = std::int32_t __attribute__((vector_size(16)));

Pixel loadPixel(const std::uint8_t* p) {
    PixelBytes bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    // Through whole integers, which SSE2 widens and converts four at a time.
    return __builtin_convertvector(__builtin_convertvector(bytes, PixelInts), Pixel);
}

void storePixel(Pixel v, std::uint8_t* p) {
    // The weights of a pixel add up to 1, so sums stay within 0…255 but for
    // rounding; the bound only keeps a stray 256 from wrapping to 0.
    PixelInts whole = __builtin_convertvector(v + 0.5f, PixelInts);
    const PixelInts over = whole > 255;
    whole = (whole & ~over) | (over & 255);
    const PixelBytes bytes = __builtin_convertvector(whole, PixelBytes);
    std::memcpy(p, &bytes, sizeof bytes);
}

Image shrink(const Image& source, int width, int height) {
    const Coverage across = coverage(source.width, width);
    const Coverage down = coverage(source.height, height);
    const int spanX = std::min(across.span, source.width);
    const int spanY = std::min(down.span, source.height);
    const auto narrowWidth = static_cast<std::size_t>(width);
    // Rows are narrowed first, then columns. The output rows need the source
    // rows in order, at most `spanY` at a time, so the narrowed rows live in
    // a ring of that many (row r in slot r mod spanY) that stays in cache.
    std::vector<Pixel> ring(narrowWidth * static_cast<std::size_t>(spanY));
    std::vector<int> held(static_cast<std::size_t>(spanY), -1);
    std::vector<Pixel> line(static_cast<std::size_t>(source.width));
    const auto narrowed = [&](int y) {
        const auto slot = static_cast<std::size_t>(y % spanY);
        Pixel* out = ring.data() + narrowWidth * slot;
        if (held[slot] == y)
            return out;
        held[slot] = y;
        const std::uint8_t* in = source.row(y);
        for (std::size_t x = 0; x < line.size(); ++x)
            line[x] = loadPixel(in + x * 4);
        for (int x = 0; x < width; ++x) {
            const Pixel* p = line.data() + across.first[static_cast<std::size_t>(x)];
            const float* w = across.weights.data() + static_cast<std::size_t>(x) * across.span;
            Pixel sum{};
            for (int k = 0; k < spanX; ++k)
                sum += w[k] * p[k];
            out[x] = sum;
        }
        return out;
    };
    Image result = Image::forOverwrite(width, height);
    std::vector<Pixel> sum(narrowWidth);
    for (int y = 0; y < height; ++y) {
        const float* w = down.weights.data() + static_cast<std::size_t>(y) * down.span;
        const int first = down.first[static_cast<std::size_t>(y)];
        std::fill(sum.begin(), sum.end(), Pixel{});
        for (int k = 0; k < spanY; ++k) {
            if (w[k] == 0)
                continue;
            const Pixel* in = narrowed(first + k);
            for (std::size_t x = 0; x < narrowWidth; ++x)
                sum[x] += w[k] * in[x];
        }
        std::uint8_t* out = result.row(y);
        for (std::size_t x = 0; x < narrowWidth; ++x)
            storePixel(sum[x], out + x * 4);
    }
    return result;
}

void requirePicture(const Image& image) {
    if (image.empty())
        throw PlatformError("the image is empty");
    if (image.stride < static_cast<std::size_t>(image.width) * Image::bytesPerPixel ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height))
        throw PlatformError("the image's pixels do not match its size");
}

} // namespace

std::optional<ImageFile::Format> ImageFile::formatForName(const std::filesystem::path& name) {
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return Format::png;
    if (extension == ".jpg" || extension == ".jpeg")
        return Format::jpeg;
    return std::nullopt;
}

Bytes ImageFile::encodePng(const Image& image) {
    requirePicture(image);
    PngImage png;
    png.image.width = static_cast<png_uint_32>(image.width);
    png.image.height = static_cast<png_uint_32>(image.height);
    png.image.format = PNG_FORMAT_RGBA;
    const auto stride = static_cast<png_int_32>(image.stride);
    png_alloc_size_t size = 0;
    // Asked for its size first, then written into a buffer of that size.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, image.data(), stride, nullptr))
        throw PlatformError(std::string("the PNG encoder failed: ") + png.image.message);
    Bytes bytes(size);
    if (!png_image_write_to_memory(&png.image, bytes.data(), &size, 0, image.data(), stride,
                                   nullptr))
        throw PlatformError(std::string("the PNG encoder failed: ") + png.image.message);
    bytes.resize(size);
    return bytes;
}

namespace {

// libpng's full interface, for grey pictures read without its colour
// management: errors jump back to the setjmp of the function that started the
// step, and those functions keep everything with a destructor in their caller.
struct PngMemory {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    char message[256] = {};
};

void pngReadMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (memory->size - memory->at < count)
        png_error(png, "the data ends early");
    std::memcpy(out, memory->data + memory->at, count);
    memory->at += count;
}

void pngFailure(png_structp png, png_const_charp message) {
    auto* memory = static_cast<PngMemory*>(png_get_error_ptr(png));
    std::snprintf(memory->message, sizeof memory->message, "%s", message);
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct GreyHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

bool readGreyHeader(png_structp png, png_infop info, GreyHeader* header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    if (header->bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (header->colourType & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    // PNG stores 16-bit samples big-endian; the values are wanted as numbers.
    if (header->bitDepth == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool readGreyRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

Bytes ImageFile::encodeGreyPng(const GreyPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.values.size() !=
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        throw PlatformError("the grey picture's values do not match its size");
    if (picture.bitDepth != 8 && picture.bitDepth != 16)
        throw PlatformError("a grey PNG has 8 or 16 bits per value");
    PngImage png;
    png.image.width = static_cast<png_uint_32>(picture.width);
    png.image.height = static_cast<png_uint_32>(picture.height);
    std::vector<std::uint8_t> narrow;
    const void* data = picture.values.data();
    if (picture.bitDepth == 8) {
        narrow.reserve(picture.values.size());
        for (const std::uint16_t v : picture.values) {
            if (v > 255)
                throw PlatformError("an 8-bit grey picture holds values up to 255");
            narrow.push_back(static_cast<std::uint8_t>(v));
        }
        data = narrow.data();
        png.image.format = PNG_FORMAT_GRAY;
    } else {
        // Linear 16-bit samples are stored as they are (no gamma encoding).
        png.image.format = PNG_FORMAT_LINEAR_Y;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, data, 0, nullptr))
        throw PlatformError(std::string("the PNG encoder failed: ") + png.image.message);
    Bytes bytes(size);
    if (!png_image_write_to_memory(&png.image, bytes.data(), &size, 0, data, 0, nullptr))
        throw PlatformError(std::string("the PNG encoder failed: ") + png.image.message);
    bytes.resize(size);
    return bytes;
}

ImageFile::GreyPicture ImageFile::decodeGreyPng(ByteView bytes, int largestSide) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw PlatformError("The picture is not a PNG.");
    PngMemory memory;
    memory.data = bytes.data();
    memory.size = bytes.size();
    PngReader reader;
    reader.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &memory, pngFailure, pngIgnoreWarning);
    if (!reader.png)
        throw PlatformError("The PNG reader could not be created.");
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info)
        throw PlatformError("The PNG reader could not be created.");
    png_set_read_fn(reader.png, &memory, pngReadMemory);
    // The caller's size check below is what limits the allocation.
    png_set_user_limits(reader.png, maxSide, maxSide);

    GreyHeader header;
    if (!readGreyHeader(reader.png, reader.info, &header))
        throw PlatformError(std::string("The PNG picture is damaged: ") + memory.message);
    checkSize(header.width, header.height, largestSide);
    if ((header.colourType & PNG_COLOR_MASK_COLOR) || (header.colourType & PNG_COLOR_MASK_PALETTE))
        throw PlatformError("The PNG picture is in colour, not grey.");

    GreyPicture picture;
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    picture.bitDepth = header.bitDepth == 16 ? 16 : 8;
    const std::size_t count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    const std::size_t rowBytes =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.bitDepth / 8);
    std::vector<std::uint8_t> buffer(rowBytes * static_cast<std::size_t>(picture.height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = buffer.data() + y * rowBytes;
    if (!readGreyRows(reader.png, reader.info, rows.data()))
        throw PlatformError(std::string("The PNG picture is damaged: ") + memory.message);

    picture.values.resize(count);
    if (picture.bitDepth == 16)
        std::memcpy(picture.values.data(), buffer.data(), count * 2);
    else
        std::copy(buffer.begin(), buffer.end(), picture.values.begin());
    return picture;
}

Bytes ImageFile::encodeJpeg(const Image& image, int quality) {
    requirePicture(image);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    JpegErrors errors{};
    const bool done = encodeJpegInto(image, std::clamp(quality, 1, 100), &data, &size, errors);
    Bytes bytes;
    if (done)
        bytes.assign(data, data + size);
    std::free(data);
    if (!done)
        throw PlatformError(std::string("the JPEG encoder failed: ") + errors.message);
    return bytes;
}

Bytes ImageFile::encode(const Image& image, Format format, int jpegQuality) {
    return format == Format::png ? encodePng(image) : encodeJpeg(image, jpegQuality);
}

Image ImageFile::decode(ByteView bytes, int largestSide) {
    if (startsWith(bytes, pngSignature))
        return decodePng(bytes, largestSide);
    if (startsWith(bytes, jpegSignature))
        return decodeJpeg(bytes, 0, largestSide);
    throw PlatformError("The data is neither a PNG nor a JPEG picture.");
}

Image ImageFile::thumbnail(ByteView bytes, int longestSide) {
    longestSide = std::max(longestSide, 1);
    Image picture;
    if (startsWith(bytes, jpegSignature))
        picture = decodeJpeg(bytes, longestSide);
    else
        picture = decode(bytes); // PNGs have no reduced decoding
    const int longer = std::max(picture.width, picture.height);
    if (longer <= longestSide)
        return picture;
    const auto side = [&](int length) {
        const long long scaled =
            (static_cast<long long>(length) * longestSide + longer / 2) / longer;
        return static_cast<int>(std::max(scaled, 1LL));
    };
    return shrink(picture, side(picture.width), side(picture.height));
}

void ImageFile::write(const Image& image, const std::filesystem::path& destination, Format format,
                      int jpegQuality) {
    Bytes bytes;
    try {
        bytes = encode(image, format, jpegQuality);
    } catch (const PlatformError& e) {
        throw PlatformError("Could not write the picture “" + destination.string() +
                            "”: " + e.what());
    }
    files::writeAtomically(destination, bytes);
}

} // namespace platform
