/*
 * Puts the different suppliers of game data behind one interface and picks the supplier for each
 * name. RegisterDataSource classifies the configured text, opens the matching source and adds it
 * to an AssetSources set. Lookups then go through get or find, which ask the sources from the
 * newest to the oldest. The set has no lock, so adding must be finished before other threads read
 * from it. It shares ownership of its sources, so what find and get hand out stays valid while the
 * set holds them.
 */
#include "client/data/asset_source.h"

#include "client/data/archive_pair.h"
#include "client/data/asset_name.h"
#include "client/data/loose_folder.h"
#include "client/data/pack_source.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace native
{
namespace fs = std::filesystem;

namespace
{

class LooseFolderSource final : public AssetSource
{
  public:
    LooseFolderSource(fs::path folder, std::uint64_t readBound) : folder_(std::move(folder), readBound) {}
    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        // The folder's read wants a range, so the size is looked up first and passed with a start
        // of 0 to cover the whole file.
        const std::uint64_t size = folder_.size(name);
        return folder_.read(name, 0, size, size);
    }
    bool exists(std::u16string_view name) const override { return folder_.exists(name); }
    std::uint64_t size(std::u16string_view name) const override { return folder_.size(name); }
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override
    {
        return folder_.findByBaseName(fileName);
    }
    std::uint64_t entryCount() const override { return folder_.listing().size(); }
    std::vector<std::u16string> list() const override { return folder_.listing(); }
    std::optional<std::vector<std::u16string>> namesInFolder(std::u16string_view folder) const override
    {
        return folder_.namesInFolder(folder);
    }

  private:
    LooseDataFolder folder_;
};

class ArchivePairSource final : public AssetSource
{
  public:
    explicit ArchivePairSource(std::unique_ptr<OriginalArchive> archive) : archive_(std::move(archive)) {}
    std::vector<std::uint8_t> read(std::u16string_view name) const override { return archive_->read(name); }
    // The archive answers a missing name with its own refusal.
    bool exists(std::u16string_view name) const override
    {
        // The result is ignored: this method either returns true or lets the archive's exception
        // through, and it never returns false. AssetSources::find depends on catching that
        // exception to move on to the next source.
        archive_->find(name);
        return true;
    }
    std::uint64_t size(std::u16string_view name) const override { return archive_->size(name); }
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override
    {
        return archive_->findByBaseName(fileName);
    }
    std::uint64_t entryCount() const override { return archive_->entryCount(); }
    std::vector<std::u16string> list() const override { return archive_->list(); }
    std::optional<std::vector<std::u16string>> namesInFolder(std::u16string_view folder) const override
    {
        // Filters the complete archive listing on each call, so the cost grows with the archive
        // and not with the folder.
        return FileNamesInFolder(archive_->list(), folder);
    }

  private:
    std::unique_ptr<OriginalArchive> archive_;
};

} // namespace

// The default for a source that cannot list its names. It differs from an empty vector, which says
// that the folder was listed and holds no files.
std::optional<std::vector<std::u16string>> AssetSource::namesInFolder(std::u16string_view) const
{
    return std::nullopt;
}

// Compares the text before the last separator of each name with the folder, so files in subfolders
// are left out. With the folder "TEX/", the name "tex\a.dds" gives "a.dds" and "tex\sub\b.dds"
// gives nothing. Results keep the order and the case of the input.
std::vector<std::u16string> FileNamesInFolder(const std::vector<std::u16string>& names,
                                              std::u16string_view folder)
{
    // The parent cut from a name below has no trailing separator, so the folder must lose its own
    // or the sizes would never match. An empty folder, or one made only of separators, selects the
    // names without a folder part.
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.remove_suffix(1);
    const auto same = [](char16_t a, char16_t b)
    {
        // Folds only A-Z and the slash; other characters must match exactly.
        const auto fold = [](char16_t c) {
            return c == u'/' ? u'\\' : c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        };
        return fold(a) == fold(b);
    };
    std::vector<std::u16string> found;
    for (const std::u16string& name : names)
    {
        const std::size_t slash = name.find_last_of(u"\\/");
        const std::u16string_view parent = slash == std::u16string::npos
                                               ? std::u16string_view()
                                               : std::u16string_view(name).substr(0, slash);
        // The sizes are compared first because this form of std::equal would read past the end of
        // a shorter folder. For a name without a separator, slash is npos and slash + 1 wraps to
        // 0, so the whole name is kept.
        if (parent.size() == folder.size() && std::equal(parent.begin(), parent.end(), folder.begin(), same))
            found.push_back(name.substr(slash + 1));
    }
    return found;
}

