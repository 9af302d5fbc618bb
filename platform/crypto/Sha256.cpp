/*
 * Streams bytes through an OpenSSL digest context kept in a private state object. The constructor
 * starts the digest, update() may follow repeatedly, and finish() closes it; later calls to either
 * throw std::logic_error, while OpenSSL failures throw PlatformError.
 */
#include "platform/crypto/Sha256.h"

#include "platform/base/PlatformError.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace platform {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool finished = false;
    // If the Sha256 constructor throws, state_ is already built, so this still runs and frees the
    // context; freeing null does nothing.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw PlatformError("Could not start a SHA-256 digest.");
}

Sha256::~Sha256() = default;

void Sha256::update(ByteView bytes) {
    if (state_->finished)
        throw std::logic_error("Sha256::update after finish");
    if (bytes.empty())
        return;
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1)
        throw PlatformError("Could not compute a SHA-256 digest.");
}

Sha256::Digest Sha256::finish() {
    if (state_->finished)
        throw std::logic_error("Sha256::finish called twice");
    // Set before the final call, so an object whose finalisation failed counts as finished too.
    state_->finished = true;
    Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 || size != digest.size())
        throw PlatformError("Could not compute a SHA-256 digest.");
    return digest;
}

Sha256::Digest Sha256::of(ByteView bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

} // namespace platform
