/*
 * Exercises the signature check and the hex and blob helpers with keys made by the test fixture.
 * The first test runs a table of body, signature and key triples through the verifier, and the
 * second checks decoding, encoding, the key blob and the digest directly.
 */
#include "client/data/data_test_support.h"
#include "client/data/release_signature.h"
#include "tools/fixtures/test_signing_key.h"

#include <algorithm>

namespace native
{
namespace
{

using namespace testing_support;

TEST(ReleaseSignature, VerifiesOnlyTheExactBodyAndText)
{
    fixtures::TestSigningKey key;
    fixtures::TestSigningKey otherKey;
    const std::vector<std::uint8_t> body = Bytes("quillmere.release/2\nid=abc\n");
    const std::string signature = key.signBodyHex(body);
    std::string capitals = signature;
    std::transform(capitals.begin(), capitals.end(), capitals.begin(), ::toupper);
    // One extra byte changes the digest, so the signature of the shorter body must no longer fit.
    std::vector<std::uint8_t> longer = body;
    longer.push_back('\n');

    struct Case
    {
        // Passed to SCOPED_TRACE to name the failing row, since the whole table shares one
        // EXPECT_EQ.
        const char* what;
        std::vector<std::uint8_t> body;
        std::string signature;
        std::string key;
        bool valid;
    };
    // Both line-end pairs are stripped before the length check, while a space on either side gives
    // 129 characters and the cut signature only 126, where 128 are needed.
    const std::vector<Case> cases = {
        {"as signed", body, signature, key.publicKeyHex(), true},
        {"line ends after the text", body, signature + "\r\n\r\n", key.publicKeyHex(), true},
        {"a trailing space", body, signature + " ", key.publicKeyHex(), false},
        {"a leading space", body, " " + signature, key.publicKeyHex(), false},
        {"capital hex", body, capitals, key.publicKeyHex(), false},
        {"one more line feed in the body", longer, signature, key.publicKeyHex(), false},
        {"another key", body, signature, otherKey.publicKeyHex(), false},
        {"key in capitals", body, signature, capitals, false},
        {"short signature", body, signature.substr(0, 126), key.publicKeyHex(), false},
        {"empty signature", body, "", key.publicKeyHex(), false},
        {"not a point", body, signature, std::string(128, '0'), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VerifyEcdsaP256Signature(c.body, c.signature, c.key), c.valid);
    }
}

TEST(ReleaseSignature, HexAndKeyBlob)
{
    // The 9 already present shows that decoding appends instead of overwriting.
    std::vector<std::uint8_t> out = {9};
    EXPECT_TRUE(DecodeHexBytes("00ff7a", 3, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 0, 0xff, 0x7a}));
    EXPECT_FALSE(DecodeHexBytes("00FF7a", 3, out));
    EXPECT_FALSE(DecodeHexBytes("00ff7", 3, out));
    // Still four bytes: neither the capital digits nor the five-digit text added anything.
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(EncodeHexLower(std::vector<std::uint8_t>{0xab, 0x01}), "ab01");

    fixtures::TestSigningKey key;
    EXPECT_EQ(PackKeyBlobFromHex(key.publicKeyHex()), key.publicKeyBlob());
    // Three digits give an empty vector, not a blob holding just the header.
    EXPECT_TRUE(PackKeyBlobFromHex("abc").empty());
    EXPECT_EQ(EncodeHexLower(Sha256Digest(Bytes("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace native
