/*
 * Decodes BMP bytes held in memory into top-down RGBA pixels, and throws when the data is damaged
 * or unsupported. DecodeBitmap has the headers turned into a BitmapLayout whose offsets lie within
 * the input, then checks the size against the caller's limits before it allocates the pixels.
 * Pictures of up to 8 bits go through a palette, run-length ones by way of an index buffer, while
 * 16- and 32-bit pixels go through one BitmapChannel per mask. Later steps index without checking
 * again, so the order of the checks matters.
 */
#include "platform/image.h"
#include "platform/image_checks.h"

#include <algorithm>
#include <array>
#include <bit>

namespace platform
{
namespace
{

constexpr std::uint32_t kBitmapRgb = 0;
constexpr std::uint32_t kBitmapRle8 = 1;
constexpr std::uint32_t kBitmapRle4 = 2;
constexpr std::uint32_t kBitmapBitFields = 3;
constexpr std::uint32_t kBitmapAlphaBitFields = 6;
constexpr std::size_t kBitmapFileHeaderBytes = 14;

[[noreturn]] void ThrowBadBitmap(const char* detail)
{
    ThrowBadPicture("Bitmap", detail);
}

// Little-endian read at a byte offset. Testing the offset against the size first keeps the
// unsigned subtraction from wrapping, so an offset past the end throws instead of reading out of
// range.
std::uint16_t BitmapU16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    if (at > bytes.size() || bytes.size() - at < 2)
    {
        ThrowBadBitmap("truncated header");
    }
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t BitmapU32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    if (at > bytes.size() || bytes.size() - at < 4)
    {
        ThrowBadBitmap("truncated header");
    }
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// One colour channel held under a bit mask, widened to 8 bits (a 5-bit 31 becomes 255).
struct BitmapChannel
{
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit BitmapChannel(std::uint32_t channelMask) : mask(channelMask)
    {
        if (mask != 0)
        {
            shift = std::countr_zero(mask);
            bits = std::popcount(mask);
        }
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        // A zero mask marks an absent channel. Without this exit top would be 0 and the division
        // below would divide by it.
        if (bits == 0)
        {
            return 0;
        }
        const std::uint32_t value = (pixel & mask) >> shift;
        // Wide channels keep their upper 8 bits: a 10-bit 1023 is shifted right by 2 and becomes
        // 255.
        if (bits >= 8)
        {
            return static_cast<std::uint8_t>(value >> (bits - 8));
        }
        const std::uint32_t top = (1u << bits) - 1;
        // Scales to 0..255 with rounding: a 5-bit 16 gives (16 * 255 + 15) / 31 = 132. The clamp
        // matters for a mask with gaps, where the shifted value can exceed top: mask 0b101 has 2
        // bits, so 5 is cut to 3 and gives 255.
        return static_cast<std::uint8_t>((std::min(value, top) * 255 + top / 2) / top);
    }
};

// Header facts the decoding steps share. Both offsets count from the start of the file, and once
// ReadBitmapLayout returns neither lies past the end of the input.
struct BitmapLayout
{
    std::uint32_t headerSize = 0;
    // Both sides are 64-bit so that even the lowest 32-bit height can be negated without overflow.
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: top row first
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kBitmapRgb;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // R, G, B, A
    std::size_t paletteAt = 0;
    std::size_t paletteEntryBytes = 4;
    std::size_t dataAt = 0;
};

BitmapLayout ReadBitmapLayout(std::span<const std::uint8_t> bytes)
{
    BitmapLayout layout;
    const std::uint32_t dataOffset = BitmapU32(bytes, 10);
    layout.headerSize = BitmapU32(bytes, 14);
    std::uint16_t planes = 0;
    // The 12-byte header has unsigned 16-bit sides, no compression field and 3-byte palette
    // entries. The remaining fields keep their defaults, so such a picture is uncompressed and
    // bottom-up.
    if (layout.headerSize == 12)
    {
        layout.width = BitmapU16(bytes, 18);
        layout.height = BitmapU16(bytes, 20);
        planes = BitmapU16(bytes, 22);
        layout.bitCount = BitmapU16(bytes, 24);
        layout.paletteEntryBytes = 3;
        if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8 && layout.bitCount != 24)
        {
            ThrowBadBitmap("unsupported bit count");
        }
    }
    else if (layout.headerSize >= 40)
    {
        // The signed cast keeps a negative height, which marks top-down rows; a negative width
        // gets through here and is turned away in DecodeBitmap.
        layout.width = static_cast<std::int32_t>(BitmapU32(bytes, 18));
        layout.height = static_cast<std::int32_t>(BitmapU32(bytes, 22));
        planes = BitmapU16(bytes, 26);
        layout.bitCount = BitmapU16(bytes, 28);
        layout.compression = BitmapU32(bytes, 30);
        layout.coloursUsed = BitmapU32(bytes, 46);
    }
    else
    {
        ThrowBadBitmap("unsupported header size");
    }
    if (planes != 1)
    {
        ThrowBadBitmap("plane count is not 1");
    }
    const std::uint16_t bits = layout.bitCount;
    const std::uint32_t compression = layout.compression;
    const bool rgb = compression == kBitmapRgb &&
                     (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool rle = (compression == kBitmapRle8 && bits == 8) || (compression == kBitmapRle4 && bits == 4);
    const bool fields = (compression == kBitmapBitFields || compression == kBitmapAlphaBitFields) &&
                        (bits == 16 || bits == 32);
    if (!rgb && !rle && !fields)
    {
        ThrowBadBitmap("unsupported bit count or compression");
    }
    if (rle && layout.height < 0)
    {
        ThrowBadBitmap("run-length rows must be stored bottom-up");
    }

    std::size_t afterHeader = kBitmapFileHeaderBytes + layout.headerSize;
    if (fields)
    {
        // Header versions from 52 bytes on hold the masks; the 40-byte one is followed by them.
        const std::size_t maskCount = compression == kBitmapAlphaBitFields ? 4 : 3;
        const std::size_t maskAt = kBitmapFileHeaderBytes + 40;
        for (std::size_t i = 0; i < maskCount; ++i)
        {
            layout.masks[i] = BitmapU32(bytes, maskAt + i * 4);
        }
        if (compression == kBitmapBitFields)
        {
            // Only headers of 56 bytes or more hold a fourth mask, at byte 54 + 12 = 66; with a
            // shorter one those bytes are something else, so alpha stays off.
            layout.masks[3] = layout.headerSize >= 56 ? BitmapU32(bytes, maskAt + 12) : 0;
        }
        // After a 40-byte header the masks lie outside it, so the palette and the fallback pixel
        // position move on by 12 or 16 bytes.
        if (layout.headerSize == 40)
        {
            afterHeader += maskCount * 4;
        }
    }
    else if (bits == 16)
    {
        layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
    }
    else if (bits == 32)
    {
        layout.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0}; // the fourth byte is not alpha
    }
    layout.paletteAt = afterHeader;
    layout.dataAt = dataOffset != 0 ? dataOffset : afterHeader;
    // The palette arithmetic and the subspan of the pixel data rely on this bound; without it the
    // unsigned subtraction from the size could wrap.
    if (layout.dataAt > bytes.size() || layout.paletteAt > bytes.size())
    {
        ThrowBadBitmap("pixel data lies past the end");
    }
    return layout;
}

// Palette of a 1-, 4- or 8-bit picture: the colours used (all the bit count allows when the
// header says 0), as many as lie between the headers and the pixels when the pixels come
// first. Indices past the palette show as opaque black.
std::array<std::array<std::uint8_t, 4>, 256> ReadBitmapPalette(std::span<const std::uint8_t> bytes,
                                                               const BitmapLayout& layout)
{
    std::array<std::array<std::uint8_t, 4>, 256> palette{};
    for (auto& colour : palette)
    {
        colour = {0, 0, 0, 255};
    }
    const std::size_t possible = std::size_t{1} << layout.bitCount;
    std::size_t count =
        layout.coloursUsed != 0 ? std::min<std::size_t>(layout.coloursUsed, possible) : possible;
    if (layout.dataAt > layout.paletteAt)
    {
        // With the palette at byte 54 and the pixels at 118, 4-byte entries leave room for (118 -
        // 54) / 4 = 16 colours, even if the header claims 256.
        count = std::min(count, (layout.dataAt - layout.paletteAt) / layout.paletteEntryBytes);
    }
    if ((bytes.size() - layout.paletteAt) / layout.paletteEntryBytes < count)
    {
        ThrowBadBitmap("truncated palette");
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t* entry = bytes.data() + layout.paletteAt + i * layout.paletteEntryBytes;
        palette[i] = {entry[2], entry[1], entry[0], 255};
    }
    return palette;
}

// Run-length pixels (RLE8, or RLE4 with two alternating indices a byte) into one index a pixel,
// bottom row first. Pixels the stream skips (line ends, deltas) keep index 0, as the system
// draws them. Writes past a row's end are dropped; data that ends before the end-of-picture
// marker, with rows still to come, is damaged.
std::vector<std::uint8_t> ExpandBitmapRunLength(std::span<const std::uint8_t> data, std::uint32_t width,
                                                std::uint32_t rows, bool fourBit)
{
    std::vector<std::uint8_t> indices(std::size_t{width} * rows, 0);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::size_t at = 0;
    const auto put = [&](std::uint8_t index)
    {
        if (x < width && y < rows)
        {
            indices[static_cast<std::size_t>(y * width + x)] = index;
        }
        ++x;
    };
    // Each pass consumes at least 2 bytes, so the loop ends or throws. Once the rows are full, no
    // end marker is needed.
    while (y < rows)
    {
        if (data.size() - at < 2)
        {
            ThrowBadBitmap("run-length data ends early");
        }
        const std::uint8_t count = data[at];
        const std::uint8_t value = data[at + 1];
        at += 2;
        if (count > 0)
        {
            // Only the part of the run inside the row is written, then x skips the rest: at x = 8
            // in a 10-pixel row, a count of 5 writes 2 pixels and leaves x at 13.
            const std::uint32_t shown =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(count, x < width ? width - x : 0));
            for (std::uint32_t i = 0; i < shown; ++i)
            {
                // A 4-bit run alternates its two nibbles, high one first: count 5 with value 0x12
                // gives 1, 2, 1, 2, 1.
                put(fourBit ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
            x += count - shown;
            continue;
        }
        if (value == 0) // end of line
        {
            x = 0;
            ++y;
            continue;
        }
        if (value == 1) // end of picture
        {
            break;
        }
        if (value == 2) // move right and up
        {
            if (data.size() - at < 2)
            {
                ThrowBadBitmap("run-length data ends early");
            }
            x += data[at];
            y += data[at + 1];
            at += 2;
            continue;
        }
        // Absolute run: value indices as they stand, padded to a whole 16-bit word.
        const std::size_t stored = fourBit ? (value + 1u) / 2 : value;
        // Rounds up to an even count: five 4-bit indices take 3 bytes and are padded to 4.
        // Forgetting the pad byte would misread every code pair that follows.
        const std::size_t padded = (stored + 1) & ~std::size_t{1};
        if (data.size() - at < padded)
        {
            ThrowBadBitmap("run-length data ends early");
        }
        for (std::uint32_t i = 0; i < value; ++i)
        {
            const std::uint8_t byte = data[at + (fourBit ? i / 2 : i)];
            put(fourBit ? static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
        }
        at += padded;
    }
    return indices;
}

} // namespace

DecodedPicture DecodeBitmap(std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
    {
        ThrowBadBitmap("no bitmap signature");
    }
    const BitmapLayout layout = ReadBitmapLayout(bytes);
    const std::int64_t magnitude = layout.height < 0 ? -layout.height : layout.height;
    // A negative width is passed as 0, which CheckPictureSize rejects. The casts to 32 bits below
    // must stay after this check.
    const std::uint64_t decodedBytes =
        CheckPictureSize("Bitmap", layout.width < 0 ? 0 : static_cast<std::uint64_t>(layout.width),
                         static_cast<std::uint64_t>(magnitude), limits);
    const auto width = static_cast<std::uint32_t>(layout.width);
    const auto rows = static_cast<std::uint32_t>(magnitude);
    const bool topFirst = layout.height < 0;
    const std::uint16_t bits = layout.bitCount;
    const auto palette =
        bits <= 8 ? ReadBitmapPalette(bytes, layout) : std::array<std::array<std::uint8_t, 4>, 256>{};
    const std::span<const std::uint8_t> data = bytes.subspan(layout.dataAt);
    const bool runLength = layout.compression == kBitmapRle8 || layout.compression == kBitmapRle4;
    // Stored rows are padded to 4 bytes: 3 pixels of 24 bits make 72 bits, so a row takes (72 +
    // 31) / 32 * 4 = 12 bytes.
    const std::uint64_t rowBytes = (std::uint64_t{width} * bits + 31) / 32 * 4;
    // Dividing instead of multiplying avoids overflow, and rowBytes is at least 4 because the
    // width is not 0. Run-length data has no fixed row size and is checked while it is expanded.
    if (!runLength && data.size() / rowBytes < rows)
    {
        ThrowBadBitmap("truncated pixel data");
    }

    DecodedPicture picture;
    picture.width = width;
    picture.height = rows;
    picture.rgba.assign(static_cast<std::size_t>(decodedBytes), 0);
    const auto outRow = [&](std::uint32_t fileRow)
    {
        // The first stored row of a bottom-up picture is the last output row: with 10 rows, file
        // row 0 lands on row 9.
        const std::uint32_t row = topFirst ? fileRow : rows - 1 - fileRow;
        return picture.rgba.data() + std::size_t{row} * width * 4;
    };

    if (runLength)
    {
        const std::vector<std::uint8_t> indices =
            ExpandBitmapRunLength(data, width, rows, layout.compression == kBitmapRle4);
        for (std::uint32_t fileRow = 0; fileRow < rows; ++fileRow)
        {
            std::uint8_t* out = outRow(fileRow);
            for (std::uint32_t x = 0; x < width; ++x, out += 4)
            {
                const auto& colour = palette[indices[std::size_t{fileRow} * width + x]];
                std::copy(colour.begin(), colour.end(), out);
            }
        }
        return picture;
    }

    const BitmapChannel red(layout.masks[0]);
    const BitmapChannel green(layout.masks[1]);
    const BitmapChannel blue(layout.masks[2]);
    const BitmapChannel alpha(layout.masks[3]);
    for (std::uint32_t fileRow = 0; fileRow < rows; ++fileRow)
    {
        const std::uint8_t* source = data.data() + fileRow * rowBytes;
        std::uint8_t* out = outRow(fileRow);
        for (std::uint32_t x = 0; x < width; ++x, out += 4)
        {
            if (bits <= 8)
            {
                const std::uint32_t bit = x * bits;
                // Pixels fill each byte from its high bits down: with 4 bits and x = 3, bit is 12,
                // so byte 1 is shifted by 8 - 4 - 4 = 0 and its low nibble is the index.
                const unsigned index = (source[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                std::copy(palette[index].begin(), palette[index].end(), out);
                continue;
            }
            if (bits == 24)
            {
                const std::uint8_t* pixel = source + std::size_t{x} * 3;
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
                out[3] = 255;
                continue;
            }
            const std::uint8_t* pixel = source + std::size_t{x} * (bits / 8);
            std::uint32_t value = std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8;
            if (bits == 32)
            {
                value |= std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[3]} << 24;
            }
            out[0] = red(value);
            out[1] = green(value);
            out[2] = blue(value);
            // Without an alpha mask the channel would return 0 and make the whole picture
            // transparent, so the pixel is set opaque instead.
            out[3] = alpha.bits != 0 ? alpha(value) : 255;
        }
    }
    return picture;
}

} // namespace platform