void AssetSources::add(std::shared_ptr<const AssetSource> source)
{
    // Inserting at the front keeps the newest first: adding A and then B leaves B, A, and B wins
    // for a name both hold.
    sources_.insert(sources_.begin(), std::move(source));
}

const AssetSource* AssetSources::find(std::u16string_view name) const
{
    for (const std::shared_ptr<const AssetSource>& source : sources_)
    {
        // The try sits inside the loop so that one source's refusal does not end the search.
        // Failures of the file system are std::runtime_error too and are passed over in the same
        // way; other exception types still reach the caller.
        try
        {
            if (source->exists(name))
                return source.get();
        }
        catch (const std::runtime_error&)
        {
            // A name this source cannot hold is simply not supplied by it.
        }
    }
    return nullptr;
}

const AssetSource& AssetSources::get(std::u16string_view name) const
{
    // Must come before the calls to front() below, which are undefined on an empty vector.
    if (sources_.empty())
        RaiseAssetError("No game data source registered");
    // One source answers every name itself, missing ones with its own refusal; asking it
    // first would only look the name up twice.
    if (sources_.size() == 1)
        return *sources_.front();
    const AssetSource* supplier = find(name);
    return supplier != nullptr ? *supplier : *sources_.front();
}

std::shared_ptr<const AssetSource> OpenLooseFolderSource(const fs::path& folder, std::uint64_t readBound)
{
    return std::make_shared<LooseFolderSource>(folder, readBound);
}

std::shared_ptr<const AssetSource> OpenArchivePairSource(const fs::path& path, std::uint64_t readBound)
{
    return std::make_shared<ArchivePairSource>(OpenOriginalArchive(path, readBound));
}

std::shared_ptr<const AssetSource> OpenPackSetSource(std::u16string_view packList, std::uint64_t readBound,
                                                     const PackTrust& trust)
{
    return std::make_shared<PackSetSource>(packList, readBound, trust);
}

DataSourceKind ClassifyDataSource(std::u16string_view dataSource)
{
    const fs::path path{std::u16string(dataSource)};
    std::error_code ec;
    // The form with an error code is used because a pack list such as "one;two" is normally no
    // path on disk. A missing path, an unknown status or an overlong name goes on to the tests
    // below, and other errors are thrown.
    const fs::file_status status = fs::status(path, ec);
    // A text longer than any file name (a long pack list) names nothing on disk either.
    if (ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::unknown &&
        ec != std::errc::filename_too_long)
        throw fs::filesystem_error("status", path, ec);
    // A folder first, whatever its name looks like.
    if (fs::is_directory(status))
        return DataSourceKind::LooseFolder;
    if (IsArchivePairPath(dataSource))
        return DataSourceKind::ArchivePair;
    // Whatever is left counts as a pack list, so a mistyped folder name also ends up here and
    // fails, if at all, when the packs are opened.
    return DataSourceKind::PackList;
}

// Each source is opened before add runs, so a failed open throws and leaves the set as it was. The
// trust is used only for packs.
void RegisterDataSource(AssetSources& sources, std::u16string_view dataSource, std::uint64_t readBound,
                        const PackTrust& trust)
{
    switch (ClassifyDataSource(dataSource))
    {
    case DataSourceKind::LooseFolder:
        sources.add(OpenLooseFolderSource(fs::path{std::u16string(dataSource)}, readBound));
        return;
    case DataSourceKind::ArchivePair:
        sources.add(OpenArchivePairSource(fs::path{std::u16string(dataSource)}, readBound));
        return;
    case DataSourceKind::PackList:
        sources.add(OpenPackSetSource(dataSource, readBound, trust));
        return;
    }
}

} // namespace native
