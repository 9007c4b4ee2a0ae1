/*
 * Converts whole texture levels between 4 by 4 pixel blocks (BC1, BC2, BC3, BC7) and plain RGBA
 * bytes; encoding covers the first three formats. DecodeBlockLevel checks the size, walks the
 * blocks row by row, has DecodeOneBlock pick the format's decoder and clips each result to the
 * image edge. EncodeBlockLevel goes the other way, filling blocks past the edge with repeated edge
 * pixels. The encoders choose indices against the same palette functions the decoders use, so the
 * error they minimise is the one seen after decoding. Nothing is kept between calls; the only
 * shared data are constant tables.
 */
#include "client/world/block_compression.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

using platform::gpu::Format;

// Pixel i of 2-subset partition p is in subset 1 when bit i is set.
constexpr std::uint16_t kBc7TwoSubsetPartitions[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// The subset of pixel i of 3-subset partition p in bits 2i and 2i + 1.
constexpr std::uint32_t kBc7ThreeSubsetPartitions[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// The anchor pixel of subset 1 in the 2-subset partitions, and of subsets 1 and 2 in the
// 3-subset ones; an anchor's index is stored one bit shorter (its top bit is zero).
constexpr std::uint8_t kBc7TwoSubsetAnchor[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};
// Pairs with the table below by partition number: partition 0 has its further anchors at pixels 3
// and 15, the former in subset 1, the latter in subset 2.
constexpr std::uint8_t kBc7ThreeSubsetAnchorSecond[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3, 3,  3,  3,  8,  15, 3,  3,
    6, 10, 5,  8,  8, 6,  8,  5,  15, 15, 8,  15, 3,  5,  6, 10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5,  10, 5,  10, 8, 13, 15, 12, 3,  3,
};
constexpr std::uint8_t kBc7ThreeSubsetAnchorThird[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Weights are 64ths of the second endpoint. Each table is symmetric (21 + 43 = 64), so swapping
// the endpoints and inverting the index gives the same colour; that is what lets an anchor's top
// bit be left out.
constexpr std::uint8_t kBc7Weights2[4] = {0, 21, 43, 64};
constexpr std::uint8_t kBc7Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::uint8_t kBc7Weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Field widths of one mode, in bits unless said otherwise. A width of 0 means the block lacks that
// field, and reading it yields 0.
struct Bc7Mode
{
    std::uint8_t subsets;
    std::uint8_t partitionBits;
    std::uint8_t rotationBits;
    std::uint8_t indexSelectionBits;
    std::uint8_t colourBits;
    std::uint8_t alphaBits;
    std::uint8_t endpointPBits; // one P-bit per endpoint
    std::uint8_t sharedPBits;   // one P-bit per subset
    std::uint8_t indexBits;
    std::uint8_t secondaryIndexBits;
};

// Indexed by mode number. Each row must make the fields fill the block: mode 6 takes 7 mode bits,
// 42 colour, 14 alpha, 2 P-bits and 63 index bits, 128 together.
constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Reads the 128 bits of a block least significant bit first.
class Bc7BitReader
{
  public:
    explicit Bc7BitReader(std::span<const std::uint8_t, 16> block)
    {
        // Byte 0 lands in the lowest bits of low_ and byte 8 in the lowest of high_, so bit n of
        // the block is bit n of the pair whatever the host's byte order.
        for (int i = 0; i < 8; ++i)
        {
            low_ |= std::uint64_t{block[i]} << (8 * i);
            high_ |= std::uint64_t{block[8 + i]} << (8 * i);
        }
    }

    // count is at most 8; a block's fields add up to exactly its 128 bits.
    std::uint32_t read(unsigned count)
    {
        // A field may straddle the halves: 8 bits read at position 60 take 4 from each. Position 0
        // has its own case because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t window = at_ == 0   ? low_
                                     : at_ < 64 ? (low_ >> at_) | (high_ << (64 - at_))
                                                : high_ >> (at_ - 64);
        at_ += count;
        // With a count of 0 the mask is 0 and the position stays put, so the decoder can read
        // optional fields without testing for them.
        return static_cast<std::uint32_t>(window & ((std::uint64_t{1} << count) - 1));
    }

  private:
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    unsigned at_ = 0;
};

// Widens a value to 8 bits by repeating its top bits in the gap: 22 in 5 bits becomes 176 | 5 =
// 181, and 31 becomes 255. One repeat fills the gap only from 4 bits up; the modes give 5 to 8
// here, and 8 passes unchanged.
std::uint8_t Bc7Expand(std::uint32_t value, unsigned bits)
{
    value <<= 8 - bits;
    return static_cast<std::uint8_t>(value | (value >> bits));
}

// The 32 rounds to nearest before the division by 64: from 0 to 255 at weight 21, (5355 + 32) >> 6
// gives 84. Weights 0 and 64 return the endpoints exactly.
std::uint8_t Bc7Interpolate(std::uint8_t e0, std::uint8_t e1, unsigned weight)
{
    return static_cast<std::uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >> 6);
}

// Any width other than 2 or 3 gets the 16-entry table, so callers must pass only the 2, 3 or 4
// found in the mode table.
const std::uint8_t* Bc7WeightTable(unsigned bits)
{
    return bits == 2 ? kBc7Weights2 : bits == 3 ? kBc7Weights3 : kBc7Weights4;
}

std::uint16_t BlockWord16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t BlockWord32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Each byte is widened to unsigned first; as a plain int, a top byte of 128 or more shifted by
    // 24 would reach the sign bit.
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Repeats the top bits in the low ones so that full scale stays full: red 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
BlockColour ExpandRgb565(std::uint16_t colour)
{
    const unsigned r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
    return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
            static_cast<std::uint8_t>((b << 3) | (b >> 2)), 255};
}

// Rounds each channel to the nearest step, for inputs of 0 to 255: red 128 gives (3968 + 127) /
// 255 = 16. A larger input would spill into the neighbouring field.
std::uint16_t QuantiseRgb565(unsigned r, unsigned g, unsigned b)
{
    return static_cast<std::uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 |
                                      ((b * 31 + 127) / 255));
}

