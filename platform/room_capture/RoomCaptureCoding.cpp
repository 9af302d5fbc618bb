/*
 * Writes captured rooms and merged structures as little-endian bytes with a closing checksum, and
 * reads such bytes back. Encoding appends field after field to one buffer; decoding takes the same
 * fields in the same order from a cursor over the caller's bytes and throws PlatformError at the
 * first that does not fit. Both formats share the code for the six element lists, so a layout
 * change has to be made on the writing and reading sides together, along with the element sizes
 * and the version.
 */
#include "platform/room_capture/RoomCaptureCoding.h"

#include "platform/base/LittleEndian.h"
#include "platform/base/PlatformError.h"
#include "platform/crypto/Crc32.h"
#include "platform/room_capture/RoomBuilder.h"

#include <bit>
#include <string_view>

namespace platform::roomcapture {

namespace {

constexpr std::string_view roomMagic = "OXRC";
constexpr std::string_view structureMagic = "OXRS";
constexpr std::uint32_t formatVersion = 1;
// A surface takes 16 + 1 + 12 + 64 = 93 bytes and an object 94, for its category. These bound the
// counts in readCount(), so they must follow writeElements().
constexpr std::size_t surfaceBytes = 16 + 1 + 3 * 4 + 16 * 4;
constexpr std::size_t objectBytes = surfaceBytes + 1;

// Writer and reader both walk this array, so its order is part of the stored format.
constexpr SurfaceCategory surfaceOrder[] = {SurfaceCategory::wall, SurfaceCategory::door,
                                            SurfaceCategory::window, SurfaceCategory::opening,
                                            SurfaceCategory::floor};

class Writer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u32(std::uint32_t v) {
        bytes_.resize(bytes_.size() + 4);
        storeLittle32(v, bytes_.data() + bytes_.size() - 4);
    }
    // Stores the bit pattern, so the value comes back exactly: 1.0f is 0x3F800000 and is written
    // as 00 00 80 3F.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void raw(ByteView data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void geometry(const Vec3& d, const Mat4& t) {
        for (const float v : {d.x, d.y, d.z})
            f32(v);
        for (const float v : t.m)
            f32(v);
    }
    // The checksum is worked out before u32() appends it, so it covers only what precedes it. The
    // buffer is moved out, so this is the last call on a Writer.
    Bytes finish() {
        u32(Crc32::checksum(bytes_));
        return std::move(bytes_);
    }

private:
    Bytes bytes_;
};

