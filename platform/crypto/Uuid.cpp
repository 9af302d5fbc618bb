/*
 * Creates, parses, prints and hashes 16-byte identifiers. random() fills the bytes from the
 * kernel, or from OpenSSL when that fails, and then sets the version and variant bits. parse()
 * takes hex digits in either case but text() writes upper case, so lower-case input does not come
 * back letter for letter.
 */
#include "platform/crypto/Uuid.h"

#include "platform/base/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <openssl/rand.h>
#include <sys/random.h>

namespace platform {

namespace {

// A short read or an interrupted call goes round again for the bytes still missing. Any other
// error hands just the remainder to OpenSSL, keeping what has arrived.
void fillRandom(std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Kernels without getrandom(2): OpenSSL's generator is as good.
            if (RAND_bytes(data + got, static_cast<int>(size - got)) != 1)
                throw PlatformError("Could not generate a random identifier.");
            return;
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes.data(), bytes.size());
    // These two lines fix six bits and leave 122 random: byte 6 ends up in 0x40 to 0x4F, byte 8 in
    // 0x80 to 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    // The hyphens leave runs of 8, 4, 4, 4 and 12 digits, all even, so a pair at i and i + 1 never
    // straddles a hyphen position or passes index 35, and exactly 16 bytes are filled.
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::text() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Byte indexes, not text positions: 4 bytes make 8 digits, so the first hyphen lands at
        // position 8, where parse() expects it.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    return out;
}

bool Uuid::isNil() const {
    for (std::uint8_t b : bytes_)
        if (b != 0)
            return false;
    return true;
}

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // Copied in the machine's own byte order, so the hash can differ between platforms.
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // Random identifiers are already uniform; mixing keeps made-up ones
    // (e.g. sequential test ids) spread as well.
    std::uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ULL);
    // Multiplication carries bits only upwards; the shifts bring the high half back down into the
    // low bits.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

} // namespace platform
