/*
 * Turns the bytes of picture files into TextureImage values and throws std::runtime_error when the
 * input is malformed or over budget. DecodeLoginTexture picks a decoder from the leading bytes and
 * the caller's hint, while DecodeInterfaceImage takes compiled textures itself and hands the rest
 * to the platform decoder. The DDS, TGA and bitmap decoders read their header through FieldCursor,
 * check layout and size, prove that the pixel data is present, and only then copy it through raw
 * pointers. That order matters, because the copy loops do no bounds checks of their own.
 * Block-compressed DDS levels stay compressed; the other DDS, TGA and bitmap pixels become RGBA,
 * four bytes each.
 */
#include "client/world/texture_decode.h"

#include "client/world/compiled_texture.h"
#include "client/world/texture_operations.h"
#include "platform/image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using platform::gpu::Format;

// The first two bytes, AB and 'N', keep this magic from matching the DDS, bitmap or TGA tests in
// DecodeLoginTexture.
constexpr std::uint8_t kCompiledMagic[8] = {0xAB, 'N', 'T', 'E', 'X', 0xBB, 0x0D, 0x0A};

// The offset reported is where the failed read or pixel run starts, not where the file ends.
[[noreturn]] void TextureDecodeThrowTruncated(std::size_t offset)
{
    throw std::runtime_error("Truncated login asset at " + std::to_string(offset));
}

