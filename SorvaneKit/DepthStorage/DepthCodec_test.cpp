/*
 * Checks the depth plane codec from several sides: the exact byte layout of a packed plane, the
 * choice between raw and LZFSE storage, the message that decoding gives for bad input, and copying
 * from camera memory with padded rows. Two generators feed the tests, one making repetitive planes
 * that compress and one making random bits that do not. A packed plane takes five bytes per pixel,
 * first the depths and then the confidences, and the sizes and offsets expected here follow from
 * that.
 */
#include "platform/compression/Lzfse.h"
#include "SorvaneKit/DepthStorage/DepthCodec.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <bit>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace sorvane {
namespace {

// A plane like a real scene: smooth depth with a step, mostly high confidence.
DepthPlane smoothPlane(std::int64_t width, std::int64_t height) {
    DepthPlane p;
    p.width = width;
    p.height = height;
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            // At width 256 the step falls at column 128: columns 0 to 127 hold 1.5, the others
            // 2.25 plus 0.001 per row, so 2.26 in row 10. A row has only two different depths,
            // which is what lets the plane compress.
            p.metres.push_back(x < width / 2 ? 1.5f : 2.25f + 0.001f * static_cast<float>(y));
            p.confidence.push_back(x % 17 == 0 ? 1 : 2);
        }
    return p;
}

// Random bits in depth and confidence leave a compressor nothing to gain. The seed is fixed and
// the C++ standard defines this generator's output, so each run tests the same plane.
DepthPlane noisePlane(std::int64_t width, std::int64_t height) {
    std::mt19937 random(7);
    DepthPlane p;
    p.width = width;
    p.height = height;
    for (std::int64_t i = 0; i < width * height; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        // An exponent field of all ones marks NaN or infinity; flipping its lowest bit turns 255
        // into 254, which is finite. A NaN does not equal itself, so with one in the plane even a
        // correct round trip would compare unequal.
        if ((bits & 0x7F800000u) == 0x7F800000u) // no NaN or infinity
            bits ^= 0x00800000u;
        p.metres.push_back(std::bit_cast<float>(bits));
        p.confidence.push_back(static_cast<std::uint8_t>(random()));
    }
    return p;
}

// Gives the message of a SorvaneError, or a marker that matches no expected message, so that a
// call which wrongly succeeds fails the comparison. Other exceptions pass through and fail the
// test.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const SorvaneError& e) {
        return e.message();
    }
    return "(no error)";
}

