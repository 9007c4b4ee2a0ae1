/*
 * Builds the paths of part files and dye masks, finds which colours a mask uses, and reads entity
 * files against a byte budget. The path helpers work on text alone; ReadEntityAsset joins its path
 * with one of them and takes the bytes from GameData. The running count belongs to the caller, so
 * the reads of one model must share one counter for the budget to bound the whole model.
 */
#include "client/world/character_parts.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/net/frames.h"

#include <stdexcept>

namespace native
{

std::u16string JoinGamePath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path(folder);
    // An empty folder gets no separator, so "" and "a.dds" join to "a.dds", not to a path with a
    // leading backslash.
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/')
        path += u'\\';
    path += name;
    return path;
}

std::u16string DyeTexturePath(std::u16string_view path)
{
    // The file name begins after the last separator or drive colon.
    const std::size_t cut = path.find_last_of(u"\\/:");
    const std::size_t nameStart = cut == std::u16string_view::npos ? 0 : cut + 1;
    const std::u16string_view name = path.substr(nameStart);
    std::u16string_view stem = name;
    if (name != u"." && name != u"..")
    {
        // Only the last dot ends the stem: "DDS\skin.v2.dds" becomes "DDS\skin.v2_dye.dds".
        const std::size_t dot = name.find_last_of(u'.');
        // A name that is all extension (".dds") keeps it as its stem, as file systems do.
        if (dot != std::u16string_view::npos && dot > 0)
            stem = name.substr(0, dot);
    }
    std::u16string result(path.substr(0, nameStart));
    result += stem;
    result += u"_dye.dds";
    return result;
}

std::uint8_t DyeChannelMask(const TextureImage& image)
{
    // Bit 0 is the red channel, bit 1 green, bit 2 blue. A B8G8R8A8 mask keeps red in byte 2;
    // our decoder hands uncompressed masks over as R8G8B8A8, red in byte 0, which means the same.
    const bool bgra = image.format == platform::gpu::Format::B8G8R8A8Unorm;
    const bool rgba = image.format == platform::gpu::Format::R8G8B8A8Unorm;
    const std::uint64_t needed = std::uint64_t{image.base.rowBytes} * image.base.rowCount;
    if ((!bgra && !rgba) || image.base.bytes.size() < needed)
        return 7;
    // redBit is what byte 0 sets and blueBit what byte 2 sets. In B8G8R8A8 byte 0 holds blue, so
    // there redBit is 4, the blue bit of the result.
    const std::uint8_t redBit = bgra ? 4 : 1;
    const std::uint8_t blueBit = bgra ? 1 : 4;
    std::uint8_t mask = 0;
    const std::vector<std::uint8_t>& pixels = image.base.bytes;
    for (std::uint32_t row = 0; row < image.base.rowCount && mask != 7; ++row)
    {
        const std::size_t first = std::size_t{row} * image.base.rowBytes;
        // The second bound keeps all four bytes of a pixel inside its row when rowBytes is less
        // than width x 4.
        for (std::uint32_t x = 0; x < image.width && (std::size_t{x} + 1) * 4 <= image.base.rowBytes; ++x)
        {
            const std::uint8_t* pixel = pixels.data() + first + std::size_t{x} * 4;
            mask |= static_cast<std::uint8_t>((pixel[0] != 0 ? redBit : 0) | (pixel[1] != 0 ? 2 : 0) |
                                              (pixel[2] != 0 ? blueBit : 0));
        }
    }
    return mask;
}

std::vector<std::uint8_t> ReadEntityAsset(const GameData& data, std::u16string_view folder,
                                          std::u16string_view subFolder, std::string_view name,
                                          std::uint64_t& byteCounter)
{
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string_view::npos)
        throw std::runtime_error("Entity model reference must be a nonempty basename");
    const std::u16string path = JoinGamePath(JoinGamePath(folder, subFolder), GameTextToWide(name));
    std::vector<std::uint8_t> bytes;
    try
    {
        bytes = data.read(path);
    }
    catch (const std::runtime_error& failure)
    {
        throw std::runtime_error("Entity asset " + WideToUtf8(path) + ": " + failure.what());
    }
    // Compares with the room left, so no sum can wrap; the min makes that room 0 if the counter is
    // already past the budget. With 4 bytes left, a 4-byte file fits and a 5-byte file throws.
    if (kEntityModelByteBudget - std::min(byteCounter, kEntityModelByteBudget) < bytes.size())
    {
        WipeBytes(bytes);
        throw std::runtime_error("Entity model exceeds 64 MiB CPU budget");
    }
    byteCounter += bytes.size();
    return bytes;
}

WipedAssetBytes::~WipedAssetBytes()
{
    // Runs before the member vector frees its storage, while the bytes can still be overwritten.
    WipeBytes(bytes_);
}

} // namespace native
