#include "client/world/block_compression.h"

#include "client/world/world_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace native
{
namespace
{

using platform::gpu::Format;
using world_test::ErrorText;

// Writes a BC7 block field by field, least significant bit first.
struct Bc7TestBlockWriter
{
    std::array<std::uint8_t, 16> bytes{};
    unsigned at = 0;
    void put(std::uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++at)
            bytes[at / 8] = static_cast<std::uint8_t>(bytes[at / 8] | ((value >> i) & 1) << (at % 8));
    }
};

std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x,
                                std::uint32_t y)
{
    const auto at = rgba.begin() + (y * width + x) * 4;
    return {at, at + 4};
}

TEST(BlockCompression, Bc1ThreeColourModeOnlyWhereAllowed)
{
    // color0 = color1 = pure red: three-colour mode in BC1, four equal colours in BC3's colour half.
    const std::uint8_t colour[8] = {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0, 0, 0}; // pixels 0..3 take 0, 1, 2, 3
    const BlockPixels bc1 = DecodeBc1ColorBlock(std::span<const std::uint8_t, 8>(colour), true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<std::uint8_t>(bc1.begin() + 4 * i, bc1.begin() + 4 * i + 4),
                  (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(bc1.begin() + 12, bc1.begin() + 16), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    std::vector<std::uint8_t> bc3(16, 0);
    bc3[0] = 255;
    std::copy(colour, colour + 8, bc3.begin() + 8);
    const auto rgba = DecodeBlockLevel(Format::BC3Unorm, 4, 1, bc3);
    EXPECT_EQ(Pixel(rgba, 4, 3, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));

    // Four-colour interpolation rounds (2 c0 + c1 + 1) / 3: red 255 and 0 give 170 and 85; the
    // midpoint of three-colour mode rounds halves up.
    const auto four = DecodeBc1Palette(0xF800, 0x0000, true);
    EXPECT_EQ(four[2][0], 170);
    EXPECT_EQ(four[3][0], 85);
    const auto three = DecodeBc1Palette(0x0000, 0x0800, true); // red 0 and 8
    EXPECT_EQ(three[2][0], 4);
    EXPECT_EQ(three[3], (BlockColour{0, 0, 0, 0}));
    const auto expanded = DecodeBc1Palette(0xFFFF, 0x0821, false); // 5:6:5 of 1, 1, 1
    EXPECT_EQ(expanded[1], (BlockColour{8, 4, 8, 255}));
}

TEST(BlockCompression, Bc3AlphaBothInterpolationCases)
{
    // a0 > a1: six interpolated values; otherwise four, then 0 and 255. Pixel i takes index i % 8.
    std::array<std::uint8_t, 8> block{200, 100};
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    auto alpha = DecodeBc3AlphaBlock(block);
    EXPECT_EQ((std::vector<std::uint8_t>(alpha.begin(), alpha.begin() + 8)),
              (std::vector<std::uint8_t>{200, 100, 186, 171, 157, 143, 129, 114}));
    block[0] = 100;
    block[1] = 200;
    alpha = DecodeBc3AlphaBlock(block);
    EXPECT_EQ((std::vector<std::uint8_t>(alpha.begin() + 8, alpha.end())),
              (std::vector<std::uint8_t>{100, 200, 120, 140, 160, 180, 0, 255}));
}

TEST(BlockCompression, LevelSizesPartialBlocksAndErrors)
{
    // 5 x 3 needs 2 x 1 blocks; the second block's columns 1 to 3 and every block's row 3 are dropped.
    std::vector<std::uint8_t> level = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0,  // white everywhere
                                       0, 0, 0xFF, 0xFF, 0, 0, 0, 0}; // three-colour mode, index 0: black
    const auto rgba = DecodeBlockLevel(Format::BC1Unorm, 5, 3, level);
    ASSERT_EQ(rgba.size(), 5u * 3 * 4);
    EXPECT_EQ(Pixel(rgba, 5, 3, 2), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 5, 4, 2), (std::vector<std::uint8_t>{0, 0, 0, 255}));

    EXPECT_TRUE(DecodeBlockLevel(Format::BC7Unorm, 0, 9, {}).empty());
    level.push_back(0);
    const std::vector<std::uint8_t> sixteen(16);
    const std::vector<std::uint8_t> rgbaBlock(64);
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { DecodeBlockLevel(Format::BC1Unorm, 5, 3, level); }, "Block-compressed texture level size mismatch"},
        {[&] { DecodeBlockLevel(Format::BC3Unorm, 4, 8, sixteen); }, "Block-compressed texture level size mismatch"},
        {[&] { DecodeBlockLevel(Format::BC4Unorm, 4, 4, sixteen); }, "Unsupported block-compressed texture format"},
        {[&] { DecodeBlockLevel(Format::R8G8B8A8Unorm, 1, 1, sixteen); }, "Unsupported block-compressed texture format"},
        {[&] { EncodeBlockLevel(Format::BC7Unorm, 4, 4, rgbaBlock); }, "Unsupported block-compressed texture format"},
        {[&] { EncodeBlockLevel(Format::BC1Unorm, 4, 3, rgbaBlock); }, "Block-compression source level size mismatch"},
        {[&] { EncodeBlockLevel(Format::BC2Unorm, 0, 0, {}); }, "Block-compression source level size mismatch"},
    };
    for (const auto& [action, text] : cases)
        EXPECT_EQ(ErrorText(action), text);
}