// The eight BC3 alpha values of a pair of endpoints.
std::array<std::uint8_t, 8> Bc3AlphaValues(unsigned a0, unsigned a1)
{
    // The order of the endpoints picks the layout. Entries 0 and 1 are the endpoints themselves in
    // both.
    std::array<std::uint8_t, 8> values{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
    if (a0 > a1)
    {
        // Six steps between the endpoints, nearest a0 first: 70 and 0 give 60, 50, 40, 30, 20, 10.
        for (unsigned i = 1; i <= 6; ++i)
            values[1 + i] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
    }
    else
    {
        // Four steps only, 0 and 50 giving 10, 20, 30, 40; the last two entries are fixed at 0 and
        // 255. Equal endpoints come here too.
        for (unsigned i = 1; i <= 4; ++i)
            values[1 + i] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    return values;
}

void ThrowUnsupportedBlockFormat()
{
    throw std::runtime_error("Unsupported block-compressed texture format");
}

// The pointer must have a whole block behind it, 8 bytes for BC1 and 16 otherwise; the spans made
// here don't check that. DecodeBlockLevel ensures it with its size test.
BlockPixels DecodeOneBlock(Format format, const std::uint8_t* block)
{
    switch (format)
    {
    case Format::BC1Unorm:
        return DecodeBc1ColorBlock(std::span<const std::uint8_t, 8>(block, 8), true);
    case Format::BC2Unorm:
    {
        // The colour half follows the 8 alpha bytes. Three-colour mode is off, since alpha comes
        // from the first half and the endpoint order must not make a pixel black.
        BlockPixels pixels = DecodeBc1ColorBlock(std::span<const std::uint8_t, 8>(block + 8, 8), false);
        // Two pixels share a byte, the even one in the low nibble. Multiplying by 17 spreads 0 to
        // 15 over 0 to 255 exactly: 8 becomes 136.
        for (int i = 0; i < 16; ++i)
            pixels[i * 4 + 3] = static_cast<std::uint8_t>(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
        return pixels;
    }
    case Format::BC3Unorm:
    {
        BlockPixels pixels = DecodeBc1ColorBlock(std::span<const std::uint8_t, 8>(block + 8, 8), false);
        const auto alpha = DecodeBc3AlphaBlock(std::span<const std::uint8_t, 8>(block, 8));
        for (int i = 0; i < 16; ++i)
            pixels[i * 4 + 3] = alpha[i];
        return pixels;
    }
    default:
        // Only BC7 arrives here, because DecodeBlockLevel rejects formats for which
        // BlockFormatBytes returns 0.
        return DecodeBc7Block(std::span<const std::uint8_t, 16>(block, 16));
    }
}

} // namespace

// Builds the four entries a 2-bit index selects. When allowed, the order of the raw 16-bit
// endpoints is itself the mode switch, so an encoder must choose that order on purpose.
std::array<BlockColour, 4> DecodeBc1Palette(std::uint16_t color0, std::uint16_t color1, bool threeColourAllowed)
{
    std::array<BlockColour, 4> palette{ExpandRgb565(color0), ExpandRgb565(color1)};
    const BlockColour& c0 = palette[0];
    const BlockColour& c1 = palette[1];
    // Equal endpoints count as three-colour mode, so even then index 3 is transparent.
    if (threeColourAllowed && color0 <= color1)
    {
        // The midpoint, halves rounded up: 255 and 0 give 128.
        for (int c = 0; c < 3; ++c)
            palette[2][c] = static_cast<std::uint8_t>((c0[c] + c1[c] + 1) >> 1);
        palette[2][3] = 255;
        palette[3] = {0, 0, 0, 0};
    }
    else
    {
        for (int c = 0; c < 3; ++c)
        {
            // Thirds rounded to nearest: 255 and 0 give 170 and 85. The references into the
            // palette stay valid as sources because only entries 2 and 3 are written.
            palette[2][c] = static_cast<std::uint8_t>((2 * c0[c] + c1[c] + 1) / 3);
            palette[3][c] = static_cast<std::uint8_t>((c0[c] + 2 * c1[c] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    }
    return palette;
}

BlockPixels DecodeBc1ColorBlock(std::span<const std::uint8_t, 8> block, bool threeColourAllowed)
{
    const auto palette = DecodeBc1Palette(BlockWord16(block, 0), BlockWord16(block, 2), threeColourAllowed);
    // Sixteen 2-bit indices follow the endpoints, pixel 0 in the lowest bits, then left to right
    // and top to bottom.
    const std::uint32_t indices = BlockWord32(block, 4);
    BlockPixels pixels;
    for (int i = 0; i < 16; ++i)
        std::copy_n(palette[(indices >> (2 * i)) & 3].data(), 4, pixels.data() + 4 * i);
    return pixels;
}

std::array<std::uint8_t, 16> DecodeBc3AlphaBlock(std::span<const std::uint8_t, 8> block)
{
    const auto values = Bc3AlphaValues(block[0], block[1]);
    // The 3-bit indices cross byte borders, so the six bytes are joined first: pixel 5 uses bits
    // 15 to 17, which lie in block[3] and block[4].
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t{block[2 + i]} << (8 * i);
    std::array<std::uint8_t, 16> alpha;
    for (int i = 0; i < 16; ++i)
        alpha[i] = values[(bits >> (3 * i)) & 7];
    return alpha;
}

// Decodes one block by reading its fields strictly in stored order: mode, partition, rotation,
// index selection, endpoints, P-bits, indices. The reader only moves forward, so changing the
// order or width of one read shifts everything after it.
BlockPixels DecodeBc7Block(std::span<const std::uint8_t, 16> block)
{
    BlockPixels pixels{};
    // No mode bit is set, so the result is transparent black. Returning here also keeps the search
    // below from running past bit 7 and off the mode table.
    if (block[0] == 0)
        return pixels;
    unsigned modeNumber = 0;
    // The mode is the number of zero bits below the lowest set one: 0x40 is mode 6, 0x01 mode 0.
    while ((block[0] & (1u << modeNumber)) == 0)
        ++modeNumber;
    const Bc7Mode& mode = kBc7Modes[modeNumber];
    Bc7BitReader bits(block);
    // Skips those zeros and the set bit that ends them.
    bits.read(modeNumber + 1);
    const unsigned partition = bits.read(mode.partitionBits);
    const unsigned rotation = bits.read(mode.rotationBits);
    const unsigned indexSelection = bits.read(mode.indexSelectionBits);

    // endpoints[2 * subset + k][channel]
    const unsigned endpointCount = 2u * mode.subsets;
    // Room for three subsets with two endpoints each. Alpha stays 0 in modes that store none and
    // is replaced by 255 on expansion.
    std::uint32_t endpoints[6][4] = {};
    // Stored channel by channel: red of every endpoint, then green, then blue.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned e = 0; e < endpointCount; ++e)
            endpoints[e][c] = bits.read(mode.colourBits);
    if (mode.alphaBits != 0)
        for (unsigned e = 0; e < endpointCount; ++e)
            endpoints[e][3] = bits.read(mode.alphaBits);
    unsigned colourBits = mode.colourBits;
    unsigned alphaBits = mode.alphaBits;
    // P-bits come after all the endpoint values, hence a separate pass once colour and alpha are
    // read.
    if (mode.endpointPBits != 0 || mode.sharedPBits != 0)
    {
        std::uint32_t pBits[6] = {};
        if (mode.endpointPBits != 0)
            for (unsigned e = 0; e < endpointCount; ++e)
                pBits[e] = bits.read(1);
        else
            for (unsigned s = 0; s < mode.subsets; ++s)
                pBits[2 * s] = pBits[2 * s + 1] = bits.read(1);
        // The P-bit becomes the new lowest bit, so 7-bit 127 with P-bit 1 turns into 255. It also
        // lands in an absent alpha, which is harmless because expansion ignores that value.
        for (unsigned e = 0; e < endpointCount; ++e)
            for (unsigned c = 0; c < 4; ++c)
                endpoints[e][c] = (endpoints[e][c] << 1) | pBits[e];
        ++colourBits;
        if (alphaBits != 0)
            ++alphaBits;
    }
    std::uint8_t expanded[6][4];
    for (unsigned e = 0; e < endpointCount; ++e)
    {
        for (unsigned c = 0; c < 3; ++c)
            expanded[e][c] = Bc7Expand(endpoints[e][c], colourBits);
        expanded[e][3] = alphaBits != 0 ? Bc7Expand(endpoints[e][3], alphaBits) : 255;
    }

    unsigned subsetOf[16] = {};
    bool anchor[16] = {};
    // Pixel 0 is the anchor of subset 0 in every mode; the other subsets add their own below.
    anchor[0] = true;
    if (mode.subsets == 2)
    {
        for (unsigned i = 0; i < 16; ++i)
            subsetOf[i] = (kBc7TwoSubsetPartitions[partition] >> i) & 1;
        anchor[kBc7TwoSubsetAnchor[partition]] = true;
    }
    else if (mode.subsets == 3)
    {
        for (unsigned i = 0; i < 16; ++i)
            subsetOf[i] = (kBc7ThreeSubsetPartitions[partition] >> (2 * i)) & 3;
        anchor[kBc7ThreeSubsetAnchorSecond[partition]] = true;
        anchor[kBc7ThreeSubsetAnchorThird[partition]] = true;
    }

    unsigned primary[16];
    unsigned secondary[16] = {};
    // Anchors are read one bit short, their missing top bit being 0. A wrong anchor here would
    // misalign every later index.
    for (unsigned i = 0; i < 16; ++i)
        primary[i] = bits.read(mode.indexBits - (anchor[i] ? 1 : 0));
    // Only modes 4 and 5 have a second index set. They have a single subset, so pixel 0 is its
    // only anchor.
    if (mode.secondaryIndexBits != 0)
        for (unsigned i = 0; i < 16; ++i)
            secondary[i] = bits.read(mode.secondaryIndexBits - (i == 0 ? 1 : 0));

    for (unsigned i = 0; i < 16; ++i)
    {
        const std::uint8_t* e0 = expanded[2 * subsetOf[i]];
        const std::uint8_t* e1 = expanded[2 * subsetOf[i] + 1];
        std::uint8_t* out = pixels.data() + 4 * i;
        if (mode.secondaryIndexBits == 0)
        {
            const unsigned weight = Bc7WeightTable(mode.indexBits)[primary[i]];
            for (unsigned c = 0; c < 4; ++c)
                out[c] = Bc7Interpolate(e0[c], e1[c], weight);
        }
        else
        {
            // The index selection bit makes the secondary (wider) index serve colour.
            const bool swapIndices = indexSelection != 0;
            // The width must move with the index, or the wrong weight table is used. In mode 4 a
            // set selection bit gives colour the 3-bit indices and alpha the 2-bit ones.
            const unsigned colourIndex = swapIndices ? secondary[i] : primary[i];
            const unsigned alphaIndex = swapIndices ? primary[i] : secondary[i];
            const unsigned colourIndexBits = swapIndices ? mode.secondaryIndexBits : mode.indexBits;
            const unsigned alphaIndexBits = swapIndices ? mode.indexBits : mode.secondaryIndexBits;
            const unsigned colourWeight = Bc7WeightTable(colourIndexBits)[colourIndex];
            for (unsigned c = 0; c < 3; ++c)
                out[c] = Bc7Interpolate(e0[c], e1[c], colourWeight);
            out[3] = Bc7Interpolate(e0[3], e1[3], Bc7WeightTable(alphaIndexBits)[alphaIndex]);
        }
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It has to follow interpolation,
        // since the stored alpha may carry another channel at its own precision.
        if (rotation != 0)
            std::swap(out[3], out[rotation - 1]);
    }
    return pixels;
}

// Takes the smallest and largest value of each channel as endpoints and gives each pixel the
// nearest palette entry. With punchThrough, pixels of alpha below 128 become transparent and don't
// influence the endpoints; without it alpha is ignored.
std::array<std::uint8_t, 8> EncodeBc1ColorBlock(const BlockPixels& pixels, bool punchThrough)
{
    unsigned low[3] = {255, 255, 255};
    unsigned high[3] = {0, 0, 0};
    bool anyTakesPart = false;
    bool anyTransparent = false;
    bool takesPart[16];
    for (int i = 0; i < 16; ++i)
    {
        takesPart[i] = !punchThrough || pixels[4 * i + 3] >= 128;
        if (!takesPart[i])
        {
            anyTransparent = true;
            continue;
        }
        anyTakesPart = true;
        for (int c = 0; c < 3; ++c)
        {
            low[c] = std::min<unsigned>(low[c], pixels[4 * i + c]);
            high[c] = std::max<unsigned>(high[c], pixels[4 * i + c]);
        }
    }
    std::uint16_t lowColour = 0;
    std::uint16_t highColour = 0;
    // If every pixel is transparent both endpoints stay 0, as the untouched bounds would be
    // inverted. Equal endpoints still select three-colour mode, which the transparent index needs.
    if (anyTakesPart)
    {
        lowColour = QuantiseRgb565(low[0], low[1], low[2]);
        highColour = QuantiseRgb565(high[0], high[1], high[2]);
    }
    const std::uint16_t smaller = std::min(lowColour, highColour);
    const std::uint16_t larger = std::max(lowColour, highColour);
    // The order carries the mode: smaller first gives three colours plus transparent, larger first
    // gives four colours.
    const std::uint16_t color0 = anyTransparent ? smaller : larger;
    const std::uint16_t color1 = anyTransparent ? larger : smaller;

    const auto palette = DecodeBc1Palette(color0, color1, punchThrough);
    // An opaque block of one flat colour has equal endpoints and so is in three-colour mode as
    // well. Entry 3 is left out there, or a dark opaque pixel could turn transparent.
    const int candidates = punchThrough && color1 >= color0 ? 3 : 4;
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
    {
        // Transparent pixels keep index 3. They occur only with punchThrough, where the endpoint
        // order chosen above makes that entry transparent.
        unsigned best = 3;
        if (takesPart[i])
        {
            int bestDistance = -1;
            for (int k = 0; k < candidates; ++k)
            {
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                {
                    const int d = int{pixels[4 * i + c]} - int{palette[k][c]};
                    distance += d * d;
                }
                // The strict comparison keeps the lowest index on a tie, so a flat block gets
                // index 0 throughout.
                if (bestDistance < 0 || distance < bestDistance)
                {
                    bestDistance = distance;
                    best = static_cast<unsigned>(k);
                }
            }
        }
        indices |= best << (2 * i);
    }
    return {static_cast<std::uint8_t>(color0),        static_cast<std::uint8_t>(color0 >> 8),
            static_cast<std::uint8_t>(color1),        static_cast<std::uint8_t>(color1 >> 8),
            static_cast<std::uint8_t>(indices),       static_cast<std::uint8_t>(indices >> 8),
            static_cast<std::uint8_t>(indices >> 16), static_cast<std::uint8_t>(indices >> 24)};
}

std::array<std::uint8_t, 8> EncodeBc2AlphaBlock(const BlockPixels& pixels)
{
    std::array<std::uint8_t, 8> block{};
    for (int i = 0; i < 16; ++i)
    {
        // Rounds to the nearest of 16 levels: alpha 128 gives (1920 + 127) / 255 = 8, which
        // decodes to 136.
        const unsigned nibble = (pixels[4 * i + 3] * 15u + 127) / 255;
        block[i / 2] = static_cast<std::uint8_t>(block[i / 2] | nibble << (4 * (i & 1)));
    }
    return block;
}

// Puts the largest alpha first so that any spread selects the eight-value layout, then gives each
// pixel the nearest value.
std::array<std::uint8_t, 8> EncodeBc3AlphaBlock(const BlockPixels& pixels)
{
    unsigned a0 = 0;
    unsigned a1 = 255;
    for (int i = 0; i < 16; ++i)
    {
        a0 = std::max<unsigned>(a0, pixels[4 * i + 3]);
        a1 = std::min<unsigned>(a1, pixels[4 * i + 3]);
    }
    const auto values = Bc3AlphaValues(a0, a1);
    // With uniform alpha the endpoints are equal and entry 0 is already exact, so index 0 serves
    // every pixel.
    const int candidates = a0 > a1 ? 8 : 1;
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        int best = 0;
        // One more than the largest possible difference, so the first candidate is always
        // accepted.
        int bestDistance = 256;
        for (int k = 0; k < candidates; ++k)
        {
            const int distance = std::abs(int{pixels[4 * i + 3]} - int{values[k]});
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = k;
            }
        }
        bits |= std::uint64_t(best) << (3 * i);
    }
    std::array<std::uint8_t, 8> block{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return block;
}

// The size of one block, with 0 marking a format not handled here; DecodeBlockLevel relies on that
// 0 to reject it.
std::uint32_t BlockFormatBytes(Format format)
{
    switch (format)
    {
    case Format::BC1Unorm:
        return 8;
    case Format::BC2Unorm:
    case Format::BC3Unorm:
    case Format::BC7Unorm:
        return 16;
    default:
        return 0;
    }
}

std::vector<std::uint8_t> DecodeBlockLevel(Format format, std::uint32_t width, std::uint32_t height,
                                           std::span<const std::uint8_t> level)
{
    const std::uint32_t blockBytes = BlockFormatBytes(format);
    if (blockBytes == 0)
        ThrowUnsupportedBlockFormat();
    // Partial blocks count as whole, so a width of 5 makes 2 columns. Widening first keeps the + 3
    // from wrapping at the top of the 32-bit range.
    const std::uint64_t columns = (std::uint64_t{width} + 3) / 4;
    const std::uint64_t rows = (std::uint64_t{height} + 3) / 4;
    // Must match exactly, since the block pointer below advances without further checks. A 5 by 5
    // BC1 level needs 2 * 2 * 8 = 32 bytes. A zero dimension needs an empty level and gives an
    // empty result.
    if (level.size() != columns * rows * blockBytes)
        throw std::runtime_error("Block-compressed texture level size mismatch");
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    const std::uint8_t* block = level.data();
    for (std::uint64_t by = 0; by < rows; ++by)
    {
        for (std::uint64_t bx = 0; bx < columns; ++bx, block += blockBytes)
        {
            const BlockPixels pixels = DecodeOneBlock(format, block);
            const std::size_t x0 = bx * 4;
            // Drops the padding pixels past the right edge: at width 5 the second block copies one
            // pixel per row. The loop condition does the same at the bottom.
            const std::size_t spanWidth = std::min<std::size_t>(4, width - x0);
            for (std::size_t y = 0; y < 4 && by * 4 + y < height; ++y)
                std::copy_n(pixels.data() + 16 * y, spanWidth * 4,
                            rgba.data() + ((by * 4 + y) * width + x0) * 4);
        }
    }
    return rgba;
}

std::vector<std::uint8_t> EncodeBlockLevel(Format format, std::uint32_t width, std::uint32_t height,
                                           std::span<const std::uint8_t> rgba)
{
    if (format != Format::BC1Unorm && format != Format::BC2Unorm && format != Format::BC3Unorm)
        ThrowUnsupportedBlockFormat();
    // An empty image is refused here, unlike in decoding, because the clamps to height - 1 and
    // width - 1 below would wrap around.
    if (width == 0 || height == 0 || rgba.size() != std::uint64_t{width} * height * 4)
        throw std::runtime_error("Block-compression source level size mismatch");
    const std::uint32_t columns = (width + 3) / 4;
    const std::uint32_t rows = (height + 3) / 4;
    std::vector<std::uint8_t> level;
    level.reserve(std::size_t{columns} * rows * BlockFormatBytes(format));
    BlockPixels pixels;
    for (std::uint32_t by = 0; by < rows; ++by)
    {
        for (std::uint32_t bx = 0; bx < columns; ++bx)
        {
            for (std::uint32_t y = 0; y < 4; ++y)
            {
                // Rows and columns past the edge repeat the last real one: at width 5 the second
                // block reads column 4 four times. The padding thus adds no colour that would
                // widen the endpoints.
                const std::size_t row = std::min(by * 4 + y, height - 1);
                for (std::uint32_t x = 0; x < 4; ++x)
                {
                    const std::size_t column = std::min(bx * 4 + x, width - 1);
                    std::copy_n(rgba.data() + (row * width + column) * 4, 4, pixels.data() + 4 * (4 * y + x));
                }
            }
            if (format == Format::BC1Unorm)
            {
                // BC1 has no alpha half, so transparency must go into the colour block as a
                // cut-out at 128.
                const auto colour = EncodeBc1ColorBlock(pixels, true);
                level.insert(level.end(), colour.begin(), colour.end());
                continue;
            }
            const auto alpha = format == Format::BC2Unorm ? EncodeBc2AlphaBlock(pixels) : EncodeBc3AlphaBlock(pixels);
            // Every pixel counts towards the colours here, even a fully transparent one. The alpha
            // half is written first, where DecodeOneBlock expects it.
            const auto colour = EncodeBc1ColorBlock(pixels, false);
            level.insert(level.end(), alpha.begin(), alpha.end());
            level.insert(level.end(), colour.begin(), colour.end());
        }
    }
    return level;
}

} // namespace native
