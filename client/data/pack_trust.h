#pragma once
// What the pack reader trusts when it proves a pack: the key that signs packs, the digests
// the active release recorded for its own objects, and the naming key packs are made with.
// The owner of the game data builds one, completes it while the release is mounted and hands
// it to whatever opens packs; the reader keeps no trust of its own between pack sets.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

using PackNamingKey = std::array<std::uint8_t, 32>;
using PackDigest = std::array<std::uint8_t, 32>;

struct PackTrust
{
    // The build's keys: KORVAN_RELEASE_KEY_HEX and KORVAN_PACK_NAMING_KEY_HEX (none when
    // the build leaves them empty).
    PackTrust();

    // The 72-byte key blob (PackKeyBlobFromHex); empty: no key, so packs are proven by a
    // registered digest alone.
    std::vector<std::uint8_t> verificationKey;
    // A pack set cannot be built without one.
    std::optional<PackNamingKey> namingKey;

    // First 4 bytes (little-endian) of the SHA-256 of the key blob; 0 without a key.
    std::uint32_t keyId() const;

    // The release's own digest of a whole pack file. Paths compare absolute and lexically
    // normal, letter case kept.
    void registerReleaseObjectDigest(const std::filesystem::path& packPath, const PackDigest& digest);
    std::optional<PackDigest> releaseObjectDigest(const std::filesystem::path& packPath) const;

  private:
    std::map<std::u16string, PackDigest> releaseObjects_;
};

std::optional<PackNamingKey> PackNamingKeyFromHex(std::string_view text);

} // namespace native