// Little-endian fields of a file, each checked against the end before it is read; a missing
// field names its own offset.
class FieldCursor
{
  public:
    // The cursor borrows the bytes, so the caller's buffer must outlive it.
    explicit FieldCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void need(std::size_t offset, std::size_t count) const
    {
        // Comparing the remainder instead of offset + count avoids a wrapped sum. In a 12-byte
        // file, need(10, 4) finds 2 bytes left and throws, and the first test keeps the
        // subtraction from going below zero.
        if (offset > bytes_.size() || bytes_.size() - offset < count)
        {
            TextureDecodeThrowTruncated(offset);
        }
    }
    std::uint8_t u8(std::size_t offset) const
    {
        need(offset, 1);
        return bytes_[offset];
    }
    std::uint16_t u16(std::size_t offset) const
    {
        need(offset, 2);
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::uint32_t u32(std::size_t offset) const
    {
        need(offset, 4);
        // Each byte is widened to unsigned before shifting; as a promoted int, a high byte of 0x80
        // or more would be shifted into the sign bit.
        return std::uint32_t{bytes_[offset]} | std::uint32_t{bytes_[offset + 1]} << 8 |
               std::uint32_t{bytes_[offset + 2]} << 16 | std::uint32_t{bytes_[offset + 3]} << 24;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// The 64-bit parameters keep the product from overflowing. The pixel cap is tighter than the two
// side caps together: 8192 x 8192 is exactly 67108864 and passes, while 16384 x 16384 is refused.
void CheckLoginDimensions(std::uint64_t width, std::uint64_t height)
{
    if (width < 1 || width > kLoginTextureMaxSide || height < 1 || height > kLoginTextureMaxSide ||
        width * height > kLoginTextureMaxPixels)
    {
        throw std::runtime_error("Login texture dimension budget exceeded");
    }
}

void CheckLoginSourceSize(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kLoginAssetMaxBytes)
    {
        throw std::runtime_error("Login asset exceeds 64 MiB");
    }
}

// One colour channel of an uncompressed DDS: the mask moved down to bit 0, its shift, and the
// 8-bit value of every channel value (a mask is at most eight bits wide).
struct Channel
{
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    std::array<std::uint8_t, 256> scaled{};

    // A channel with no mask reads as 255, which makes a DDS without alpha opaque. Masking after
    // the shift keeps the index inside the table.
    std::uint8_t expand(std::uint32_t value) const { return mask == 0 ? 255 : scaled[(value >> shift) & mask]; }
};

// Builds the lookup table for one mask. For 0xF8 the shift is 3 and the moved mask is 31, so a
// stored 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
Channel MakeChannel(std::uint32_t mask)
{
    if (mask == 0)
    {
        return {};
    }
    const auto shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    const std::uint32_t down = mask >> shift;
    // Adding one to an unbroken run of ones clears all of them, so a nonzero AND means the mask
    // has a gap. The width limit keeps every index within the 256 entries of the table.
    if ((down & (down + 1)) != 0 || std::popcount(down) > 8)
    {
        throw std::runtime_error("Unsupported DDS channel width");
    }
    Channel channel;
    channel.mask = down;
    channel.shift = shift;
    for (std::uint32_t v = 0; v <= down; ++v)
    {
        channel.scaled[v] = static_cast<std::uint8_t>(v * 255 / down);
    }
    return channel;
}

// Reads the header in file order, so a short file is reported at its first missing field, then
// settles on a block format or channel masks and walks the mip levels from largest to smallest.
TextureImage DecodeDds(std::span<const std::uint8_t> bytes)
{
    const FieldCursor file(bytes);
    // The signature comparison reads four bytes directly, without the cursor, so they must exist
    // first.
    if (bytes.size() <= 3)
    {
        TextureDecodeThrowTruncated(0);
    }
    if (std::memcmp(bytes.data(), "DDS ", 4) != 0 || file.u32(4) != 124)
    {
        throw std::runtime_error("Invalid login DDS signature");
    }
    const std::uint32_t flags = file.u32(8);
    const std::uint32_t height = file.u32(12);
    const std::uint32_t width = file.u32(16);
    const std::uint32_t pitch = file.u32(20);
    const std::uint32_t depth = file.u32(24);
    std::uint32_t mipCount = file.u32(28);
    // These 44 bytes carry nothing the decoder uses, but they must be present.
    file.need(32, 44);
    CheckLoginDimensions(width, height);

    if (file.u32(76) != 32)
    {
        throw std::runtime_error("Invalid DDS pixel header");
    }
    const std::uint32_t pixelFlags = file.u32(80);
    const std::uint32_t fourCc = file.u32(84);
    const std::uint32_t bitCount = file.u32(88);
    const std::uint32_t masks[4] = {file.u32(92), file.u32(96), file.u32(100), file.u32(104)};
    // The value is dropped; the call remains for its bounds check.
    file.u32(108); // caps
    const std::uint32_t caps2 = file.u32(112);
    // After this the file is known to hold at least 128 bytes, so the first "bytes.size() -
    // offset" below cannot wrap.
    file.need(116, 12);

    // The volume bit alone is tolerated when the depth is 0 or 1, since such a file still holds a
    // single flat picture. Any other caps2 bit is refused.
    if (depth > 1 || (caps2 & ~0x00200000u) != 0)
    {
        throw std::runtime_error("Login DDS cube/volume layout unsupported");
    }

    TextureImage image;
    image.width = width;
    image.height = height;
    // Stays 0 for uncompressed pixels, and the level loop uses that to choose its branch.
    std::uint32_t blockBytes = 0;
    Channel channels[4];
    if ((pixelFlags & 0x4) != 0)
    {
        // Packs four characters in the same little-endian order as FieldCursor::u32, so the two
        // values compare directly.
        const auto code = [](const char* text) {
            return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
                   std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
        };
        if (fourCc == code("DXT1"))
        {
            image.format = Format::BC1Unorm;
            blockBytes = 8;
        }
        else if (fourCc == code("DXT2") || fourCc == code("DXT3"))
        {
            // DXT2 and DXT3 share one block layout, so both map to BC2.
            image.format = Format::BC2Unorm;
            blockBytes = 16;
        }
        else if (fourCc == code("DXT5"))
        {
            image.format = Format::BC3Unorm;
            blockBytes = 16;
        }
        else
        {
            throw std::runtime_error("Unsupported login DDS codec");
        }
    }
    else
    {
        if ((pixelFlags & 0x40) == 0 || (bitCount != 24 && bitCount != 32))
        {
            throw std::runtime_error("Unsupported login DDS RGB layout");
        }
        // Red, green and blue must each have a mask; alpha may be zero, and a zero mask overlaps
        // nothing in the pair test below.
        bool valid = masks[0] != 0 && masks[1] != 0 && masks[2] != 0;
        for (int a = 0; a < 4 && valid; ++a)
        {
            // A 24-bit pixel fills only the low 24 bits of the value, so a higher mask bit would
            // select data that is never loaded.
            if (bitCount == 24 && masks[a] > 0xFFFFFFu)
            {
                valid = false;
            }
            for (int b = a + 1; b < 4; ++b)
            {
                if ((masks[a] & masks[b]) != 0)
                {
                    valid = false;
                }
            }
        }
        if (!valid)
        {
            throw std::runtime_error("Invalid DDS channel masks");
        }
        for (int c = 0; c < 4; ++c)
        {
            channels[c] = MakeChannel(masks[c]);
        }
        image.format = Format::R8G8B8A8Unorm;
    }

    // A count of zero still means that the base level is there.
    if (mipCount == 0)
    {
        mipCount = 1;
    }
    const std::uint32_t largest = std::max(width, height);
    // The limit is the full chain down to 1 x 1: for a longest side of 1024, bit_width is 11, so
    // at most 11 levels are accepted.
    if (mipCount > 1u + static_cast<std::uint32_t>(std::bit_width(largest) - 1))
    {
        throw std::runtime_error("Invalid DDS mip count");
    }

    // Pixel data follows the 4-byte signature and the 124-byte header.
    std::size_t offset = 128;
    std::uint32_t w = width;
    std::uint32_t h = height;
    const std::uint32_t pixelBytes = bitCount / 8;
    for (std::uint32_t level = 0; level < mipCount; ++level)
    {
        TextureMip mip;
        if (blockBytes != 0)
        {
            // Partial blocks are stored whole, so sizes round up: a BC1 level 6 pixels wide takes
            // (6 + 3) / 4 = 2 blocks, or 16 bytes a row, and a 1 x 1 level still takes one block.
            const std::uint64_t rowBytes = std::uint64_t{blockBytes} * ((w + 3) / 4);
            const std::uint64_t rows = (h + 3) / 4;
            // The offset grows only by sizes that passed this check, so it never exceeds the file
            // size and the subtraction stays valid on each level.
            if (bytes.size() - offset < rowBytes * rows)
            {
                TextureDecodeThrowTruncated(offset);
            }
            mip.rowBytes = static_cast<std::uint32_t>(rowBytes);
            mip.rowCount = static_cast<std::uint32_t>(rows);
            mip.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(offset + rowBytes * rows));
            offset += rowBytes * rows;
        }
        else
        {
            const std::uint64_t rowBytes = std::uint64_t{w} * pixelBytes;
            // Rows are read with no gap between them, so a declared pitch must equal the packed
            // size. A 24-bit row of 3 pixels is 9 bytes; a pitch of 12 is refused. The field is
            // checked only when its flag is set, and only against the base level.
            if (level == 0 && (flags & 0x8) != 0 && rowBytes != pitch)
            {
                throw std::runtime_error("Unsupported DDS padded row layout");
            }
            const std::uint64_t size = rowBytes * h;
            if (bytes.size() - offset < size)
            {
                TextureDecodeThrowTruncated(offset);
            }
            mip.rowBytes = w * 4;
            mip.rowCount = h;
            mip.bytes.resize(std::size_t{w} * 4 * h);
            const std::uint8_t* source = bytes.data() + offset;
            std::uint8_t* out = mip.bytes.data();
            const std::uint64_t pixels = std::uint64_t{w} * h;
            for (std::uint64_t i = 0; i < pixels; ++i, source += pixelBytes, out += 4)
            {
                // Assembles the pixel as a little-endian number, the form the channel masks refer
                // to.
                std::uint32_t value = source[0] | std::uint32_t{source[1]} << 8 | std::uint32_t{source[2]} << 16;
                if (pixelBytes == 4)
                {
                    value |= std::uint32_t{source[3]} << 24;
                }
                out[0] = channels[0].expand(value);
                out[1] = channels[1].expand(value);
                out[2] = channels[2].expand(value);
                out[3] = channels[3].expand(value);
            }
            offset += size;
        }
        // The base level is kept apart, so mips[0] holds level 1, the first halved size.
        if (level == 0)
        {
            image.base = std::move(mip);
        }
        else
        {
            image.mips.push_back(std::move(mip));
        }
        // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return image;
}

// Works in two passes: the first proves that the data covers the picture exactly, and the second
// writes pixels relying on that proof.
TextureImage DecodeTga(std::span<const std::uint8_t> bytes)
{
    const FieldCursor file(bytes);
    const std::uint8_t idLength = file.u8(0);
    const std::uint8_t mapType = file.u8(1);
    const std::uint8_t imageType = file.u8(2);
    file.need(3, 9);
    const std::uint16_t width = file.u16(12);
    const std::uint16_t height = file.u16(14);
    const std::uint8_t depth = file.u8(16);
    // Bits 0x20 and 0x10 give the row and column direction. The layout test refuses values above
    // 63, which set either of the top two bits; the low four bits are accepted and not used.
    const std::uint8_t descriptor = file.u8(17);
    // The layout comes first: a DDS read as TGA (its height's high half is 0) must be refused
    // as an unsupported layout, not as a size.
    if (mapType != 0 || (imageType != 2 && imageType != 10) || (depth != 24 && depth != 32) || descriptor > 63)
    {
        throw std::runtime_error("Unsupported login TGA layout");
    }
    CheckLoginDimensions(width, height);
    // The identification field is skipped but must be present; this also guarantees that start
    // does not pass the end of the file.
    file.need(18, idLength);

    const std::size_t pixelBytes = depth / 8;
    const bool topFirst = (descriptor & 0x20) != 0;
    const bool rightFirst = (descriptor & 0x10) != 0;
    const std::uint64_t total = std::uint64_t{width} * height;
    const std::size_t start = 18u + idLength;

    // The pixel data is walked once without writing before the picture's memory is taken: a
    // few damaged bytes can claim a picture of a quarter of a gigabyte, and must be refused
    // before that is allocated and cleared. The walk throws what the decoding would.
    if (imageType == 2)
    {
        if ((bytes.size() - start) / pixelBytes < total)
        {
            TextureDecodeThrowTruncated(start);
        }
    }
    else
    {
        std::uint64_t covered = 0;
        std::size_t offset = start;
        while (covered < total)
        {
            const std::uint8_t header = file.u8(offset);
            // The low seven bits hold the count less one, and the top bit marks a run. With 24-bit
            // pixels, 0x83 is a run of 4 pixels in 1 + 3 bytes, while 0x03 is 4 literal pixels in
            // 1 + 12 bytes.
            const std::uint32_t count = (header & 0x7Fu) + 1;
            // A packet may cross the end of a row but not the end of the picture. This keeps
            // covered at or below total, and since count is at least 1 the loop always advances.
            if (count > total - covered)
            {
                throw std::runtime_error("Overrunning login TGA packet");
            }
            const std::size_t data = offset + 1;
            const std::size_t length = (header & 0x80) != 0 ? pixelBytes : pixelBytes * count;
            file.need(data, length);
            offset = data + length;
            covered += count;
        }
    }

    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = Format::R8G8B8A8Unorm;
    image.base.rowBytes = std::uint32_t{width} * 4;
    image.base.rowCount = height;
    image.base.bytes.resize(std::size_t{width} * height * 4);

    std::uint64_t next = 0;
    // Places the next pixel in file order, flipping as the descriptor asks. In a 4 x 3 picture
    // stored bottom row first, pixel 1 has row 0 and column 1, moves to row 2, and lands at byte
    // (2 * 4 + 1) * 4 = 36.
    const auto put = [&](const std::uint8_t* pixel) {
        std::uint32_t row = static_cast<std::uint32_t>(next / width);
        std::uint32_t column = static_cast<std::uint32_t>(next % width);
        if (!topFirst)
        {
            row = height - 1u - row;
        }
        if (rightFirst)
        {
            column = width - 1u - column;
        }
        std::uint8_t* out = &image.base.bytes[(std::size_t{row} * width + column) * 4];
        // TGA stores blue first, so red and blue change places; 24-bit pixels get an opaque alpha.
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        out[3] = pixelBytes == 4 ? pixel[3] : 255;
        ++next;
    };

    std::size_t offset = start;
    if (imageType == 2)
    {
        for (std::uint64_t i = 0; i < total; ++i, offset += pixelBytes)
        {
            put(bytes.data() + offset);
        }
        return image;
    }
    // The put calls advance next, which ends the loop. Headers are read unchecked because the
    // first pass visited the same packets, so both passes must step through them identically.
    while (next < total)
    {
        const std::uint8_t header = bytes[offset];
        const std::uint32_t count = (header & 0x7Fu) + 1;
        const std::size_t data = offset + 1;
        if ((header & 0x80) != 0)
        {
            for (std::uint32_t i = 0; i < count; ++i)
            {
                put(bytes.data() + data);
            }
            offset = data + pixelBytes;
        }
        else
        {
            for (std::uint32_t i = 0; i < count; ++i)
            {
                put(bytes.data() + data + i * pixelBytes);
            }
            offset = data + pixelBytes * count;
        }
    }
    return image;
}

struct BitmapHeader
{
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    // The sign carries the row order: positive means that the bottom row is stored first.
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
};

BitmapHeader ReadBitmapHeader(std::span<const std::uint8_t> bytes)
{
    // Anything shorter than 10 bytes is reported at offset 0; longer files fail in the cursor at
    // the field they lack.
    if (bytes.size() < 10)
    {
        TextureDecodeThrowTruncated(0);
    }
    const FieldCursor file(bytes);
    BitmapHeader header;
    header.dataOffset = file.u32(10);
    header.headerSize = file.u32(14);
    header.width = static_cast<std::int32_t>(file.u32(18));
    header.height = static_cast<std::int32_t>(file.u32(22));
    header.planes = file.u16(26);
    header.bitCount = file.u16(28);
    header.compression = file.u32(30);
    return header;
}

[[noreturn]] void ThrowInterfaceDecode(std::int32_t hresult)
{
    // The code is printed as a signed decimal, so 0x80004005 appears as -2147467259.
    throw std::runtime_error("Cannot decode original interface image; HRESULT=" + std::to_string(hresult));
}

} // namespace

bool IsCompiledTexture(std::span<const std::uint8_t> bytes)
{
    // Requires at least 12 bytes, so the 8-byte comparison stays in range and four or more bytes
    // follow the magic.
    return bytes.size() > 11 && std::memcmp(bytes.data(), kCompiledMagic, sizeof kCompiledMagic) == 0;
}

// The compiled magic wins whatever the hint says. Without the DDS hint, anything but a bitmap goes
// to the TGA decoder; with it, bytes that look like none of the known kinds go to DecodeDds, which
// rejects them.
TextureImage DecodeLoginTexture(std::span<const std::uint8_t> bytes, bool ddsExpected)
{
    if (IsCompiledTexture(bytes))
    {
        return DecodeCompiledTexture(bytes);
    }
    const bool dds = bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0;
    const bool bitmap = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    // This TGA kind has no leading signature, so it is recognised by the same map type and image
    // types that DecodeTga accepts.
    const bool tga = bytes.size() >= 3 && bytes[1] == 0 && (bytes[2] == 2 || bytes[2] == 10);
    if (!ddsExpected || (!dds && (bitmap || tga)))
    {
        if (bitmap)
        {
            return DecodeBitmapTexture(bytes);
        }
        // DecodeBitmapTexture checks the source size itself, so only the TGA and DDS paths need it
        // here.
        CheckLoginSourceSize(bytes);
        return DecodeTga(bytes);
    }
    CheckLoginSourceSize(bytes);
    return DecodeDds(bytes);
}

TextureImage DecodeBitmapTexture(std::span<const std::uint8_t> bytes)
{
    CheckLoginSourceSize(bytes);
    const BitmapHeader header = ReadBitmapHeader(bytes);
    if (header.headerSize < 40 || header.planes != 1 || header.compression != 0 ||
        (header.bitCount != 24 && header.bitCount != 32))
    {
        throw std::runtime_error("Unsupported bitmap texture layout");
    }
    // Widened before negation, because the lowest 32-bit height, -2147483648, has no positive
    // 32-bit counterpart.
    const std::int64_t height = header.height < 0 ? -std::int64_t{header.height} : header.height;
    if (header.width < 1 || header.width > kBitmapTextureMaxSide || height == 0 || height > kBitmapTextureMaxSide)
    {
        throw std::runtime_error("Bitmap texture dimension budget exceeded");
    }
    const auto width = static_cast<std::uint32_t>(header.width);
    const auto rows = static_cast<std::uint32_t>(height);
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and
    // occupy 16. With a width of at least 1 the result is never zero, so the division below is
    // valid.
    const std::uint64_t rowBytes = (std::uint64_t{width} * header.bitCount / 8 + 3) & ~std::uint64_t{3};
    if (header.dataOffset > bytes.size() || (bytes.size() - header.dataOffset) / rowBytes < rows)
    {
        throw std::runtime_error("Truncated bitmap texture");
    }

    TextureImage image;
    image.width = width;
    image.height = rows;
    image.format = Format::R8G8B8A8Unorm;
    image.base.rowBytes = width * 4;
    image.base.rowCount = rows;
    image.base.bytes.resize(std::size_t{width} * 4 * rows);
    const std::size_t pixelBytes = header.bitCount / 8;
    const bool bottomFirst = header.height > 0;
    for (std::uint32_t fileRow = 0; fileRow < rows; ++fileRow)
    {
        const std::uint8_t* source = bytes.data() + header.dataOffset + fileRow * rowBytes;
        // With 3 rows stored bottom first, file row 0 goes to output row 2.
        const std::uint32_t row = bottomFirst ? rows - 1 - fileRow : fileRow;
        std::uint8_t* out = image.base.bytes.data() + std::size_t{row} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, source += pixelBytes, out += 4)
        {
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            // The fourth byte of a 32-bit pixel is ignored, so the result is opaque at either
            // depth.
            out[3] = 255;
        }
    }
    return image;
}

