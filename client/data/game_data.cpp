/*
 * Answers questions about the game's files by passing them to the registered sources. Calls for a
 * single name let sources_ pick the source, while listing calls walk the sources in priority order
 * and keep the first occurrence of a name. With exactly one source its answer is handed back
 * unmerged. DataSourceFiles stands apart: it needs no opened handle and works out from the
 * configured string which files on disk belong to the data source.
 */
#include "client/data/game_data.h"

#include "client/data/asset_source.h"
#include "client/data/cooked_name.h"
#include "client/data/pack_source.h"
#include "client/settings/client_toml.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace native
{
namespace
{

namespace fs = std::filesystem;

// The answers of every source, latest first, each name once.
template <typename Answer>
std::vector<std::u16string> Merged(const AssetSources& sources, Answer answer)
{
    const auto& bySource = sources.byPriority();
    // A single source needs no merging, so its answer is returned as it stands, without a search
    // for repeated names.
    if (bySource.size() == 1)
        return answer(*bySource.front());
    std::vector<std::u16string> names;
    for (const std::shared_ptr<const AssetSource>& source : bySource)
    {
        for (std::u16string& name : answer(*source))
        {
            // Names are compared exactly, so two spellings that differ only in case both stay.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace

GameData::GameData(AssetSources sources) : sources_(std::move(sources)) {}

GameData::GameData(std::u16string_view dataSource, std::uint64_t readBound, const PackTrust& trust)
{
    RegisterDataSource(sources_, dataSource, readBound, trust);
}

GameData::~GameData() = default;

std::vector<std::uint8_t> GameData::read(std::u16string_view name) const
{
    return sources_.get(name).read(name);
}

bool GameData::exists(std::u16string_view name) const
{
    // find gives null for a name no source holds, where the get used by read and size throws.
    return sources_.find(name) != nullptr;
}

std::uint64_t GameData::size(std::u16string_view name) const
{
    return sources_.get(name).size(name);
}

std::vector<std::u16string> GameData::findByBaseName(std::u16string_view fileName) const
{
    return Merged(sources_, [&](const AssetSource& source) { return source.findByBaseName(fileName); });
}

std::uint64_t GameData::entryCount() const
{
    const auto& bySource = sources_.byPriority();
    if (bySource.size() == 1)
        return bySource.front()->entryCount();
    // Adding up the sources' counts would count a replaced name twice: sources of 100 and 10 names
    // with 4 in common hold 106. The merged list is built anew on each call to find this.
    return list().size();
}

std::vector<std::u16string> GameData::list() const
{
    return Merged(sources_, [](const AssetSource& source) { return source.list(); });
}

std::optional<std::vector<std::u16string>> GameData::namesInFolder(std::u16string_view folder) const
{
    const auto& bySource = sources_.byPriority();
    if (bySource.size() == 1)
        return bySource.front()->namesInFolder(folder);
    std::vector<std::u16string> names;
    std::unordered_set<std::u16string> seen;
    for (const std::shared_ptr<const AssetSource>& source : bySource)
    {
        std::optional<std::vector<std::u16string>> some = source->namesInFolder(folder);
        // A partial list would look complete to the caller, so one source that cannot list makes
        // the whole answer nullopt. An empty vector means instead that the sources could list and
        // found nothing.
        if (!some)
            return std::nullopt;
        // insert copies the name into seen, so moving it into names afterwards leaves the set
        // intact.
        for (std::u16string& name : *some)
            if (seen.insert(name).second)
                names.push_back(std::move(name));
    }
    return names;
}

const AssetSource* GameData::supplier(std::u16string_view name) const
{
    return sources_.find(name);
}

std::unique_ptr<KvpakEntry> GameData::cookedTwin(std::u16string_view name) const
{
    for (const std::shared_ptr<const AssetSource>& source : sources_.byPriority())
    {
        // Sources of other kinds are passed over even when they rank higher, so the entry may come
        // from a different source than the one supplier returns for the name.
        if (const auto* packs = dynamic_cast<const PackSetSource*>(source.get()))
        {
            if (const KvpakEntry* entry = packs->cookedTwin(name))
                return std::make_unique<KvpakEntry>(*entry);
        }
    }
    return nullptr;
}

std::u16string GameData::cookedAssetPath(std::u16string_view path)
{
    return CookedAssetPath(path);
}

std::shared_ptr<GameData> OpenGameData(std::u16string_view dataSource, std::uint64_t readBound,
                                       const PackTrust& trust)
{
    return std::make_shared<GameData>(dataSource, readBound, trust);
}

std::vector<fs::path> DataSourceFiles(std::u16string_view dataSource)
{
    if (dataSource.empty())
        return {};
    const fs::path path{std::u16string(dataSource)};
    switch (ClassifyDataSource(dataSource))
    {
    case DataSourceKind::LooseFolder:
    {
        std::vector<fs::path> files;
        std::error_code ec;
        // With an error code the iterator reports failure through ec instead of throwing
        // filesystem_error. If the folder cannot be opened, the loop body never runs and the check
        // after it throws.
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        {
            // A separate error code keeps a failed status query from ending the walk; that entry
            // is just left out.
            std::error_code statusError;
            if (fs::is_regular_file(it->status(statusError)) && !statusError)
                files.push_back(it->path());
        }
        // A listing cut short would leave files of the game data unprotected.
        if (ec)
            throw std::runtime_error("Cannot list the game data folder");
        return files;
    }
    case DataSourceKind::ArchivePair:
    {
        // replace_extension changes the path in place, hence the two copies: game.kvf gives
        // game.kvh and game.kvf.
        fs::path index = path;
        fs::path payload = path;
        return {index.replace_extension(".kvh"), payload.replace_extension(".kvf")};
    }
    case DataSourceKind::PackList:
        break;
    }
    return PackListPaths(dataSource);
}

} // namespace native
