#pragma once

#include "platform/base/Bytes.h"

#include <array>
#include <cstdint>
#include <memory>

namespace platform {

// Streaming SHA-256 over OpenSSL's EVP interface.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(ByteView bytes);
    // Finishes the digest; the object cannot be updated afterwards.
    Digest finish();

    static Digest of(ByteView bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