TEST(BlockCompression, Bc7ReservedModeModeSixAndModeFourSwaps)
{
    EXPECT_EQ(DecodeBc7Block(std::array<std::uint8_t, 16>{}), BlockPixels{});

    // Mode 6: endpoints 0 and 127 in every channel, P-bits 0 and 1, so 0 and 255; pixel i takes
    // 4-bit index i: weight table 0, 4, 9, ... 64.
    Bc7TestBlockWriter six;
    six.put(1 << 6, 7);
    for (int c = 0; c < 4; ++c)
    {
        six.put(0, 7);
        six.put(127, 7);
    }
    six.put(0, 1);
    six.put(1, 1);
    six.put(0, 3); // the anchor's index has three bits
    for (unsigned i = 1; i < 16; ++i)
        six.put(i, 4);
    const BlockPixels decodedSix = DecodeBc7Block(six.bytes);
    const std::uint8_t weights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(decodedSix[4 * i + 1], (weights[i] * 255 + 32) >> 6) << i;

    // Mode 4 with rotation 1 (alpha and red exchanged) and the index selection bit set (the
    // 3-bit index serves colour, the 2-bit one alpha). Colour endpoints 0 and 31 (5 bits), alpha
    // 0 and 63 (6 bits); every pixel takes 2-bit index 1 and 3-bit index 7, but pixel 0 whose
    // shorter 3-bit index is 3.
    Bc7TestBlockWriter four;
    four.put(1 << 4, 5);
    four.put(1, 2); // rotation
    four.put(1, 1); // index selection
    for (int c = 0; c < 3; ++c)
    {
        four.put(0, 5);
        four.put(31, 5);
    }
    four.put(0, 6);
    four.put(63, 6);
    four.put(1, 1);
    for (int i = 1; i < 16; ++i)
        four.put(1, 2);
    four.put(3, 2);
    for (int i = 1; i < 16; ++i)
        four.put(7, 3);
    const BlockPixels decodedFour = DecodeBc7Block(four.bytes);
    // Colour weight 64 (27 for pixel 0): 255 (108); alpha weight 21: (21 x 255 + 32) >> 6 = 84;
    // then red and alpha change places.
    EXPECT_EQ((std::vector<std::uint8_t>(decodedFour.begin(), decodedFour.begin() + 4)),
              (std::vector<std::uint8_t>{84, 108, 108, 108}));
    EXPECT_EQ((std::vector<std::uint8_t>(decodedFour.end() - 4, decodedFour.end())),
              (std::vector<std::uint8_t>{84, 255, 255, 255}));
}

TEST(BlockCompression, EncoderEndpointsAndTransparentBlocks)
{
    BlockPixels transparent{};
    const auto bc1 = EncodeBlockLevel(Format::BC1Unorm, 4, 4, transparent);
    EXPECT_EQ(bc1, (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    const auto bc3 = EncodeBlockLevel(Format::BC3Unorm, 4, 4, transparent);
    EXPECT_EQ(std::vector<std::uint8_t>(bc3.begin(), bc3.begin() + 8), std::vector<std::uint8_t>(8, 0));

    // Opaque black and white: color0 0xFFFF, color1 0; white takes index 0, black index 1.
    BlockPixels twoColours;
    for (int i = 0; i < 16; ++i)
    {
        const std::uint8_t v = i % 2 == 0 ? 255 : 0;
        twoColours[4 * i] = twoColours[4 * i + 1] = twoColours[4 * i + 2] = v;
        twoColours[4 * i + 3] = 255;
    }
    EXPECT_EQ(EncodeBc1ColorBlock(twoColours, true), (std::array<std::uint8_t, 8>{0xFF, 0xFF, 0, 0, 0x44, 0x44, 0x44, 0x44}));

    // A 2 x 2 level repeats column 1 and row 1 over the block.
    const std::vector<std::uint8_t> square = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    const auto small = EncodeBlockLevel(Format::BC3Unorm, 2, 2, square);
    ASSERT_EQ(small.size(), 16u);
    const auto decoded = DecodeBlockLevel(Format::BC3Unorm, 4, 4, small);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(decoded, 4, x, y)[3], x == 0 ? 0 : 255) << x << "," << y;
}

TEST(BlockCompression, PaletteExactPixelsRoundTripInEveryEncodedFormat)
{
    // Greys 0, 85, 170, 255 are exactly BC1's four-colour palette for black to white; alphas that
    // are multiples of 17 survive BC2, and 0, 73, 146, 255 (BC3's values for 255 to 0) BC3.
    const std::uint8_t greys[4] = {0, 85, 170, 255};
    const std::uint8_t bc2Alpha[4] = {0, 17, 136, 255};
    const std::uint8_t bc3Alpha[4] = {0, 73, 146, 255};
    for (const Format format : {Format::BC1Unorm, Format::BC2Unorm, Format::BC3Unorm})
    {
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t y = 0; y < 4; ++y)
        {
            for (std::uint32_t x = 0; x < 8; ++x)
            {
                const std::uint8_t grey = greys[(x + y) % 4];
                const std::uint8_t alpha = format == Format::BC1Unorm   ? 255
                                           : format == Format::BC2Unorm ? bc2Alpha[(x * 3 + y) % 4]
                                                                        : bc3Alpha[(x + 2 * y) % 4];
                rgba.insert(rgba.end(), {grey, grey, grey, alpha});
            }
        }
        const auto level = EncodeBlockLevel(format, 8, 4, rgba);
        EXPECT_EQ(level.size(), format == Format::BC1Unorm ? 16u : 32u);
        EXPECT_EQ(DecodeBlockLevel(format, 8, 4, level), rgba) << static_cast<int>(format);
        // The encoder is deterministic: encoding what it decoded gives the same bytes.
        EXPECT_EQ(EncodeBlockLevel(format, 8, 4, DecodeBlockLevel(format, 8, 4, level)), level);
    }
}

} // namespace
} // namespace native
