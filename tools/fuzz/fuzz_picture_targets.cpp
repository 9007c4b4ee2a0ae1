// Fuzz targets for the picture readers of the platform's image area (PNG, GIF, Windows bitmaps,
// TGA), each called directly so a target spends its time inside one reader. The limits are the
// interface pictures' own.
#include "tools/fuzz/fuzz_targets.h"

#include "client/world/texture_decode.h"
#include "platform/image.h"
#include "tools/fixtures/picture_writers.h"

namespace fuzz
{
namespace
{

const platform::PictureLimits kFuzzPictureLimits{
    native::kInterfaceImageMaxSide, native::kInterfaceImageMaxSide, native::kInterfaceImageMaxDecodedBytes};

// A small picture of many colours and every alpha (colours 0), or of so many colours (one of
// them transparent) for the palette layouts.
fixtures::RgbaPicture FuzzSeedPicture(std::uint32_t colours)
{
    fixtures::RgbaPicture picture{11, 7, {}};
    for (std::uint32_t i = 0; i < picture.width * picture.height; ++i)
    {
        const std::uint32_t pick = colours != 0 ? (i / 3 + i % 5) % colours * 85 : i * 37;
        picture.rgba.insert(picture.rgba.end(),
                            {std::uint8_t(pick), std::uint8_t(255 - pick), std::uint8_t(pick * 3),
                             std::uint8_t(colours != 0 ? (pick == 0 ? 0 : 255) : i * 11)});
    }
    return picture;
}

} // namespace

void FuzzPngPicture(std::span<const std::uint8_t> input)
{
    (void)platform::DecodePng(input, kFuzzPictureLimits);
}

void FuzzGifPicture(std::span<const std::uint8_t> input)
{
    (void)platform::DecodeGif(input, kFuzzPictureLimits);
}

void FuzzBitmapPicture(std::span<const std::uint8_t> input)
{
    (void)platform::DecodeBitmap(input, kFuzzPictureLimits);
}

void FuzzTgaPicture(std::span<const std::uint8_t> input)
{
    (void)platform::DecodeTga(input, kFuzzPictureLimits);
}

std::vector<Bytes> PictureSeeds(std::string_view target)
{
    const fixtures::RgbaPicture many = FuzzSeedPicture(0);
    const fixtures::RgbaPicture few = FuzzSeedPicture(4);
    const fixtures::RgbaPicture two = FuzzSeedPicture(2);
    if (target == "png_picture")
    {
        return {fixtures::WritePng(many, {6, 8}), fixtures::WritePng(many, {4, 16}),
                fixtures::WritePng(few, {3, 2}), fixtures::WritePng(two, {0, 1})};
    }
    if (target == "gif_picture")
    {
        fixtures::GifOptions interlaced;
        interlaced.interlaced = true;
        interlaced.localTable = true;
        return {fixtures::WriteGif(few, {}), fixtures::WriteGif(many, interlaced),
                fixtures::WriteGifFrames({few, few}, {}), fixtures::WriteGifFrames({}, {})};
    }
    if (target == "bitmap_picture")
    {
        using fixtures::BitmapCompression;
        fixtures::BitmapOptions fields{32, BitmapCompression::BitFields, 124, true};
        fields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        return {fixtures::WriteBitmapFile(two, {1, BitmapCompression::None, 40, false}),
                fixtures::WriteBitmapFile(few, {4, BitmapCompression::RunLength, 40, false}),
                fixtures::WriteBitmapFile(few, {8, BitmapCompression::RunLength, 40, false}),
                fixtures::WriteBitmapFile(few, {8, BitmapCompression::None, 12, true}),
                fixtures::WriteBitmapFile(many, {16, BitmapCompression::None, 40, true}),
                fixtures::WriteBitmapFile(many, {24, BitmapCompression::None, 40, false}),
                fixtures::WriteBitmapFile(many, fields)};
    }
    if (target == "tga_picture")
    {
        using fixtures::TgaKind;
        const auto tga = [](TgaKind kind, std::uint8_t depth, std::uint8_t descriptor, bool runLength)
        {
            fixtures::TgaOptions options;
            options.kind = kind;
            options.depth = depth;
            options.descriptor = descriptor;
            options.runLength = runLength;
            return options;
        };
        fixtures::TgaOptions mapped = tga(TgaKind::ColourMapped, 8, 0x20, true);
        mapped.id = "id";
        mapped.mapEntryDepth = 16;
        mapped.mapFirst = 2;
        return {fixtures::WriteTga(many, tga(TgaKind::TrueColour, 32, 0x28, true)),
                fixtures::WriteTga(many, tga(TgaKind::TrueColour, 16, 0x01, false)),
                fixtures::WriteTga(few, mapped),
                fixtures::WriteTga(few, tga(TgaKind::ColourMapped, 8, 0x30, false)),
                fixtures::WriteTga(many, tga(TgaKind::Grey, 16, 0x08, true))};
    }
    return {};
}

} // namespace fuzz
