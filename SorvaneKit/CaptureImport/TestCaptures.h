/*
 * Builds small captures for tests out of the demo clip's pictures and depth, in two layouts. For
 * the archive kind, r3dEntries() returns the entries as a map in memory, which a test can change
 * before writeZip() stores it; writeCaptureFolder() writes the folder kind straight to disk. Both
 * take their depth from sourceDepth() and their changing intrinsics from perFrame(), and the times
 * come from r3dTime() and folderTime(), so a test can compute the values to expect with the same
 * functions.
 */
#pragma once

// Small captures of both outside kinds, made from the demo recording's frames
// with our own writers (ZIP, LZFSE, JPEG, movie, 16-bit PNG), for tests.

#include "platform/base/LittleEndian.h"
#include "platform/compression/Lzfse.h"
#include "platform/image/ImageFile.h"
#include "platform/json/JsonWriter.h"
#include "platform/video_file/MovieWriter.h"
#include "platform/zip/ZipWriter.h"
#include "SorvaneKit/DemoClip/DemoClip.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::testing {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::Image;

// Length of the ".r3d" capture: the pictures, poses, times and per-frame intrinsics are each
// written this many times, so they stay in step.
constexpr int frames = 5;
constexpr int width = DemoClip::width; // the demo's landscape picture
constexpr int height = DemoClip::height;
// Different focal lengths, so that a swap of the axes shows.
constexpr CameraCalibration landscape{width, height, 520, 530, 319.5, 241.25};

inline void put(const fs::path& file, platform::ByteView bytes) {
    // Lets callers name files in subfolders such as "depth/000004.png" without creating these
    // first.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since writing to such a stream leaves it in a
    // failed state.
    if (!out.good())
        throw std::runtime_error("cannot write " + file.string());
}
inline void put(const fs::path& file, std::string_view text) {
    put(file, platform::asBytes(text));
}

// The demo frame turned upright, as a phone stores a portrait picture: the
// landscape image a quarter turn clockwise.
inline Image clockwise(const Image& picture) {
    // Width and height swap. From a 640 × 480 picture, the new top-left pixel (0, 0) comes from
    // the old bottom-left (0, 479), and the old top-left lands at the new top-right (479, 0).
    Image out(picture.height, picture.width);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.pixel(x, y), picture.pixel(y, picture.height - 1 - x), 4);
    return out;
}
inline DepthPlane clockwise(const DepthPlane& plane) {
    DepthPlane out{plane.height, plane.width, {}, {}};
    for (std::int64_t y = 0; y < out.height; ++y)
        for (std::int64_t x = 0; x < out.width; ++x) {
            // The same turn as for pictures. With an 80 × 60 plane, the first value comes from
            // index 59 × 80 + 0 = 4720. Values are appended, so the loops must run row by row.
            const auto from = static_cast<std::size_t>((plane.height - 1 - x) * plane.width + y);
            out.metres.push_back(plane.metres[from]);
            out.confidence.push_back(plane.confidence[from]);
        }
    return out;
}

// The demo's depth with every level of confidence and a pixel without depth.
inline DepthPlane sourceDepth(int index) {
    DepthPlane plane = DemoClip::depth(index);
    // The level pattern shifts by one with each frame (frame 0 starts 0, 1, 2, frame 1 starts 1,
    // 2, 0), and the pixel without depth moves along too, so data from the wrong frame shows.
    for (std::size_t i = 0; i < plane.confidence.size(); ++i)
        plane.confidence[i] = static_cast<std::uint8_t>((i + static_cast<std::size_t>(index)) % 3);
    plane.metres[static_cast<std::size_t>(7 + index)] = std::numeric_limits<float>::quiet_NaN();
    return plane;
}

inline Bytes lzfse(platform::ByteView bytes) {
    // Data that does not compress can grow, hence the spare room. The encoder returns the size it
    // wrote; zero leaves the buffer empty and is reported as a failure.
    Bytes out(bytes.size() + 4096);
    out.resize(platform::lzfse::encode(bytes, out));
    if (out.empty())
        throw std::runtime_error("the LZFSE encoder made nothing");
    return out;
}

// The defaults give upright colour with landscape depth, so the two need different turns.
struct R3dOptions {
    bool portraitColour = true;
    bool portraitDepth = false;
    bool old = false; // only w, h, fps, K, poses
    bool perFrameIntrinsics = false;
};

