/*
 * Recognises TGA pictures held in memory and decodes them into top-down RGBA. The header has no
 * signature, so SniffTga and DecodeTga share one plausibility test of its fields. Decoding moves a
 * single offset past the header, the image id and the colour map to the pixels, turns each stored
 * pixel into RGBA and lets a running pixel count decide where it lands. Raw and run-length
 * pictures share these last two steps and differ only in how the stored pixels are found.
 */
#include "platform/image.h"
#include "platform/image_checks.h"

#include <algorithm>
#include <array>

namespace platform
{
namespace
{

constexpr std::size_t kTgaHeaderBytes = 18;

[[noreturn]] void ThrowBadTga(const char* detail)
{
    ThrowBadPicture("TGA", detail);
}

struct TgaHeader
{
    std::uint8_t idLength = 0;
    std::uint8_t mapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelBits = 0;
    std::uint8_t descriptor = 0;

    // The low three bits give the kind of picture and bit 3 says run-length: type 10 is base type
    // 2 stored in packets.
    std::uint8_t baseType() const { return static_cast<std::uint8_t>(imageType & 0x07); }
    bool runLength() const { return (imageType & 0x08) != 0; }
};

std::uint16_t TgaU16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Needs at least 18 bytes, which both callers check first, as the reads here have no bounds check.
// Bytes 8 to 11, the picture's origin, are skipped.
TgaHeader ReadTgaHeader(std::span<const std::uint8_t> bytes)
{
    TgaHeader header;
    header.idLength = bytes[0];
    header.mapType = bytes[1];
    header.imageType = bytes[2];
    header.mapFirst = TgaU16(bytes, 3);
    header.mapLength = TgaU16(bytes, 5);
    header.mapEntryBits = bytes[7];
    header.width = TgaU16(bytes, 12);
    header.height = TgaU16(bytes, 14);
    header.pixelBits = bytes[16];
    header.descriptor = bytes[17];
    return header;
}

bool IsTgaEntryDepth(std::uint8_t bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The header's fields agree with each other: a known image type, a colour map where one is
// needed and of a size an entry can have, and a pixel depth the type allows.
bool TgaHeaderMakesSense(const TgaHeader& header)
{
    // The mask 0x0B lets types 0 to 3 and 8 to 11 through; 0 and 8 have no picture data and fail
    // in the switch.
    if (header.mapType > 1 || (header.imageType & ~0x0B) != 0)
    {
        return false;
    }
    // Checked whenever a map is present, even for types that do not use it, because the entry size
    // is needed to step over it.
    if (header.mapType == 1 && !IsTgaEntryDepth(header.mapEntryBits))
    {
        return false;
    }
    switch (header.baseType())
    {
    case 1:
        return header.mapType == 1 && header.pixelBits == 8;
    case 2:
        return IsTgaEntryDepth(header.pixelBits);
    case 3:
        return header.pixelBits == 8 || header.pixelBits == 16;
    default:
        return false;
    }
}

// Turns the stored bytes of one pixel or colour-map entry into RGBA. Fifteen- and 16-bit
// values are A1R5G5B5 whose alpha bit counts only when the descriptor declares one
// attribute bit; 32-bit values carry their alpha byte.
class TgaColours
{
  public:
    TgaColours(std::uint8_t bits, bool alphaBit) : bits_(bits), alphaBit_(alphaBit) {}

    // Rounds up to whole bytes, so 15 bits take 2 bytes just as 16 do.
    std::size_t bytes() const { return (bits_ + 7u) / 8; }

    std::array<std::uint8_t, 4> operator()(const std::uint8_t* stored) const
    {
        if (bits_ == 15 || bits_ == 16)
        {
            const unsigned value = stored[0] | stored[1] << 8;
            // Scales 0..31 to 0..255 with rounding: 16 gives (16 * 255 + 15) / 31 = 132.
            const auto widen = [](unsigned five)
            { return static_cast<std::uint8_t>((five * 255 + 15) / 31); };
            const bool clear = alphaBit_ && bits_ == 16 && (value & 0x8000) == 0;
            return {widen(value >> 10 & 0x1F), widen(value >> 5 & 0x1F), widen(value & 0x1F),
                    static_cast<std::uint8_t>(clear ? 0 : 255)};
        }
        return {stored[2], stored[1], stored[0], static_cast<std::uint8_t>(bits_ == 32 ? stored[3] : 255)};
    }

  private:
    std::uint8_t bits_;
    bool alphaBit_;
};

} // namespace

PictureFormat SniffTga(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kTgaHeaderBytes)
    {
        return PictureFormat::Unknown;
    }
    const TgaHeader header = ReadTgaHeader(bytes);
    // With a zero side the bytes are not claimed as TGA; DecodeTga leaves that case to
    // CheckPictureSize, which throws.
    return TgaHeaderMakesSense(header) && header.width != 0 && header.height != 0 ? PictureFormat::Tga
                                                                                  : PictureFormat::Unknown;
}

DecodedPicture DecodeTga(std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    if (bytes.size() < kTgaHeaderBytes)
    {
        ThrowBadTga("truncated header");
    }
    const TgaHeader header = ReadTgaHeader(bytes);
    if (!TgaHeaderMakesSense(header))
    {
        ThrowBadTga("unsupported image type or depth");
    }
    const std::uint64_t decodedBytes = CheckPictureSize("TGA", header.width, header.height, limits);
    // The low four bits of the descriptor count the attribute bits; any count but 0 lets the top
    // bit of 16-bit values act as alpha.
    const bool alphaBit = (header.descriptor & 0x0F) != 0;

    // The colour map follows the image id; entries are numbered from mapFirst.
    std::size_t at = kTgaHeaderBytes + header.idLength;
    std::vector<std::array<std::uint8_t, 4>> map;
    if (header.mapType == 1)
    {
        const TgaColours entry(header.mapEntryBits, alphaBit);
        const std::size_t mapBytes = std::size_t{header.mapLength} * entry.bytes();
        if (at > bytes.size() || bytes.size() - at < mapBytes)
        {
            ThrowBadTga("truncated colour map");
        }
        // Only base type 1 looks entries up; for the other types the map is stepped over and the
        // vector stays empty.
        if (header.baseType() == 1)
        {
            map.reserve(header.mapLength);
            for (std::size_t i = 0; i < header.mapLength; ++i)
            {
                map.push_back(entry(bytes.data() + at + i * entry.bytes()));
            }
        }
        at += mapBytes;
    }
    // Catches an image id that runs past the end when there is no map. The unsigned subtractions
    // below depend on the offset not exceeding the size.
    if (at > bytes.size())
    {
        ThrowBadTga("truncated image id");
    }

    const std::uint8_t type = header.baseType();
    const TgaColours colours(header.pixelBits, alphaBit);
    const std::size_t pixelBytes = (header.pixelBits + 7u) / 8;
    const auto toRgba = [&](const std::uint8_t* stored) -> std::array<std::uint8_t, 4>
    {
        if (type == 1)
        {
            // An index outside the map has no colour; it shows as opaque black.
            const unsigned index = stored[0];
            // Index 10 with a mapFirst of 8 reads map[2]. The first test keeps the subtraction
            // from wrapping for lower indices.
            return index >= header.mapFirst && index - header.mapFirst < map.size()
                       ? map[index - header.mapFirst]
                       : std::array<std::uint8_t, 4>{0, 0, 0, 255};
        }
        if (type == 3)
        {
            // The grey value fills all three colours; in 16-bit grey the second byte is the alpha.
            return {stored[0], stored[0], stored[0],
                    static_cast<std::uint8_t>(pixelBytes == 2 ? stored[1] : 255)};
        }
        return colours(stored);
    };

    // Widened before multiplying, because the product of two 16-bit sides can exceed the range of
    // int.
    const std::uint64_t total = std::uint64_t{header.width} * header.height;
    if (!header.runLength() && (bytes.size() - at) / pixelBytes < total)
    {
        ThrowBadTga("truncated pixel data");
    }

    DecodedPicture picture;
    picture.width = header.width;
    picture.height = header.height;
    picture.rgba.assign(static_cast<std::size_t>(decodedBytes), 0);
    const bool topFirst = (header.descriptor & 0x20) != 0;
    const bool rightFirst = (header.descriptor & 0x10) != 0;
    std::uint64_t next = 0;
    // Pixels come in the file's order; the origin bits say where each lands.
    const auto put = [&](const std::array<std::uint8_t, 4>& rgba)
    {
        // In a 4 x 3 picture stored from the bottom right, the second pixel (next is 1) has row 0
        // and column 1, which become row 2 and column 2. Callers must not put more than total
        // pixels, or the write would leave the buffer.
        std::uint32_t row = static_cast<std::uint32_t>(next / header.width);
        std::uint32_t column = static_cast<std::uint32_t>(next % header.width);
        if (!topFirst)
        {
            row = header.height - 1u - row;
        }
        if (rightFirst)
        {
            column = header.width - 1u - column;
        }
        std::copy(rgba.begin(), rgba.end(),
                  picture.rgba.data() + (std::size_t{row} * header.width + column) * 4);
        ++next;
    };

    if (!header.runLength())
    {
        for (std::uint64_t i = 0; i < total; ++i)
        {
            put(toRgba(bytes.data() + at + i * pixelBytes));
        }
        return picture;
    }
    // Packets may run across rows; a packet that runs past the last pixel is cut there.
    while (next < total)
    {
        if (at >= bytes.size())
        {
            ThrowBadTga("truncated run-length data");
        }
        const std::uint8_t packet = bytes[at++];
        const std::uint64_t count = std::min<std::uint64_t>((packet & 0x7Fu) + 1, total - next);
        const bool repeated = (packet & 0x80) != 0;
        // Packet byte 0x83 repeats one stored pixel 4 times, while 0x02 is followed by 3 separate
        // pixels. Unlike count, stored is not cut at the end of the picture, so all the pixels a
        // raw packet announces must be present.
        const std::uint64_t stored = repeated ? 1 : (packet & 0x7Fu) + 1;
        if ((bytes.size() - at) / pixelBytes < stored)
        {
            ThrowBadTga("truncated run-length data");
        }
        if (repeated)
        {
            const auto rgba = toRgba(bytes.data() + at);
            for (std::uint64_t i = 0; i < count; ++i)
            {
                put(rgba);
            }
        }
        else
        {
            for (std::uint64_t i = 0; i < count; ++i)
            {
                put(toRgba(bytes.data() + at + i * pixelBytes));
            }
        }
        at += stored * pixelBytes;
    }
    return picture;
}

} // namespace platform
