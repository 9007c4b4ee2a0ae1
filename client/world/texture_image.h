#pragma once
// A decoded texture as the renderer uploads it: rows tightly packed, a row of a
// block-compressed format being a row of blocks. The asset loaders produce it.

#include "platform/gpu/gpu.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace native
{

struct TextureMip
{
    std::uint32_t rowBytes = 0;
    std::uint32_t rowCount = 0;
    std::vector<std::uint8_t> bytes;
};

struct TextureImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    platform::gpu::Format format = platform::gpu::Format::Unknown;
    TextureMip base;              // mip 0
    std::vector<TextureMip> mips; // further mip levels, largest first
    // A compiled texture's levels after those its original file had; BuildMipChain moves them
    // into mips when a loader wants the whole chain.
    std::vector<TextureMip> cookedMips;
    // A fully transparent picture of width x height whose texels are not kept (artwork the game
    // data lacks): the GPU holds one clear texel for it, which samples the same at every point.
    bool clear = false;
};

// A single-level RGBA8 picture of width x height over the given tightly packed texels.
inline TextureImage RgbaTextureImage(std::uint32_t width, std::uint32_t height,
                                     std::vector<std::uint8_t> rgba)
{
    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = platform::gpu::Format::R8G8B8A8Unorm;
    image.base.rowBytes = width * 4;
    image.base.rowCount = height;
    image.base.bytes = std::move(rgba);
    return image;
}

} // namespace native
