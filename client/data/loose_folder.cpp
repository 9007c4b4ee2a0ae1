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

char16_t FoldAsciiChar(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

std::u16string_view BaseNameOf(std::u16string_view name)
{
    const std::size_t slash = name.rfind(u'\\');
    return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

// Orders names as their ASCII case folded spellings compare: negative, zero or positive.
int CompareFoldedAscii(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const char16_t x = FoldAsciiChar(a[i]), y = FoldAsciiChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::u16string FoldAsciiCase(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    return folded;
}

// A relative name as the listing keeps it: UTF-16, with '\\' between its elements. An ASCII name,
// as nearly every data file's is, is widened byte by byte; any other goes through the path's own
// conversion, which refuses what is not UTF-8.
std::u16string ListingName(const std::string& relative)
{
    if (std::all_of(relative.begin(), relative.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    {
        std::u16string name(relative.size(), u'\0');
        for (std::size_t i = 0; i < relative.size(); ++i)
            name[i] = relative[i] == '/' ? u'\\' : static_cast<char16_t>(relative[i]);
        return name;
    }
    std::u16string name = fs::path(relative).generic_u16string();
    std::replace(name.begin(), name.end(), u'/', u'\\');
    return name;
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
        std::vector<fs::path> names;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename());
        std::sort(names.begin(), names.end());
        for (fs::path& entry : names)
        {
            std::u16string name = entry.u16string();
            at->second.folded.try_emplace(FoldAsciiCase(name), entry.native());
            at->second.exact.emplace(std::move(name), entry.native());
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
            path /= exact->second;
            continue;
        }
        if (const auto folded = entries.folded.find(FoldAsciiCase(component)); folded != entries.folded.end())
        {
            path /= folded->second;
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
                           listing_.push_back(ListingName(file));
                       // Each name's base name is found once, not at each of the sort's
                       // comparisons.
                       std::vector<std::u16string_view> baseNames;
                       baseNames.reserve(listing_.size());
                       for (const std::u16string& name : listing_)
                           baseNames.push_back(BaseNameOf(name));
                       byBaseName_.resize(listing_.size());
                       for (std::size_t at = 0; at < byBaseName_.size(); ++at)
                           byBaseName_[at] = static_cast<std::uint32_t>(at);
                       std::sort(byBaseName_.begin(), byBaseName_.end(),
                                 [&baseNames](std::uint32_t a, std::uint32_t b)
                                 {
                                     const int order = CompareFoldedAscii(baseNames[a], baseNames[b]);
                                     return order != 0 ? order < 0 : a < b;
                                 });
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
    const auto first = std::lower_bound(byBaseName_.begin(), byBaseName_.end(), fileName,
                                        [&](std::uint32_t at, std::u16string_view wanted)
                                        { return CompareFoldedAscii(BaseNameOf(names[at]), wanted) < 0; });
    const auto last = std::upper_bound(first, byBaseName_.end(), fileName,
                                       [&](std::u16string_view wanted, std::uint32_t at)
                                       { return CompareFoldedAscii(wanted, BaseNameOf(names[at])) < 0; });
    for (auto at = first; at != last; ++at)
        found.push_back(names[*at]);
    return found;
}

} // namespace native
