/*
 * Reads a capture folder, made of a movie, two CSV files and numbered PNGs, as a sequence of
 * landscape frames. The constructor checks that the needed items exist, parses both CSV files
 * completely and opens the movie. After that nextFrame walks the odometry rows and the movie
 * forward together and loads one depth map per call, so frames can only be taken in order. The
 * static parsers work on content alone and enforce the rules the later steps build on: at least
 * one row, rising frame numbers and times, positive focal lengths. Platform errors are rethrown as
 * capture faults that name the file concerned.
 */
#include "SorvaneKit/CaptureImport/FolderCapture.h"

#include "platform/base/PlatformError.h"
#include "platform/files/Files.h"
#include "platform/image/ImageFile.h"
#include "platform/video_file/FrameReader.h"
#include "SorvaneKit/CaptureImport/CaptureFault.h"
#include "SorvaneKit/CaptureImport/CaptureOrientation.h"
#include "SorvaneKit/DepthStorage/ClipStorage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// Movies of this size are read whole; larger ones are shrunk by the reader.
constexpr int maximumVideoSide = 8192;
// In bytes, compared with the file's size before a CSV file is read into memory.
constexpr std::uint64_t maximumTextSize = 256'000'000;

// The result is a view into the caller's text, so that text must outlive it. A carriage return is
// removed only at the end, which is what makes files with CRLF line ends parse like those with LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Keeps empty parts, so that a field's position always matches its column: "a,,b" gives "a", ""
// and "b", and "a," gives "a" and "". An empty text gives one empty part, so the result is never
// empty. The parts are views into the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Non-empty lines, without their line ends.
std::vector<std::string_view> lines(std::string_view text) {
    // A line of blanks counts as empty too. "1\n\n2\n" splits into "1", "", "2" and "", of which
    // "1" and "2" remain; the line end after the last row therefore adds no row.
    std::vector<std::string_view> out;
    for (const std::string_view line : split(text, '\n')) {
        if (!trimmed(line).empty())
            out.push_back(line);
    }
    return out;
}

// The whole field must be one finite number once blanks are trimmed: "1.5" passes, while "1.5x"
// and an empty field give nullopt. from_chars ignores the locale, so the decimal sign is a point
// on every system. It also accepts "inf" and "nan", which is why the finite test is needed.
std::optional<double> number(std::string_view field) {
    field = trimmed(field);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Pads to at least six digits: 7 gives "000007.png", while 1234567 keeps all its digits. The
// buffer has room for any 64-bit number with the extension.
std::string numbered(std::int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
    return name;
}

std::string size(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " × " + std::to_string(height);
}

std::string readText(const fs::path& file) {
    try {
        // The size is asked for first, so that an oversized file is refused without being loaded.
        if (platform::files::fileSize(file) > maximumTextSize)
            throw captureFault(file.string(), "the file is too large");
        const platform::Bytes bytes = platform::files::readAll(file);
        return std::string(platform::asText(bytes));
    } catch (const platform::PlatformError& e) {
        throw captureFault(file.string(), e.what());
    }
}

platform::Bytes readBytes(const fs::path& file) {
    try {
        return platform::files::readAll(file);
    } catch (const platform::PlatformError& e) {
        throw captureFault(file.string(), e.what());
    }
}

// Depth and confidence pictures; larger ones are refused from their header, so
// that a damaged file cannot ask for gigabytes.
constexpr int maximumDepthSide = 4096;

// The name serves the message only; the picture comes entirely from the bytes.
platform::ImageFile::GreyPicture decodeGrey(platform::ByteView png, const std::string& file) {
    try {
        return platform::ImageFile::decodeGreyPng(png, maximumDepthSide);
    } catch (const platform::PlatformError& e) {
        throw captureFault(file, e.what());
    }
}

} // namespace

