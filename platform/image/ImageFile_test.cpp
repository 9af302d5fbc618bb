/*
 * Checks picture encoding, decoding, thumbnailing and file naming by building small synthetic
 * images, sending them through ImageFile and comparing what comes back. `gradient` feeds the round
 * trips: PNG must return it byte for byte, while JPEG is judged by `colourDistance` within a
 * tolerance. `quadrants` feeds the thumbnail test, where a wrong size, flip or rotation would
 * show. Refusals are provoked with cut, damaged, empty or oversized input and must surface as
 * PlatformError. The tests share no state and can run in any order; the last one alone touches the
 * disk, in a temporary folder of its own.
 */
#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Format = ImageFile::Format;

// Smooth gradients (which JPEG keeps close) with an alpha ramp.
Image gradient(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // Runs from 0 at the left edge to 255 at the right: with width 17, x = 8 gives 8 × 255
            // / 16 = 127. The max keeps a picture one pixel wide from dividing by zero; the row
            // below does the same for height.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
            p[2] = static_cast<std::uint8_t>(128);
            // The cast wraps modulo 256, so large pictures repeat the ramp: x + y = 37 gives 259,
            // stored as 3.
            p[3] = static_cast<std::uint8_t>((x + y) * 7);
        }
    }
    return image;
}

// The largest difference of one colour channel (alpha left out), or -1 when
// the sizes differ.
int colourDistance(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height)
        return -1;
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so 10 − 250 is −240 and counts as 240
    // instead of wrapping.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return worst;
}

// Widths on both sides of the 16-pixel row padding, so that every row is
// read and written by its stride, not by width × 4.
TEST(ImageFile, PngKeepsEveryPixelAndAlpha) {
    for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {16, 3}, {17, 5}, {100, 40}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Image original = gradient(width, height);
        const Image back = ImageFile::decode(ImageFile::encodePng(original));
        // ASSERT rather than EXPECT: with a wrong size, the loop below would read pixels outside
        // `back`.
        ASSERT_EQ(back.width, width);
        ASSERT_EQ(back.height, height);
        // Going through `pixel` compares the four bytes of each pixel and leaves any row padding
        // out.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(std::memcmp(back.pixel(x, y), original.pixel(x, y), 4), 0)
                    << x << "," << y;
    }
}

// Depth in millimetres and confidence levels: every value back exactly at
// both bit depths (no gamma), and what is no grey picture is refused.
TEST(ImageFile, GreyPngKeepsEveryValue) {
    for (const int bitDepth : {8, 16}) {
        SCOPED_TRACE(bitDepth);
        ImageFile::GreyPicture picture{7, 3, bitDepth, {}};
        // The values span most of each range without overflowing it: 3…243 at 8 bits, 1…62421 at
        // 16. In the 16-bit picture most values have two different bytes (3122 is 0x0C32), so
        // swapped byte order would show.
        for (int i = 0; i < 21; ++i)
            picture.values.push_back(
                static_cast<std::uint16_t>(bitDepth == 16 ? i * 3121 + 1 : i * 12 + 3));
        const ImageFile::GreyPicture back =
            ImageFile::decodeGreyPng(ImageFile::encodeGreyPng(picture));
        EXPECT_EQ(back.width, 7);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.bitDepth, bitDepth);
        EXPECT_EQ(back.values, picture.values);
    }
    // 256 is the first value that does not fit 8 bits; the next line gives three values where 2 ×
    // 2 needs four.
    EXPECT_THROW(ImageFile::encodeGreyPng({2, 1, 8, {1, 256}}), PlatformError);
    EXPECT_THROW(ImageFile::encodeGreyPng({2, 2, 16, {1, 2, 3}}), PlatformError);
    const Bytes colour = ImageFile::encodePng(gradient(4, 4));
    EXPECT_THROW(ImageFile::decodeGreyPng(colour), PlatformError);
    // A PNG ends in a 12-byte IEND chunk, so dropping 20 bytes also removes the last 8 bytes of
    // the chunk before it.
    Bytes cut = ImageFile::encodeGreyPng({8, 8, 16, std::vector<std::uint16_t>(64, 500)});
    cut.resize(cut.size() - 20);
    EXPECT_THROW(ImageFile::decodeGreyPng(cut), PlatformError);
}

TEST(ImageFile, JpegIsCloseOpaqueAndFollowsQuality) {
    const Image original = gradient(64, 48);
    const Bytes fine = ImageFile::encodeJpeg(original, 95);
    const Bytes coarse = ImageFile::encodeJpeg(original, 10);
    EXPECT_LT(coarse.size(), fine.size());
    const Image back = ImageFile::decode(fine);
    // The −1 for differing sizes would satisfy the upper bound on the next line, so it is ruled
    // out first.
    EXPECT_GE(colourDistance(back, original), 0);
    EXPECT_LE(colourDistance(back, original), 8);
    // The gradient's own alpha starts at 0 in the top left corner, so 255 everywhere has to come
    // from decoding.
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            ASSERT_EQ(back.pixel(x, y)[3], 255);
    // Out-of-range qualities are clamped, not refused.
    EXPECT_NO_THROW(ImageFile::encodeJpeg(original, 0));
    EXPECT_NO_THROW(ImageFile::encodeJpeg(original, 1000));
}

