#include "platform/crypto.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <vector>

namespace platform
{
namespace
{

std::vector<std::uint8_t> FromHex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

std::span<const std::uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crypto, Sha256AndHmacMatchPublishedVectors)
{
    EXPECT_EQ(HexLower(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256Hasher hasher;
    hasher.update("a");
    hasher.update(std::string_view("bc"));
    EXPECT_EQ(hasher.finish(), Sha256("abc"));
    EXPECT_EQ(hasher.finish(), Sha256("")); // starts over after finishing
    EXPECT_EQ(HexLower(HmacSha256(Bytes("Jefe"), Bytes("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(HexLower(HmacSha256({}, {})), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// The plain hasher gives the library's digest for every way the padding falls (a tail shorter
// than, just at and past the length field's place, whole blocks), fed whole or in odd pieces.
TEST(Crypto, PlainSha256MatchesTheLibraryDigest)
{
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    PlainSha256 plain;
    for (const std::size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000})
    {
        const std::span<const std::uint8_t> message(bytes.data(), size);
        plain.update(message);
        EXPECT_EQ(plain.finish(), Sha256(message)) << size << " bytes whole";
        for (std::size_t at = 0; at < size; at += 37)
            plain.update(message.subspan(at, std::min<std::size_t>(37, size - at)));
        EXPECT_EQ(plain.finish(), Sha256(message)) << size << " bytes in pieces";
    }
    EXPECT_EQ(HexLower(plain.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A prepared key gives the one-shot digest for keys shorter than, as long as and longer than a
// block (a long key is hashed first), message after message.
TEST(Crypto, PreparedHmacKeyMatchesTheOneShotDigest)
{
    std::vector<std::uint8_t> message(300);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t keySize : {0u, 32u, 64u, 65u, 131u})
    {
        const std::vector<std::uint8_t> key(message.begin(),
                                            message.begin() + static_cast<std::ptrdiff_t>(keySize));
        const HmacSha256Key prepared(key);
        for (std::size_t length : {0u, 1u, 64u, 300u})
        {
            const std::span<const std::uint8_t> data(message.data(), length);
            EXPECT_EQ(prepared.digest(data), HmacSha256(key, data)) << keySize << " / " << length;
        }
    }
}

// The pair runs both messages' blocks side by side while both have whole blocks left, then the
// longer one's rest alone, then each one's padding (one block, or two from 56 bytes left on):
// the lengths cover each of those paths, and each side of the pair, against the one-shot digest.
TEST(Crypto, Sha256PairMatchesTheOneShotDigestOfEachMessage)
{
    std::vector<std::uint8_t> bytes(200'003);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const std::span<const std::uint8_t> all(bytes);
    const std::size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4096, 200'003};
    for (const std::size_t first : lengths)
        for (const std::size_t second :
             {std::size_t{0}, std::size_t{57}, std::size_t{640}, std::size_t{200'000}})
        {
            const auto a = all.subspan(3, std::min(first, all.size() - 3));
            const auto b = all.subspan(all.size() - second, second);
            const std::array<Sha256Digest, 2> pair = Sha256Pair(a, b);
            EXPECT_EQ(pair[0], Sha256(a)) << first << " / " << second;
            EXPECT_EQ(pair[1], Sha256(b)) << first << " / " << second;
        }
    EXPECT_EQ(HexLower(Sha256Pair(Bytes("abc"), Bytes(""))[0]),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// With a helper the first message may change threads at any run of blocks, or never (a helper
// that starts after this thread has hashed it all): messages from the smallest size that takes
// a helper up to a few MiB, the second shorter, longer or empty, each a few times so the hand-over
// falls at different places, all against the one-shot digests; the second message's progress
// reports grow to its size.
TEST(Crypto, Sha256PairWithHelperMatchesTheOneShotDigestOfEachMessage)
{
    std::vector<std::uint8_t> bytes(4 * 1024 * 1024 + 77);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
    const std::span<const std::uint8_t> all(bytes);
    const std::pair<std::size_t, std::size_t> cases[] = {
        {256 * 1024, 0},
        {256 * 1024 + 1, 256 * 1024 + 1},
        {all.size(), all.size() - 1000},
        {1024 * 1024, 3 * 1024 * 1024 + 56},
        {all.size() - 3, 57},
    };
    for (const auto& [first, second] : cases)
        for (int round = 0; round < 3; ++round)
        {
            const auto a = all.first(first);
            const auto b = all.last(second);
            // What the progress reports make it possible to copy out, run by run, is the message.
            std::vector<std::uint8_t> copied;
            const std::array<Sha256Digest, 2> pair = Sha256PairWithHelper(
                a, b,
                [&](std::size_t hashed)
                {
                    ASSERT_GE(hashed, copied.size());
                    ASSERT_LE(hashed, b.size());
                    copied.insert(copied.end(), b.begin() + static_cast<std::ptrdiff_t>(copied.size()),
                                  b.begin() + static_cast<std::ptrdiff_t>(hashed));
                });
            EXPECT_EQ(pair[0], Sha256(a)) << first << " / " << second;
            EXPECT_EQ(pair[1], Sha256(b)) << first << " / " << second;
            EXPECT_TRUE(std::equal(copied.begin(), copied.end(), b.begin(), b.end()));
        }
    std::size_t reported = 0;
    EXPECT_EQ(Sha256PairWithHelper(Bytes("abc"), Bytes("de"), [&](std::size_t hashed) { reported = hashed; }),
              Sha256Pair(Bytes("abc"), Bytes("de")));
    EXPECT_EQ(reported, 2u);
    // A progress call that throws ends the call, the helper stopped, at whatever point it is.
    for (const std::size_t stopAt : {std::size_t{4096}, all.size() - 1000})
        EXPECT_THROW(Sha256PairWithHelper(all, all.first(all.size() - 1000),
                                          [&](std::size_t hashed)
                                          {
                                              if (hashed >= stopAt)
                                                  throw std::runtime_error("stop");
                                          }),
                     std::runtime_error);
}

TEST(Crypto, Crc32MatchesTheCheckValueAndContinues)
{
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32(Bytes("")), 0u);
    EXPECT_EQ(Crc32(Bytes("56789"), Crc32(Bytes("1234"))), 0xCBF43926u);
}

TEST(Crypto, AesBlocksMatchTheStandardAndRoundTrip)
{
    const auto key = FromHex("000102030405060708090a0b0c0d0e0f");
    const auto plain = FromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const AesKey aes(key);
    std::vector<std::uint8_t> cipher(plain.size());
    aes.encryptBlocks(plain.data(), cipher.data(), cipher.size());
    EXPECT_EQ(HexLower(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a69c4e0d86a7b0430d8cdb78070b4c55a");
    aes.decryptBlocks(cipher.data(), cipher.data(), cipher.size());
    EXPECT_EQ(cipher, plain);

    const auto key256 = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    AesKey moved(key256);
    AesKey aes256 = std::move(moved);
    aes256.encryptBlocks(plain.data(), cipher.data(), 16);
    EXPECT_EQ(HexLower(std::span(cipher).first(16)), "8ea2b7ca516745bfeafc49904b496089");

    EXPECT_THROW(AesKey(std::span(key).first(15)), std::runtime_error);
    EXPECT_THROW(aes.encryptBlocks(plain.data(), cipher.data(), 15), std::runtime_error);
}

class EcdsaP256 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        key_ = EVP_EC_gen("P-256");
        ASSERT_NE(key_, nullptr);
        std::uint8_t point[65];
        std::size_t length = 0;
        ASSERT_EQ(EVP_PKEY_get_octet_string_param(key_, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length), 1);
        ASSERT_EQ(length, 65u);
        publicKey_.assign(point + 1, point + 65);
        digest_ = Sha256("signed message");
        signature_ = sign(digest_);
    }
    void TearDown() override { EVP_PKEY_free(key_); }

    std::vector<std::uint8_t> sign(const Sha256Digest& digest)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr);
        std::vector<std::uint8_t> der(128);
        std::size_t derLength = der.size();
        EXPECT_EQ(EVP_PKEY_sign_init(ctx), 1);
        EXPECT_EQ(EVP_PKEY_sign(ctx, der.data(), &derLength, digest.data(), digest.size()), 1);
        EVP_PKEY_CTX_free(ctx);
        const unsigned char* cursor = der.data();
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength));
        std::vector<std::uint8_t> raw(64);
        BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
        ECDSA_SIG_free(sig);
        return raw;
    }

    EVP_PKEY* key_ = nullptr;
    std::vector<std::uint8_t> publicKey_;
    Sha256Digest digest_{};
    std::vector<std::uint8_t> signature_;
};

TEST_F(EcdsaP256, VerifiesOnlyTheSignedDigestUnderTheRightKey)
{
    EXPECT_TRUE(EcdsaP256VerifyDigest(publicKey_, digest_, signature_));

    const Sha256Digest other = Sha256("another message");
    EXPECT_FALSE(EcdsaP256VerifyDigest(publicKey_, other, signature_));

    auto badSignature = signature_;
    badSignature[40] ^= 1;
    EXPECT_FALSE(EcdsaP256VerifyDigest(publicKey_, digest_, badSignature));

    auto offCurve = publicKey_;
    offCurve[63] ^= 1;
    EXPECT_FALSE(EcdsaP256VerifyDigest(offCurve, digest_, signature_));

    std::vector<std::uint8_t> zeros(64, 0);
    EXPECT_FALSE(EcdsaP256VerifyDigest(publicKey_, digest_, zeros));
    EXPECT_FALSE(EcdsaP256VerifyDigest(std::span(publicKey_).first(63), digest_, signature_));
    EXPECT_FALSE(EcdsaP256VerifyDigest(publicKey_, std::span(digest_).first(31), signature_));
}

TEST(Crypto, RandomBytesAreFilled)
{
    std::array<std::uint8_t, 32> a{};
    std::array<std::uint8_t, 32> b{};
    ASSERT_TRUE(RandomBytes(a));
    ASSERT_TRUE(RandomBytes(b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(RandomBytes({}));
}

} // namespace
} // namespace platform