FolderCapture::FolderCapture(const fs::path& folder) : folder_(folder) {
    // "confidence" is not in this list because a capture may lack it; depth() looks for it on each
    // call.
    for (const char* name : {"rgb.mp4", "odometry.csv", "camera_matrix.csv", "depth"}) {
        if (!platform::files::isPresent(folder / name))
            throw captureFault((folder / name).string(),
                               "the capture folder has no “" + std::string(name) + "”");
    }
    const fs::path matrixFile = folder / "camera_matrix.csv";
    matrix_ = parseCameraMatrix(readText(matrixFile), matrixFile.string());
    const fs::path odometryFile = folder / "odometry.csv";
    rows_ = parseOdometry(readText(odometryFile), odometryFile.string());
    try {
        video_ =
            std::make_unique<platform::video::FrameReader>(folder / "rgb.mp4", maximumVideoSide);
    } catch (const platform::PlatformError& e) {
        throw captureFault((folder / "rgb.mp4").string(), e.what());
    }
}

// Defined here because the header only forward-declares FrameReader, and the unique_ptr needs the
// complete type to delete it.
FolderCapture::~FolderCapture() = default;

// Expects three rows of three numbers, stored row by row. All nine must be numbers, but only four
// are used.
std::array<double, 4> FolderCapture::parseCameraMatrix(std::string_view content,
                                                       const std::string& file) {
    const std::vector<std::string_view> rows = lines(content);
    std::array<std::array<double, 3>, 3> k{};
    if (rows.size() != 3)
        throw captureFault(file, "it does not hold 3 rows");
    for (std::size_t r = 0; r < 3; ++r) {
        const std::vector<std::string_view> fields = split(rows[r], ',');
        if (fields.size() != 3)
            throw captureFault(file, "row " + std::to_string(r + 1) + " does not hold 3 numbers");
        for (std::size_t c = 0; c < 3; ++c) {
            const auto value = number(fields[c]);
            if (!value)
                throw captureFault(file, "row " + std::to_string(r + 1) +
                                             " holds something other than a number");
            k[r][c] = *value;
        }
    }
    if (k[0][0] <= 0 || k[1][1] <= 0)
        throw captureFault(file, "the focal lengths are not positive");
    // The rows "1000,0,960", "0,1000,540" and "0,0,1" give {1000, 1000, 960, 540}: the focal
    // lengths stand on the diagonal, the principal point in the third column.
    return {k[0][0], k[1][1], k[0][2], k[1][2]};
}

