#pragma once
// The block-compressed texture formats: BC1, BC2 and BC3 (the DXT1, DXT3 and DXT5 of the original
// data) and BC7 (compiled textures). A level is a grid of 4x4 blocks, rows of blocks from the
// top, blocks left to right; pixels within a block are numbered row-major. Decoding gives 8-bit
// RGBA; the encoder (BC1-3 only) is simple and deterministic (bounding-box endpoints, nearest
// palette entry), so the same pixels always give the same bytes. Everything here is a pure
// function and may run on any thread.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace native
{

// The 16 pixels of one block as R, G, B, A bytes, pixel 4y + x at byte 4 (4y + x).
using BlockPixels = std::array<std::uint8_t, 64>;
using BlockColour = std::array<std::uint8_t, 4>;

// The four colours of a BC1 colour block. With three-colour mode allowed and color0 <= color1,
// colour 2 is the midpoint and colour 3 transparent black; otherwise colours 2 and 3 lie a third
// and two thirds of the way from color0 to color1.
std::array<BlockColour, 4> DecodeBc1Palette(std::uint16_t color0, std::uint16_t color1, bool threeColourAllowed);
BlockPixels DecodeBc1ColorBlock(std::span<const std::uint8_t, 8> block, bool threeColourAllowed);
// The 16 alpha values of a BC3 alpha block.
std::array<std::uint8_t, 16> DecodeBc3AlphaBlock(std::span<const std::uint8_t, 8> block);
// A BC7 block (modes 0 to 7); the reserved mode (byte 0 zero) gives transparent black.
BlockPixels DecodeBc7Block(std::span<const std::uint8_t, 16> block);

// With punch-through, pixels of alpha below 128 become the transparent entry (three-colour mode).
std::array<std::uint8_t, 8> EncodeBc1ColorBlock(const BlockPixels& pixels, bool punchThrough);
std::array<std::uint8_t, 8> EncodeBc2AlphaBlock(const BlockPixels& pixels);
std::array<std::uint8_t, 8> EncodeBc3AlphaBlock(const BlockPixels& pixels);

// Bytes of a 4x4 block (8 or 16) of BC1, BC2, BC3 or BC7; 0 for any other format.
std::uint32_t BlockFormatBytes(platform::gpu::Format format);

// A BC1, BC2, BC3 or BC7 level of width x height as width x height x 4 RGBA bytes; the pixels of
// partial blocks beyond the edges are dropped. Throws "Unsupported block-compressed texture
// format" and "Block-compressed texture level size mismatch" (the level must be exactly the
// block grid).
std::vector<std::uint8_t> DecodeBlockLevel(platform::gpu::Format format, std::uint32_t width,
                                           std::uint32_t height, std::span<const std::uint8_t> level);

// RGBA pixels of width x height as a BC1, BC2 or BC3 level; a partial block repeats the last
// column and row. Throws "Unsupported block-compressed texture format" (BC7 is never encoded)
// and "Block-compression source level size mismatch".
std::vector<std::uint8_t> EncodeBlockLevel(platform::gpu::Format format, std::uint32_t width,
                                           std::uint32_t height, std::span<const std::uint8_t> rgba);

} // namespace native