TEST(ImageFile, RefusesWhatIsNotAReadablePicture) {
    const Bytes png = ImageFile::encodePng(gradient(20, 10));
    const Bytes jpeg = ImageFile::encodeJpeg(gradient(20, 10), 80);
    Bytes flippedPng = png;
    // Byte 20 is the top byte of the height, after the 8-byte signature, chunk length, chunk type
    // and width. Flipping this bit also turns the height 10 into 1073741834.
    flippedPng[20] ^= 0x40; // inside IHDR: its checksum no longer matches
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The two oversized pictures must encode successfully, because they are built here, outside
    // the EXPECT_THROW; the refusal being tested is the decoder's.
    const Case cases[] = {
        {"nothing", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2)},
        {"PNG header damaged", flippedPng},
        {"JPEG markers only", Bytes(jpeg.begin(), jpeg.begin() + 4)},
        {"JPEG cut before the pixels", Bytes(jpeg.begin(), jpeg.begin() + 100)},
        // Too large a side is refused from the header, before the pixels.
        {"PNG wider than the limit", ImageFile::encodePng(Image(ImageFile::maxSide + 1, 1))},
        {"JPEG taller than the limit", ImageFile::encodeJpeg(Image(1, ImageFile::maxSide + 1), 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(ImageFile::decode(c.bytes), PlatformError);
    }
    EXPECT_THROW(ImageFile::encodePng(Image()), PlatformError);
    EXPECT_THROW(ImageFile::encodeJpeg(Image(), 90), PlatformError);
}

TEST(ImageFile, CallersLimitRefusesLargerPicturesFromTheHeader) {
    // The side of 8 is the width in two pictures and the height in the PNG, so both dimensions are
    // held against the limit. A limit equal to the longer side still accepts the picture.
    const Bytes grey = ImageFile::encodeGreyPng({8, 3, 16, std::vector<std::uint16_t>(24, 700)});
    const Bytes png = ImageFile::encodePng(gradient(3, 8));
    const Bytes jpeg = ImageFile::encodeJpeg(gradient(8, 3), 80);
    EXPECT_EQ(ImageFile::decodeGreyPng(grey, 8).width, 8);
    EXPECT_EQ(ImageFile::decode(png, 8).height, 8);
    EXPECT_EQ(ImageFile::decode(jpeg, 8).width, 8);
    // Returns the error text, so the checks below can tell a refusal for size from any other
    // PlatformError; "decoded" matches neither.
    const auto refused = [](auto decode) {
        try {
            decode();
        } catch (const PlatformError& e) {
            return std::string(e.what());
        }
        return std::string("decoded");
    };
    for (const Bytes* bytes : {&png, &jpeg}) {
        EXPECT_NE(refused([&] { ImageFile::decode(*bytes, 7); }).find("at most 7 on a side"),
                  std::string::npos);
    }
    EXPECT_NE(refused([&] { ImageFile::decodeGreyPng(grey, 7); }).find("at most 7 on a side"),
              std::string::npos);
    // A limit above the readers' own does not raise it.
    EXPECT_THROW(ImageFile::decode(ImageFile::encodePng(Image(ImageFile::maxSide + 1, 1)), 1 << 20),
                 PlatformError);
}

// Four flat quadrants: red, green above; blue, white below.
Image quadrants(int width, int height) {
    // Alpha is not set below. The PNG thumbnail case keeps alpha and expects 255, so it relies on
    // a new Image being opaque.
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the right or lower half gets the extra pixel: width 513 splits into
            // 256 and 257.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            std::uint8_t* p = image.pixel(x, y);
            p[0] = !bottom ? (right ? 0 : 255) : (right ? 255 : 0);
            p[1] = !bottom ? (right ? 255 : 0) : (right ? 255 : 0);
            p[2] = bottom ? 255 : 0;
        }
    return image;
}

