/*
 * Checks the texture decoders by building files with the fixture writers, decoding them, and
 * comparing either the resulting image or the exact text of the thrown error. Damaged input is
 * made by cutting a good file short or changing a field, so an expected offset names the start of
 * the read that failed, not the end of the file. The replaced global allocation operators serve
 * one further check: a thread-local flag turns on the recording of request sizes, so a test can
 * prove that a decoder refuses a file before taking memory for its picture.
 */
#include "client/world/texture_decode.h"

#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

namespace
{
// The largest single request of this thread while a decoder runs under LargestAllocation.
thread_local bool watchingAllocations = false;
thread_local std::size_t largestAllocation = 0;
} // namespace

// A counting replacement of the plain and nothrow forms; the library's array and aligned forms
// go through them or stay as they are. GCC takes the malloc/free pair of a replacement for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    // Records the size asked for, before the allocation is tried, so a huge request that then
    // fails still counts.
    if (watchingAllocations && size > largestAllocation)
    {
        largestAllocation = size;
    }
    // malloc may return null for zero bytes, while operator new has to return a distinct non-null
    // pointer, so an empty request takes one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
    {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

// The nothrow forms (a stable sort's buffer) pair with the plain ones above: left to the
// runtime, such a block came from the address sanitizer's own operator new and went back
// through the free() above, a mismatch it reports.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Going through the plain form keeps these requests in the count. The catch is needed because
    // a noexcept function that let bad_alloc out would end the program.
    try
    {
        return ::operator new(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace native
{
namespace
{

// Runs the callback and returns the largest single request made on this thread, not the sum. The
// maximum starts from zero on each call, so calls must not be nested: an inner one would reset the
// count and switch the watching off for the outer one.
std::size_t LargestAllocation(const std::function<void()>& run)
{
    largestAllocation = 0;
    watchingAllocations = true;
    try
    {
        run();
    }
    catch (...)
    {
        watchingAllocations = false;
        throw;
    }
    watchingAllocations = false;
    return largestAllocation;
}

using fixtures::Bytes;
using platform::gpu::Format;

// Turns a decoder's failure into text that can be compared. Only runtime_error and its subclasses
// are caught; another type, such as bad_alloc, escapes and fails the test. A run that succeeds
// gives a marker that matches none of the expected messages.
std::string TextureDecodeErrorOf(const std::function<void()>& run)
{
    try
    {
        run();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(no error)";
}

std::string LoginError(const Bytes& bytes, bool ddsExpected = true)
{
    return TextureDecodeErrorOf([&] { DecodeLoginTexture(bytes, ddsExpected); });
}

// Gives neighbouring pixels different values in all four channels, so swapped channels, rows or
// columns show up. Pixel 0 is (0, 1, 200, 5) and pixel 1 is (7, 14, 199, 36). At the sizes used
// here no alpha comes out as 255, which keeps a decoder that drops alpha distinguishable from one
// that keeps it.
fixtures::RgbaPicture Picture(std::uint32_t width, std::uint32_t height)
{
    fixtures::RgbaPicture picture{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
    {
        picture.rgba.insert(picture.rgba.end(), {std::uint8_t(i * 7), std::uint8_t(i * 13 + 1),
                                                 std::uint8_t(200 - i), std::uint8_t(i * 31 + 5)});
    }
    return picture;
}

Bytes Opaque(const fixtures::RgbaPicture& picture)
{
    Bytes rgba = picture.rgba;
    for (std::size_t i = 3; i < rgba.size(); i += 4)
    {
        rgba[i] = 255;
    }
    return rgba;
}

// Masks stand in red, green, blue, alpha order and apply to a little-endian pixel value, so the
// file's bytes run blue, green, red. A zero alpha mask means the file has no alpha, and the
// decoded pixels are expected to be opaque.
constexpr std::array<std::uint32_t, 4> kArgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
constexpr std::array<std::uint32_t, 4> kRgb = {0xFF0000, 0x00FF00, 0x0000FF, 0};

TEST(DdsDecoding, BlockLevelsHaveBlockRowsAndHalvingSizes)
{
    // Five pixels need two blocks per side, and a DXT1 block has 8 bytes: 16 bytes per row, two
    // rows. The next level is 2x2 and still takes one whole block. The header's count of 2
    // includes the base, so one further level is expected.
    const TextureImage image =
        DecodeLoginTexture(fixtures::WriteDds(fixtures::SolidBlockDds("DXT1", 5, 5, {255, 0, 0}, 2)), true);
    EXPECT_EQ(image.format, Format::BC1Unorm);
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.base.rowBytes, 16u);
    EXPECT_EQ(image.base.rowCount, 2u);
    ASSERT_EQ(image.mips.size(), 1u);
    EXPECT_EQ(image.mips[0].rowBytes, 8u);
    EXPECT_EQ(image.mips[0].rowCount, 1u);

    // These codecs use 16-byte blocks, so a width of 8 gives 32 bytes. A mip count of zero means
    // the base level alone.
    for (const auto& [codec, format] : {std::pair{"DXT3", Format::BC2Unorm}, std::pair{"DXT5", Format::BC3Unorm}})
    {
        const TextureImage other =
            DecodeLoginTexture(fixtures::WriteDds(fixtures::SolidBlockDds(codec, 8, 4, {1, 2, 3}, 0)), true);
        EXPECT_EQ(other.format, format);
        EXPECT_EQ(other.base.rowBytes, 32u);
        EXPECT_TRUE(other.mips.empty());
    }
    // Only the code in the header changes; the payload stays as written for DXT3, since both share
    // one block layout.
    auto dxt2 = fixtures::SolidBlockDds("DXT3", 4, 4, {1, 2, 3}, 1);
    dxt2.fourCc = "DXT2";
    EXPECT_EQ(DecodeLoginTexture(fixtures::WriteDds(dxt2), true).format, Format::BC2Unorm);
}

TEST(DdsDecoding, MaskedPixelsBecomeRgba)
{
    const auto picture = Picture(3, 2);
    const TextureImage argb = DecodeLoginTexture(fixtures::WriteDds(fixtures::RgbMaskDds(picture, 32, kArgb, 1)), true);
    EXPECT_EQ(argb.format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(argb.base.rowBytes, 12u);
    EXPECT_EQ(argb.base.bytes, picture.rgba);

    const TextureImage rgb = DecodeLoginTexture(fixtures::WriteDds(fixtures::RgbMaskDds(picture, 24, kRgb, 2)), true);
    EXPECT_EQ(rgb.base.bytes, Opaque(picture));
    ASSERT_EQ(rgb.mips.size(), 1u);
    EXPECT_EQ(rgb.mips[0].rowBytes, 4u);

    // A five-bit channel scales 31 to 255 and 16 to 131.
    fixtures::DdsFile five;
    five.width = 2;
    five.height = 1;
    five.pixelFlags = 0x40;
    five.bitCount = 24;
    // Red sits in the lowest five bits, so the first payload byte of each three-byte pixel is its
    // red value. 16 * 255 / 31 is 131.6, and the expected 131 fixes the scaling as truncating, not
    // rounding.
    five.masks = {0x1F, 0x3E0, 0x7C00, 0};
    five.payload = {31, 0, 0, 16, 0, 0};
    const TextureImage scaled = DecodeLoginTexture(fixtures::WriteDds(five), true);
    EXPECT_EQ(scaled.base.bytes, (Bytes{255, 0, 0, 255, 131, 0, 0, 255}));
}

TEST(DdsDecoding, MipCountsAndLayouts)
{
    const auto dds = [](std::uint32_t w, std::uint32_t h, std::uint32_t mips) {
        return fixtures::SolidBlockDds("DXT1", w, h, {0, 0, 0}, mips);
    };
    EXPECT_TRUE(DecodeLoginTexture(fixtures::WriteDds(dds(1, 1, 0)), true).mips.empty());
    // A 4x1 picture has the levels 4x1, 2x1 and 1x1: the longer side decides the length of the
    // chain.
    EXPECT_EQ(DecodeLoginTexture(fixtures::WriteDds(dds(4, 1, 3)), true).mips.size(), 2u);
    // A 4x4 picture has three levels at most. Only the header claims a fourth, and the error must
    // name the count instead of a truncated payload.
    auto tooMany = dds(4, 4, 3);
    tooMany.mipCount = 4;
    EXPECT_EQ(LoginError(fixtures::WriteDds(tooMany)), "Invalid DDS mip count");

    auto cube = dds(4, 4, 1);
    cube.caps2 = 0x200;
    EXPECT_EQ(LoginError(fixtures::WriteDds(cube)), "Login DDS cube/volume layout unsupported");
    // The volume flag alone is accepted with the fixture's own depth; a depth of 2 is what makes
    // the file a refused volume.
    cube.caps2 = 0x00200000;
    EXPECT_NO_THROW(DecodeLoginTexture(fixtures::WriteDds(cube), true));
    cube.depth = 2;
    EXPECT_EQ(LoginError(fixtures::WriteDds(cube)), "Login DDS cube/volume layout unsupported");
}

TEST(DdsDecoding, DamagedHeadersNameTheirFault)
{
    const Bytes good = fixtures::WriteDds(fixtures::RgbMaskDds(Picture(4, 4), 32, kArgb, 1));
    // The picture is three pixels wide so that a tight row has 12 bytes and the pitch of 16 in the
    // last case means padding. At a width of four, 16 would be the tight pitch.
    const auto edit = [](std::function<void(fixtures::DdsFile&)> change) {
        auto file = fixtures::RgbMaskDds(Picture(3, 4), 32, kArgb, 1);
        change(file);
        return fixtures::WriteDds(file);
    };
    // The first five cases cut the file inside successive reads. 16384 by 4097 keeps both sides
    // within the bound that 16385 breaks, but has more than 2^26 pixels, so the area is limited as
    // well. The mask cases cover an empty colour channel, an alpha mask that overlaps blue, an
    // alpha mask outside a 24-bit pixel, a mask with a gap, and one of eleven bits.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(good.begin(), good.begin() + 3), "Truncated login asset at 0"},
        {Bytes(good.begin(), good.begin() + 6), "Truncated login asset at 4"},
        {Bytes(good.begin(), good.begin() + 50), "Truncated login asset at 32"},
        {Bytes(good.begin(), good.begin() + 120), "Truncated login asset at 116"},
        {Bytes(good.begin(), good.end() - 1), "Truncated login asset at 128"},
        {edit([](auto& f) { f.headerSize = 123; }), "Invalid login DDS signature"},
        {edit([](auto& f) { f.width = 16385; }), "Login texture dimension budget exceeded"},
        {edit([](auto& f) { f.height = 0; }), "Login texture dimension budget exceeded"},
        {edit([](auto& f) { f.width = 16384, f.height = 4097; }), "Login texture dimension budget exceeded"},
        {edit([](auto& f) { f.pixelFormatSize = 24; }), "Invalid DDS pixel header"},
        {edit([](auto& f) { f.pixelFlags = 0x4, f.fourCc = "ATI2"; }), "Unsupported login DDS codec"},
        {edit([](auto& f) { f.pixelFlags = 0; }), "Unsupported login DDS RGB layout"},
        {edit([](auto& f) { f.bitCount = 16; }), "Unsupported login DDS RGB layout"},
        {edit([](auto& f) { f.masks[1] = 0; }), "Invalid DDS channel masks"},
        {edit([](auto& f) { f.masks[3] = 0x01000000 | 0xFF; }), "Invalid DDS channel masks"},
        {edit([](auto& f) { f.bitCount = 24, f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; }),
         "Invalid DDS channel masks"},
        {edit([](auto& f) { f.masks = {0x101, 0xFE00, 0xFF0000, 0}; }),
         "Unsupported DDS channel width"},
        {edit([](auto& f) { f.masks = {0x7FF, 0xF800, 0xFF0000, 0}; }), "Unsupported DDS channel width"},
        {edit([](auto& f) { f.pitch = 16; }), "Unsupported DDS padded row layout"},
    };
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(LoginError(bytes), text);
    }
    // A second level that does not fit names its own offset.
    auto file = fixtures::RgbMaskDds(Picture(4, 4), 32, kArgb, 2);
    // The base level takes 4 * 4 * 4 = 64 bytes after the 128-byte header, so the second level
    // starts at 192.
    file.payload.resize(file.payload.size() - 1);
    EXPECT_EQ(LoginError(fixtures::WriteDds(file)), "Truncated login asset at 192");
}

TEST(TgaDecoding, OrientationsDepthsAndRunLengthsRoundTrip)
{
    const auto picture = Picture(5, 3);
    // The two descriptor bits choose the corner the file's pixels start from. All four choices
    // must decode to the same row and column order, packed or not.
    for (std::uint8_t descriptor : {0x00, 0x20, 0x10, 0x30})
    {
        for (bool runLength : {false, true})
        {
            fixtures::TgaOptions options;
            options.descriptor = static_cast<std::uint8_t>(descriptor | 8);
            options.runLength = runLength;
            options.id = "id";
            const TextureImage image = DecodeLoginTexture(fixtures::WriteTga(picture, options), false);
            EXPECT_EQ(image.format, Format::R8G8B8A8Unorm);
            EXPECT_EQ(image.base.rowBytes, 20u);
            EXPECT_EQ(image.base.bytes, picture.rgba) << int(descriptor) << runLength;
            options.depth = 24;
            EXPECT_EQ(DecodeLoginTexture(fixtures::WriteTga(picture, options), false).base.bytes, Opaque(picture));
        }
    }
    // Runs of one colour compress into repeat packets.
    const auto flat = fixtures::CheckerPicture(64, 2, {9, 8, 7, 6}, {9, 8, 7, 6}, 8);
    fixtures::TgaOptions rle;
    rle.runLength = true;
    // The 128 equal pixels would take 512 bytes unpacked. Even with a separate packet for each
    // row, two five-byte packets after the 18-byte header make 28.
    const Bytes packed = fixtures::WriteTga(flat, rle);
    EXPECT_LT(packed.size(), 30u);
    // The DDS hint is set here, and the file must still be read as TGA.
    EXPECT_EQ(DecodeLoginTexture(packed, true).base.bytes, flat.rgba);
}

TEST(TgaDecoding, DamagedFilesNameTheirFault)
{
    fixtures::TgaOptions rle;
    rle.runLength = true;
    rle.id = "abc";
    // The header takes 18 bytes and the id 3, so the first packet's header is byte 21 and its
    // pixels start at 22. Neighbouring pixels differ, which gives one raw packet of four pixels,
    // 16 bytes. It is read as a whole: a file cut after one of those bytes and a file missing only
    // the last both name offset 22.
    const Bytes good = fixtures::WriteTga(fixtures::CheckerPicture(4, 1, {1, 2, 3, 4}, {5, 6, 7, 8}, 1), rle);
    const auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    Bytes overrun = good;
    overrun[21] = 0x84; // a repeat packet of five pixels for four
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(good.begin(), good.begin() + 2), "Truncated login asset at 2"},
        {Bytes(good.begin(), good.begin() + 11), "Truncated login asset at 3"},
        {Bytes(good.begin(), good.begin() + 13), "Truncated login asset at 12"},
        {Bytes(good.begin(), good.begin() + 17), "Truncated login asset at 17"},
        {Bytes(good.begin(), good.begin() + 20), "Truncated login asset at 18"},
        {Bytes(good.begin(), good.begin() + 23), "Truncated login asset at 22"},
        {Bytes(good.begin(), good.end() - 1), "Truncated login asset at " + std::to_string(good.size() - 16)},
        {with(1, 1), "Unsupported login TGA layout"},
        {with(16, 16), "Unsupported login TGA layout"},
        {with(17, 0x40), "Unsupported login TGA layout"},
        {with(12, 0), "Login texture dimension budget exceeded"},
        {overrun, "Overrunning login TGA packet"},
    };
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(LoginError(bytes, false), text);
    }
    fixtures::TgaOptions plain;
    const Bytes raw = fixtures::WriteTga(fixtures::CheckerPicture(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8}, 1), plain);
    EXPECT_EQ(LoginError(Bytes(raw.begin(), raw.end() - 1), false), "Truncated login asset at 18");
}

// A few bytes that claim the largest picture allowed are refused before the picture's quarter
// gigabyte is taken and cleared.
TEST(TgaDecoding, ShortFilesAreRefusedBeforeTheirPictureIsAllocated)
{
    // The size bytes 0x00, 0x20 are little-endian 0x2000, so the header claims 8192 x 8192 pixels,
    // 256 MiB once decoded to four bytes each.
    const auto header = [](std::uint8_t type) {
        return Bytes{0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 32, 0x20};
    };
    Bytes packed = header(10);
    // The first packet, at 18, is complete and repeats one pixel 128 times. The second, at 23,
    // announces one raw pixel of four bytes but only one follows, so the failing read starts at
    // 24. The decoder has to find this before it allocates the picture.
    packed.insert(packed.end(), {0xFF, 1, 2, 3, 4, 0x00, 9});
    Bytes raw = header(2);
    raw.insert(raw.end(), 64, 7);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {packed, "Truncated login asset at 24"},
        {raw, "Truncated login asset at 18"},
    };
    for (const auto& [bytes, text] : cases)
    {
        std::string error;
        const std::size_t largest = LargestAllocation([&] { error = LoginError(bytes, false); });
        EXPECT_EQ(error, text);
        EXPECT_LT(largest, std::size_t{1} << 20);
    }
}

