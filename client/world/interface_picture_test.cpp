// Interface pictures in every format the platform's image decoder reads, written by the fixture
// writers and read back through DecodeInterfaceImage.
#include "client/world/texture_decode.h"

#include "platform/crypto.h"
#include "tools/fixtures/picture_writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace native
{
namespace
{

using fixtures::Bytes;
using fixtures::RgbaPicture;

constexpr const char* kBadImageText = "Cannot decode original interface image; HRESULT=-2003292320";
constexpr const char* kUnknownFormatText = "Cannot decode original interface image; HRESULT=-2003292336";
constexpr const char* kBudgetText = "Interface artwork exceeds decoded image budget";

std::string InterfacePictureError(const Bytes& bytes)
{
    try
    {
        DecodeInterfaceImage(bytes);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(no error)";
}

// Many colours with every alpha value, for the true-colour layouts.
RgbaPicture ManyColours(std::uint32_t width, std::uint32_t height)
{
    RgbaPicture picture{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
    {
        picture.rgba.insert(picture.rgba.end(), {std::uint8_t(i * 7), std::uint8_t(i * 13 + 1),
                                                 std::uint8_t(200 - i), std::uint8_t(i * 31 + 5)});
    }
    return picture;
}

// Up to four colours whose channels are 0 or 255 (exact at 5 bits a channel): red, blue,
// white and transparent black, in an irregular pattern; two colours leaves out the last two.
RgbaPicture FewColours(std::uint32_t width, std::uint32_t height, unsigned colours)
{
    static constexpr std::uint8_t kColours[4][4] = {
        {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}};
    RgbaPicture picture{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            // Runs of one colour beside single pixels, so run-length writers use both kinds.
            const unsigned pick = (x / 3 + y * y + (x == y ? 1 : 0)) % colours;
            picture.rgba.insert(picture.rgba.end(), kColours[pick], kColours[pick] + 4);
        }
    }
    return picture;
}

// A grey picture of grey values g, g, g and the given alpha (the grey layouts store red).
RgbaPicture GreyOf(const RgbaPicture& picture, bool keepAlpha)
{
    RgbaPicture grey = picture;
    for (std::size_t i = 0; i < grey.rgba.size(); i += 4)
    {
        grey.rgba[i + 1] = grey.rgba[i];
        grey.rgba[i + 2] = grey.rgba[i];
        if (!keepAlpha)
        {
            grey.rgba[i + 3] = 255;
        }
    }
    return grey;
}

Bytes OpaqueOf(const RgbaPicture& picture)
{
    Bytes rgba = picture.rgba;
    for (std::size_t i = 3; i < rgba.size(); i += 4)
    {
        rgba[i] = 255;
    }
    return rgba;
}

// Grey values that 4-bit samples hold exactly (multiples of 17).
RgbaPicture FourBitGreys(std::uint32_t width, std::uint32_t height)
{
    RgbaPicture picture{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
    {
        const auto grey = static_cast<std::uint8_t>((i * 7 % 16) * 17);
        picture.rgba.insert(picture.rgba.end(), {grey, grey, grey, 255});
    }
    return picture;
}

// 256 colours in a noisy order, so the GIF coder fills its 4096 codes and starts over.
RgbaPicture NoisyPalette(std::uint32_t width, std::uint32_t height)
{
    RgbaPicture picture{width, height, {}};
    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < width * height; ++i)
    {
        state = state * 1103515245u + 12345u;
        const auto index = static_cast<std::uint8_t>(state >> 16);
        picture.rgba.insert(picture.rgba.end(), {index, static_cast<std::uint8_t>(255 - index), 7, 255});
    }
    return picture;
}

struct PictureCase
{
    std::string name;
    Bytes file;
    std::uint32_t width;
    std::uint32_t height;
    Bytes rgba; // what the decoder must give
};

std::vector<PictureCase> EveryLayout()
{
    const RgbaPicture many = ManyColours(13, 9);
    const RgbaPicture four = FewColours(11, 10, 4);
    const RgbaPicture two = FewColours(11, 10, 2);
    const auto png = [](std::uint8_t type, std::uint8_t depth) { return fixtures::PngOptions{type, depth}; };
    const auto bitmap =
        [](std::uint16_t bits, fixtures::BitmapCompression compression, std::uint32_t header, bool topDown)
    {
        fixtures::BitmapOptions options;
        options.bitCount = bits;
        options.compression = compression;
        options.headerSize = header;
        options.topDown = topDown;
        return options;
    };
    const auto tga = [](fixtures::TgaKind kind, std::uint8_t depth, bool runLength, std::uint8_t descriptor)
    {
        fixtures::TgaOptions options;
        options.kind = kind;
        options.depth = depth;
        options.runLength = runLength;
        options.descriptor = descriptor;
        return options;
    };
    using fixtures::BitmapCompression;
    using fixtures::TgaKind;

    fixtures::BitmapOptions fields565 = bitmap(16, BitmapCompression::BitFields, 40, false);
    fields565.masks = {0xF800, 0x07E0, 0x001F, 0};
    fixtures::BitmapOptions fieldsAlpha = bitmap(32, BitmapCompression::BitFields, 124, true);
    fieldsAlpha.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    fixtures::GifOptions interlacedLocal;
    interlacedLocal.interlaced = true;
    interlacedLocal.localTable = true;
    fixtures::GifOptions old;
    old.version = "87a";
    fixtures::TgaOptions mapped = tga(TgaKind::ColourMapped, 8, true, 0x08);
    mapped.mapEntryDepth = 32;
    mapped.mapFirst = 3;
    const RgbaPicture noisy = NoisyPalette(120, 90);
    const RgbaPicture greys = FourBitGreys(9, 7);

    return {
        {"PNG RGBA 8", fixtures::WritePng(many, png(6, 8)), 13, 9, many.rgba},
        {"PNG RGBA 16", fixtures::WritePng(many, png(6, 16)), 13, 9, many.rgba},
        {"PNG RGB 8", fixtures::WritePng(many, png(2, 8)), 13, 9, OpaqueOf(many)},
        {"PNG grey 8", fixtures::WritePng(many, png(0, 8)), 13, 9, GreyOf(many, false).rgba},
        {"PNG grey 4", fixtures::WritePng(greys, png(0, 4)), 9, 7, greys.rgba},
        {"PNG grey 1", fixtures::WritePng(two, png(0, 1)), 11, 10, GreyOf(two, false).rgba},
        {"PNG grey and alpha 16", fixtures::WritePng(many, png(4, 16)), 13, 9, GreyOf(many, true).rgba},
        {"PNG palette 1", fixtures::WritePng(two, png(3, 1)), 11, 10, two.rgba},
        {"PNG palette 2 with transparency", fixtures::WritePng(four, png(3, 2)), 11, 10, four.rgba},
        {"PNG palette 8", fixtures::WritePng(noisy, png(3, 8)), 120, 90, noisy.rgba},
        {"GIF 89a with transparency", fixtures::WriteGif(four, {}), 11, 10, four.rgba},
        {"GIF interlaced, local table", fixtures::WriteGif(four, interlacedLocal), 11, 10, four.rgba},
        {"GIF 87a", fixtures::WriteGif(four, old), 11, 10, OpaqueOf(four)},
        {"GIF full code table", fixtures::WriteGif(noisy, {}), 120, 90, noisy.rgba},
        {"GIF first frame of two", fixtures::WriteGifFrames({four, two}, {}), 11, 10, four.rgba},
        {"Bitmap 1-bit", fixtures::WriteBitmapFile(two, bitmap(1, BitmapCompression::None, 40, false)), 11,
         10, OpaqueOf(two)},
        {"Bitmap 4-bit top-down",
         fixtures::WriteBitmapFile(four, bitmap(4, BitmapCompression::None, 40, true)), 11, 10,
         OpaqueOf(four)},
        {"Bitmap 8-bit", fixtures::WriteBitmapFile(noisy, bitmap(8, BitmapCompression::None, 40, false)), 120,
         90, noisy.rgba},
        {"Bitmap RLE4", fixtures::WriteBitmapFile(four, bitmap(4, BitmapCompression::RunLength, 40, false)),
         11, 10, OpaqueOf(four)},
        {"Bitmap RLE8", fixtures::WriteBitmapFile(noisy, bitmap(8, BitmapCompression::RunLength, 40, false)),
         120, 90, noisy.rgba},
        {"Bitmap RLE8 with runs",
         fixtures::WriteBitmapFile(four, bitmap(8, BitmapCompression::RunLength, 40, false)), 11, 10,
         OpaqueOf(four)},
        {"Bitmap 16-bit 5-5-5",
         fixtures::WriteBitmapFile(four, bitmap(16, BitmapCompression::None, 40, true)), 11, 10,
         OpaqueOf(four)},
        {"Bitmap 16-bit 5-6-5 fields", fixtures::WriteBitmapFile(four, fields565), 11, 10, OpaqueOf(four)},
        {"Bitmap 24-bit", fixtures::WriteBitmapFile(many, bitmap(24, BitmapCompression::None, 40, false)), 13,
         9, OpaqueOf(many)},
        {"Bitmap 32-bit, fourth byte ignored",
         fixtures::WriteBitmapFile(many, bitmap(32, BitmapCompression::None, 108, false)), 13, 9,
         OpaqueOf(many)},
        {"Bitmap 32-bit fields with alpha", fixtures::WriteBitmapFile(many, fieldsAlpha), 13, 9, many.rgba},
        {"Bitmap core header 8-bit",
         fixtures::WriteBitmapFile(four, bitmap(8, BitmapCompression::None, 12, false)), 11, 10,
         OpaqueOf(four)},
        {"Bitmap core header 24-bit",
         fixtures::WriteBitmapFile(many, bitmap(24, BitmapCompression::None, 12, false)), 13, 9,
         OpaqueOf(many)},
        {"TGA 24-bit bottom-up", fixtures::WriteTga(many, tga(TgaKind::TrueColour, 24, false, 0x00)), 13, 9,
         OpaqueOf(many)},
        {"TGA 32-bit run-length, right to left",
         fixtures::WriteTga(many, tga(TgaKind::TrueColour, 32, true, 0x38)), 13, 9, many.rgba},
        {"TGA 16-bit with alpha bit", fixtures::WriteTga(four, tga(TgaKind::TrueColour, 16, true, 0x21)), 11,
         10, four.rgba},
        {"TGA 15-bit", fixtures::WriteTga(four, tga(TgaKind::TrueColour, 15, false, 0x20)), 11, 10,
         OpaqueOf(four)},
        {"TGA colour-mapped, 24-bit entries",
         fixtures::WriteTga(noisy, tga(TgaKind::ColourMapped, 8, false, 0x20)), 120, 90, noisy.rgba},
        {"TGA colour-mapped run-length, 32-bit entries from 3", fixtures::WriteTga(four, mapped), 11, 10,
         four.rgba},
        {"TGA grey 8", fixtures::WriteTga(many, tga(TgaKind::Grey, 8, false, 0x00)), 13, 9,
         GreyOf(many, false).rgba},
        {"TGA grey and alpha run-length", fixtures::WriteTga(many, tga(TgaKind::Grey, 16, true, 0x28)), 13, 9,
         GreyOf(many, true).rgba},
    };
}

TEST(InterfacePictureFormats, EveryLayoutDecodesToTheWrittenPixels)
{
    for (const PictureCase& entry : EveryLayout())
    {
        SCOPED_TRACE(entry.name);
        const TextureImage image = DecodeInterfaceImage(entry.file);
        EXPECT_EQ(image.format, platform::gpu::Format::R8G8B8A8Unorm);
        ASSERT_EQ(image.width, entry.width);
        ASSERT_EQ(image.height, entry.height);
        EXPECT_EQ(image.base.rowBytes, entry.width * 4);
        EXPECT_EQ(image.base.rowCount, entry.height);
        EXPECT_TRUE(image.base.bytes == entry.rgba);
    }
}

// Every cut of every file is either refused with one of the decoder's texts or, where the cut
// only removed what follows the first frame's pixels, still the whole picture.
TEST(InterfacePictureFormats, CutFilesAreRefusedOrWhole)
{
    for (const PictureCase& entry : EveryLayout())
    {
        if (entry.file.size() > 4096)
        {
            continue; // the small layouts cover every reader's paths
        }
        SCOPED_TRACE(entry.name);
        for (std::size_t length = 1; length < entry.file.size(); ++length)
        {
            const Bytes cut(entry.file.begin(), entry.file.begin() + static_cast<std::ptrdiff_t>(length));
            try
            {
                const TextureImage image = DecodeInterfaceImage(cut);
                ASSERT_TRUE(image.base.bytes == entry.rgba) << "cut at " << length;
            }
            catch (const std::runtime_error& error)
            {
                const std::string text = error.what();
                ASSERT_TRUE(text == kBadImageText || text == kUnknownFormatText || text == kBudgetText)
                    << "cut at " << length << ": " << text;
            }
        }
    }
}

void PutU32At(Bytes& bytes, std::size_t at, std::uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
    }
}

void PutU16At(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The header's size alone decides: a picture promising more than the budget is refused before
// any pixel is read, however little data follows.
TEST(InterfacePictureFormats, SizeOverTheBudgetIsRefusedFromTheHeader)
{
    const RgbaPicture four = FewColours(4, 4, 4);
    const auto pngOf = [&](std::uint32_t width, std::uint32_t height)
    {
        Bytes file = fixtures::WritePng(four, {6, 8});
        PutU32At(file, 16, width, true);
        PutU32At(file, 20, height, true);
        PutU32At(file, 29, platform::Crc32(std::span<const std::uint8_t>(file).subspan(12, 17)), true);
        return file;
    };
    const auto gifOf = [&](std::uint16_t width, std::uint16_t height)
    {
        Bytes file = fixtures::WriteGif(four, {});
        const std::size_t descriptor = 13 + 3 * 4 + 8; // header, global table, control extension
        EXPECT_EQ(file[descriptor], 0x2C);
        PutU16At(file, descriptor + 5, width);
        PutU16At(file, descriptor + 7, height);
        return file;
    };
    const auto bitmapOf = [&](std::uint32_t width, std::uint32_t height)
    {
        Bytes file = fixtures::WriteBitmapFile(four, {});
        PutU32At(file, 18, width, false);
        PutU32At(file, 22, height, false);
        return file;
    };
    const auto tgaOf = [&](std::uint16_t width, std::uint16_t height)
    {
        Bytes file = fixtures::WriteTga(four, {});
        PutU16At(file, 12, width);
        PutU16At(file, 14, height);
        return file;
    };
    const std::vector<std::pair<std::string, Bytes>> tooLarge = {
        {"PNG wide", pngOf(4097, 1)},
        {"PNG huge", pngOf(1000000, 1000000)}, // libpng itself refuses sides over a million
        {"PNG over the bytes", pngOf(4096, 2049)},
        {"GIF wide", gifOf(4097, 1)},
        {"GIF huge", gifOf(65535, 65535)},
        {"GIF empty frame", gifOf(0, 5)},
        {"Bitmap huge", bitmapOf(0x7FFFFFFF, 0x80000000)},
        {"Bitmap over the bytes", bitmapOf(4096, 2049)},
        {"Bitmap negative width", bitmapOf(0xFFFFFFFF, 1)},
        {"TGA wide", tgaOf(4097, 1)},
        {"TGA huge", tgaOf(65535, 65535)},
    };
    for (const auto& [name, file] : tooLarge)
    {
        EXPECT_EQ(InterfacePictureError(file), kBudgetText) << name;
    }
    // At the budget the picture is allowed, and the missing pixels are what is wrong.
    EXPECT_EQ(InterfacePictureError(pngOf(4096, 2048)), kBadImageText);
    EXPECT_EQ(InterfacePictureError(gifOf(4096, 2048)), kBadImageText);
    EXPECT_EQ(InterfacePictureError(bitmapOf(4096, 2048)), kBadImageText);
    EXPECT_EQ(InterfacePictureError(tgaOf(4096, 2048)), kBadImageText);
}

TEST(InterfacePictureFormats, DamagedOrUnknownPicturesKeepTheirTexts)
{
    const RgbaPicture four = FewColours(6, 5, 4);

    Bytes badCrc = fixtures::WritePng(four, {6, 8});
    badCrc[badCrc.size() - 20] ^= 0x40; // inside the pixel data, whose CRC no longer matches
    Bytes badPngType = fixtures::WritePng(four, {6, 8});
    badPngType[25] = 5; // colour type 5 does not exist

    Bytes badLzw = fixtures::WriteGif(four, {});
    const std::size_t codes = 13 + 3 * 4 + 8 + 10 + 1; // first sub-block of the frame's codes
    for (std::size_t i = codes + 1; i < codes + 1 + badLzw[codes]; ++i)
    {
        badLzw[i] = 0xFF; // codes far past the table
    }
    Bytes noColours = fixtures::WriteGif(four, {});
    noColours[10] &= 0x7F; // no global table, and the frame has none of its own
    noColours.erase(noColours.begin() + 13, noColours.begin() + 13 + 12);

    Bytes badCompression = fixtures::WriteBitmapFile(four, {});
    PutU32At(badCompression, 30, 4, false); // an embedded JPEG
    Bytes badPlanes = fixtures::WriteBitmapFile(four, {});
    PutU16At(badPlanes, 26, 2);
    Bytes topDownRunLength = fixtures::WriteBitmapFile(four, {8, fixtures::BitmapCompression::RunLength});
    PutU32At(topDownRunLength, 22, static_cast<std::uint32_t>(-5), false);
    Bytes dataPastTheEnd = fixtures::WriteBitmapFile(four, {});
    PutU32At(dataPastTheEnd, 10, 0x7FFFFFF0, false);

    fixtures::TgaOptions mappedTga;
    mappedTga.kind = fixtures::TgaKind::ColourMapped;
    mappedTga.depth = 8;
    Bytes tgaShortMap = fixtures::WriteTga(four, mappedTga);
    PutU16At(tgaShortMap, 5, 60000); // a colour map longer than the file

    const std::vector<std::pair<std::string, Bytes>> bad = {
        {"PNG CRC", badCrc},
        {"PNG colour type", badPngType},
        {"GIF codes", badLzw},
        {"GIF without colours", noColours},
        {"GIF truncated signature", Bytes{'G', 'I', 'F', '8', '9', 'a', 1}},
        {"Bitmap compression", badCompression},
        {"Bitmap planes", badPlanes},
        {"Bitmap run-length top-down", topDownRunLength},
        {"Bitmap data offset", dataPastTheEnd},
        {"Bitmap header size", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 20, 0, 0, 0}},
        {"TGA colour map", tgaShortMap},
    };
    for (const auto& [name, file] : bad)
    {
        EXPECT_EQ(InterfacePictureError(file), kBadImageText) << name;
    }

    // A GIF that ends before any frame has no frame to show.
    EXPECT_EQ(InterfacePictureError(fixtures::WriteGifFrames({}, {})), "Interface image has no frame");
    // No decoder recognises these: plain text, a TIFF, and a TGA header naming no image type.
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l',
                        'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    Bytes tgaNoType = fixtures::WriteTga(four, {});
    tgaNoType[2] = 4;
    for (const Bytes& unknown : {text, Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, tgaNoType})
    {
        EXPECT_EQ(InterfacePictureError(unknown), kUnknownFormatText);
    }
}

// Run-length bitmaps may skip pixels with line ends and deltas; skipped pixels take the
// palette's first colour, and runs past the row's end are dropped.
TEST(InterfacePictureFormats, RunLengthSkipsTakeTheFirstPaletteColour)
{
    const RgbaPicture four = FewColours(4, 3, 4);
    Bytes file = fixtures::WriteBitmapFile(four, {8, fixtures::BitmapCompression::RunLength});
    const std::size_t dataAt = file[10] | file[11] << 8;
    file.resize(dataAt);
    // Bottom row: index 0 at x 0, index 1 at x 1..2, then a line end; from the middle row's
    // start a delta of (2, 1) to x 2 of the top row, a run of 9 index-2 pixels cut at the row's
    // end, and the end of the picture.
    file.insert(file.end(), {1, 0, 2, 1, 0, 0, 0, 2, 2, 1, 9, 2, 0, 1});
    const TextureImage image = DecodeInterfaceImage(file);
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 3u);
    // The palette is in order of first appearance in the picture: see FewColours.
    const auto colourAt = [&](std::uint32_t x, std::uint32_t y)
    {
        const std::uint8_t* p = &image.base.bytes[(std::size_t{y} * 4 + x) * 4];
        return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    const auto paletteColour = [&](std::uint8_t index)
    {
        const fixtures::IndexedPicture indexed = fixtures::IndexPicture(four, 256);
        auto colour = indexed.palette.at(index);
        colour[3] = 255;
        return colour;
    };
    const std::uint8_t indices[3][4] = {{0, 0, 2, 2}, {0, 0, 0, 0}, {0, 1, 1, 0}}; // top row first
    for (std::uint32_t y = 0; y < 3; ++y)
    {
        for (std::uint32_t x = 0; x < 4; ++x)
        {
            EXPECT_EQ(colourAt(x, y), paletteColour(indices[y][x])) << x << "," << y;
        }
    }
}

} // namespace
} // namespace native