// An EXIF block saying the picture is to be shown turned 90° (orientation 6),
// put right after the JPEG's start marker as cameras write it.
Bytes withExifRotation(const Bytes& jpeg) {
    // The length 34 counts itself and everything after it but not the two marker bytes, so the
    // block is 36 bytes. It is big-endian, as JPEG requires, whereas "II" makes the TIFF fields
    // little-endian. The offset 8 is counted from that "II".
    const Bytes app1{0xFF, 0xE1, 0x00, 34,   'E',  'x',  'i',  'f',  0, 0, // marker, length, name
                     'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,       // TIFF header
                     0x01, 0x00,                                           // one entry:
                     0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,       // orientation, 1 short
                     0x06, 0x00, 0x00, 0x00,                               // = 6
                     0x00, 0x00, 0x00, 0x00};                              // no next IFD
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(ImageFile, ThumbnailFitsTheLongerSideAndKeepsTheStoredOrientation) {
    struct Case {
        const char* what;
        int width, height;
        Format format;
        int thumbWidth, thumbHeight;
    };
    // The shorter side follows from short × 512 / long: 300 × 512 / 513 = 299.4 gives 299, and
    // 1000 × 512 / 1500 = 341.3 gives 341. The strip's 3 × 512 / 2000 = 0.77 must become 1, never
    // an empty picture. For the 4032-pixel photo a scale of 1/8 would give 504, just too small, so
    // 2/8 (1008) is the smallest scale that suffices.
    const Case cases[] = {
        {"a 12-megapixel photo", 4032, 3024, Format::jpeg, 512, 384},
        {"upright", 3024, 4032, Format::jpeg, 384, 512},
        {"the camera's video size", 1920, 1440, Format::jpeg, 512, 384},
        {"just above the limit", 513, 300, Format::jpeg, 512, 299},
        {"at the limit", 512, 384, Format::jpeg, 512, 384},
        {"small", 300, 200, Format::jpeg, 300, 200},
        {"a thin strip", 2000, 3, Format::jpeg, 512, 1},
        {"a PNG", 1500, 1000, Format::png, 512, 341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = ImageFile::encode(quadrants(c.width, c.height), c.format, 95);
        // If the rotation were applied, the first case would come out as 384 × 512 and fail the
        // size checks.
        if (c.format == Format::jpeg)
            bytes = withExifRotation(bytes);
        const Image thumb = ImageFile::thumbnail(bytes, 512);
        ASSERT_EQ(thumb.width, c.thumbWidth);
        ASSERT_EQ(thumb.height, c.thumbHeight);
        ASSERT_GE(thumb.stride, static_cast<std::size_t>(thumb.width) * 4);
        // The thin strip ends up one row high, which leaves no separate upper and lower quadrants
        // to sample.
        if (thumb.height < 8)
            continue;
        // The middle of each quadrant, where averaging and JPEG leave the colour.
        const Image expected = quadrants(2, 2);
        // `expected` has one pixel per quadrant, so (qx, qy) addresses the quadrant's colour
        // directly.
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx) {
                // Samples at one and three quarters of each side: x = 128 and 384, y = 96 and 288
                // in a 512 × 384 thumbnail.
                const std::uint8_t* p =
                    thumb.pixel((2 * qx + 1) * thumb.width / 4, (2 * qy + 1) * thumb.height / 4);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(p[k], k < 3 ? expected.pixel(qx, qy)[k] : 255, 6)
                        << "quadrant " << qx << "," << qy << " channel " << k;
            }
    }
}

TEST(ImageFile, ThumbnailRefusesWhatDecodeRefuses) {
    const Bytes jpeg = ImageFile::encodeJpeg(gradient(600, 40), 80);
    // The last picture is only one pixel wide and would shrink easily, yet its height still
    // exceeds what may be read.
    for (const Bytes& bytes : {Bytes{}, Bytes{'h', 'i'}, Bytes(jpeg.begin(), jpeg.begin() + 100),
                               ImageFile::encodeJpeg(Image(1, ImageFile::maxSide + 1), 50)})
        EXPECT_THROW(ImageFile::thumbnail(bytes, 512), PlatformError);
}

TEST(ImageFile, FormatComesFromTheExtensionInAnyCase) {
    // Only the extension of the last path component counts. A leading dot makes ".png" a name
    // without an extension, and "dir.png/h" has its dot in the folder name.
    const std::pair<const char*, std::optional<Format>> cases[] = {
        {"a.png", Format::png},   {"dir/A.PNG", Format::png},  {"b.jpg", Format::jpeg},
        {"b.JPEG", Format::jpeg}, {"c.Jpg", Format::jpeg},     {"d.gif", std::nullopt},
        {"e", std::nullopt},      {".png", std::nullopt},      {"f.png.txt", std::nullopt},
        {"g.jp", std::nullopt},   {"dir.png/h", std::nullopt},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(ImageFile::formatForName(name), format) << name;
}

TEST(ImageFile, WriteLeavesNoFileWhenItFails) {
    // mkdtemp overwrites the X's in place, so this must be a writable array. The folder is new, so
    // no earlier b.png can disturb the check below.
    char pattern[] = "/tmp/orvex-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const Image image = gradient(8, 8);
    ImageFile::write(image, folder / "a.jpg", Format::jpeg);
    const Bytes written = files::readAll(folder / "a.jpg");
    EXPECT_GE(colourDistance(ImageFile::decode(written), image), 0);
    EXPECT_EQ(written[0], 0xFF); // a JPEG, as asked, not a PNG
    // Caught by hand instead of with EXPECT_THROW because the message must name the file;
    // ADD_FAILURE is reached only if `write` returns.
    try {
        ImageFile::write(Image(), folder / "b.png", Format::png);
        ADD_FAILURE() << "an empty image was written";
    } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find("b.png"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(folder / "b.png"));
    fs::remove_all(folder);
}

} // namespace
} // namespace platform
