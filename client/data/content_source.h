#pragma once
// Content of the converted-world loaders, addressed by logical content paths ("/"-separated
// relative UTF-8 paths) over any game-data source: a development folder on disk
// ("LOOSE-DEV") or one KVPAK pack through a game-data handle ("KVPAK").

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class AssetSource;
struct PackTrust;

// A logical-path view of one source. Immutable; several threads may use it at once.
class ContentSource
{
  public:
    // `missing` starts the refusal of a read of a path the source lacks (the path follows).
    ContentSource(std::shared_ptr<const AssetSource> source, const char* kind, std::string label,
                  std::string missing);

    // An invalid logical path raises its error rather than answering false.
    bool exists(std::string_view logical) const;
    std::vector<std::uint8_t> read(std::string_view logical) const;
    std::vector<std::string> list() const;
    const char* kindName() const { return kind_; }
    const std::string& describe() const { return label_; }

  private:
    std::shared_ptr<const AssetSource> source_;
    const char* kind_;
    std::string label_;
    std::string missing_;
};

// Throws "invalid logical content path: " + logical for a malformed path.
std::filesystem::path LogicalPathToFilePath(std::string_view logical);
std::string FilePathToLogicalPath(const std::filesystem::path& relative);

std::shared_ptr<ContentSource> OpenLooseDevSource(const std::filesystem::path& folder,
                                                  std::uint64_t sizeLimit);
// The pack is proven against the trust.
std::shared_ptr<ContentSource> OpenPackSource(const std::filesystem::path& packPath, std::uint64_t readLimit,
                                              const PackTrust& trust);

} // namespace native
