#pragma once
// Reader of the older game's archive pair: an index file (.kvh) describing a tree of folders
// and files, and a payload file (.kvf) holding their bytes.

#include "client/data/asset_file.h"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

using ArchiveInputFile = AssetFile;

struct ArchiveEntry
{
    std::string fullPath; // as written in the index (ANSI bytes)
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t reserved = 0;
};

bool IsArchivePairPath(std::u16string_view path);
std::uint32_t ArchiveNameHash(std::string_view name);

class OriginalArchive
{
  public:
    OriginalArchive() = default; // filled by OpenOriginalArchive
    const ArchiveEntry& find(std::u16string_view relativePath) const;
    std::vector<std::uint8_t> read(std::u16string_view relativePath) const;
    std::vector<std::uint8_t> readExtent(const ArchiveEntry& entry, std::uint64_t start,
                                         std::uint64_t length) const;
    std::uint64_t size(std::u16string_view relativePath) const;
    std::uint64_t entryCount() const { return entries_.size(); }
    std::vector<std::u16string> list() const;
    std::vector<std::u16string> findByBaseName(std::u16string_view name) const;

  private:
    friend std::unique_ptr<OriginalArchive> OpenOriginalArchive(const std::filesystem::path& path,
                                                                std::uint64_t readLimit);
    struct Cursor;

    // Entries are ordered by folder key and name hash; the upper-cased name completes the
    // key, so two names whose hashes collide stay two entries.
    struct EntryKey
    {
        std::string folder;
        std::uint32_t hash = 0;
        std::string name;
        auto operator<=>(const EntryKey&) const = default;
    };

    void parseDirectory(Cursor& cursor, const std::string& parentPath, int depth, bool indexed);

    ArchiveInputFile index_;
    ArchiveInputFile payload_;
    std::uint64_t readLimit_ = 0;
    bool longOffsets_ = false;
    std::map<EntryKey, ArchiveEntry> entries_;
    std::set<std::string> indexedFolders_;
    std::uint64_t fileRecordTotal_ = 0;
    std::map<std::string, std::vector<std::string>> baseNames_;
    mutable std::mutex readLock_;
};

// Either file of the pair may be named; the other is found by its extension.
std::unique_ptr<OriginalArchive> OpenOriginalArchive(const std::filesystem::path& path,
                                                     std::uint64_t readLimit);

} // namespace native
