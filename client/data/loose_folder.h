#pragma once
// A loose data folder: the assets are ordinary files below one folder. Asset names keep
// their backslashes; each component is matched without regard to ASCII case, as the game's
// names were written for a case-insensitive file system.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace native
{

inline constexpr std::uint64_t kMaxReadBound = 268435456; // 256 MiB

class LooseDataFolder
{
  public:
    // Throws "Loose data invalid read bound".
    LooseDataFolder(std::filesystem::path folder, std::uint64_t readBound);

    // ValidateAssetPath, then the file below the folder that the name resolves to.
    std::filesystem::path fullPath(std::u16string_view name) const;
    std::uint64_t size(std::u16string_view name) const;
    std::vector<std::uint8_t> read(std::u16string_view name, std::uint64_t offset, std::uint64_t length,
                                   std::uint64_t size) const;
    bool exists(std::u16string_view name) const;

    // Relative names of every regular file, sorted, built once on first need.
    const std::vector<std::u16string>& listing() const;
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const;
    // The entry names of the folder the name resolves to, read from the disk on each call
    // without a stat per entry, so it is as current as the call; empty for a folder that is not
    // there.
    std::vector<std::u16string> namesInFolder(std::u16string_view folder) const;

  private:
    // The names in one folder as it was first read: each entry by its exact name and, for names
    // spelled otherwise, the first entry in name order by its name with ASCII case folded. Each
    // keeps the entry's own name as the folder listed it (the folder's path and the separator
    // are put before it when it is looked up), not a whole path with its parsed components.
    struct FolderEntries
    {
        std::unordered_map<std::u16string, std::filesystem::path::string_type> exact;
        std::unordered_map<std::u16string, std::filesystem::path::string_type> folded;
    };
    const FolderEntries& entriesOf(const std::filesystem::path& folder) const;

    std::filesystem::path folder_;
    std::uint64_t readBound_;
    // The entries of each folder a name was looked up in, read once: a scene asks for hundreds
    // of names, many of them absent, in folders of hundreds of files, and a name then costs no
    // file-system call per component. A name the listing lacks is still looked for on disk
    // once, so a file added later is found.
    mutable std::mutex entriesMutex_;
    mutable std::map<std::filesystem::path, FolderEntries> entries_;
    mutable std::once_flag listingOnce_;
    mutable std::vector<std::u16string> listing_;
    // The listing's places in the order of their base names with ASCII case folded, and places
    // of one base name in listing order: a lookup is a binary search, and the index costs four
    // bytes a name where a map of the folded names held a copy of each.
    mutable std::vector<std::uint32_t> byBaseName_;
};

} // namespace native
