/*
 * Turns a positioning map into a flat little-endian byte string and back. Writer appends fields to
 * a growing buffer, while Reader walks a view of the input and throws through damaged() when a
 * field would run past the end. encode() and decode() must name the same fields in the same order,
 * because nothing in the bytes labels them. A checksum over everything before it closes the
 * string, and decode() compares it before it reads any field behind the format name.
 */
#include "platform/depth_session/simulated/PositioningMap.h"

#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"

#include <algorithm>
#include <string_view>

namespace platform::depth::sim {

namespace {

constexpr std::string_view magic = "OXPM";
constexpr std::uint32_t formatVersion = 1;
constexpr std::size_t cellBytes = 12;
// A shape record without its name: index, name length, id, coverage.
constexpr std::size_t shapeFixedBytes = 4 + 4 + 16 + 8;
constexpr std::size_t maximumNameBytes = 65'536;

class Writer {
public:
    void u32(std::uint32_t v) {
        const std::size_t at = grow(4);
        storeLittle32(v, bytes_.data() + at);
    }
    void u64(std::uint64_t v) {
        const std::size_t at = grow(8);
        storeLittle64(v, bytes_.data() + at);
    }
    void raw(ByteView data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void text(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        raw(asBytes(s));
    }
    std::size_t size() const { return bytes_.size(); }
    Bytes take() { return std::move(bytes_); }

private:
    // Returns an offset and not a pointer, because the resize may move the storage. Callers take
    // data() only afterwards.
    std::size_t grow(std::size_t n) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + n);
        return at;
    }
    Bytes bytes_;
};

[[noreturn]] void damaged(const std::string& why) {
    throw PlatformError("The positioning map cannot be read: " + why + ".");
}

class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    // at_ never passes the end, so the subtraction cannot wrap. Adding n to at_ instead could
    // overflow for a huge n.
    void need(std::size_t n, const char* what) const {
        if (bytes_.size() - at_ < n)
            damaged(std::string("it ends inside ") + what);
    }
    std::uint32_t u32(const char* what) {
        need(4, what);
        const std::uint32_t v = loadLittle32(bytes_.data() + at_);
        at_ += 4;
        return v;
    }
    std::uint64_t u64(const char* what) {
        need(8, what);
        const std::uint64_t v = loadLittle64(bytes_.data() + at_);
        at_ += 8;
        return v;
    }
    // The result is a view into the caller's bytes, not a copy, so it must not outlive them;
    // text() copies it into a string.
    ByteView raw(std::size_t n, const char* what) {
        need(n, what);
        const ByteView v = bytes_.subspan(at_, n);
        at_ += n;
        return v;
    }
    std::string text(const char* what) {
        const std::uint32_t n = u32(what);
        if (n > maximumNameBytes)
            damaged(std::string("its ") + what + " is too long");
        return std::string(asText(raw(n, what)));
    }
    std::size_t remaining() const { return bytes_.size() - at_; }

private:
    ByteView bytes_;
    std::size_t at_ = 0;
};

} // namespace

Bytes PositioningMap::encode() const {
    Writer w;
    w.raw(asBytes(magic));
    w.u32(formatVersion);
    w.text(sceneName);
    w.u64(sceneSeed);
    w.u32(cellMillimetres);
    w.u32(static_cast<std::uint32_t>(shapes.size()));
    for (const SeenShape& s : shapes) {
        w.u32(s.index);
        w.text(s.name);
        w.raw(s.anchorId.bytes());
        w.u64(s.coverage);
    }
    // The two fours are the cell count and the checksum still to come. The inner min stops the
    // subtraction from wrapping when the other fields already fill the limit; room is then 0 and
    // no cell is written. With 106 bytes written, room is 39,999,999 − 114 = 39,999,885, which
    // holds 3,333,323 cells.
    const std::size_t room = maximumBytes - std::min(maximumBytes, w.size() + 4 + 4);
    const std::size_t cellCount = std::min(cells.size(), room / cellBytes);
    w.u32(static_cast<std::uint32_t>(cellCount));
    Bytes bytes = w.take();
    std::size_t at = bytes.size();
    bytes.resize(at + cellCount * cellBytes);
    for (std::size_t i = 0; i < cellCount; ++i)
        for (std::int32_t c : cells[i]) {
            // Negative coordinates go out as two's complement: −3 becomes 0xFFFFFFFD, and the cast
            // in decode() turns it back into −3.
            storeLittle32(static_cast<std::uint32_t>(c), bytes.data() + at);
            at += 4;
        }
    // Taken before the buffer grows, so that the checksum does not cover its own four bytes.
    const std::uint32_t crc = Crc32::checksum(bytes);
    bytes.resize(bytes.size() + 4);
    storeLittle32(crc, bytes.data() + bytes.size() - 4);
    return bytes;
}

PositioningMap PositioningMap::decode(ByteView bytes) {
    // At least 8 bytes are required before anything is taken from the front or the end, so the
    // size − 4 below cannot wrap.
    if (bytes.size() < magic.size() + 4 || asText(bytes.first(magic.size())) != magic)
        damaged("it is not a positioning map of the simulated camera");
    if (bytes.size() > maximumBytes)
        damaged("it is larger than any positioning map");
    const ByteView body = bytes.first(bytes.size() - 4);
    if (Crc32::checksum(body) != loadLittle32(bytes.data() + body.size()))
        damaged("it is damaged (its checksum does not match)");

    Reader r(body);
    r.raw(magic.size(), "the format name");
    const std::uint32_t version = r.u32("the version");
    if (version != formatVersion)
        damaged("its version " + std::to_string(version) + " is not known to this program");
    PositioningMap map;
    map.sceneName = r.text("the scene name");
    map.sceneSeed = r.u64("the scene seed");
    map.cellMillimetres = r.u32("the cell size");
    if (map.cellMillimetres == 0)
        damaged("its cell size is zero");
    const std::uint32_t shapeCount = r.u32("the shape count");
    // Each shape takes at least 32 bytes, so 64 remaining bytes allow at most 2. Checking this
    // before the resize keeps a false count from asking for a huge allocation.
    if (shapeCount > r.remaining() / shapeFixedBytes)
        damaged("it lists more shapes than it holds");
    map.shapes.resize(shapeCount);
    for (SeenShape& s : map.shapes) {
        s.index = r.u32("a shape");
        s.name = r.text("a shape name");
        std::array<std::uint8_t, 16> id{};
        const ByteView idBytes = r.raw(id.size(), "an anchor id");
        std::copy(idBytes.begin(), idBytes.end(), id.begin());
        s.anchorId = Uuid(id);
        s.coverage = r.u64("a shape's coverage");
    }
    const std::uint32_t cellCount = r.u32("the cell count");
    // The cells must fill the rest exactly. With 30 bytes left, a count of 2 matches 30 / 12 but
    // the remainder of 6 refuses it. Dividing also avoids a product that could overflow.
    if (cellCount != r.remaining() / cellBytes || r.remaining() % cellBytes != 0)
        damaged("its cell count does not match its size");
    map.cells.resize(cellCount);
    // One bounds check covers the whole block, so the loops below can step a bare pointer.
    const std::uint8_t* p = r.raw(std::size_t{cellCount} * cellBytes, "the cells").data();
    for (Cell& cell : map.cells)
        for (std::int32_t& c : cell) {
            c = static_cast<std::int32_t>(loadLittle32(p));
            p += 4;
        }
    return map;
}

} // namespace platform::depth::sim
