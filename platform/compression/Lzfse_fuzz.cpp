// libFuzzer target for the LZFSE decoder. Besides staying in bounds (ASan) it
// checks that a stream which decodes does so the same way into an exactly
// sized buffer, reports one byte less as outputTooSmall, and that what the
// encoder makes of the output decodes back to it.

#include "platform/compression/Lzfse.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using platform::lzfse::DecodeStatus;

constexpr std::size_t maxOutput = std::size_t{1} << 20;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView stream(data, size);
    static std::vector<std::uint8_t> large(maxOutput);
    const auto first = platform::lzfse::decode(stream, large);
    require(first.size <= large.size());
    if (first.status != DecodeStatus::ok) {
        return 0;
    }
    // A stream that decodes has its exact size in its headers.
    const auto claimed = platform::lzfse::decodedSize(stream);
    require(claimed && *claimed == first.size);

    // Exactly sized buffers, so that ASan sees any write past the capacity.
    std::vector<std::uint8_t> exact(first.size);
    const auto again = platform::lzfse::decode(stream, exact);
    require(again.status == DecodeStatus::ok && again.size == first.size);
    require(std::equal(exact.begin(), exact.end(), large.begin()));
    if (first.size > 0) {
        std::vector<std::uint8_t> shortBy1(first.size - 1);
        require(platform::lzfse::decode(stream, shortBy1).status == DecodeStatus::outputTooSmall);
    }

    std::vector<std::uint8_t> encoded(first.size + 4096);
    const std::size_t encodedSize = platform::lzfse::encode(exact, encoded);
    require(encodedSize > 0);
    encoded.resize(encodedSize);
    std::vector<std::uint8_t> roundTrip(first.size);
    const auto back = platform::lzfse::decode(encoded, roundTrip);
    require(back.status == DecodeStatus::ok && back.size == first.size && roundTrip == exact);
    return 0;
}