// Odd frames come 1.7 ms late: 0, 0.0348, 0.0662, 0.1010, 0.1324 s. The shift is far smaller than
// the step, so the times still increase.
inline double r3dTime(int i) {
    return 0.0331 * i + (i % 2 == 0 ? 0.0 : 0.0017); // irregular, as real captures are
}

// Frame 0 equals `landscape`, then each value moves at its own rate: frame 2 has 522, 528, 320 and
// 240.25.
inline CameraCalibration perFrame(int i) {
    return {width, height, 520.0 + i, 530.0 - i, 319.5 + 0.25 * i, 241.25 - 0.5 * i};
}

// The entries of a ".r3d" capture of the demo's first frames.
inline std::map<std::string, Bytes> r3dEntries(const R3dOptions& o) {
    std::map<std::string, Bytes> entries;
    for (int i = 0; i < frames; ++i) {
        const Image picture = DemoClip::picture(i);
        entries["rgbd/" + std::to_string(i) + ".jpg"] =
            platform::ImageFile::encodeJpeg(o.portraitColour ? clockwise(picture) : picture, 95);
        DepthPlane depth = sourceDepth(i);
        if (o.portraitDepth)
            depth = clockwise(depth);
        // Each float is stored by its bit pattern, which carries NaN through unchanged.
        Bytes metres(depth.metres.size() * 4);
        for (std::size_t p = 0; p < depth.metres.size(); ++p)
            platform::storeLittle32(std::bit_cast<std::uint32_t>(depth.metres[p]),
                                    metres.data() + 4 * p);
        entries["rgbd/" + std::to_string(i) + ".depth"] = lzfse(metres);
        entries["rgbd/" + std::to_string(i) + ".conf"] = lzfse(depth.confidence);
    }
    // Intrinsics in pixels of the stored colour image.
    const auto stored = [&](const CameraCalibration& c) {
        // Follows the clockwise turn: the axes swap and the new x is the height minus the old y.
        // `landscape` becomes fx 530, fy 520, cx 480 − 241.25 = 238.75, cy 319.5.
        return o.portraitColour ? CameraCalibration{height, width, c.fy, c.fx, height - c.cy, c.cx}
                                : c;
    };
    const CameraCalibration k = stored(landscape);
    platform::json::Writer json;
    json.beginObject();
    json.key("w").int64(k.width).key("h").int64(k.height);
    json.key("fps").int64(30);
    json.key("K").beginArray();
    // Column by column, so the principal point is in the seventh and eighth places.
    for (const double v : {k.fx, 0.0, 0.0, 0.0, k.fy, 0.0, k.cx, k.cy, 1.0})
        json.float64(v);
    json.endArray();
    json.key("poses").beginArray();
    for (int i = 0; i < frames; ++i) {
        json.beginArray();
        for (const double v : {0.0, 0.0, 0.0, 1.0, 0.1 * i, 0.0, 0.0})
            json.float64(v);
        json.endArray();
    }
    json.endArray();
    if (!o.old) {
        // The size is taken after the turn, so it matches the stored values: 60 × 80 when upright.
        const DepthPlane depth = o.portraitDepth ? clockwise(sourceDepth(0)) : sourceDepth(0);
        json.key("dw").int64(depth.width).key("dh").int64(depth.height);
        json.key("cameraType").int64(1);
        json.key("initPose").beginArray();
        for (const double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0})
            json.float64(v);
        json.endArray();
        json.key("frameTimestamps").beginArray();
        for (int i = 0; i < frames; ++i)
            json.float64(r3dTime(i));
        json.endArray();
    }
    // Independent of `old`: with both set, the coefficients are still written.
    if (o.perFrameIntrinsics) {
        json.key("perFrameIntrinsicCoeffs").beginArray();
        for (int i = 0; i < frames; ++i) {
            const CameraCalibration c = stored(perFrame(i));
            json.beginArray().float64(c.fx).float64(c.fy).float64(c.cx).float64(c.cy).endArray();
        }
        json.endArray();
    }
    json.endObject();
    const std::string metadata = json.take();
    entries["metadata"] = Bytes(metadata.begin(), metadata.end());
    entries["icon"] = platform::ImageFile::encodeJpeg(DemoClip::picture(0), 50);
    return entries;
}

