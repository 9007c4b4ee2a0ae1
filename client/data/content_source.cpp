/*
 * Lets the world loaders address content by "/"-separated UTF-8 paths while the sources below use
 * UTF-16 names with backslashes. ContentSource passes each logical path through SplitLogical,
 * which refuses malformed ones, joins the parts into an asset name and hands that to its source.
 * Listed names take the way back through FilePathToLogicalPath. The source is either a development
 * folder, which looks at the disk on every call, or a pack opened through OpenGameData.
 */
#include "client/data/content_source.h"

#include "client/data/asset_name.h"
#include "client/data/game_data.h"
#include "client/foundation/game_text.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace native
{
namespace fs = std::filesystem;

namespace
{

// Returns views into the caller's text, which must outlive them. "world/a.txt" gives "world" and
// "a.txt".
std::vector<std::string_view> SplitLogical(std::string_view logical)
{
    const auto refuse = [&]
    { throw std::runtime_error("invalid logical content path: " + std::string(logical)); };
    // The set of forbidden characters has an explicit length of 3 because its last member is a
    // null, which would otherwise end the literal. Refusing the backslash here keeps one component
    // from turning into two in the asset name.
    if (logical.empty() || logical.front() == '/' ||
        logical.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        refuse();
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true)
    {
        // Without a further slash, find returns npos and min turns it into the end of the text.
        // For "a/b" the first round has end 1 and the second end 3, which equals the size and ends
        // the loop.
        const std::size_t end = std::min(logical.find('/', start), logical.size());
        const std::string_view part = logical.substr(start, end - start);
        // An empty part comes from a doubled or a trailing slash: after "a/" start equals the size
        // and substr gives an empty view. Dot parts are refused so that a path cannot step out of
        // its root.
        if (part.empty() || part == "." || part == "..")
            refuse();
        parts.push_back(part);
        if (end == logical.size())
            break;
        start = end + 1;
    }
    return parts;
}

// The same path as an asset name of the game data (backslash separators).
std::u16string LogicalPathToAssetName(std::string_view logical)
{
    std::u16string name;
    for (std::string_view part : SplitLogical(logical))
    {
        if (!name.empty())
            name += u'\\';
        name += Utf8ToWideText(part);
    }
    return name;
}

// A missing path is returned as a normal status for the caller to judge. Other failures throw, so
// a path that cannot be examined is not mistaken for an absent one.
fs::file_status StatusOrThrow(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && status.type() != fs::file_type::not_found)
        throw fs::filesystem_error("status", path, ec);
    return status;
}

// The same path of a source as a relative file path (one element per component) and as a
// logical path.
fs::path AssetNameToFilePath(std::u16string_view name)
{
    // Joins component by component, so the result does not depend on the platform treating a
    // backslash as a separator.
    fs::path path;
    for (std::size_t start = 0;;)
    {
        const std::size_t end = std::min(name.find(u'\\', start), name.size());
        path /= fs::path(std::u16string(name.substr(start, end - start)));
        if (end == name.size())
            break;
        start = end + 1;
    }
    return path;
}

// Used for listings and error texts, so that callers see the form they asked with: "world\a.txt"
// becomes "world/a.txt".
std::string AssetNameToLogicalPath(std::u16string_view name)
{
    return FilePathToLogicalPath(fs::path(std::u16string(name)));
}

// A development folder: every call goes to the disk, so files added or removed later are seen.
class DevFolderSource final : public AssetSource
{
  public:
    DevFolderSource(fs::path root, std::uint64_t sizeLimit) : root_(std::move(root)), sizeLimit_(sizeLimit) {}

    bool exists(std::u16string_view name) const override
    {
        // A folder of that name answers false, as a missing file does; only a failed status query
        // throws.
        return fs::is_regular_file(StatusOrThrow(root_ / AssetNameToFilePath(name)));
    }

    std::uint64_t size(std::u16string_view name) const override
    {
        const fs::path path = root_ / AssetNameToFilePath(name);
        if (!fs::is_regular_file(StatusOrThrow(path)))
            throw std::runtime_error("loose development content has no " + AssetNameToLogicalPath(name));
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec)
            throw fs::filesystem_error("file_size", path, ec);
        return size;
    }

    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        const fs::path path = root_ / AssetNameToFilePath(name);
        // The call needs this-> because the local variable hides the method of the same name. It
        // also refuses a missing file before anything is opened.
        const std::uint64_t size = this->size(name);
        // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
        // exactly the limit is accepted.
        if (size > sizeLimit_)
            throw std::runtime_error("loose development content too large: " + AssetNameToLogicalPath(name));
        std::vector<std::uint8_t> bytes(size);
        std::ifstream in(path, std::ios::binary);
        // A file that shrank after its size was taken gives a short read, which sets the stream's
        // fail state and throws instead of returning a tail of zeros. If it grew, only the first
        // size bytes are returned.
        if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            throw std::runtime_error("cannot read loose development content " + AssetNameToLogicalPath(name));
        return bytes;
    }

    // In the walk's order.
    std::vector<std::u16string> list() const override
    {
        std::vector<std::u16string> names;
        std::error_code ec;
        fs::recursive_directory_iterator it(root_, ec);
        if (ec)
            throw fs::filesystem_error("recursive_directory_iterator::recursive_directory_iterator", root_,
                                       ec);
        // The step is left out of the loop header because it is made at the end of the body, in
        // the form that reports errors through ec.
        for (; it != fs::recursive_directory_iterator();)
        {
            const fs::file_status status = it->status(ec);
            if (ec)
                throw fs::filesystem_error("directory_entry::status", it->path(), ec);
            if (fs::is_regular_file(status))
            {
                std::u16string name;
                // Rebuilds the name relative to the root with backslashes, so that it can be
                // passed back to read or exists. lexically_relative works on the path text alone
                // and does not touch the disk.
                for (const fs::path& part : it->path().lexically_relative(root_))
                {
                    if (!name.empty())
                        name += u'\\';
                    name += part.u16string();
                }
                names.push_back(std::move(name));
            }
            it.increment(ec);
            // A failed increment turns the iterator into the end iterator, so without this check
            // the loop would stop quietly and return a partial list.
            if (ec)
                throw fs::filesystem_error("recursive_directory_iterator::operator++", root_, ec);
        }
        return names;
    }

    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override
    {
        std::vector<std::u16string> found;
        // Walks the whole folder again on each call. A name is moved out only after its
        // comparison, which looks at it through a view.
        for (std::u16string& name : list())
        {
            const std::size_t slash = name.rfind(u'\\');
            if (EqualsIgnoreAsciiCase(std::u16string_view(name).substr(slash == std::u16string::npos ? 0 : slash + 1),
                                      fileName))
                found.push_back(std::move(name));
        }
        return found;
    }

    // Counts by walking the tree, so the result can change between calls and is worth keeping if
    // needed repeatedly.
    std::uint64_t entryCount() const override { return list().size(); }

  private:
    fs::path root_;
    std::uint64_t sizeLimit_;
};

} // namespace

