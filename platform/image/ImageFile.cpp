#include "platform/image/ImageFile.h"

#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <png.h>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform {

namespace {

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t jpegSignature[] = {0xFF, 0xD8, 0xFF};

bool startsWith(ByteView bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

void checkSize(long long width, long long height) {
    if (width <= 0 || height <= 0 || width > ImageFile::maxSide || height > ImageFile::maxSide)
        throw PlatformError("The picture is " + std::to_string(width) + " × " +
                            std::to_string(height) + " pixels; at most " +
                            std::to_string(ImageFile::maxSide) + " on a side can be read.");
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

Image decodePng(ByteView bytes) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        throw PlatformError(std::string("The PNG picture is damaged: ") + png.image.message);
    checkSize(png.image.width, png.image.height);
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
// message when the data is not a readable JPEG.
bool decodeJpegInto(ByteView bytes, Image& out, JpegErrors& errors) {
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
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > static_cast<unsigned>(ImageFile::maxSide) ||
        info.image_height > static_cast<unsigned>(ImageFile::maxSide)) {
        std::snprintf(errors.message, sizeof errors.message,
                      "the picture is %u × %u pixels; at most %d on a side can be read",
                      info.image_width, info.image_height, ImageFile::maxSide);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA; // alpha comes out opaque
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

Image decodeJpeg(ByteView bytes) {
    Image out;
    JpegErrors errors{};
    if (!decodeJpegInto(bytes, out, errors))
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

Image ImageFile::decode(ByteView bytes) {
    if (startsWith(bytes, pngSignature))
        return decodePng(bytes);
    if (startsWith(bytes, jpegSignature))
        return decodeJpeg(bytes);
    throw PlatformError("The data is neither a PNG nor a JPEG picture.");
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
