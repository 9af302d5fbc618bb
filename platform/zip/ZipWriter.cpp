#include "platform/zip/ZipWriter.h"

#include "platform/base/LittleEndian.h"
#include "platform/crypto/Crc32.h"

#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint32_t localSignature = 0x04034B50u;
constexpr std::uint32_t centralSignature = 0x02014B50u;
constexpr std::uint32_t endSignature = 0x06054B50u;
constexpr std::uint16_t version = 20;
constexpr std::uint16_t utf8NamesFlag = 0x0800;
constexpr std::uint16_t stored = 0;
constexpr std::uint16_t midnight = 0;
constexpr std::uint16_t firstOf1980 = 0x0021;
constexpr std::uint16_t paddingExtraID = 0x1986;

constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t paddingHeaderSize = 4;
constexpr std::size_t checksumAt = 14; // checksum and both sizes, 12 bytes

constexpr std::uint64_t maximumOffset = 0xFFFFFFFEu; // 0xFFFFFFFF would mean ZIP64
constexpr std::size_t maximumNameBytes = 65'535;
constexpr std::size_t maximumAlignment = 0x8000; // the padding fits the 16-bit extra length

// Pieces at least this large skip the buffer; smaller ones are gathered so
// that a stream of small writes costs few system calls.
constexpr std::size_t bufferCapacity = 256 * 1024;

void put16(Bytes& out, std::uint16_t v) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    storeLittle16(v, out.data() + at);
}

void put32(Bytes& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    storeLittle32(v, out.data() + at);
}

void putText(Bytes& out, std::string_view text) {
    const ByteView bytes = asBytes(text);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

[[noreturn]] void throwSizeLimit() {
    throw ZipLimitError(std::string(ZipWriter::sizeLimitMessage));
}

} // namespace

ZipWriter::ZipWriter(std::filesystem::path destination, Options options)
    : file_(std::move(destination)), flags_(options.utf8Names ? utf8NamesFlag : 0) {
    buffer_.reserve(bufferCapacity);
}

std::size_t ZipWriter::padding(std::string_view name, std::size_t alignment) const {
    if (alignment == 0 || alignment > maximumAlignment)
        throw std::invalid_argument("ZIP entry alignment out of range");
    if (alignment == 1)
        return 0;
    const std::uint64_t data = offset_ + localHeaderSize + name.size() + paddingHeaderSize;
    return static_cast<std::size_t>((alignment - data % alignment) % alignment);
}

void ZipWriter::checkEntry(std::string_view name, std::uint64_t headerSize,
                           std::uint64_t dataSize) const {
    if (name.size() > maximumNameBytes)
        throwSizeLimit();
    // The directory grows with the body, so the archive fits only while both
    // together, this entry's directory header included, stay addressable by
    // 32-bit offsets; that also bounds every entry's size.
    const std::uint64_t total =
        offset_ + headerSize + dataSize + directory_.size() + centralHeaderSize + name.size();
    if (total > maximumOffset)
        throwSizeLimit();
}

void ZipWriter::checkNewEntry(std::string_view name, std::size_t alignment,
                              std::uint64_t dataSize) const {
    if (entries_ >= maximumEntries)
        throw ZipLimitError(std::string(tooManyEntriesMessage));
    const std::size_t extra = alignment > 1 ? paddingHeaderSize + padding(name, alignment) : 0;
    checkEntry(name, localHeaderSize + name.size() + extra, dataSize);
}

void ZipWriter::add(std::string_view name, ByteView data, std::size_t alignment) {
    if (open_)
        endEntry();
    // The whole entry is checked before its first byte is read.
    checkNewEntry(name, alignment, data.size());
    beginEntry(name, alignment);
    write(data);
    endEntry();
}