// A cursor over bytes it does not own; they must outlive it. `at_` never passes the end, which
// keeps the subtractions in raw() and remaining() from wrapping.
class Reader {
public:
    Reader(ByteView bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

    [[noreturn]] void damaged(const std::string& why) const {
        throw PlatformError("The " + what_ + " cannot be read: " + why + ".");
    }
    ByteView raw(std::size_t n, const char* what) {
        if (bytes_.size() - at_ < n)
            damaged(std::string("it ends inside ") + what);
        const ByteView v = bytes_.subspan(at_, n);
        at_ += n;
        return v;
    }
    std::uint8_t u8(const char* what) { return raw(1, what)[0]; }
    std::uint32_t u32(const char* what) { return loadLittle32(raw(4, what).data()); }
    float f32(const char* what) { return std::bit_cast<float>(u32(what)); }
    Uuid uuid(const char* what) {
        std::array<std::uint8_t, 16> id{};
        const ByteView b = raw(id.size(), what);
        std::copy(b.begin(), b.end(), id.begin());
        return Uuid(id);
    }
    std::size_t remaining() const { return bytes_.size() - at_; }
    std::size_t position() const { return at_; }

private:
    ByteView bytes_;
    std::string what_;
    std::size_t at_ = 0;
};

void writeElements(Writer& w, const CapturedElements& e) {
    w.u32(static_cast<std::uint32_t>(e.objects.size()));
    for (const CapturedObject& o : e.objects) {
        w.raw(o.identifier.bytes());
        w.u8(static_cast<std::uint8_t>(o.category));
        w.u8(static_cast<std::uint8_t>(o.confidence));
        w.geometry(o.dimensions, o.transform);
    }
    // A surface's category is not written, as the list it stands in tells it on reading.
    for (const SurfaceCategory c : surfaceOrder) {
        const auto& list = e.surfaces(c);
        w.u32(static_cast<std::uint32_t>(list.size()));
        for (const CapturedSurface& s : list) {
            w.raw(s.identifier.bytes());
            w.u8(static_cast<std::uint8_t>(s.confidence));
            w.geometry(s.dimensions, s.transform);
        }
    }
}

Confidence readConfidence(Reader& r, const char* what) {
    const std::uint8_t v = r.u8(what);
    // Checked before the cast, so that 3 and above never become a Confidence without an
    // enumerator.
    if (v > static_cast<std::uint8_t>(Confidence::high))
        r.damaged("a confidence of " + std::string(what) + " is unknown");
    return static_cast<Confidence>(v);
}

void readGeometry(Reader& r, const char* what, Vec3& d, Mat4& t) {
    // A braced list is evaluated from left to right, so x, y and z are read in stored order;
    // function arguments would not promise that.
    d = {r.f32(what), r.f32(what), r.f32(what)};
    for (float& v : t.m)
        v = r.f32(what);
    if (const auto fault = geometryFault(d, t))
        r.damaged(*fault + " among the " + what);
}

// Refuses a count that the remaining bytes cannot hold before the caller allocates for it: with
// 200 bytes left, at most 200 / 94 = 2 objects pass. Dividing avoids an overflow of count times
// size. What remains also includes later lists and the checksum, so raw() still checks each field.
std::uint32_t readCount(Reader& r, const char* what, std::size_t elementBytes) {
    const std::uint32_t n = r.u32(what);
    if (n > r.remaining() / elementBytes)
        r.damaged(std::string("it lists more ") + what + " than it holds");
    return n;
}

void readElements(Reader& r, CapturedElements& e) {
    const std::uint32_t objects = readCount(r, "objects", objectBytes);
    e.objects.resize(objects);
    for (CapturedObject& o : e.objects) {
        o.identifier = r.uuid("the objects");
        const std::uint8_t category = r.u8("the objects");
        if (category > static_cast<std::uint8_t>(ObjectCategory::other))
            r.damaged("an object's category is unknown");
        o.category = static_cast<ObjectCategory>(category);
        o.confidence = readConfidence(r, "the objects");
        readGeometry(r, "objects", o.dimensions, o.transform);
    }
    for (const SurfaceCategory c : surfaceOrder) {
        const std::string name = std::string(rawValue(c)) + "s";
        auto& list = e.surfaces(c);
        list.resize(readCount(r, name.c_str(), surfaceBytes));
        for (CapturedSurface& s : list) {
            s.identifier = r.uuid(name.c_str());
            s.category = c;
            s.confidence = readConfidence(r, name.c_str());
            readGeometry(r, name.c_str(), s.dimensions, s.transform);
        }
    }
}

// `bytes` must be the view the reader was made with, as the reader's position marks the end of the
// checksummed part in it. This runs last, so a fault in the structure gets its own message and the
// checksum catches what still reads as plausible.
void readEnd(Reader& r, ByteView bytes) {
    const std::size_t body = r.position();
    const std::uint32_t stored = r.u32("the checksum");
    if (r.remaining() != 0)
        r.damaged("it has bytes after its end");
    if (Crc32::checksum(bytes.first(body)) != stored)
        r.damaged("it is damaged (its checksum does not match)");
}

void readHeader(Reader& r, std::string_view magic, const char* what) {
    const ByteView m = r.raw(magic.size(), "its format name");
    if (asText(m) != magic)
        r.damaged(std::string("it is not ") + what);
    const std::uint32_t version = r.u32("its version");
    if (version != formatVersion)
        r.damaged("its version " + std::to_string(version) + " is not known to this program");
}

} // namespace

Bytes encode(const CapturedRoom& room) {
    Writer w;
    w.raw(asBytes(roomMagic));
    w.u32(formatVersion);
    w.raw(room.identifier.bytes());
    writeElements(w, room);
    return w.finish();
}

Bytes encode(const CapturedStructure& structure) {
    Writer w;
    w.raw(asBytes(structureMagic));
    w.u32(formatVersion);
    w.u32(static_cast<std::uint32_t>(structure.rooms.size()));
    for (const Uuid& id : structure.rooms)
        w.raw(id.bytes());
    writeElements(w, structure);
    return w.finish();
}

CapturedRoom decodeRoom(ByteView bytes) {
    Reader r(bytes, "captured room");
    readHeader(r, roomMagic, "a captured room");
    CapturedRoom room;
    room.identifier = r.uuid("its identifier");
    readElements(r, room);
    readEnd(r, bytes);
    return room;
}

CapturedStructure decodeStructure(ByteView bytes) {
    Reader r(bytes, "merged rooms");
    readHeader(r, structureMagic, "a merged structure of rooms");
    CapturedStructure structure;
    // Identifiers are 16 bytes each, so this count too is bounded before the resize.
    structure.rooms.resize(readCount(r, "rooms", 16));
    for (Uuid& id : structure.rooms)
        id = r.uuid("the rooms");
    readElements(r, structure);
    readEnd(r, bytes);
    return structure;
}

} // namespace platform::roomcapture
