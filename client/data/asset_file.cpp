/*
 * Opens regular files for reading, remembers their size and fills buffers from a given offset,
 * looping until the whole range has arrived or throwing.
 */
#include "client/data/asset_file.h"

#include "client/data/asset_name.h"

#include <limits>

namespace native
{

AssetFile AssetFile::open(const std::filesystem::path& path)
{
    AssetFile result;
    result.file_ =
        platform::File::open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!result.file_.valid())
        RaiseAssetError("Asset archive cannot open input file");
    // The handle is closed before each throw that follows a successful open.
    if (!result.file_.isRegularFile())
    {
        result.file_.close();
        RaiseAssetError("Asset archive input is not a disk file");
    }
    const auto size = result.file_.size();
    if (!size || *size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    {
        result.file_.close();
        RaiseAssetError("Asset archive cannot size input");
    }
    result.size_ = static_cast<std::int64_t>(*size);
    return result;
}

std::int64_t AssetFile::currentSize() const
{
    const auto size = file_.size();
    if (!size || *size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return -1;
    return static_cast<std::int64_t>(*size);
}

// Bounds are checked against the size taken at opening, not the present one. A request of 40 MiB
// is read as 16, 16 and 8 MiB, and a shorter result simply continues from where it ended. If a
// later piece fails, the buffer is already partly filled.
void AssetFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const
{
    const auto size = static_cast<std::uint64_t>(size_);
    if (offset > size || length > size - offset)
        RaiseAssetError("Asset archive read outside file");
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (length > 0)
    {
        const std::size_t piece = std::min(length, kAssetReadPiece);
        const auto got = file_.readAt(offset, out, piece);
        if (!got || *got == 0)
            RaiseAssetError("Asset archive truncated input");
        out += *got;
        offset += *got;
        length -= *got;
    }
}

} // namespace native
