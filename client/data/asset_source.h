#pragma once
// The one interface every supplier of game data answers (a loose data folder, the original
// archive pair, a set of KVPAK packs, a development folder of the world loaders), and the
// ordered set of sources a game-data handle reads from. Asset names are relative UTF-16
// paths with backslashes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct PackTrust;

// Built completely when it is opened and read-only afterwards: every operation may be called
// from several threads at once (a source guards whatever read state it keeps itself).
class AssetSource
{
  public:
    virtual ~AssetSource() = default;
    // The whole asset; throws std::runtime_error naming the asset when the source lacks it.
    virtual std::vector<std::uint8_t> read(std::u16string_view name) const = 0;
    // False for a name the source does not hold; a name the source cannot hold, or a failed
    // look, may throw.
    virtual bool exists(std::u16string_view name) const = 0;
    virtual std::uint64_t size(std::u16string_view name) const = 0;
    virtual std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const = 0;
    virtual std::uint64_t entryCount() const = 0;
    virtual std::vector<std::u16string> list() const = 0;
    // The file names directly in one folder (a relative name), from one listing read now: every
    // name of that folder the source holds is among them, though exists stays the answer for
    // each. Nothing when the source cannot list its names; the caller then asks name by name.
    virtual std::optional<std::vector<std::u16string>> namesInFolder(std::u16string_view folder) const;
};

// The file names of those full names whose folder is the given one (ASCII case ignored, '/' and
// '\\' alike).
std::vector<std::u16string> FileNamesInFolder(const std::vector<std::u16string>& names,
                                              std::u16string_view folder);

// The sources of one handle in priority order: a source registered later is asked first and
// supplies every name it holds. The set is filled once and only read afterwards.
class AssetSources
{
  public:
    void add(std::shared_ptr<const AssetSource> source);

    // Who supplies this name? The latest source that holds it; null when none does (a name
    // no source can hold included).
    const AssetSource* find(std::u16string_view name) const;
    // The source to ask for the name: its supplier, else the latest source, whose own refusal
    // then names what is missing. Throws "No game data source registered" on an empty set.
    const AssetSource& get(std::u16string_view name) const;

    // Latest first.
    const std::vector<std::shared_ptr<const AssetSource>>& byPriority() const { return sources_; }

  private:
    std::vector<std::shared_ptr<const AssetSource>> sources_; // latest first
};

// The kinds of source, opened from what the caller knows it has.
std::shared_ptr<const AssetSource> OpenLooseFolderSource(const std::filesystem::path& folder,
                                                         std::uint64_t readBound);
std::shared_ptr<const AssetSource> OpenArchivePairSource(const std::filesystem::path& path,
                                                         std::uint64_t readBound);
std::shared_ptr<const AssetSource> OpenPackSetSource(std::u16string_view packList, std::uint64_t readBound,
                                                     const PackTrust& trust);

// What a configured data source names: a folder (whatever its name looks like), a .kvh/.kvf file
// of the archive pair, or else a ";"-separated KVPAK pack list. Throws std::filesystem_error when
// the text's status cannot be read for another reason than its absence.
enum class DataSourceKind
{
    LooseFolder,
    ArchivePair,
    PackList,
};
DataSourceKind ClassifyDataSource(std::u16string_view dataSource);

// The one place a configured data source (a folder, a .kvh/.kvf file of the archive pair, or a
// ";"-separated KVPAK pack list, in which a later pack replaces an earlier pack's entry) turns
// into sources. The configured text is all the settings give, so its form decides the kind.
void RegisterDataSource(AssetSources& sources, std::u16string_view dataSource, std::uint64_t readBound,
                        const PackTrust& trust);

} // namespace native