TEST(DepthCodec, PacksFloatsLittleEndianThenConfidence) {
    DepthPlane p = smoothPlane(256, 192);
    p.metres[0] = 1.0f; // 0x3F800000
    p.confidence[0] = 0;
    p.confidence.back() = 255;
    const platform::Bytes packed = DepthCodec::pack(p);
    // 256 x 192 is 49,152 pixels: 196,608 bytes of depth plus 49,152 of confidence make 245,760,
    // and the first confidence sits at index 196,608. A wrong size stops the test here, before the
    // indexing below could run past the end.
    ASSERT_EQ(packed.size(), 245'760u);
    EXPECT_EQ(packed[0], 0x00);
    EXPECT_EQ(packed[3], 0x3F);
    EXPECT_EQ(packed[2], 0x80);
    EXPECT_EQ(packed[196'608], 0);
    EXPECT_EQ(packed[196'609], p.confidence[1]);
    EXPECT_EQ(packed.back(), 255);

    // One confidence is now missing for the 49,152 pixels. Packing it would give a blob one byte
    // short, so pack has to throw.
    DepthPlane inconsistent = p;
    inconsistent.confidence.pop_back();
    EXPECT_THROW(DepthCodec::pack(inconsistent), std::invalid_argument);
}

TEST(DepthCodec, EncodeChoosesTheSmallerFormAndRoundTrips) {
    const struct {
        DepthPlane plane;
        const char* codec;
    } cases[] = {
        {smoothPlane(256, 192), "lzfse"},
        {noisePlane(256, 192), "raw"}, // incompressible: stored as packed
        {noisePlane(1, 1), "raw"},     // a stream can never beat 5 bytes
        {smoothPlane(4096, 1), "lzfse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.plane.width) + "x" + std::to_string(c.plane.height));
        const DepthCodec::Encoded blob = DepthCodec::encode(c.plane);
        const std::size_t packed = 5 * static_cast<std::size_t>(c.plane.width * c.plane.height);
        EXPECT_EQ(blob.codec, c.codec);
        // A raw blob must match the output of pack byte for byte. A compressed one must be
        // strictly smaller, so a stream that merely ties has to be stored raw.
        if (blob.codec == "raw")
            EXPECT_EQ(blob.bytes, DepthCodec::pack(c.plane));
        else
            EXPECT_LT(blob.bytes.size(), packed);
        EXPECT_EQ(DepthCodec::decode(blob.bytes, c.plane.width, c.plane.height, blob.codec),
                  c.plane);
    }
}

TEST(DepthCodec, DecodeFailures) {
    // 64 x 48 is 3,072 pixels, or 15,360 packed bytes. The length cases below miss that figure by
    // a single byte, row or column.
    const DepthPlane plane = smoothPlane(64, 48);
    const platform::Bytes raw = DepthCodec::pack(plane);
    const DepthCodec::Encoded lzfse = DepthCodec::encode(plane);
    // The damage cases need a real stream. Had encode picked the raw form, they would cut and
    // mislabel the wrong kind of bytes.
    ASSERT_EQ(lzfse.codec, "lzfse");
    platform::Bytes shortRaw(raw.begin(), raw.end() - 1);
    platform::Bytes longRaw = raw;
    longRaw.push_back(0);
    platform::Bytes truncated(lzfse.bytes.begin(), lzfse.bytes.end() - 1);
    const platform::Bytes garbage(300, 0xA5);

    const std::string dimensions = "Invalid depth dimensions.";
    const std::string unavailable = "Depth is unavailable for this frame.";
    const std::string damaged = "Depth frame is damaged.";
    const std::string length = "Depth frame has an invalid length.";
    // The message member is a reference, so the strings above must outlive this table. 4096 is the
    // longest side accepted and 4097 the first refused. Against the 15,360 bytes held, 48 x 65
    // asks for 15,600, 64 x 47 for 15,040 and 64 x 49 for 15,680.
    const struct {
        platform::ByteView bytes;
        std::int64_t width, height;
        std::string_view codec;
        const std::string& message;
    } cases[] = {
        // dimensions are refused before the codec is looked at
        {raw, 0, 48, "bogus", dimensions},
        {raw, 4097, 1, "bogus", dimensions},
        {raw, 64, 0, "raw", dimensions},
        {raw, 1, 4097, "lzfse", dimensions},
        {raw, -1, -1, "raw", dimensions},
        {raw, 64, 48, "missing", unavailable},
        {raw, 64, 48, "LZFSE", unavailable},
        {raw, 64, 48, "", unavailable},
        {shortRaw, 64, 48, "raw", length},
        {longRaw, 64, 48, "raw", length},
        {raw, 48, 64 + 1, "raw", length},
        {lzfse.bytes, 64, 47, "lzfse", damaged}, // decompresses to more than expected
        {lzfse.bytes, 64, 49, "lzfse", damaged}, // decompresses to less
        {truncated, 64, 48, "lzfse", damaged},
        {garbage, 64, 48, "lzfse", damaged},
        {platform::ByteView(), 64, 48, "lzfse", damaged},
        {raw, 64, 48, "lzfse", damaged}, // raw bytes labelled as a stream
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { DepthCodec::decode(c.bytes, c.width, c.height, c.codec); }),
                  c.message)
            << c.width << "x" << c.height << " " << c.codec;
    // The largest dimensions are accepted.
    EXPECT_EQ(DepthCodec::decode(DepthCodec::pack(smoothPlane(4096, 1)), 4096, 1, "raw").width,
              4096);
}

TEST(DepthCodec, CopyHonoursRowStrideAndConfidenceSize) {
    // Three rows of two floats, each row padded to 12 bytes.
    const float depthRows[3][3] = {{1, 2, -1}, {3, 4, -1}, {5, 6, -1}};
    // The padding values, 9 here and -1 in the depth rows, do not occur among the real pixels, so
    // a copy that ignored the stride would show them. A depth row uses 8 of its 12 bytes, a
    // confidence row 2 of its 4.
    const std::uint8_t confidenceRows[3][4] = {{0, 1, 9, 9}, {2, 0, 9, 9}, {1, 2, 9, 9}};
    const CameraMapView depth{2, 3, sizeof(depthRows[0]),
                              reinterpret_cast<const std::uint8_t*>(depthRows)};
    const CameraMapView confidence{2, 3, 4, &confidenceRows[0][0]};

    const auto both = DepthCodec::copy(depth, confidence);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->width, 2);
    EXPECT_EQ(both->height, 3);
    EXPECT_EQ(both->metres, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(both->confidence, (std::vector<std::uint8_t>{0, 1, 2, 0, 1, 2}));

    // A confidence map that is absent, of another size (2 x 2 against 2 x 3) or without pixels
    // does not cost the depth: the plane still comes back, with 255 for its six confidences.
    const std::vector<std::uint8_t> unavailable(6, 255);
    const CameraMapView otherSize{2, 2, 4, &confidenceRows[0][0]};
    const CameraMapView noPixels{2, 3, 4, nullptr};
    for (const std::optional<CameraMapView>& c :
         {std::optional<CameraMapView>(), {otherSize}, std::optional<CameraMapView>(noPixels)}) {
        const auto plane = DepthCodec::copy(depth, c);
        ASSERT_TRUE(plane);
        EXPECT_EQ(plane->metres, both->metres);
        EXPECT_EQ(plane->confidence, unavailable);
    }

    // A map that cannot be read gives no plane instead of a crash.
    EXPECT_FALSE(DepthCodec::copy({2, 3, 12, nullptr}, confidence));
    // Two floats need 8 bytes, so with a stride of 4 the rows would overlap.
    EXPECT_FALSE(DepthCodec::copy({2, 3, 4, depth.data}, confidence)); // stride below a row
    EXPECT_FALSE(DepthCodec::copy({0, 3, 12, depth.data}, confidence));
}

} // namespace
} // namespace sorvane
