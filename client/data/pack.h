#pragma once
// KVPAK content packs: a set of signed, chunked (format 3: Zstandard-compressed) pack files
// merged into one name space, a later pack replacing an earlier pack's entry of the same
// resource id. Entries are found by resource id, the keyed hash of their upper-cased
// entry name.

#include "client/data/asset_file.h"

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

namespace native
{

inline constexpr std::uint64_t kKvpakChunkSize = 65536;

using PackNamingKey = std::array<std::uint8_t, 32>;
using PackDigest = std::array<std::uint8_t, 32>;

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

// Process-wide proof settings, installed at start-up before any pack is opened.
// The blob is the 72-byte key blob (BuildPackKeyBlob); an empty blob removes the key.
void SetPackVerificationKey(std::vector<std::uint8_t> blob);
// First 4 bytes (little-endian) of the SHA-256 of the installed blob; 0 without a key.
std::uint32_t PackKeyId();
void RegisterReleaseObjectDigest(const std::filesystem::path& packPath, const PackDigest& digest);

// The naming key packs are made with. It starts as the build setting
// KORVAN_PACK_NAMING_KEY_HEX (none when that is empty); start-up or a test may install
// another. A pack set cannot be built without one.
void SetPackNamingKey(std::optional<PackNamingKey> key);
std::optional<PackNamingKey> PackNamingKeyFromHex(std::string_view text);

std::uint64_t KvpakResourceId(const PackNamingKey& key, std::string_view upperName);
// "~" + 1 to 11 digits + "\" addresses an entry by its entry index.
std::optional<std::uint64_t> ParseKvpakIndexPath(std::u16string_view name);
std::u16string NumberedTwinPath(std::u16string_view path, unsigned number);

class KvpakPackSet
{
  public:
    // Opens every pack of the ";"-separated list; throws on the first pack that fails.
    KvpakPackSet(std::u16string_view packList, std::uint64_t readBound);
    ~KvpakPackSet();
    KvpakPackSet(const KvpakPackSet&) = delete;
    KvpakPackSet& operator=(const KvpakPackSet&) = delete;

    // Lookups: hold lock() in shared mode around them.
    std::shared_mutex& lock() const { return lock_; }
    // Range reads: hold readMutex() around KvpakReadRange.
    std::mutex& readMutex() const { return readMutex_; }

    const KvpakEntry* findById(std::uint64_t resourceId) const;
    // The entry for the name, its index path or its cooked twin; throws only for a bad name.
    const KvpakEntry* cookedTwin(std::u16string_view assetName) const;
    // Throws "KVPAK asset not found: " + name.
    const KvpakEntry& entryFor(std::u16string_view assetName) const;
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const;
    // Names of all live entries, sorted by their upper-cased bytes.
    std::vector<std::u16string> list() const;
    std::uint64_t entryCount() const { return byId_.size(); }
    std::uint64_t readBound() const { return readBound_; }

    struct Pack; // one opened pack file (defined where packs are read)

  private:
    friend void OpenKvpak(KvpakPackSet& set, const std::filesystem::path& path, std::uint64_t position);
    friend std::vector<std::uint8_t> KvpakReadRange(const KvpakPackSet& set, const KvpakEntry& entry,
                                                    std::uint64_t offset, std::uint64_t length);

    std::uint64_t idOf(std::u16string_view assetName) const;
    const KvpakEntry* liveEntry(std::uint64_t resourceId) const;
    bool isLive(std::size_t entryIndex) const;

    std::vector<std::unique_ptr<Pack>> packs_;
    std::vector<KvpakEntry> entries_;
    std::map<std::uint64_t, std::size_t> byId_;
    std::multimap<std::uint64_t, std::size_t> byBaseName_;
    PackNamingKey namingKey_{};
    std::uint64_t readBound_ = 0;
    mutable std::shared_mutex lock_;
    mutable std::mutex readMutex_;
};

// Opens one pack, proves it, checks its index and publishes its entries.
void OpenKvpak(KvpakPackSet& set, const std::filesystem::path& path, std::uint64_t position);

// Bytes [offset, offset + length) of an entry. The caller holds the set's read mutex.
std::vector<std::uint8_t> KvpakReadRange(const KvpakPackSet& set, const KvpakEntry& entry,
                                         std::uint64_t offset, std::uint64_t length);

} // namespace native
