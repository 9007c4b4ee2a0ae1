/*
 * Checks mip generation, the texture limit, the reduction to RGBA, sprite resizing and the disc
 * mask on small images whose expected bytes can be worked out by hand. The builders at the top
 * supply counting bytes, which show the texels that were averaged, encoded blocks, and chains
 * whose levels are filled with their own number. Block-compressed results are compared with the
 * same filter and codec calls made one by one, so those cases check the order of the steps and not
 * the codec. The texture limit is process-wide state: the one test that sets it expects no limit
 * at its start and puts -1 back at its end.
 */
#include "client/world/texture_operations.h"

#include "client/world/block_compression.h"
#include "client/world/compiled_texture.h"
#include "client/world/world_test_support.h"

#include <gtest/gtest.h>

#include <numeric>

namespace native
{
namespace
{

using platform::gpu::Format;
using world_test::ErrorText;

// A width x height RGBA image whose bytes count up from `first`.
TextureImage CountingRgbaImage(std::uint32_t width, std::uint32_t height, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> bytes(std::size_t{width} * height * 4);
    // The counter is a byte and wraps after 255: an 8 x 8 image uses each value once, a larger one
    // repeats them. With first = 0, channel c of texel (x, y) holds (y * width + x) * 4 + c modulo
    // 256.
    std::iota(bytes.begin(), bytes.end(), first);
    return RgbaTextureImage(width, height, std::move(bytes));
}

TextureImage BlockImage(Format format, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba)
{
    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    // Sizes are in 4 x 4 blocks, rounded up: a 5 x 3 image has two blocks in a row and one row of
    // blocks, so rowCount counts block rows and not texel rows.
    image.base.rowBytes = BlockFormatBytes(format) * ((width + 3) / 4);
    image.base.rowCount = (height + 3) / 4;
    image.base.bytes = EncodeBlockLevel(format, width, height, rgba);
    return image;
}

// A complete RGBA chain of width x height whose level i is filled with the byte i.
TextureImage MarkedChain(std::uint32_t width, std::uint32_t height)
{
    TextureImage image = RgbaTextureImage(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0));
    // Level 0 is the base, already in the image, and FullMipCount includes it, so the loop adds
    // one level fewer than that count.
    for (std::uint32_t i = 1, w = width, h = height; i < FullMipCount(width, height); ++i)
    {
        // A side that has reached 1 stays there while the other goes on shrinking: 1024 x 512 gets
        // a 2 x 1 level before the last 1 x 1.
        w = w > 3 ? w / 2 : 1;
        h = h > 3 ? h / 2 : 1;
        image.mips.push_back({w * 4, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, static_cast<std::uint8_t>(i))});
    }
    return image;
}

TEST(TextureOperations, BoxFilterSkipsTheOddLastColumnAndRow)
{
    // 3 x 5: FullMipCount 3, levels 1 x 2 and 1 x 1. The 1 x 2 level averages columns 0 and 1 of
    // rows 0-1 and rows 2-3; column 2 and row 4 are never read.
    TextureImage image = CountingRgbaImage(3, 5);
    for (std::uint32_t y = 0; y < 5; ++y)
        std::fill_n(image.base.bytes.begin() + (y * 3 + 2) * 4, 4, std::uint8_t{255}); // column 2
    // The first 12 is a texel index, the start of row 4 in an image 3 wide; the second is a byte
    // count, three texels of four bytes. The 255s would raise the averages below if the filter
    // read them.
    std::fill_n(image.base.bytes.begin() + 12 * 4, 12, std::uint8_t{255});           // row 4
    const TextureImage chain = BuildMipChain(image);
    ASSERT_EQ(chain.mips.size(), 2u);
    EXPECT_EQ(chain.mips[0].rowBytes, 4u);
    EXPECT_EQ(chain.mips[0].rowCount, 2u);
    // Channel 0 of rows 0-1: (0 + 4 + 12 + 16 + 2) >> 2 = 8; rows 2-3: (24 + 28 + 36 + 40 + 2) >> 2 = 32.
    EXPECT_EQ(chain.mips[0].bytes[0], 8);
    EXPECT_EQ(chain.mips[0].bytes[4], 32);
    // The one pixel high source counts its row twice: (8 + 8 + 32 + 32 + 2) >> 2 = 20.
    EXPECT_EQ(chain.mips[1].bytes[0], 20);

    // A 1 x 1 image is already complete, so nothing is added to it.
    const TextureImage one = BuildMipChain(CountingRgbaImage(1, 1));
    EXPECT_TRUE(one.mips.empty());
    // A 2 x 2 level takes 16 bytes; one byte too few is refused.
    EXPECT_EQ(ErrorText([] { BoxFilterLevel(2, 2, std::vector<std::uint8_t>(15)); }),
              "Box-filter source level size mismatch");
}