TEST(BitmapDecoding, RowsPaddingAndOrientation)
{
    const auto picture = Picture(3, 2);
    for (std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}})
    {
        for (bool topDown : {false, true})
        {
            const Bytes file = fixtures::WriteBitmap(picture, bits, topDown);
            // Three pixels take 12 bytes at both depths: 9 bytes padded to a multiple of four, or
            // 3 * 4. The size is therefore 78 either way.
            EXPECT_EQ(file.size(), 54u + 2 * (bits == 24 ? 12 : 12));
            const TextureImage image = DecodeBitmapTexture(file);
            EXPECT_EQ(image.height, 2u);
            EXPECT_EQ(image.base.bytes, Opaque(picture));
            // With the DDS hint too: "BM" is a bitmap whatever the caller expected.
            EXPECT_EQ(DecodeLoginTexture(file, true).base.bytes, Opaque(picture));
        }
    }
    const Bytes good = fixtures::WriteBitmap(picture, 24, false);
    // Overwrites a little-endian field of the good file: 10 is the offset of the pixels, 14 the
    // header size, 18 the width, 22 the height and 30 the compression.
    const auto with32 = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = std::uint8_t(value >> (8 * i));
        return bytes;
    };
    // A negative height means rows stored from the top, so -3 is a valid size that fails only
    // because the file holds two rows. 0x80000000 has no positive 32-bit counterpart and must be
    // refused as a size. The pixel offset 0xFFFFFFF0 plus 24 bytes of rows would wrap to 8 in 32
    // bits and seem to fit.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(good.begin(), good.begin() + 9), "Truncated login asset at 0"},
        {Bytes(good.begin(), good.begin() + 20), "Truncated login asset at 18"},
        {Bytes(good.begin(), good.begin() + 32), "Truncated login asset at 30"},
        {with32(14, 12), "Unsupported bitmap texture layout"},
        {with32(30, 1), "Unsupported bitmap texture layout"},
        {with32(18, 8193), "Bitmap texture dimension budget exceeded"},
        {with32(22, 0), "Bitmap texture dimension budget exceeded"},
        {with32(22, 0x80000000u), "Bitmap texture dimension budget exceeded"},
        {with32(22, static_cast<std::uint32_t>(-3)), "Truncated bitmap texture"},
        {with32(10, 0xFFFFFFF0u), "Truncated bitmap texture"},
    };
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeBitmapTexture(bytes); }), text);
    }
}

