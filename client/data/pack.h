#pragma once
// KVPAK content packs: a set of signed, chunked (format 3: Zstandard-compressed) pack files
// merged into one name space, a later pack replacing an earlier pack's entry of the same
// resource id. Entries are found by resource id, the keyed hash of their upper-cased
// entry name.

#include "client/data/asset_file.h"
#include "client/data/pack_trust.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
class HmacSha256Key;
}

namespace native
{

inline constexpr std::uint64_t kKvpakChunkSize = 65536;

struct KvpakEntry
{
    std::uint64_t size = 0;
    std::uint64_t dataOffset = 0; // formats 1 and 2: file offset of the first chunk
    std::uint64_t firstChunk = 0; // chunk ordinal within its pack
    std::uint64_t resourceId = 0;
    std::uint64_t baseNameId = 0;
    std::uint64_t packIndex = 0;
    std::optional<std::uint32_t> payloadOrdinal; // format 3
    std::string name;                            // format 1 (ANSI bytes)
    std::string folder;                          // formats 2 and 3
    PackDigest digest{};
};

// The id of an upper-cased name: the first 8 bytes (little-endian) of its HMAC under the naming key.
std::uint64_t KvpakResourceId(const platform::HmacSha256Key& key, std::string_view upperName);
// "~" + 1 to 11 digits + "\" addresses an entry by its entry index.
std::optional<std::uint64_t> ParseKvpakIndexPath(std::u16string_view name);

// Built completely by its constructor and read-only afterwards, except for each pack's read
// state (chunk cache, buffers, decompression context, verified flags). Every operation takes
// the lock it needs itself: lookups share one reader-writer lock, range reads take the read
// mutex one at a time, and no operation holds both.
class KvpakPackSet
{
  public:
    // Opens every pack of the ";"-separated list, proving each against the trust; throws on
    // the first pack that fails. The trust is not kept.
    KvpakPackSet(std::u16string_view packList, std::uint64_t readBound, const PackTrust& trust);
    ~KvpakPackSet();
    KvpakPackSet(const KvpakPackSet&) = delete;
    KvpakPackSet& operator=(const KvpakPackSet&) = delete;

    // Entries live as long as the set, so a found entry stays valid after the lookup.
    const KvpakEntry* findById(std::uint64_t resourceId) const;
    // The live entry of the name (or of its index path); null when there is none. Throws only
    // for a name no pack can hold.
    const KvpakEntry* find(std::u16string_view assetName) const;
    // The resource id of the upper-cased file name part of the name: the base-name id that
    // an entry stored for that original carries.
    std::uint64_t baseNameIdOf(std::u16string_view assetName) const;
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const;
    // Names of all live entries, sorted by their upper-cased bytes.
    std::vector<std::u16string> list() const;
    std::uint64_t entryCount() const;
    std::uint64_t readBound() const { return readBound_; }

    struct Pack; // one opened pack file (defined where packs are read)

  private:
    friend void OpenKvpak(KvpakPackSet& set, const std::filesystem::path& path, std::uint64_t position,
                          const PackTrust& trust);
    friend std::vector<std::uint8_t> KvpakReadRange(const KvpakPackSet& set, const KvpakEntry& entry,
                                                    std::uint64_t offset, std::uint64_t length);

    std::uint64_t idOf(std::u16string_view assetName) const;
    const KvpakEntry* liveEntry(std::uint64_t resourceId) const;
    bool isLive(std::size_t entryIndex) const;

    std::vector<std::unique_ptr<Pack>> packs_;
    std::vector<KvpakEntry> entries_;
    std::map<std::uint64_t, std::size_t> byId_;
    std::multimap<std::uint64_t, std::size_t> byBaseName_;
    // The naming key, prepared once: every name looked up is keyed with it.
    std::unique_ptr<const platform::HmacSha256Key> naming_;
    std::uint64_t readBound_ = 0;
    mutable std::shared_mutex lock_;
    mutable std::mutex readMutex_;
};

// Opens one pack, proves it, checks its index and publishes its entries.
void OpenKvpak(KvpakPackSet& set, const std::filesystem::path& path, std::uint64_t position,
               const PackTrust& trust);

// Bytes [offset, offset + length) of an entry; safe to call from several threads at once.
std::vector<std::uint8_t> KvpakReadRange(const KvpakPackSet& set, const KvpakEntry& entry,
                                         std::uint64_t offset, std::uint64_t length);

} // namespace native