void ZipWriter::beginEntry(std::string_view name, std::size_t alignment) {
    if (open_)
        endEntry();
    checkNewEntry(name, alignment, 0);
    const std::size_t pad = padding(name, alignment);
    const std::size_t extra = alignment > 1 ? paddingHeaderSize + pad : 0;

    // Checksum and sizes stay zero until endEntry() knows them.
    Bytes header;
    header.reserve(localHeaderSize + name.size() + extra);
    put32(header, localSignature);
    put16(header, version);
    put16(header, flags_);
    put16(header, stored);
    put16(header, midnight);
    put16(header, firstOf1980);
    put32(header, 0); // checksum
    put32(header, 0); // stored size
    put32(header, 0); // size
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, static_cast<std::uint16_t>(extra));
    putText(header, name);
    if (alignment > 1) {
        put16(header, paddingExtraID);
        put16(header, static_cast<std::uint16_t>(pad));
        header.insert(header.end(), pad, 0);
    }

    open_ = true;
    name_.assign(name);
    headerOffset_ = offset_;
    crc_ = 0;
    entrySize_ = 0;
    append(header);
}

void ZipWriter::write(ByteView piece) {
    if (!open_)
        throw std::logic_error("ZipWriter::write outside an entry");
    if (piece.empty())
        return;
    // The local header and the data so far are already part of offset_.
    checkEntry(name_, 0, piece.size());
    crc_ = Crc32::update(crc_, piece);
    entrySize_ += piece.size();
    append(piece);
}

void ZipWriter::endEntry() {
    if (!open_)
        return;
    const auto size = static_cast<std::uint32_t>(entrySize_);
    std::uint8_t fields[12];
    storeLittle32(crc_, fields);
    storeLittle32(size, fields + 4);
    storeLittle32(size, fields + 8);
    // A header is appended in one piece, so it lies either wholly in the
    // buffer or wholly in the file.
    const std::uint64_t at = headerOffset_ + checksumAt;
    if (headerOffset_ >= flushed_) {
        std::copy(std::begin(fields), std::end(fields),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(at - flushed_));
    } else {
        file_.overwrite(at, fields);
    }

    put32(directory_, centralSignature);
    put16(directory_, version); // made by
    put16(directory_, version); // needed to extract
    put16(directory_, flags_);
    put16(directory_, stored);
    put16(directory_, midnight);
    put16(directory_, firstOf1980);
    put32(directory_, crc_);
    put32(directory_, size);
    put32(directory_, size);
    put16(directory_, static_cast<std::uint16_t>(name_.size()));
    put16(directory_, 0); // extra field length
    put16(directory_, 0); // comment length
    put16(directory_, 0); // disk number start
    put16(directory_, 0); // internal attributes
    put32(directory_, 0); // external attributes
    put32(directory_, static_cast<std::uint32_t>(headerOffset_));
    putText(directory_, name_);

    open_ = false;
    ++entries_;
}

void ZipWriter::commit() {
    endEntry();
    const auto directoryOffset = static_cast<std::uint32_t>(offset_);
    const auto directorySize = static_cast<std::uint32_t>(directory_.size());
    append(directory_);
    Bytes end;
    end.reserve(endRecordSize);
    const auto count = static_cast<std::uint16_t>(entries_);
    put32(end, endSignature);
    put16(end, 0); // this disk
    put16(end, 0); // disk of the central directory
    put16(end, count);
    put16(end, count);
    put32(end, directorySize);
    put32(end, directoryOffset);
    put16(end, 0); // comment length
    append(end);
    flush();
    file_.commit();
}

void ZipWriter::append(ByteView bytes) {
    if (buffer_.size() + bytes.size() > bufferCapacity)
        flush();
    if (bytes.size() >= bufferCapacity) {
        file_.write(bytes);
        flushed_ += bytes.size();
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    offset_ += bytes.size();
}

void ZipWriter::flush() {
    if (buffer_.empty())
        return;
    file_.write(buffer_);
    flushed_ += buffer_.size();
    buffer_.clear();
}

} // namespace platform