TEST(LoginTextureChoice, HintAndMagicPickTheReader)
{
    const Bytes dds = fixtures::WriteDds(fixtures::SolidBlockDds("DXT1", 4, 4, {0, 0, 0}, 1));
    // Without the hint the DDS magic is read as the start of a TGA header, which fails on its
    // layout.
    EXPECT_EQ(LoginError(dds, false), "Unsupported login TGA layout");
    EXPECT_EQ(LoginError(Bytes{1, 2, 3, 4}, true), "Invalid login DDS signature");
    EXPECT_EQ(LoginError(Bytes{'D', 'D', 'S', ' ', 124}, true), "Truncated login asset at 4");
    EXPECT_EQ(LoginError(Bytes(kLoginAssetMaxBytes + 1, 0), true), "Login asset exceeds 64 MiB");
    // Twelve bytes are enough to be recognised; the same start with eleven is not.
    Bytes compiled = {0xAB, 'N', 'T', 'E', 'X', 0xBB, 0x0D, 0x0A, 0, 0, 0, 0};
    EXPECT_TRUE(IsCompiledTexture(compiled));
    compiled.pop_back();
    EXPECT_FALSE(IsCompiledTexture(compiled));
}

TEST(InterfaceImageDecoding, JpegAndBitmapWithinTheBudget)
{
    const auto picture = fixtures::CheckerPicture(48, 32, {250, 10, 10, 255}, {10, 10, 250, 255}, 16);
    const TextureImage jpeg = DecodeInterfaceImage(fixtures::WriteJpeg(picture, 95));
    EXPECT_EQ(jpeg.width, 48u);
    EXPECT_EQ(jpeg.base.rowBytes, 192u);
    EXPECT_TRUE(jpeg.mips.empty());
    // JPEG is lossy, so the colours are checked against bounds. The bitmap below must match
    // exactly, and the source can be compared directly because its alpha is already 255.
    EXPECT_GT(jpeg.base.bytes[0], 200); // the red corner stays red
    EXPECT_LT(jpeg.base.bytes[2], 60);
    EXPECT_EQ(DecodeInterfaceImage(fixtures::WriteBitmap(picture, 24, false)).base.bytes, picture.rgba);

    const auto big = [](std::uint32_t w, std::uint32_t h) {
        // A header that promises the size, without its rows: the budget comes first.
        Bytes bytes = fixtures::WriteBitmap(fixtures::CheckerPicture(1, 1, {}, {}, 1), 24, false);
        for (int i = 0; i < 4; ++i)
        {
            bytes[18 + i] = std::uint8_t(w >> (8 * i));
            bytes[22 + i] = std::uint8_t(h >> (8 * i));
        }
        return bytes;
    };
    // One row or one column more than 4096 x 2048 exceeds the budget. Exactly that size passes it
    // and then fails in the decoder for want of rows, which shows that the budget check comes
    // first and includes its limit.
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(big(4096, 2049)); }), "Interface artwork exceeds decoded image budget");
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(big(4097, 1)); }), "Interface artwork exceeds decoded image budget");
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(big(4096, 2048)); }),
              "Cannot decode original interface image; HRESULT=-2003292320");
    Bytes jpegBytes = fixtures::WriteJpeg(picture, 80);
    jpegBytes.resize(30);
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(jpegBytes); }),
              "Cannot decode original interface image; HRESULT=-2003292320");
    // Data of an unknown kind gives a different code from a damaged file of a known kind.
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(Bytes{'G', 'I', 'F', '8'}); }),
              "Cannot decode original interface image; HRESULT=-2003292336");
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(Bytes{}); }), "Invalid interface image source size");
    EXPECT_EQ(TextureDecodeErrorOf([&] { DecodeInterfaceImage(Bytes(kInterfaceImageMaxSourceBytes + 1, 0)); }),
              "Invalid interface image source size");
}

} // namespace
} // namespace native