// Finds columns by their header names, so their order is free and unknown columns are ignored. Any
// faulty row refuses the whole file.
std::vector<FolderCapture::Row> FolderCapture::parseOdometry(std::string_view content,
                                                             const std::string& file) {
    std::vector<Row> rows;
    const std::vector<std::string_view> text = lines(content);
    if (text.empty())
        throw captureFault(file, "the file is empty");
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, std::size_t, std::less<>> columns;
    const std::vector<std::string_view> header = split(text[0], ',');
    // emplace does not overwrite, so when a header name occurs twice the first column counts.
    for (std::size_t i = 0; i < header.size(); ++i)
        columns.emplace(std::string(trimmed(header[i])), i);
    const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        const auto it = columns.find(name);
        if (it == columns.end())
            return std::nullopt;
        return it->second;
    };
    std::array<std::size_t, 9> required{};
    // The order here fixes the meaning of the indices into required below: 0 is the time, 1 the
    // frame number, 2 to 4 the position and 5 to 8 the quaternion.
    const std::array<std::string_view, 9> names{"timestamp", "frame", "x",  "y", "z",
                                                "qx",        "qy",    "qz", "qw"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto at = column(names[i]);
        if (!at)
            throw captureFault(file, "the header has no column “" + std::string(names[i]) + "”");
        required[i] = *at;
    }
    std::optional<std::array<std::size_t, 4>> intrinsicColumns;
    // All four or none: with only some of these columns the rows carry no intrinsics, and
    // nextFrame falls back to the camera matrix.
    if (column("fx") && column("fy") && column("cx") && column("cy"))
        intrinsicColumns =
            std::array<std::size_t, 4>{*column("fx"), *column("fy"), *column("cx"), *column("cy")};

    // The header takes one line, hence the subtraction; it cannot wrap, as an empty text was
    // refused above.
    if (text.size() - 1 > ClipStorage::maximumFrames)
        throw captureFault(file, "it lists more than " +
                                     std::to_string(ClipStorage::maximumFrames) + " frames");
    for (std::size_t line = 1; line < text.size(); ++line) {
        const std::vector<std::string_view> fields = split(text[line], ',');
        const std::string where = "line " + std::to_string(line + 1);
        // A row that is too short gets the same fault as a field that is no number. Fields beyond
        // the known columns are not looked at.
        const auto field = [&](std::size_t index) {
            const auto value = index < fields.size() ? number(fields[index]) : std::nullopt;
            if (!value)
                throw captureFault(file,
                                   where + " has no number in column " + std::to_string(index + 1));
            return *value;
        };
        Row row;
        row.timestamp = field(required[0]);
        const double frame = field(required[1]);
        // The number is read as a double, so 12.0 is accepted and 12.5 is not. The upper bound
        // keeps the cast below exact and in range.
        if (frame < 0 || frame > 1e9 || frame != std::floor(frame))
            throw captureFault(file, where + " has no valid frame number");
        row.frame = static_cast<std::int64_t>(frame);
        row.position = {field(required[2]), field(required[3]), field(required[4])};
        row.rotation = {field(required[5]), field(required[6]), field(required[7]),
                        field(required[8])};
        if (intrinsicColumns) {
            const auto& c = *intrinsicColumns;
            row.intrinsics =
                std::array<double, 4>{field(c[0]), field(c[1]), field(c[2]), field(c[3])};
            if ((*row.intrinsics)[0] <= 0 || (*row.intrinsics)[1] <= 0)
                throw captureFault(file, where + " has a focal length that is not "
                                                 "positive");
        }
        // Gaps such as 0, 2, 5 are fine, but the order must rise strictly because nextFrame can
        // only read the movie forward.
        if (!rows.empty() && row.frame <= rows.back().frame)
            throw captureFault(file, where + " repeats or goes back in frame numbers");
        if (!rows.empty() && !(row.timestamp > rows.back().timestamp))
            throw captureFault(file, where + " has a timestamp that does not come after "
                                             "the line before");
        rows.push_back(row);
    }
    // Reached with a header alone. nominalFPS takes the first and last row without checking, so an
    // empty list must not get out.
    if (rows.empty())
        throw captureFault(file, "it lists no frames");
    return rows;
}

// Counts intervals, not rows: 301 rows over 5 seconds are 300 / 5 = 60. A single row has no time
// span and gives 60. Two rows 10 seconds apart would round to 0, which is raised to 1.
std::int64_t FolderCapture::nominalFPS() const {
    const double span = rows_.back().timestamp - rows_.front().timestamp;
    if (rows_.size() < 2 || !(span > 0))
        return 60;
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(rows_.size() - 1) / span));
}

std::string FolderCapture::device() const {
    return "LiDAR capture folder";
}

// Only the camera's own y and z axes change sign, so the position is passed on as it is. The
// identity (0, 0, 0, 1) becomes (1, 0, 0, 0), the half turn about x.
CapturePose FolderCapture::ourAxes(const Row& row) {
    // q ⊗ (180° about x): R · diag(1, −1, −1) as a quaternion.
    const auto [x, y, z, w] = row.rotation;
    return CapturePose{{w, z, -y, -x}, row.position};
}

DepthPlane FolderCapture::depth(std::int64_t frame) const {
    const fs::path depthFile = folder_ / "depth" / numbered(frame);
    const platform::Bytes depthPng = readBytes(depthFile);
    const fs::path confidenceFolder = folder_ / "confidence";
    // Confidence is optional for the capture as a whole, not per frame: once the folder exists, a
    // missing picture in it is a fault.
    if (!platform::files::isPresent(confidenceFolder))
        return parseDepth(depthPng, depthFile.string(), std::nullopt, {});
    const fs::path confidenceFile = confidenceFolder / numbered(frame);
    platform::Bytes confidencePng;
    try {
        confidencePng = readBytes(confidenceFile);
    } catch (const SorvaneError&) {
        // A damaged depth picture is the fault to tell first.
        parseDepth(depthPng, depthFile.string(), std::nullopt, {});
        // Reached only if the depth picture parsed, and then passes on the confidence fault.
        throw;
    }
    return parseDepth(depthPng, depthFile.string(), confidencePng, confidenceFile.string());
}