// The kind is stored as a bare pointer, so the text must outlive the object; the openers below
// pass string literals.
ContentSource::ContentSource(std::shared_ptr<const AssetSource> source, const char* kind, std::string label,
                             std::string missing)
    : source_(std::move(source)), kind_(kind), label_(std::move(label)), missing_(std::move(missing))
{
}

bool ContentSource::exists(std::string_view logical) const
{
    return source_->exists(LogicalPathToAssetName(logical));
}

std::vector<std::uint8_t> ContentSource::read(std::string_view logical) const
{
    const std::u16string name = LogicalPathToAssetName(logical);
    // Asking first lets the refusal carry this view's own wording and the logical path instead of
    // the source's message and asset name.
    if (!source_->exists(name))
        throw std::runtime_error(missing_ + std::string(logical));
    return source_->read(name);
}

std::vector<std::string> ContentSource::list() const
{
    std::vector<std::string> paths;
    for (const std::u16string& name : source_->list())
        paths.push_back(AssetNameToLogicalPath(name));
    return paths;
}

fs::path LogicalPathToFilePath(std::string_view logical)
{
    // Components are taken as UTF-8, the same encoding FilePathToLogicalPath writes, so a
    // listed name always maps back to its file.
    fs::path path;
    for (std::string_view part : SplitLogical(logical))
        path /= fs::path(Utf8ToWideText(part));
    return path;
}

std::string FilePathToLogicalPath(const fs::path& relative)
{
    // Only separators change; the path is not checked against the rules of SplitLogical.
    std::u16string text = relative.u16string();
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return WideToUtf8(text);
}

std::shared_ptr<ContentSource> OpenLooseDevSource(const fs::path& folder, std::uint64_t sizeLimit)
{
    // A path that exists but is not a folder gets the same error as a missing one.
    if (!fs::is_directory(StatusOrThrow(folder)))
    {
        fs::path name = folder.filename();
        // A path with a trailing separator has an empty filename, so for "dev/world/" the name
        // comes from the parent path "dev/world" and is "world".
        if (name.empty())
            name = folder.parent_path().filename();
        throw std::runtime_error("loose development world folder is missing: " +
                                 WideToUtf8(name.u16string()));
    }
    // The root is made absolute so that a later change of the working directory does not move the
    // source.
    return std::make_shared<ContentSource>(std::make_shared<DevFolderSource>(fs::absolute(folder), sizeLimit),
                                           "LOOSE-DEV", WideToUtf8(fs::absolute(folder).filename().u16string()),
                                           "loose development content has no ");
}

std::shared_ptr<ContentSource> OpenPackSource(const fs::path& packPath, std::uint64_t readLimit,
                                              const PackTrust& trust)
{
    std::string label = WideToUtf8(packPath.filename().u16string());
    // Must be built before the label is moved away below. With the label "w.pak", a failed read of
    // "a/b" says "package w.pak has no entry a/b".
    std::string missing = "package " + label + " has no entry ";
    return std::make_shared<ContentSource>(OpenGameData(packPath.u16string(), readLimit, trust), "KVPAK",
                                           std::move(label), std::move(missing));
}

} // namespace native
