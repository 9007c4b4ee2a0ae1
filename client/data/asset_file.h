#pragma once
// A read-only disk file with its size taken at opening and positional reads of at most
// 16 MiB at a time. The loose folder, the packs and the archive pair all read through it.

#include "platform/fs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace native
{

inline constexpr std::size_t kAssetReadPiece = 16u * 1024 * 1024;

class AssetFile
{
  public:
    AssetFile() = default;
    // Throws "Asset archive cannot open input file", "Asset archive input is not a disk file"
    // or "Asset archive cannot size input".
    static AssetFile open(const std::filesystem::path& path);

    // Fills the buffer from the offset; throws "Asset archive read outside file" or
    // "Asset archive truncated input".
    void readAt(std::uint64_t offset, void* buffer, std::size_t length) const;

    std::int64_t size() const { return size_; }
    // The size on disk now (it may have changed since opening); -1 when it cannot be taken.
    std::int64_t currentSize() const;
    bool valid() const { return file_.valid(); }

  private:
    platform::File file_;
    std::int64_t size_ = 0;
};

} // namespace native