inline void writeZip(const fs::path& file, const std::map<std::string, Bytes>& entries) {
    platform::ZipWriter zip(file);
    for (const auto& [name, bytes] : entries)
        zip.add(name, bytes);
    // Reached only once each entry has been added. The map hands them over sorted by name, not in
    // frame order of creation.
    zip.commit();
}

// A capture folder of the demo's frames 0 … videoFrames − 1, listing `listed`
// of them in "odometry.csv".
struct FolderOptions {
    int videoFrames = 7;
    // Rows and frame numbers part from row 3 on: row 3 is frame 4 and row 4 is frame 6.
    std::vector<int> listed{0, 1, 2, 4, 6}; // frame 3 and 5 are not in the odometry
    bool perFrameIntrinsics = false;
    bool confidence = true;
};

// Row 2 is 4 ms late, making the steps 0.0166, 0.0206 and 0.0126 s. Four decimals hold these
// values in full.
inline double folderTime(int row) {
    return 81234.5678 + 0.0166 * row + (row == 2 ? 0.004 : 0.0);
}

inline void writeCaptureFolder(const fs::path& folder, const FolderOptions& o) {
    fs::create_directories(folder);
    platform::video::MovieSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = 2'000'000;
    settings.maximumKeyFrameInterval = 60;
    {
        // The app's movies count frames at 60 per second.
        platform::video::MovieWriter movie(folder / "rgb.mp4", settings);
        // The movie holds the unlisted frames too, so a listed number is a position in the movie.
        for (int i = 0; i < o.videoFrames; ++i)
            movie.append(DemoClip::picture(i), i * 1000);
        movie.finish(o.videoFrames * 1000);
    }
    for (const int frame : o.listed) {
        const DepthPlane depth = sourceDepth(frame);
        platform::ImageFile::GreyPicture millimetres{
            static_cast<int>(depth.width), static_cast<int>(depth.height), 16, {}};
        // NaN has no integer value, so it is written as 0 before rounding. The farthest demo
        // depth, 4 m, becomes 4000 and fits 16 bits.
        for (const float m : depth.metres)
            millimetres.values.push_back(
                std::isnan(m) ? 0 : static_cast<std::uint16_t>(std::lround(m * 1000)));
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", frame);
        put(folder / "depth" / name, platform::ImageFile::encodeGreyPng(millimetres));
        if (o.confidence) {
            platform::ImageFile::GreyPicture levels{
                static_cast<int>(depth.width), static_cast<int>(depth.height), 8, {}};
            levels.values.assign(depth.confidence.begin(), depth.confidence.end());
            put(folder / "confidence" / name, platform::ImageFile::encodeGreyPng(levels));
        }
    }
    // The numbers of `landscape` as text, here row by row; the two must be changed together.
    put(folder / "camera_matrix.csv", "520.0,0.0,319.5\n0.0,530.0,241.25\n0.0,0.0,1.0\n");
    std::string odometry = "timestamp, frame, x, y, z, qx, qy, qz, qw";
    if (o.perFrameIntrinsics)
        odometry += ", fx, fy, cx, cy";
    odometry += "\n";
    for (std::size_t row = 0; row < o.listed.size(); ++row) {
        char line[256];
        std::snprintf(line, sizeof line, "%.4f, %06d, 0.5, 0.25, %.3f, 0.0, 0.0, 0.0, 1.0",
                      folderTime(static_cast<int>(row)), o.listed[row],
                      0.1 * static_cast<double>(row));
        odometry += line;
        if (o.perFrameIntrinsics) {
            // Indexed by row, not by frame number: the row for frame 4 uses perFrame(3).
            const CameraCalibration c = perFrame(static_cast<int>(row));
            // Seventeen digits bring a double back exactly. The buffer is reused, so the pose part
            // must already be appended.
            std::snprintf(line, sizeof line, ", %.17g, %.17g, %.17g, %.17g", c.fx, c.fy, c.cx,
                          c.cy);
            odometry += line;
        }
        odometry += "\n";
    }
    put(folder / "odometry.csv", odometry);
    put(folder / "imu.csv", "timestamp, a_x, a_y, a_z, alpha_x, alpha_y, alpha_z\n");
}

} // namespace sorvane::testing