TextureImage DecodeInterfaceImage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > kInterfaceImageMaxSourceBytes)
    {
        throw std::runtime_error("Invalid interface image source size");
    }
    if (IsCompiledTexture(bytes))
    {
        // The interface draws one level of RGBA pixels: a block-compressed picture's base level
        // is decoded.
        return MoveTextureImage(DecodeCompiledTexture(bytes));
    }
    // Every picture format the platform's image decoder reads; the size is checked against the
    // budget from the header, before any pixel is decoded.
    platform::DecodedPicture picture;
    // Turns the platform's picture exceptions into std::runtime_error, so callers handle these
    // failures like those of the other decoders.
    try
    {
        picture = platform::DecodePicture(
            bytes, {kInterfaceImageMaxSide, kInterfaceImageMaxSide, kInterfaceImageMaxDecodedBytes});
    }
    catch (const platform::PictureTooLarge&)
    {
        throw std::runtime_error("Interface artwork exceeds decoded image budget");
    }
    catch (const platform::PictureHasNoFrame&)
    {
        throw std::runtime_error("Interface image has no frame");
    }
    catch (const platform::PictureDecodeError& error)
    {
        ThrowInterfaceDecode(error.hresult());
    }
    TextureImage image;
    image.format = Format::R8G8B8A8Unorm;
    image.width = picture.width;
    image.height = picture.height;
    // The platform's pixels are taken over unchanged as packed RGBA rows. The side limit passed
    // above keeps this product small, at most 4096 * 4 = 16384.
    image.base.rowBytes = picture.width * 4;
    image.base.rowCount = picture.height;
    image.base.bytes = std::move(picture.rgba);
    return image;
}

} // namespace native
