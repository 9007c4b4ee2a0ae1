#pragma once
// Content sources of the converted-world loaders, addressed by logical content paths
// ("/"-separated relative UTF-8 paths): a development folder on disk ("LOOSE-DEV") or one
// KVPAK pack through a game-data handle ("KVPAK").

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;

class ContentSource
{
  public:
    virtual ~ContentSource() = default;
    virtual bool exists(std::string_view logical) const = 0;
    virtual std::vector<std::uint8_t> read(std::string_view logical) const = 0;
    virtual std::vector<std::string> list() const = 0;
    virtual const char* kindName() const = 0;
    virtual std::string describe() const = 0;
};

// Throws "invalid logical content path: " + logical for a malformed path.
std::filesystem::path LogicalPathToFilePath(std::string_view logical);
std::string FilePathToLogicalPath(const std::filesystem::path& relative);

std::shared_ptr<ContentSource> OpenLooseDevSource(const std::filesystem::path& folder,
                                                  std::uint64_t sizeLimit);
std::shared_ptr<ContentSource> OpenPackSource(const std::filesystem::path& packPath, std::uint64_t readLimit);

} // namespace native