TEST(TextureOperations, BuildMipChainExtendsAPartialChainFromItsLastLevel)
{
    TextureImage image = CountingRgbaImage(8, 8);
    // The given 4 x 4 level is 100 throughout while the base counts up. Levels of pure 100
    // therefore prove that filtering went on from this level and did not start again at the base;
    // (4 * 100 + 2) >> 2 is 100 again.
    image.mips.push_back({16, 4, std::vector<std::uint8_t>(64, 100)});
    const TextureImage chain = BuildMipChain(std::move(image));
    ASSERT_EQ(chain.mips.size(), 3u);
    EXPECT_EQ(chain.mips[1].bytes, std::vector<std::uint8_t>(16, 100));
    EXPECT_EQ(chain.mips[2].bytes, std::vector<std::uint8_t>(4, 100));

    // One 16-byte block covers the whole 4 x 4 base, but the levels below it are absent, so the
    // chain has to be generated and the format is refused.
    TextureImage bc7;
    bc7.width = bc7.height = 4;
    bc7.format = Format::BC7Unorm;
    bc7.base = {16, 1, std::vector<std::uint8_t>(16)};
    EXPECT_EQ(ErrorText([&] { BuildMipChain(bc7); }), "Unsupported texture format for original mip generation");
}

TEST(TextureOperations, BlockChainsAreFilteredFromRgbaAndReEncoded)
{
    // The pattern makes neighbouring texels differ, so the blocks are not flat and the averages
    // are not simply copies of the source texels.
    std::vector<std::uint8_t> rgba(8 * 8 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 37 % 251);
    for (const Format format : {Format::BC1Unorm, Format::BC2Unorm, Format::BC3Unorm})
    {
        const TextureImage base = BlockImage(format, 8, 8, rgba);
        const TextureImage chain = BuildMipChain(base);
        ASSERT_EQ(chain.mips.size(), 3u);
        const std::uint32_t blockBytes = BlockFormatBytes(format);
        for (const TextureMip& level : chain.mips)
        {
            // The levels are 4 x 4, 2 x 2 and 1 x 1, and each takes one whole block however few
            // texels it has.
            EXPECT_EQ(level.rowBytes, blockBytes);
            EXPECT_EQ(level.rowCount, 1u);
            EXPECT_EQ(level.bytes.size(), blockBytes);
        }
        // Each level comes from the previous filtered RGBA level, not from its re-encoded bytes.
        const TextureMip half = BoxFilterLevel(8, 8, DecodeBlockLevel(format, 8, 8, base.base.bytes));
        // The filter gets the unencoded half level; only a separately encoded copy of it is
        // compared with the chain.
        const TextureMip quarter = BoxFilterLevel(4, 4, half.bytes);
        const TextureMip last = BoxFilterLevel(2, 2, quarter.bytes);
        EXPECT_EQ(chain.mips[0].bytes, EncodeBlockLevel(format, 4, 4, half.bytes));
        EXPECT_EQ(chain.mips[1].bytes, EncodeBlockLevel(format, 2, 2, quarter.bytes));
        EXPECT_EQ(chain.mips[2].bytes, EncodeBlockLevel(format, 1, 1, last.bytes));
    }
}

