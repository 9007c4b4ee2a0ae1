/*
 * Wraps OpenSSL's libcrypto for hashing, HMAC, AES blocks, P-256 verification and random bytes,
 * and converts bytes to and from hex text. OpenSSL objects belong to smart pointers or to State
 * structs whose destructors free them, so early returns and exceptions release them. Digest, HMAC
 * and AES failures throw std::runtime_error, while verification and random bytes report false and
 * hex decoding gives nullopt. The classes set up their contexts once in the constructor;
 * HmacSha256Key then copies them for each message, whereas AesKey works directly on its shared
 * ones under a mutex.
 */
#include "platform/crypto.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace platform
{
namespace
{

// This and the next deleters pair each OpenSSL type with its own free function, so a unique_ptr
// can own the object across the many early returns below.
struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct SigFree
{
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
struct CryptoBnFree
{
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct ParamBldFree
{
    void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree
{
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};

// A view of the same memory, not a copy: the text must outlive the span.
std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Builds a verification key from raw X and Y, or returns null when a step fails. xy must be
// exactly 64 bytes, which EcdsaP256VerifyDigest checks first; the copy below fills point[1] to
// point[64] without a check of its own.
std::unique_ptr<EVP_PKEY, PkeyFree> P256PublicKey(std::span<const std::uint8_t> xy)
{
    std::uint8_t point[65];
    point[0] = 0x04; // uncompressed form
    std::copy(xy.begin(), xy.end(), point + 1);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
    if (!builder ||
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point) != 1)
    {
        return nullptr;
    }
    // The builder keeps pointers to the pushed values and copies them only here, so point has to
    // stay alive up to this call.
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
    {
        return nullptr;
    }
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    {
        return nullptr;
    }
    // Ownership is taken before the curve check, so a rejected key is freed on return.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
    // The point must lie on the curve; a forged point would make verification meaningless.
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
    {
        return nullptr;
    }
    return key;
}

} // namespace

Sha256Digest Sha256(std::span<const std::uint8_t> data)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
    {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

Sha256Digest Sha256(std::string_view data)
{
    return Sha256(AsBytes(data));
}

// Keeps the OpenSSL type out of the header. Freeing a null context does nothing, so the destructor
// also suits a State whose allocation failed.
struct Sha256Hasher::State
{
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>())
{
    state_->ctx = EVP_MD_CTX_new();
    // If this throws, ~Sha256Hasher doesn't run, but state_ is already constructed and frees the
    // context.
    if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
    {
        throw std::runtime_error("SHA-256 failed");
    }
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::update(std::span<const std::uint8_t> data)
{
    if (EVP_DigestUpdate(state_->ctx, data.data(), data.size()) != 1)
    {
        throw std::runtime_error("SHA-256 failed");
    }
}

void Sha256Hasher::update(std::string_view data)
{
    update(AsBytes(data));
}

// A finalised context takes no more data until it is initialised again, so that happens here at
// once. update("a"), finish(), update("b"), finish() therefore gives the separate digests of "a"
// and "b".
Sha256Digest Sha256Hasher::finish()
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx, digest.data(), &length) != 1 ||
        EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
    {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data)
{
    // An empty span may carry a null pointer; this byte gives HMAC a valid address to go with the
    // zero length.
    static const std::uint8_t kEmpty = 0;
    Sha256Digest digest{};
    unsigned int length = 0;
    // HMAC takes the key length as int, so a longer key is refused before the cast could change
    // its value.
    if (key.size() > INT_MAX ||
        HMAC(EVP_sha256(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
             data.empty() ? &kEmpty : data.data(), data.size(), digest.data(), &length) == nullptr)
    {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return digest;
}

// inner has absorbed the key block masked with 0x36, outer the one masked with 0x5C. Neither
// changes after construction, which is what lets several threads copy from them without a lock.
struct HmacSha256Key::State
{
    EVP_MD_CTX* inner = nullptr;
    EVP_MD_CTX* outer = nullptr;
    ~State()
    {
        EVP_MD_CTX_free(inner);
        EVP_MD_CTX_free(outer);
    }
};

HmacSha256Key::HmacSha256Key(std::span<const std::uint8_t> key) : state_(std::make_unique<State>())
{
    constexpr std::size_t kBlock = 64;
    std::array<std::uint8_t, kBlock> pad{};
    // HMAC wants the key as exactly one 64-byte block. A 100-byte key becomes its 32-byte digest
    // and 32 zeros, a 20-byte key is followed by 44 zeros, and a 64-byte key is used as it is.
    if (key.size() > kBlock)
    {
        const Sha256Digest hashed = Sha256(key);
        std::copy(hashed.begin(), hashed.end(), pad.begin());
    }
    else
    {
        std::copy(key.begin(), key.end(), pad.begin());
    }
    // Takes the context by reference so that State owns it as soon as it exists, even when a later
    // step fails. The block absorbed is one full SHA-256 block, so the key's share of the hashing
    // is done once here and not per message.
    const auto start = [&pad](EVP_MD_CTX*& ctx, std::uint8_t mask)
    {
        std::array<std::uint8_t, kBlock> block{};
        for (std::size_t i = 0; i < kBlock; ++i)
            block[i] = static_cast<std::uint8_t>(pad[i] ^ mask);
        ctx = EVP_MD_CTX_new();
        const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                        EVP_DigestUpdate(ctx, block.data(), block.size()) == 1;
        // An ordinary memset before the end of scope could be optimised away; OPENSSL_cleanse is
        // not.
        OPENSSL_cleanse(block.data(), block.size());
        return ok;
    };
    const bool ok = start(state_->inner, 0x36) && start(state_->outer, 0x5C);
    // Wiped before the result is tested, so the throw below can't skip it.
    OPENSSL_cleanse(pad.data(), pad.size());
    if (!ok)
    {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
}

HmacSha256Key::~HmacSha256Key() = default;

// Computes the inner hash over the message, then the outer hash over those 32 bytes. One local
// context serves both: copying outer into it replaces the finished inner state. The shared
// contexts are only read.
Sha256Digest HmacSha256Key::digest(std::span<const std::uint8_t> data) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Sha256Digest inner{};
    Sha256Digest digest{};
    unsigned int length = 0;
    if (!ctx || EVP_MD_CTX_copy_ex(ctx.get(), state_->inner) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), inner.data(), &length) != 1 ||
        EVP_MD_CTX_copy_ex(ctx.get(), state_->outer) != 1 ||
        EVP_DigestUpdate(ctx.get(), inner.data(), inner.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1)
    {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return digest;
}

// Writes the high four bits first: 0xAF gives "af".
std::string HexLower(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes)
    {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// Takes two characters per byte, high digit first: "c3" is 12 << 4 | 3 = 195. Empty text gives an
// empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> DecodeHexLower(std::string_view text)
{
    auto value = [](char c) -> int
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        // Must come before the shift, since -1 marks a character that is no digit.
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The signature arrives as plain r and s, but EVP_PKEY_verify expects the DER form, so the two
// numbers are packed into an ECDSA_SIG and encoded first. The size check comes before everything
// else because the code below reads fixed 32-byte halves.
bool EcdsaP256VerifyDigest(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> digest,
                           std::span<const std::uint8_t> signature)
{
    if (publicKey.size() != 64 || digest.size() != 32 || signature.size() != 64)
    {
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key = P256PublicKey(publicKey);
    if (!key)
    {
        return false;
    }
    std::unique_ptr<BIGNUM, CryptoBnFree> r(BN_bin2bn(signature.data(), 32, nullptr));
    std::unique_ptr<BIGNUM, CryptoBnFree> s(BN_bin2bn(signature.data() + 32, 32, nullptr));
    std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
    if (!r || !s || !sig || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1)
    {
        return false;
    }
    // Released only after ECDSA_SIG_set0 succeeds: earlier, a failure would leak both numbers; not
    // at all, they would be freed twice.
    r.release(); // owned by sig now
    s.release();
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer, which is why it is freed by hand
    // below for either outcome.
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0)
    {
        return false;
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // The comparison with 1 matters: a mismatch gives 0, but errors can be negative, which would
    // count as true. No digest algorithm is set, so the 32 bytes are taken as already hashed.
    const bool ok = ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
                    EVP_PKEY_verify(ctx.get(), der, static_cast<std::size_t>(derLength), digest.data(),
                                    digest.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

bool RandomBytes(std::span<std::uint8_t> out)
{
    while (!out.empty())
    {
        // RAND_bytes takes an int length, so larger requests go in pieces. After a failure the
        // front of the buffer may already be filled; callers must go by the result. An empty span
        // succeeds at once.
        const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
        if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1)
        {
            return false;
        }
        out = out.subspan(chunk);
    }
    return true;
}

struct AesKey::State
{
    // Even const calls change a cipher context, hence the lock. It covers both directions, so
    // encryption and decryption under one key also take turns.
    std::mutex mutex; // one cipher context per direction, shared by const callers
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    ~State()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }
};

AesKey::AesKey(std::span<const std::uint8_t> key) : state_(std::make_unique<State>())
{
    const EVP_CIPHER* cipher = nullptr;
    // The key length alone picks the AES variant; another length throws before a context is
    // allocated.
    switch (key.size())
    {
    case 16:
        cipher = EVP_aes_128_ecb();
        break;
    case 24:
        cipher = EVP_aes_192_ecb();
        break;
    case 32:
        cipher = EVP_aes_256_ecb();
        break;
    default:
        throw std::runtime_error("AES key must be 16, 24 or 32 bytes");
    }
    state_->encrypt = EVP_CIPHER_CTX_new();
    state_->decrypt = EVP_CIPHER_CTX_new();
    if (state_->encrypt == nullptr || state_->decrypt == nullptr ||
        EVP_EncryptInit_ex(state_->encrypt, cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(state_->decrypt, cipher, nullptr, key.data(), nullptr) != 1)
    {
        throw std::runtime_error("AES key setup failed");
    }
    // With padding on, decryption holds back the last block until a final call, so 32 bytes in
    // would give 16 out. RunBlocks makes no final call and expects as many bytes out as in.
    EVP_CIPHER_CTX_set_padding(state_->encrypt, 0);
    EVP_CIPHER_CTX_set_padding(state_->decrypt, 0);
}

AesKey::~AesKey() = default;
// Moving hands over state_ and leaves the source null; encryptBlocks and decryptBlocks test for
// that and throw.
AesKey::AesKey(AesKey&&) noexcept = default;
AesKey& AesKey::operator=(AesKey&&) noexcept = default;

namespace
{

// Only whole blocks go in, so the context holds no partial block between calls, and in ECB no
// block depends on the one before. Size zero does nothing. If a later chunk fails, the earlier
// output has already been written.
void RunBlocks(std::mutex& mutex, EVP_CIPHER_CTX* ctx, bool encrypt, const std::uint8_t* in, std::uint8_t* out,
               std::size_t size)
{
    if (size % 16 != 0)
    {
        throw std::runtime_error("AES data must be whole 16-byte blocks");
    }
    std::lock_guard lock(mutex);
    while (size > 0)
    {
        // The OpenSSL length is an int, and each chunk must also be a multiple of 16. 2^30 meets
        // both, while INT_MAX would split a block: 2^30 + 32 bytes run as 2^30 and then 32.
        const std::size_t chunk = std::min<std::size_t>(size, std::size_t{1} << 30);
        int written = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, static_cast<int>(chunk))
                               : EVP_DecryptUpdate(ctx, out, &written, in, static_cast<int>(chunk));
        if (ok != 1 || static_cast<std::size_t>(written) != chunk)
        {
            throw std::runtime_error("AES block operation failed");
        }
        in += chunk;
        out += chunk;
        size -= chunk;
    }
}

} // namespace

void AesKey::encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const
{
    if (!state_)
    {
        throw std::runtime_error("AES key was moved from");
    }
    RunBlocks(state_->mutex, state_->encrypt, true, in, out, size);
}

void AesKey::decryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const
{
    if (!state_)
    {
        throw std::runtime_error("AES key was moved from");
    }
    RunBlocks(state_->mutex, state_->decrypt, false, in, out, size);
}

} // namespace platform
