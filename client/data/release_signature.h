#pragma once
// The one signed-record check of the system: ECDSA P-256 over the SHA-256 of the exact body
// bytes, the signature as 128 lowercase hex digits (r then s), the key as 128 lowercase hex
// digits (X then Y). Also the 72-byte public-key blob that the pack reader imports.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::size_t kPackKeyBlobSize = 72;

// True when the signature verifies; false for every failure (never throws).
bool VerifyEcdsaP256Signature(std::span<const std::uint8_t> body, std::string_view signatureText,
                              std::string_view publicKeyText);

// The 72-byte blob ("ECS1", 32, X, Y) of the pack and release signing key of this build,
// taken from the build setting KORVAN_RELEASE_KEY_HEX. Empty when the build has no key, so
// that nothing can be proven with it.
std::vector<std::uint8_t> BuildPackKeyBlob();
// The same key as 128 lowercase hex digits (empty when the build has none).
std::string BuildReleaseKeyHex();

// Blob from a 128-digit key text; empty when the text is not a key text.
std::vector<std::uint8_t> PackKeyBlobFromHex(std::string_view keyText);

bool DecodeKeyHex(std::string_view text, std::vector<std::uint8_t>& out);
bool DecodeHexBytes(std::string_view text, std::size_t count, std::vector<std::uint8_t>& out);
std::string EncodeHexLower(std::span<const std::uint8_t> bytes);

// Throws release_assets::ResolveError("release", "SHA-256 failed") when the provider fails.
std::vector<std::uint8_t> Sha256Digest(std::span<const std::uint8_t> bytes);

} // namespace native