TEST(TextureOperations, TextureLimitDropsTheLargestLevelsOfCompleteChains)
{
    const TextureImage chain = MarkedChain(1024, 512);
    EXPECT_EQ(LimitOriginalTextureSize(chain).width, 1024u); // no limit at start

    SetOriginalTextureLimit(0x80);
    const TextureImage limited = LimitOriginalTextureSize(chain);
    EXPECT_EQ(limited.width, 256u);
    EXPECT_EQ(limited.height, 128u);
    // mips[0] is level 1, so mips[1] is level 2, the 256 x 128 one filled with byte 2. Two levels
    // are dropped, 1024 and 512 wide, and the fill byte shows that the right one became the base.
    EXPECT_EQ(limited.base.bytes, chain.mips[1].bytes);
    ASSERT_EQ(limited.mips.size(), chain.mips.size() - 2);
    EXPECT_EQ(limited.mips.back().bytes, chain.mips.back().bytes);
    EXPECT_EQ(limited.mips.size() + 1, FullMipCount(limited.width, limited.height));
    // Without its chain the image keeps its size.
    EXPECT_EQ(LimitOriginalTextureSize(CountingRgbaImage(1024, 512)).width, 1024u);

    SetOriginalTextureLimit(0x40);
    // From the same chain three levels go: 1024, 512 and 256 wide.
    EXPECT_EQ(LimitOriginalTextureSize(chain).width, 128u);
    EXPECT_EQ(LimitOriginalTextureSize(MarkedChain(64, 128)).height, 128u); // already fits

    for (const std::int32_t wrong : {0x100, 0, 1, -2})
        EXPECT_EQ(ErrorText([&] { SetOriginalTextureLimit(wrong); }), "Original texture limit must be 0x40, 0x80 or -1");
    // A refused value leaves the earlier setting in force.
    EXPECT_EQ(OriginalTextureLimit(), 0x40);
    // Other tests in this process share the limit, and a repeated run of this one needs it off for
    // its first check.
    SetOriginalTextureLimit(-1);
    EXPECT_EQ(LimitOriginalTextureSize(chain).width, 1024u);
}