DepthPlane FolderCapture::parseDepth(platform::ByteView depthPng, const std::string& depthFile,
                                     std::optional<platform::ByteView> confidencePng,
                                     const std::string& confidenceFile) {
    const platform::ImageFile::GreyPicture millimetres = decodeGrey(depthPng, depthFile);
    // An 8-bit picture would decode as well, but its values could not be taken as millimetres.
    if (millimetres.bitDepth != 16)
        throw captureFault(depthFile, "it is not a 16-bit depth picture");
    DepthPlane plane;
    plane.width = millimetres.width;
    plane.height = millimetres.height;
    // A stored 2345 becomes 2.345 metres.
    plane.metres.reserve(millimetres.values.size());
    for (const std::uint16_t mm : millimetres.values)
        plane.metres.push_back(static_cast<float>(mm) / 1000.0f);

    if (confidencePng) {
        const platform::ImageFile::GreyPicture levels = decodeGrey(*confidencePng, confidenceFile);
        // Confidence belongs to depth by index alone, so equal sizes are required, compared before
        // either is turned.
        if (levels.width != millimetres.width || levels.height != millimetres.height)
            throw captureFault(confidenceFile, "the confidence picture is " +
                                                   size(levels.width, levels.height) +
                                                   " pixels, the depth picture " +
                                                   size(millimetres.width, millimetres.height));
        plane.confidence.reserve(levels.values.size());
        for (const std::uint16_t level : levels.values) {
            if (level > 2)
                throw captureFault(confidenceFile, "it holds the confidence level " +
                                                       std::to_string(level) +
                                                       "; levels are 0, 1 and 2");
            plane.confidence.push_back(static_cast<std::uint8_t>(level));
        }
    } else {
        plane.confidence.assign(plane.metres.size(), 255);
    }
    // Comes last, so that depth and confidence are turned together and stay matched.
    if (orientation::isPortrait(plane.width, plane.height))
        return orientation::toLandscape(plane);
    return plane;
}

CaptureFrame FolderCapture::nextFrame() {
    if (next_ >= rows_.size())
        throw captureFault(folder_.string(),
                           "it has no frame after frame " + std::to_string(rows_.size() - 1));
    const Row& row = rows_[next_];
    const fs::path movie = folder_ / "rgb.mp4";
    CaptureFrame frame;
    try {
        std::optional<platform::video::VideoImage> image;
        // videoFrame_ starts at -1. With rows for frames 0 and 3, the first call reads one picture
        // and the second reads three, keeping the last. Numbers that start at 0 or above and rise
        // strictly give each newly reached row at least one picture to read, which the access to
        // image after the loop needs.
        while (videoFrame_ < row.frame) {
            image = video_->nextFrame();
            // videoFrame_ counts from 0, so one is added to report how many pictures were read.
            if (!image)
                throw captureFault(movie.string(), "the video ends after " +
                                                       std::to_string(videoFrame_ + 1) +
                                                       " frames, but “odometry.csv” lists frame " +
                                                       std::to_string(row.frame));
            ++videoFrame_;
        }
        frame.picture = std::move(image->image);
    } catch (const platform::PlatformError& e) {
        throw captureFault(movie.string(), e.what());
    }

    // The row's own intrinsics take precedence over the matrix for the whole capture; both are
    // ordered fx, fy, cx, cy.
    const std::array<double, 4> k = row.intrinsics.value_or(matrix_);
    CameraCalibration c{frame.picture.width, frame.picture.height, k[0], k[1], k[2], k[3]};
    // Picture and calibration must turn together, or the principal point would refer to the wrong
    // axes. The depth map is judged by its own shape in parseDepth.
    if (orientation::isPortrait(c.width, c.height)) {
        frame.picture = orientation::toLandscape(frame.picture);
        c = orientation::toLandscape(c);
    }
    frame.calibration = c;
    frame.depth = depth(row.frame);
    frame.timestamp = row.timestamp;
    frame.pose = ourAxes(row);
    ++next_;
    return frame;
}

} // namespace sorvane
