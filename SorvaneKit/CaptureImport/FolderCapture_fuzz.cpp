// libFuzzer target for the small files of a capture folder, fed from memory
// so that no folder and no movie is involved. The input is split at the lines
// "%%" into "odometry.csv", "camera_matrix.csv", a frame's depth PNG and,
// when there is a fourth part, its confidence PNG; each goes to its parser.
// A file must either be refused with SorvaneError or read into what the import
// relies on: finite values, positive focal lengths, frame numbers and times
// that increase, and a landscape depth plane of width × height values with
// confidence 0…2 or 255.

#include "SorvaneKit/CaptureImport/FolderCapture.h"
#include "SorvaneKit/Models/SorvaneError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using sorvane::FolderCapture;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "capture folder fuzz: %s\n", what);
        std::abort();
    }
}

std::vector<std::string_view> parts(std::string_view input) {
    constexpr std::string_view separator = "\n%%\n";
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t at = input.find(separator);
        out.push_back(input.substr(0, at));
        if (at == std::string_view::npos)
            return out;
        input.remove_prefix(at + separator.size());
    }
}

bool finite(const auto& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

platform::ByteView bytes(std::string_view text) {
    return platform::asBytes(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> files =
        parts(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const std::vector<FolderCapture::Row> rows =
            FolderCapture::parseOdometry(files[0], "odometry.csv");
        require(!rows.empty(), "odometry without frames was read");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const FolderCapture::Row& r = rows[i];
            require(std::isfinite(r.timestamp) && finite(r.position) && finite(r.rotation),
                    "a row holds a value that is not finite");
            require(r.frame >= 0, "a negative frame number");
            require(!r.intrinsics ||
                        ((*r.intrinsics)[0] > 0 && (*r.intrinsics)[1] > 0 && finite(*r.intrinsics)),
                    "a row's intrinsics are not usable");
            require(i == 0 || (r.frame > rows[i - 1].frame && r.timestamp > rows[i - 1].timestamp),
                    "frames or times do not increase");
        }
    } catch (const sorvane::SorvaneError&) {
    }
    if (files.size() > 1) {
        try {
            const auto k = FolderCapture::parseCameraMatrix(files[1], "camera_matrix.csv");
            require(k[0] > 0 && k[1] > 0 && finite(k), "the camera matrix is not usable");
        } catch (const sorvane::SorvaneError&) {
        }
    }
    if (files.size() > 2) {
        try {
            const std::optional<platform::ByteView> confidence =
                files.size() > 3 ? std::optional(bytes(files[3])) : std::nullopt;
            const sorvane::DepthPlane d = FolderCapture::parseDepth(
                bytes(files[2]), "depth/000000.png", confidence, "confidence/000000.png");
            require(d.width >= d.height && d.width > 0, "the depth is empty or portrait");
            const auto n = static_cast<std::size_t>(d.width * d.height);
            require(d.metres.size() == n && d.confidence.size() == n,
                    "the depth does not hold width × height values");
            require(std::all_of(d.confidence.begin(), d.confidence.end(),
                                [&](std::uint8_t c) { return confidence ? c <= 2 : c == 255; }),
                    "a confidence level out of range");
        } catch (const sorvane::SorvaneError&) {
        }
    }
    return 0;
}
