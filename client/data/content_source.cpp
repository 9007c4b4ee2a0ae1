#include "client/data/content_source.h"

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

std::vector<std::string_view> SplitLogical(std::string_view logical)
{
    const auto refuse = [&]
    { throw std::runtime_error("invalid logical content path: " + std::string(logical)); };
    if (logical.empty() || logical.front() == '/' ||
        logical.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        refuse();
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = std::min(logical.find('/', start), logical.size());
        const std::string_view part = logical.substr(start, end - start);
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

fs::file_status StatusOrThrow(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && status.type() != fs::file_type::not_found)
        throw fs::filesystem_error("status", path, ec);
    return status;
}

class LooseDevSource final : public ContentSource
{
  public:
    LooseDevSource(fs::path root, std::uint64_t sizeLimit) : root_(std::move(root)), sizeLimit_(sizeLimit) {}

    bool exists(std::string_view logical) const override
    {
        return fs::is_regular_file(StatusOrThrow(root_ / LogicalPathToFilePath(logical)));
    }

    std::vector<std::uint8_t> read(std::string_view logical) const override
    {
        const fs::path path = root_ / LogicalPathToFilePath(logical);
        if (!fs::is_regular_file(StatusOrThrow(path)))
            throw std::runtime_error("loose development content has no " + std::string(logical));
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec)
            throw fs::filesystem_error("file_size", path, ec);
        if (size > sizeLimit_)
            throw std::runtime_error("loose development content too large: " + std::string(logical));
        std::vector<std::uint8_t> bytes(size);
        std::ifstream in(path, std::ios::binary);
        if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            throw std::runtime_error("cannot read loose development content " + std::string(logical));
        return bytes;
    }

    std::vector<std::string> list() const override
    {
        std::vector<std::string> paths;
        std::error_code ec;
        fs::recursive_directory_iterator it(root_, ec);
        if (ec)
            throw fs::filesystem_error("recursive_directory_iterator::recursive_directory_iterator", root_,
                                       ec);
        for (; it != fs::recursive_directory_iterator();)
        {
            const fs::file_status status = it->status(ec);
            if (ec)
                throw fs::filesystem_error("directory_entry::status", it->path(), ec);
            if (fs::is_regular_file(status))
                paths.push_back(FilePathToLogicalPath(it->path().lexically_relative(root_)));
            it.increment(ec);
            if (ec)
                throw fs::filesystem_error("recursive_directory_iterator::operator++", root_, ec);
        }
        return paths;
    }

    const char* kindName() const override { return "LOOSE-DEV"; }
    std::string describe() const override { return WideToUtf8(root_.filename().u16string()); }

  private:
    fs::path root_;
    std::uint64_t sizeLimit_;
};

class PackContentSource final : public ContentSource
{
  public:
    PackContentSource(std::shared_ptr<GameData> data, std::string label)
        : data_(std::move(data)), label_(std::move(label))
    {
    }

    bool exists(std::string_view logical) const override
    {
        return data_->exists(LogicalPathToAssetName(logical));
    }

    std::vector<std::uint8_t> read(std::string_view logical) const override
    {
        const std::u16string name = LogicalPathToAssetName(logical);
        if (!data_->exists(name))
            throw std::runtime_error("package " + label_ + " has no entry " + std::string(logical));
        return data_->read(name);
    }

    std::vector<std::string> list() const override
    {
        std::vector<std::string> paths;
        for (const std::u16string& name : data_->list())
            paths.push_back(FilePathToLogicalPath(fs::path(name)));
        return paths;
    }

    const char* kindName() const override { return "KVPAK"; }
    std::string describe() const override { return label_; }

  private:
    std::shared_ptr<GameData> data_;
    std::string label_;
};

} // namespace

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
    std::u16string text = relative.u16string();
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return WideToUtf8(text);
}

std::shared_ptr<ContentSource> OpenLooseDevSource(const fs::path& folder, std::uint64_t sizeLimit)
{
    if (!fs::is_directory(StatusOrThrow(folder)))
    {
        fs::path name = folder.filename();
        if (name.empty())
            name = folder.parent_path().filename();
        throw std::runtime_error("loose development world folder is missing: " +
                                 WideToUtf8(name.u16string()));
    }
    return std::make_shared<LooseDevSource>(fs::absolute(folder), sizeLimit);
}

std::shared_ptr<ContentSource> OpenPackSource(const fs::path& packPath, std::uint64_t readLimit)
{
    std::string label = WideToUtf8(packPath.filename().u16string());
    return std::make_shared<PackContentSource>(OpenGameData(packPath.u16string(), readLimit),
                                               std::move(label));
}

} // namespace native
