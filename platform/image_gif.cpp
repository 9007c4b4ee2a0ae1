/*
 * Decodes the first frame of a GIF held in memory into RGBA, using giflib. DecodeGif opens the
 * data through a read callback, walks the records up to the first image descriptor and notes the
 * transparent index on the way; DecodeGifFrame then reads the rows of that frame. The result has
 * the size of the frame, not of the logical screen, and the frame's position is ignored. giflib
 * reads strictly forward, so records, extension blocks and rows must be taken in stream order.
 */
#include "platform/image.h"
#include "platform/image_checks.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

namespace platform
{
namespace
{

// Read position that giflib hands back through UserData. The offset never passes the end of bytes,
// and the object must outlive the GifFileType that points to it.
struct GifMemorySource
{
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

// giflib's input callback: copies what is left, so a short read tells giflib the file ended.
int ReadGifMemory(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* source = static_cast<GifMemorySource*>(gif->UserData);
    const std::size_t count = std::min<std::size_t>(wanted < 0 ? 0 : static_cast<std::size_t>(wanted),
                                                    source->bytes.size() - source->offset);
    std::memcpy(out, source->bytes.data() + source->offset, count);
    source->offset += count;
    return static_cast<int>(count);
}

struct GifFileGuard
{
    GifFileType* gif = nullptr;
    ~GifFileGuard()
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

[[noreturn]] void ThrowBadGif(int error)
{
    const char* text = GifErrorString(error);
    ThrowBadPicture("GIF", text != nullptr ? text : "error " + std::to_string(error));
}

// Never equal to a pixel, since giflib's pixel type is an unsigned byte.
constexpr int kGifNoTransparency = -1;

// The rows of an interlaced frame come in four passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<std::uint32_t> GifRowOrder(std::uint32_t height, bool interlaced)
{
    std::vector<std::uint32_t> order;
    order.reserve(height);
    if (!interlaced)
    {
        for (std::uint32_t row = 0; row < height; ++row)
        {
            order.push_back(row);
        }
        return order;
    }
    // For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. In a frame of
    // fewer than 5 rows the second pass adds nothing.
    constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
    constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
    {
        for (std::uint32_t row = kStart[pass]; row < height; row += kStep[pass])
        {
            order.push_back(row);
        }
    }
    return order;
}

DecodedPicture DecodeGifFrame(GifFileType* gif, int transparent, const PictureLimits& limits)
{
    const std::uint64_t decodedBytes =
        CheckPictureSize("GIF", static_cast<std::uint64_t>(gif->Image.Width),
                         static_cast<std::uint64_t>(gif->Image.Height), limits);
    const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr)
    {
        ThrowBadPicture("GIF", "the frame has no colour table");
    }
    DecodedPicture picture;
    picture.width = static_cast<std::uint32_t>(gif->Image.Width);
    picture.height = static_cast<std::uint32_t>(gif->Image.Height);
    picture.rgba.assign(static_cast<std::size_t>(decodedBytes), 0);
    std::vector<GifPixelType> line(picture.width);
    // Lines must be fetched in the order they are stored; row only says where each one lands in
    // the output.
    for (const std::uint32_t row : GifRowOrder(picture.height, gif->Image.Interlace))
    {
        if (DGifGetLine(gif, line.data(), static_cast<int>(picture.width)) == GIF_ERROR)
        {
            ThrowBadGif(gif->Error);
        }
        std::uint8_t* out = picture.rgba.data() + std::size_t{row} * picture.width * 4;
        for (const GifPixelType index : line)
        {
            // An index past the table's end has no colour; it shows as opaque black.
            if (index < map->ColorCount)
            {
                const GifColorType& colour = map->Colors[index];
                out[0] = colour.Red;
                out[1] = colour.Green;
                out[2] = colour.Blue;
            }
            // A transparent pixel keeps its table colour and only loses its alpha.
            out[3] = index == transparent ? 0 : 255;
            out += 4;
        }
    }
    return picture;
}

} // namespace

DecodedPicture DecodeGif(std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    GifMemorySource source{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGifMemory, &error);
    if (gif == nullptr)
    {
        ThrowBadGif(error);
    }
    // Declared after source, so the file is closed before the data it reads from goes away, also
    // when an exception leaves the function.
    GifFileGuard guard{gif};

    // Only the records up to the first frame are read: its graphic control extension gives the
    // transparent index, and later frames are never decoded.
    int transparent = kGifNoTransparency;
    for (;;)
    {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
        {
            ThrowBadGif(gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE)
        {
            throw PictureHasNoFrame("GIF picture has no frame");
        }
        if (type == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            {
                ThrowBadGif(gif->Error);
            }
            // block[0] is the length of the block, so byte 4 belongs to it only when that is at
            // least 4. A later control extension replaces an earlier one, and one without the flag
            // clears the index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
            {
                transparent = (block[1] & 0x01) != 0 ? block[4] : kGifNoTransparency;
            }
            // The remaining sub-blocks are drained until giflib gives null; otherwise the next
            // record type would be read from the middle of an extension.
            while (block != nullptr)
            {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                {
                    ThrowBadGif(gif->Error);
                }
            }
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
            {
                ThrowBadGif(gif->Error);
            }
            return DecodeGifFrame(gif, transparent, limits);
        }
        ThrowBadPicture("GIF", "unknown record");
    }
}

} // namespace platform
