/*
 * Checks ECDSA signatures over a body and builds the public-key blob, leaving the hex, hashing and
 * curve work to the platform layer. Key texts are decoded behind the header from BlobHeader,
 * whether the blob is returned or used for a single check. Decoding and verifying report failure
 * as false or an empty vector, while Sha256Digest throws.
 */
#include "client/data/release_signature.h"

#include "client/data/resolve_error.h"
#include "platform/crypto.h"

#include <exception>

#ifndef KORVAN_RELEASE_KEY_HEX
#define KORVAN_RELEASE_KEY_HEX ""
#endif

namespace native
{
namespace
{

// "ECS1" and the coordinate length 32, little-endian.
std::vector<std::uint8_t> BlobHeader()
{
    // Eight header bytes plus 64 key bytes make kPackKeyBlobSize, 72, so appending the key needs
    // no reallocation.
    std::vector<std::uint8_t> blob{'E', 'C', 'S', '1', 32, 0, 0, 0};
    blob.reserve(kPackKeyBlobSize);
    return blob;
}

} // namespace

bool DecodeHexBytes(std::string_view text, std::size_t count, std::vector<std::uint8_t>& out)
{
    if (text.size() != count * 2)
        return false;
    const auto bytes = platform::DecodeHexLower(text);
    if (!bytes)
        return false;
    // Appends only after the whole text has decoded, so a failure leaves out as it was, and a
    // header already in it stays in front.
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
}

bool DecodeKeyHex(std::string_view text, std::vector<std::uint8_t>& out)
{
    return DecodeHexBytes(text, 64, out);
}

std::string EncodeHexLower(std::span<const std::uint8_t> bytes)
{
    return platform::HexLower(bytes);
}

std::vector<std::uint8_t> Sha256Digest(std::span<const std::uint8_t> bytes)
{
    try
    {
        const platform::Sha256Digest digest = platform::Sha256(bytes);
        return {digest.begin(), digest.end()};
    }
    catch (const std::exception&)
    {
        throw release_assets::ResolveError("release", "SHA-256 failed");
    }
}

std::vector<std::uint8_t> PackKeyBlobFromHex(std::string_view keyText)
{
    std::vector<std::uint8_t> blob = BlobHeader();
    if (!DecodeKeyHex(keyText, blob))
        return {};
    return blob;
}

std::string BuildReleaseKeyHex()
{
    return KORVAN_RELEASE_KEY_HEX;
}

std::vector<std::uint8_t> BuildPackKeyBlob()
{
    return PackKeyBlobFromHex(BuildReleaseKeyHex());
}

bool VerifyEcdsaP256Signature(std::span<const std::uint8_t> body, std::string_view signatureText,
                              std::string_view publicKeyText)
{
    try
    {
        // Only line ends are dropped; a trailing space stays and makes 129 characters, which the
        // length check refuses.
        while (!signatureText.empty() && (signatureText.back() == '\r' || signatureText.back() == '\n'))
            signatureText.remove_suffix(1);
        std::vector<std::uint8_t> blob = BlobHeader();
        if (!DecodeKeyHex(publicKeyText, blob))
            return false;
        std::vector<std::uint8_t> signature;
        if (!DecodeKeyHex(signatureText, signature))
            return false;
        const platform::Sha256Digest digest = platform::Sha256(body);
        // Skips the eight header bytes to pass X and Y alone.
        return platform::EcdsaP256VerifyDigest(std::span(blob).subspan(8, 64), digest, signature);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace native
