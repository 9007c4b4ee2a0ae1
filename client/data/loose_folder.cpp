#include "client/data/loose_folder.h"

#include "client/data/asset_file.h"
#include "client/data/asset_name.h"
#include "client/foundation/game_text.h"

#include <algorithm>
#include <system_error>

namespace native
{
namespace fs = std::filesystem;

namespace
{

std::vector<std::u16string_view> SplitAssetName(std::u16string_view name)
{
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i)
    {
        if (i == name.size() || name[i] == u'\\' || name[i] == u'/')
        {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string NameForMessage(std::u16string_view name)
{
    try
    {
        return WideToUtf8(name);
    }
    catch (const std::runtime_error&)
    {
        return "?";
    }
}

// Path order on relative names spelled with '/': element by element, so a folder's names
// come before a longer name that shares its start ("a/b" < "a-b" < "a.b").
bool PathOrder(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        if (a[i] == b[i])
            continue;
        const unsigned x = a[i] == '/' ? 0u : static_cast<unsigned char>(a[i]);
        const unsigned y = b[i] == '/' ? 0u : static_cast<unsigned char>(b[i]);
        return x < y;
    }
    return a.size() < b.size();
}

std::u16string FoldAsciiCase(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    return folded;
}

} // namespace

LooseDataFolder::LooseDataFolder(fs::path folder, std::uint64_t readBound)
    : folder_(std::move(folder)), readBound_(readBound)
{
    if (readBound < 1 || readBound > kMaxReadBound)
        RaiseAssetError("Loose data invalid read bound");
}

const LooseDataFolder::FolderEntries& LooseDataFolder::entriesOf(const fs::path& folder) const
{
    auto [at, added] = entries_.try_emplace(folder);
    if (added)
    {
        std::vector<fs::path> paths;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            paths.push_back(it->path());
        std::sort(paths.begin(), paths.end());
        for (fs::path& path : paths)
        {
            std::u16string name = path.filename().u16string();
            at->second.folded.try_emplace(FoldAsciiCase(name), path);
            at->second.exact.emplace(std::move(name), std::move(path));
        }
    }
    return at->second;
}

// Each component names the entry of its folder with its exact spelling when there is one, else
// the first entry (in name order) that equals it with ASCII case ignored, else the exact
// spelling (which then does not exist, nor anything below it).
fs::path LooseDataFolder::fullPath(std::u16string_view name) const
{
    // Validation refuses "..", "." and rooted names, so the result stays below the folder.
    ValidateAssetPath(name);
    fs::path path = folder_;
    bool absent = false;
    std::lock_guard lock(entriesMutex_);
    for (std::u16string_view part : SplitAssetName(name))
    {
        const std::u16string component(part);
        if (absent)
        {
            path /= fs::path(component);
            continue;
        }
        const FolderEntries& entries = entriesOf(path);
        if (const auto exact = entries.exact.find(component); exact != entries.exact.end())
        {
            path = exact->second;
            continue;
        }
        if (const auto folded = entries.folded.find(FoldAsciiCase(component)); folded != entries.folded.end())
        {
            path = folded->second;
            continue;
        }
        // Not there when the folder was read: there now only if it was added since.
        path /= fs::path(component);
        std::error_code ec;
        absent = !fs::exists(fs::symlink_status(path, ec));
    }
    return path;
}

std::uint64_t LooseDataFolder::size(std::u16string_view name) const
{
    const fs::path path = fullPath(name);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status))
        RaiseAssetError("Loose data file not found: " + NameForMessage(name));
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec)
        RaiseAssetError("Loose data file size unavailable: " + NameForMessage(name));
    return bytes;
}

bool LooseDataFolder::exists(std::u16string_view name) const
{
    const fs::path path = fullPath(name);
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec)) || ec)
        return false;
    [[maybe_unused]] const std::uintmax_t bytes = fs::file_size(path, ec);
    return !ec;
}

std::vector<std::uint8_t> LooseDataFolder::read(std::u16string_view name, std::uint64_t offset,
                                                std::uint64_t length, std::uint64_t size) const
{
    if (length > readBound_ || offset > size || length > size - offset)
        RaiseAssetError("Loose data requested range exceeds bounds");
    const AssetFile file = AssetFile::open(fullPath(name));
    std::vector<std::uint8_t> bytes(length);
    if (length != 0)
    {
        const std::int64_t now = file.currentSize();
        if (now < 0 || offset > static_cast<std::uint64_t>(now) ||
            length > static_cast<std::uint64_t>(now) - offset)
            RaiseAssetError("Asset archive read outside file");
        file.readAt(offset, bytes.data(), length);
    }
    return bytes;
}

const std::vector<std::u16string>& LooseDataFolder::listing() const
{
    std::call_once(listingOnce_,
                   [this]
                   {
                       // The names are kept as the iterator spells them below the folder and
                       // sorted as paths compare, folder by folder, with no stat of a file whose
                       // kind the folder's own entry already gives: a start lists every file of
                       // the data folder before its first frame.
                       std::vector<std::string> files;
                       const std::string& base = folder_.native();
                       std::error_code ec;
                       fs::recursive_directory_iterator it(folder_, ec);
                       for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                       {
                           std::error_code statusError;
                           if (!it->is_regular_file(statusError) || statusError)
                               continue;
                           const std::string& full = it->path().native();
                           if (full.size() > base.size() && full.compare(0, base.size(), base) == 0)
                           {
                               const std::size_t from =
                                   full[base.size()] == '/' ? base.size() + 1 : base.size();
                               files.push_back(full.substr(from));
                           }
                           else
                               files.push_back(it->path().lexically_relative(folder_).native());
                       }
                       std::sort(files.begin(), files.end(), PathOrder);
                       listing_.reserve(files.size());
                       for (const std::string& file : files)
                       {
                           std::u16string name = fs::path(file).generic_u16string();
                           std::replace(name.begin(), name.end(), u'/', u'\\');
                           const std::size_t slash = name.rfind(u'\\');
                           baseNames_[FoldAsciiCase(slash == std::u16string::npos
                                                        ? std::u16string_view(name)
                                                        : std::u16string_view(name).substr(slash + 1))]
                               .push_back(listing_.size());
                           listing_.push_back(std::move(name));
                       }
                   });
    return listing_;
}

std::vector<std::u16string> LooseDataFolder::namesInFolder(std::u16string_view folder) const
{
    const fs::path path = fullPath(folder);
    std::vector<std::u16string> names;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().u16string());
    return names;
}

std::vector<std::u16string> LooseDataFolder::findByBaseName(std::u16string_view fileName) const
{
    RequireSingleFileName(fileName, "Loose data basename lookup requires one relative filename");
    std::vector<std::u16string> found;
    if (fileName.empty())
        return found;
    const std::vector<std::u16string>& names = listing();
    if (const auto it = baseNames_.find(FoldAsciiCase(fileName)); it != baseNames_.end())
        for (const std::size_t at : it->second)
            found.push_back(names[at]);
    return found;
}

} // namespace native
