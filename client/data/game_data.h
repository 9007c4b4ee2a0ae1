#pragma once
// The opened game data: one handle over the sources registered for it (AssetSources: a loose
// data folder, the original archive pair or a set of KVPAK packs; a later source supplies the
// names it holds), shared by everything that reads the game's files. Its owner opens it once
// and passes it down. Asset names are relative UTF-16 paths with backslashes.

#include "client/data/asset_source.h"
#include "client/data/original_table_cache.h"
#include "client/data/pack_trust.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct KvpakEntry;

class GameData final : public AssetSource
{
  public:
    explicit GameData(AssetSources sources);
    // The configured data source (RegisterDataSource); packs are proven against the trust.
    GameData(std::u16string_view dataSource, std::uint64_t readBound, const PackTrust& trust = PackTrust());
    ~GameData() override;
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

    // Throws what the supplying source throws; for a name no source holds, the refusal of the
    // source registered last.
    std::vector<std::uint8_t> read(std::u16string_view name) const override;
    // False wherever another operation would throw a std::runtime_error.
    bool exists(std::u16string_view name) const override;
    std::uint64_t size(std::u16string_view name) const override;
    // With several sources, the answers of each, latest first, every name once.
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override;
    std::uint64_t entryCount() const override;
    std::vector<std::u16string> list() const override;
    // Every source's names, latest first, each once; nothing when a source cannot list them.
    std::optional<std::vector<std::u16string>> namesInFolder(std::u16string_view folder) const override;

    // Who supplies this name? Null when no source holds it.
    const AssetSource* supplier(std::u16string_view name) const;

    // Pack sets only: the entry for the name, its index path or its cooked twin (a copy);
    // nothing for other sources or when none is found.
    std::unique_ptr<KvpakEntry> cookedTwin(std::u16string_view name) const;

    // The name under which the cooked form of an original asset is stored; empty when the
    // asset has no cooked form (CookedAssetPath).
    static std::u16string cookedAssetPath(std::u16string_view path);

    // The parsed original tables of this game data, shared by every caller; lives as long
    // as the handle.
    OriginalTableCache& originalTables() const { return originalTables_; }

  private:
    AssetSources sources_;
    mutable OriginalTableCache originalTables_;
};

// Opens a handle on the configured data source. Each call opens a new one: the caller owns it
// and hands it to everything that reads game data.
std::shared_ptr<GameData> OpenGameData(std::u16string_view dataSource, std::uint64_t readBound,
                                       const PackTrust& trust);

// Every file the data source reads, chosen like GameData chooses its back-end: each pack of
// a pack list, both files of an archive pair (whichever of them the source names), or each
// file under a loose data folder as it stands now. Nothing for an empty source. Throws
// std::runtime_error when a data folder cannot be listed.
std::vector<std::filesystem::path> DataSourceFiles(std::u16string_view dataSource);

} // namespace native
