/*
 * Holds the two pack keys taken from the build and the digests registered for individual pack
 * files. Registering and looking up both put the path through NormalKey, so a relative and an
 * absolute spelling of one file meet at the same entry.
 */
#include "client/data/pack_trust.h"

#include "client/data/release_signature.h"
#include "platform/crypto.h"

#include <algorithm>

#ifndef KORVAN_PACK_NAMING_KEY_HEX
#define KORVAN_PACK_NAMING_KEY_HEX ""
#endif

namespace native
{
namespace fs = std::filesystem;

namespace
{

std::u16string NormalKey(const fs::path& path)
{
    // Works on the text alone: "/g/data/../a.kvpak" becomes "/g/a.kvpak", and symbolic links are
    // not resolved.
    return fs::absolute(path).lexically_normal().u16string();
}

} // namespace

PackTrust::PackTrust()
    : verificationKey(BuildPackKeyBlob()), namingKey(PackNamingKeyFromHex(KORVAN_PACK_NAMING_KEY_HEX))
{
}

std::uint32_t PackTrust::keyId() const
{
    if (verificationKey.empty())
        return 0;
    const platform::Sha256Digest digest = platform::Sha256(verificationKey);
    // Digest bytes 01 02 03 04 give 0x04030201.
    return static_cast<std::uint32_t>(digest[0]) | static_cast<std::uint32_t>(digest[1]) << 8 |
           static_cast<std::uint32_t>(digest[2]) << 16 | static_cast<std::uint32_t>(digest[3]) << 24;
}

void PackTrust::registerReleaseObjectDigest(const fs::path& packPath, const PackDigest& digest)
{
    // Registering the same path again replaces its earlier digest.
    releaseObjects_[NormalKey(packPath)] = digest;
}

std::optional<PackDigest> PackTrust::releaseObjectDigest(const fs::path& packPath) const
{
    const auto it = releaseObjects_.find(NormalKey(packPath));
    if (it == releaseObjects_.end())
        return std::nullopt;
    return it->second;
}

std::optional<PackNamingKey> PackNamingKeyFromHex(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    if (!DecodeHexBytes(text, 32, bytes))
        return std::nullopt;
    PackNamingKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

} // namespace native
