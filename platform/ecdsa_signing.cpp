/*
 * Makes a P-256 key pair in memory and signs message bodies with it through OpenSSL, giving keys
 * and signatures as fixed-width hexadecimal. Generate fills the hidden State, which owns the key
 * and releases it with the object. Both methods then read that key without changing it.
 */
#include "platform/ecdsa_signing.h"

#include "platform/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <array>
#include <vector>

namespace platform
{

struct EcdsaP256SigningKey::State
{
    EVP_PKEY* key = nullptr;
    ~State() { EVP_PKEY_free(key); }
};

std::unique_ptr<EcdsaP256SigningKey> EcdsaP256SigningKey::Generate()
{
    std::unique_ptr<EcdsaP256SigningKey> out(new EcdsaP256SigningKey());
    out->state_ = std::make_unique<State>();
    out->state_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (out->state_->key == nullptr)
    {
        return nullptr;
    }
    return out;
}

// Defined here because destroying the unique_ptr needs the complete State type.
EcdsaP256SigningKey::~EcdsaP256SigningKey() = default;

std::string EcdsaP256SigningKey::publicKeyHex() const
{
    std::uint8_t point[65];
    std::size_t length = 0;
    // An uncompressed point is the byte 4, then X and Y of 32 bytes each. The leading byte is
    // checked and left out.
    if (EVP_PKEY_get_octet_string_param(state_->key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
        length != 65 || point[0] != 4)
    {
        return {};
    }
    return HexLower(std::span<const std::uint8_t>(point + 1, 64));
}

std::string EcdsaP256SigningKey::signBodyHex(std::span<const std::uint8_t> body) const
{
    const auto digest = Sha256(body);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(state_->key, nullptr);
    std::vector<std::uint8_t> der(128);
    // Goes in as the buffer's capacity and comes back as the signature's real length, which varies
    // with DER.
    std::size_t derLength = der.size();
    const bool signedOk = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
                          EVP_PKEY_sign(context, der.data(), &derLength, digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    if (!signedOk)
    {
        return {};
    }
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a separate cursor.
    const std::uint8_t* cursor = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength));
    if (signature == nullptr)
    {
        return {};
    }
    std::array<std::uint8_t, 64> rs{};
    // DER drops leading zeros, so each number is padded on the left to 32 bytes: a 31-byte r gets
    // one zero byte in front. r and s still belong to signature, which is therefore freed after
    // the copies.
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), rs.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), rs.data() + 32, 32);
    ECDSA_SIG_free(signature);
    return HexLower(rs);
}

} // namespace platform
