#include "platform/aes_ctr.h"

#include <climits>
#include <openssl/evp.h>
#include <stdexcept>

namespace platform
{

struct AesCtrStream::State
{
    EVP_CIPHER_CTX* ctx = nullptr;
    ~State() { EVP_CIPHER_CTX_free(ctx); }
};

AesCtrStream::AesCtrStream(std::span<const std::uint8_t> key, std::span<const std::uint8_t> counter)
    : state_(std::make_unique<State>())
{
    if (key.size() != 16 || counter.size() != 16)
    {
        throw std::runtime_error("AES-CTR needs a 16-byte key and a 16-byte counter");
    }
    state_->ctx = EVP_CIPHER_CTX_new();
    if (state_->ctx == nullptr ||
        EVP_EncryptInit_ex(state_->ctx, EVP_aes_128_ctr(), nullptr, key.data(), counter.data()) != 1)
    {
        throw std::runtime_error("AES-CTR setup failed");
    }
}

AesCtrStream::~AesCtrStream() = default;

void AesCtrStream::apply(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0)
    {
        int chunk = count > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(count);
        int written = 0;
        if (EVP_EncryptUpdate(state_->ctx, bytes, &written, bytes, chunk) != 1 || written != chunk)
        {
            throw std::runtime_error("AES-CTR failed");
        }
        bytes += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
}

} // namespace platform
