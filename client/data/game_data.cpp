#include "client/data/game_data.h"

#include "client/data/archive_pair.h"
#include "client/data/asset_name.h"
#include "client/data/loose_folder.h"
#include "client/data/pack.h"
#include "client/settings/client_toml.h"
#include "platform/crypto.h"

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace native
{
namespace fs = std::filesystem;

namespace
{

class LooseAssetSource final : public AssetSource
{
  public:
    LooseAssetSource(fs::path folder, std::uint64_t readBound) : folder_(std::move(folder), readBound) {}
    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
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

  private:
    LooseDataFolder folder_;
};

class ArchiveAssetSource final : public AssetSource
{
  public:
    explicit ArchiveAssetSource(std::unique_ptr<OriginalArchive> archive) : archive_(std::move(archive)) {}
    std::vector<std::uint8_t> read(std::u16string_view name) const override { return archive_->read(name); }
    bool exists(std::u16string_view name) const override
    {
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

  private:
    std::unique_ptr<OriginalArchive> archive_;
};

class PackAssetSource final : public AssetSource
{
  public:
    PackAssetSource(std::u16string_view packList, std::uint64_t readBound) : packs_(packList, readBound) {}

    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        // The lookup and the range read take their locks one after the other, never nested;
        // the digest of the whole asset is checked with no lock held.
        const KvpakEntry* entry = nullptr;
        {
            std::shared_lock lock(packs_.lock());
            entry = &packs_.entryFor(name);
        }
        std::vector<std::uint8_t> bytes;
        {
            std::lock_guard lock(packs_.readMutex());
            bytes = KvpakReadRange(packs_, *entry, 0, entry->size);
        }
        if (platform::Sha256(bytes) != entry->digest)
            RaiseAssetError("KVPAK asset digest mismatch");
        return bytes;
    }
    bool exists(std::u16string_view name) const override
    {
        std::shared_lock lock(packs_.lock());
        return packs_.cookedTwin(name) != nullptr;
    }
    std::uint64_t size(std::u16string_view name) const override
    {
        std::shared_lock lock(packs_.lock());
        return packs_.entryFor(name).size;
    }
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override
    {
        RequireSingleFileName(fileName, "KVPAK basename lookup requires one relative filename");
        if (fileName.empty())
            return {};
        std::shared_lock lock(packs_.lock());
        std::vector<std::u16string> found = packs_.findByBaseName(fileName);
        if (!found.empty())
            return found;
        const std::u16string cooked = GameData::cookedAssetPath(fileName);
        if (cooked.empty())
            return found;
        if (!cooked.ends_with(u".ntex"))
            return packs_.findByBaseName(cooked);
        found = packs_.findByBaseName(std::u16string(fileName) + u".ntex");
        for (std::u16string& name : found)
        {
            if (name.size() >= 5 &&
                EqualsIgnoreAsciiCase(std::u16string_view(name).substr(name.size() - 5), u".ntex"))
                name.resize(name.size() - 5);
        }
        return found;
    }
    std::uint64_t entryCount() const override
    {
        std::shared_lock lock(packs_.lock());
        return packs_.entryCount();
    }
    std::vector<std::u16string> list() const override
    {
        std::shared_lock lock(packs_.lock());
        return packs_.list();
    }

    const KvpakPackSet& packs() const { return packs_; }

  private:
    KvpakPackSet packs_;
};

} // namespace

GameData::GameData(std::u16string_view dataSource, std::uint64_t readBound)
{
    const fs::path path{std::u16string(dataSource)};
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::unknown)
        throw fs::filesystem_error("status", path, ec);
    if (fs::is_directory(status))
    {
        source_ = std::make_unique<LooseAssetSource>(path, readBound);
    }
    else if (IsArchivePairPath(dataSource))
    {
        source_ = std::make_unique<ArchiveAssetSource>(OpenOriginalArchive(path, readBound));
    }
    else
    {
        auto packs = std::make_unique<PackAssetSource>(dataSource, readBound);
        packs_ = &packs->packs();
        source_ = std::move(packs);
    }
}

GameData::~GameData() = default;

std::vector<std::uint8_t> GameData::read(std::u16string_view name) const
{
    return source_->read(name);
}

