#pragma once
// The opened game data: one handle per data source and read bound for the whole process,
// over exactly one back-end (a loose data folder, the original archive pair or a set of
// KVPAK packs). Asset names are relative UTF-16 paths with backslashes.

#include "client/data/original_table_cache.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class LooseDataFolder;
class OriginalArchive;
class KvpakPackSet;
struct KvpakEntry;

// What a back-end answers; GameData holds exactly one.
class AssetSource
{
  public:
    virtual ~AssetSource() = default;
    virtual std::vector<std::uint8_t> read(std::u16string_view name) const = 0;
    virtual bool exists(std::u16string_view name) const = 0;
    virtual std::uint64_t size(std::u16string_view name) const = 0;
    virtual std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const = 0;
    virtual std::uint64_t entryCount() const = 0;
    virtual std::vector<std::u16string> list() const = 0;
};

class GameData
{
  public:
    // Chooses the back-end from the data source: a folder, a .kvh/.kvf file, else a
    // ";"-separated pack list.
    GameData(std::u16string_view dataSource, std::uint64_t readBound);
    ~GameData();
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

    std::vector<std::uint8_t> read(std::u16string_view name) const;
    // False wherever another operation would throw a std::runtime_error.
    bool exists(std::u16string_view name) const;
    std::uint64_t size(std::u16string_view name) const;
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const;
    std::uint64_t entryCount() const;
    std::vector<std::u16string> list() const;

    // Pack sets only: the entry for the name, its index path or its cooked twin (a copy);
    // nothing for other back-ends or when none is found.
    std::unique_ptr<KvpakEntry> cookedTwin(std::u16string_view name) const;

    // The name under which the cooked form of an original asset is stored; empty when the
    // asset has no cooked form.
    static std::u16string cookedAssetPath(std::u16string_view path);

    // The parsed original tables of this game data, shared by every caller; lives as long
    // as the handle.
    OriginalTableCache& originalTables() const { return originalTables_; }

  private:
    std::unique_ptr<AssetSource> source_;
    const KvpakPackSet* packs_ = nullptr;
    mutable OriginalTableCache originalTables_;
};

// The process's handle for (data source, read bound); opened on first use, shared after.
std::shared_ptr<GameData> OpenGameData(std::u16string_view dataSource, std::uint64_t readBound);

// Every file the data source reads, chosen like GameData chooses its back-end: each pack of
// a pack list, both files of an archive pair (whichever of them the source names), or each
// file under a loose data folder as it stands now. Nothing for an empty source. Throws
// std::runtime_error when a data folder cannot be listed.
std::vector<std::filesystem::path> DataSourceFiles(std::u16string_view dataSource);

} // namespace native