TEST(TextureOperations, MoveTextureImageKeepsOneLevelOfRgba)
{
    // Black, fully opaque texels survive BC3 encoding exactly, which allows a comparison byte for
    // byte. The 5 x 3 size fills neither of its two blocks, so the decoded rows must be cut to 5 *
    // 4 = 20 bytes.
    std::vector<std::uint8_t> rgba(5 * 3 * 4, 0);
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    TextureImage blocks = BuildMipChain(BlockImage(Format::BC3Unorm, 5, 3, rgba));
    ASSERT_FALSE(blocks.mips.empty());
    const TextureImage moved = MoveTextureImage(blocks);
    EXPECT_EQ(moved.format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(moved.base.rowBytes, 20u);
    EXPECT_EQ(moved.base.rowCount, 3u);
    EXPECT_EQ(moved.base.bytes, rgba);
    EXPECT_TRUE(moved.mips.empty());

    // This format is uncompressed but is not RGBA either. No channels are swapped for it: it
    // reaches the block decoder, whose error comes through unchanged.
    TextureImage bgra = RgbaTextureImage(1, 1, {1, 2, 3, 4});
    bgra.format = Format::B8G8R8A8Unorm;
    EXPECT_EQ(ErrorText([&] { MoveTextureImage(bgra); }), "Unsupported block-compressed texture format");
    // Only a BC7 image without mips is decoded by DecodeUnmippedBc7.
    EXPECT_EQ(DecodeUnmippedBc7(blocks).format, Format::BC3Unorm);
}

TEST(TextureOperations, FitOriginalSpriteSizeResamplesSingleLevelArtwork)
{
    // Two pixels, black and white, stretched to four: the centres fall at -0.25, 0.25, 0.75 and
    // 1.25 of the source, clamped at its edges.
    const TextureImage wide =
        FitOriginalSpriteSize(RgbaTextureImage(2, 1, {0, 0, 0, 255, 255, 255, 255, 255}), 4, 1);
    ASSERT_EQ(wide.width, 4u);
    // Rounding is to the nearest value: 255 * 0.25 = 63.75 gives 64 and 255 * 0.75 = 191.25 gives
    // 191. Alpha is 255 in both source pixels and so stays 255.
    EXPECT_EQ(wide.base.bytes, (std::vector<std::uint8_t>{0, 0, 0, 255, 64, 64, 64, 255, 191, 191, 191, 255, 255,
                                                         255, 255, 255}));

    // The right size, images with mips and BC1-3 images come back unchanged.
    EXPECT_EQ(FitOriginalSpriteSize(RgbaTextureImage(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1).base.bytes[7], 8);
    EXPECT_EQ(FitOriginalSpriteSize(BuildMipChain(CountingRgbaImage(64, 64)), 32, 32).width, 64u);
    EXPECT_EQ(FitOriginalSpriteSize(BlockImage(Format::BC1Unorm, 4, 4, std::vector<std::uint8_t>(64)), 8, 8).width, 4u);

    // A single-level BC7 picture is decoded, then resampled: a reserved-mode block is transparent.
    TextureImage bc7;
    bc7.width = bc7.height = 4;
    bc7.format = Format::BC7Unorm;
    bc7.base = {16, 1, std::vector<std::uint8_t>(16)};
    const TextureImage fitted = FitOriginalSpriteSize(bc7, 2, 2);
    EXPECT_EQ(fitted.format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(fitted.base.bytes, std::vector<std::uint8_t>(16, 0));

    // The refusals in turn: 3 bytes where 2 x 1 needs 8, a target width of 0, and a width one
    // above the bound of 8192.
    for (const auto& [image, width] : {std::pair{RgbaTextureImage(2, 1, {0, 0, 0}), 4u},
                                       std::pair{RgbaTextureImage(2, 1, std::vector<std::uint8_t>(8)), 0u},
                                       std::pair{RgbaTextureImage(2, 1, std::vector<std::uint8_t>(8)), 8193u}})
    {
        EXPECT_EQ(ErrorText([&] { FitOriginalSpriteSize(image, width, 1); }),
                  "Interface artwork cannot be resampled to its original sprite size");
    }
    // Called directly, the resampler refuses an image with mips, while FitOriginalSpriteSize hands
    // such an image back before it gets that far.
    EXPECT_EQ(ErrorText([] { ResampleInterfaceArtwork(BuildMipChain(CountingRgbaImage(4, 4)), 2, 2); }),
              "Interface artwork cannot be resampled to its original sprite size");
}

TEST(TextureOperations, SpritesAndTheDiscMask)
{
    const TextureImage sprite = MakeInterfaceSpriteTexture(3, 2);
    EXPECT_EQ(sprite.base.bytes, std::vector<std::uint8_t>(24, 0));
    for (const auto& [width, height] : {std::pair{0u, 1u}, std::pair{1u, 8193u}})
        EXPECT_EQ(ErrorText([&] { MakeInterfaceSpriteTexture(width, height); }), "Invalid original interface sprite size");
    // The mask keeps to the sprite size rule and fails with the same text.
    EXPECT_EQ(ErrorText([] { MakeDiscMaskTexture(0); }), "Invalid original interface sprite size");

    // A clear sprite keeps its size and format without texels, also when fitted to another size.
    const TextureImage clear = ClearInterfaceSprite(3, 2);
    EXPECT_TRUE(clear.clear);
    EXPECT_TRUE(clear.base.bytes.empty());
    EXPECT_EQ(clear.format, sprite.format);
    // With texels this size would take 512 * 256 * 4 = 524288 bytes; the clear picture only
    // changes its width and height.
    const TextureImage fitted = FitOriginalSpriteSize(clear, 512, 256);
    EXPECT_TRUE(fitted.clear && fitted.base.bytes.empty());
    EXPECT_EQ(std::pair(fitted.width, fitted.height), std::pair(512u, 256u));
    EXPECT_EQ(ErrorText([] { ClearInterfaceSprite(8193, 1); }), "Invalid original interface sprite size");
    // The target size is checked for a clear picture too, though it has no texels to resample.
    EXPECT_EQ(ErrorText([&] { ResampleInterfaceArtwork(clear, 0, 1); }),
              "Interface artwork cannot be resampled to its original sprite size");

    // Size 2: every pixel lies 0.707 from the centre, beyond the radius 0 + 0.5.
    EXPECT_EQ(MakeDiscMaskTexture(2).base.bytes, std::vector<std::uint8_t>(16, 0));
    // The radius is 64 / 2 - 1 = 31 around the point (32, 32), and distances are taken from pixel
    // centres, so the soft edge runs from 30.5 to 31.5.
    const TextureImage mask = MakeDiscMaskTexture(64);
    const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return mask.base.bytes[(y * 64 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(32, 32), 255);
    EXPECT_EQ(alpha(0, 0), 0);
    // The centre of this pixel is 31.5 across and 0.5 down from the middle, a distance of about
    // 31.504, just outside the soft edge.
    EXPECT_EQ(alpha(63, 32), 0);
    // One pixel further in, the distance is about 30.504, barely inside the soft edge: alpha is
    // just short of full, hence the two strict bounds.
    EXPECT_GT(alpha(62, 32), 0);
    EXPECT_LT(alpha(62, 32), 255);
    EXPECT_EQ(mask.base.bytes[32 * 64 * 4 + 32 * 4], 0); // RGB stays 0
}

} // namespace
} // namespace native