bool GameData::exists(std::u16string_view name) const
{
    try
    {
        return source_->exists(name);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

std::uint64_t GameData::size(std::u16string_view name) const
{
    return source_->size(name);
}

std::vector<std::u16string> GameData::findByBaseName(std::u16string_view fileName) const
{
    return source_->findByBaseName(fileName);
}

std::uint64_t GameData::entryCount() const
{
    return source_->entryCount();
}

std::vector<std::u16string> GameData::list() const
{
    return source_->list();
}

std::unique_ptr<KvpakEntry> GameData::cookedTwin(std::u16string_view name) const
{
    if (packs_ == nullptr)
        return nullptr;
    std::shared_lock lock(packs_->lock());
    const KvpakEntry* entry = packs_->cookedTwin(name);
    return entry == nullptr ? nullptr : std::make_unique<KvpakEntry>(*entry);
}

std::u16string GameData::cookedAssetPath(std::u16string_view path)
{
    static const std::array<std::pair<std::u16string_view, std::u16string_view>, 20> kModelForms = {{
        {u".3DC", u".nmesh"},    {u".3DO", u".nmesh"},   {u".ANI", u".nanim"},   {u".MLT", u".nchar"},
        {u".ITM", u".nchar"},    {u".ALT", u".nchar"},   {u".EFT", u".nvfx"},    {u".3DE", u".nvfxmesh"},
        {u".Keff", u".nvfxset"}, {u".pc", u".ncloth"},   {u".MON", u".nchar"},   {u".QMOD", u".nmesh"},
        {u".wld", u".nworld"},   {u".DG", u".ndungeon"}, {u".VANI", u".nmorph"}, {u".zon", u".nzone"},
        {u".mani", u".nmotion"}, {u".wtr", u".nwater"},  {u".env", u".nenv"},    {u".ctl", u".ncloth"},
    }};
    static const std::array<std::u16string_view, 9> kJsonFiles = {
        u"PRU.ini",          u"WorldMap.cfg",          u"Dungeon_MiniMap.cfg",   u"AutoStat_Mode.cfg",
        u"WingPosition.xml", u"ItemAddOptionData.xml", u"FunctionalPetSize.xml", u"ChaoticsquareType.xml",
        u"filter.txt"};

    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view fileName = path.substr(nameStart);
    const std::size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0)
        return {};
    const std::u16string_view extension = fileName.substr(dot);
    std::u16string_view folderName;
    if (nameStart > 0)
    {
        const std::u16string_view folders = path.substr(0, nameStart - 1);
        const std::size_t previous = folders.find_last_of(u"\\/");
        folderName = previous == std::u16string_view::npos ? folders : folders.substr(previous + 1);
    }

    const auto replaced = [&](std::u16string_view cooked)
    { return std::u16string(path.substr(0, nameStart + dot)) + std::u16string(cooked); };
    for (const auto& [original, cooked] : kModelForms)
    {
        if (EqualsIgnoreAsciiCase(extension, original))
            return replaced(cooked);
    }
    for (std::u16string_view name : kJsonFiles)
    {
        if (EqualsIgnoreAsciiCase(fileName, name))
            return replaced(u".json");
    }
    if (EqualsIgnoreAsciiCase(extension, u".txt") && EqualsIgnoreAsciiCase(folderName, u"world"))
        return replaced(u".json");
    if (EqualsIgnoreAsciiCase(extension, u".dat") && EqualsIgnoreAsciiCase(folderName, u"emblem"))
        return replaced(u".nemblem");
    for (std::u16string_view texture : {u".dds", u".tga", u".bmp", u".jpg"})
    {
        if (EqualsIgnoreAsciiCase(extension, texture))
            return replaced(u".ntex");
    }
    if (EqualsIgnoreAsciiCase(extension, u".wav"))
        return replaced(u".nsound");
    return {};
}

std::shared_ptr<GameData> OpenGameData(std::u16string_view dataSource, std::uint64_t readBound)
{
    struct Cache
    {
        std::mutex mutex;
        std::map<std::pair<std::u16string, std::uint64_t>, std::shared_ptr<GameData>> handles;
    };
    static Cache cache;

    std::u16string normal(dataSource);
    if (dataSource.find(u';') == std::u16string_view::npos)
        normal = fs::absolute(fs::path(normal)).lexically_normal().u16string();

    std::lock_guard lock(cache.mutex);
    std::shared_ptr<GameData>& handle = cache.handles[{normal, readBound}];
    if (!handle)
        handle = std::make_shared<GameData>(dataSource, readBound);
    return handle;
}

std::vector<fs::path> DataSourceFiles(std::u16string_view dataSource)
{
    if (dataSource.empty())
        return {};
    const fs::path path{std::u16string(dataSource)};
    std::error_code ec;
    if (fs::is_directory(path, ec))
    {
        std::vector<fs::path> files;
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        {
            std::error_code statusError;
            if (fs::is_regular_file(it->status(statusError)) && !statusError)
                files.push_back(it->path());
        }
        // A listing cut short would leave files of the game data unprotected.
        if (ec)
            throw std::runtime_error("Cannot list the game data folder");
        return files;
    }
    if (IsArchivePairPath(dataSource))
    {
        fs::path index = path;
        fs::path payload = path;
        return {index.replace_extension(".kvh"), payload.replace_extension(".kvf")};
    }
    return PackListPaths(dataSource);
}

} // namespace native
