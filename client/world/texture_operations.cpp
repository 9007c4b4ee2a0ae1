/*
 * Builds, trims, decodes and resizes textures in memory before they are uploaded. Most functions
 * take an image by value and return it, so a caller can move one through several steps, and an
 * image that needs no work comes back as it was. BuildMipChain has to run before
 * LimitOriginalTextureSize, which leaves an incomplete chain alone. The interface functions work
 * on single-level RGBA8 pictures and decode an unmipped BC7 source first. The size limit is the
 * only shared state.
 */
#include "client/world/texture_operations.h"

#include "client/world/block_compression.h"
#include "client/world/compiled_texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace native
{
namespace
{

using platform::gpu::Format;

// Loader tasks limit textures in parallel; a change applies to the images limited after it.
std::atomic<std::int32_t> gOriginalTextureLimit{-1};

// Halves rounding down but not below one: 5 gives 2, and 3, 2 and 1 all give 1.
std::uint32_t HalveTextureSide(std::uint32_t side)
{
    return side > 3 ? side / 2 : 1;
}

// BC7 is not among them, so a BC7 texture can get a longer chain only from its cooked levels.
bool IsMipGenerationFormat(Format format)
{
    return format == Format::R8G8B8A8Unorm || format == Format::BC1Unorm || format == Format::BC2Unorm ||
           format == Format::BC3Unorm;
}

} // namespace

// Averages 2x2 texels per channel, with the 2 added before the shift rounding halves up: 0, 0, 1,
// 1 gives 1. An odd side drops its last row or column, so a width of 5 uses columns 0 to 3. The
// source must be tightly packed RGBA8 of exactly the given size, otherwise it throws.
TextureMip BoxFilterLevel(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba)
{
    if (width == 0 || height == 0 || rgba.size() != std::uint64_t{width} * height * 4)
        throw std::runtime_error("Box-filter source level size mismatch");
    const std::uint32_t w = HalveTextureSide(width);
    const std::uint32_t h = HalveTextureSide(height);
    TextureMip half;
    half.rowBytes = w * 4;
    half.rowCount = h;
    half.bytes.resize(std::size_t{w} * h * 4);
    std::uint8_t* out = half.bytes.data();
    for (std::uint32_t y = 0; y < h; ++y)
    {
        // The clamp matters for a side of one, where both samples fall on the same row; the
        // columns below work likewise.
        const std::uint8_t* row0 = rgba.data() + std::size_t{std::min(2 * y, height - 1)} * width * 4;
        const std::uint8_t* row1 = rgba.data() + std::size_t{std::min(2 * y + 1, height - 1)} * width * 4;
        for (std::uint32_t x = 0; x < w; ++x, out += 4)
        {
            const std::size_t x0 = std::size_t{std::min(2 * x, width - 1)} * 4;
            const std::size_t x1 = std::size_t{std::min(2 * x + 1, width - 1)} * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>((row0[x0 + c] + row0[x1 + c] + row1[x0 + c] + row1[x1 + c] + 2) >> 2);
        }
    }
    return half;
}

// Completes the chain in one of three ways: a full one is returned unchanged, cooked levels are
// appended if there are any, and otherwise the missing levels are filtered from the smallest one
// present. Existing levels are kept.
TextureImage BuildMipChain(TextureImage image)
{
    const std::uint32_t full = FullMipCount(image.width, image.height);
    if (image.mips.size() + 1 == full)
        return image;
    if (!image.cookedMips.empty())
    {
        // Cooked levels must fill the gap exactly, since the result is taken as complete without
        // generating more.
        if (1 + image.mips.size() + image.cookedMips.size() != full)
            throw std::runtime_error("Cooked texture mip chain does not complete the texture");
        std::move(image.cookedMips.begin(), image.cookedMips.end(), std::back_inserter(image.mips));
        image.cookedMips.clear();
        return image;
    }
    if (!IsMipGenerationFormat(image.format))
        throw std::runtime_error("Unsupported texture format for original mip generation");

    std::uint32_t w = image.width;
    std::uint32_t h = image.height;
    // Brings w and h to the size of the last level present, where generation starts.
    for (std::size_t i = 0; i < image.mips.size(); ++i)
    {
        w = HalveTextureSide(w);
        h = HalveTextureSide(h);
    }
    // Room for the whole chain first, so the level being filtered stays where it is while the
    // next one is appended.
    image.mips.reserve(full - 1);
    const TextureMip& last = image.mips.empty() ? image.base : image.mips.back();
    const bool blocks = image.format != Format::R8G8B8A8Unorm;
    const std::uint32_t blockBytes = BlockFormatBytes(image.format);
    // For block formats the RGBA source is the decoded last level, then each generated level as
    // it was before its re-encoding.
    std::vector<std::uint8_t> current;
    std::span<const std::uint8_t> source = last.bytes;
    if (blocks)
    {
        current = DecodeBlockLevel(image.format, w, h, last.bytes);
        source = current;
    }
    while (image.mips.size() + 1 < full)
    {
        // The filter needs the size of the source level, so w and h are halved only afterwards and
        // then describe the new level.
        TextureMip next = BoxFilterLevel(w, h, source);
        w = HalveTextureSide(w);
        h = HalveTextureSide(h);
        if (!blocks)
        {
            image.mips.push_back(std::move(next));
            source = image.mips.back().bytes;
            continue;
        }
        // Filtering goes on from the uncompressed texels, so encoding losses do not add up from
        // level to level. The span has to be set again because the move replaces the buffer it
        // pointed to.
        current = std::move(next.bytes);
        source = current;
        TextureMip encoded;
        // A partly filled block is stored whole: a width of 5 takes two blocks, a width of 1 takes
        // one.
        encoded.rowBytes = blockBytes * ((w + 3) / 4);
        encoded.rowCount = (h + 3) / 4;
        encoded.bytes = EncodeBlockLevel(image.format, w, h, current);
        image.mips.push_back(std::move(encoded));
    }
    return image;
}

void SetOriginalTextureLimit(std::int32_t limit)
{
    if (limit != 0x40 && limit != 0x80 && limit != -1)
        throw std::runtime_error("Original texture limit must be 0x40, 0x80 or -1");
    gOriginalTextureLimit.exchange(limit);
}

std::int32_t OriginalTextureLimit()
{
    return gOriginalTextureLimit.load();
}

// Drops the largest levels until the longer side fits. With the limit 0x80 the bound is 256, so
// 1024x512 takes two steps and becomes 256x128 with the rest of its chain. Levels still in
// cookedMips do not count towards a complete chain.
TextureImage LimitOriginalTextureSize(TextureImage image)
{
    // Read once, so a change made by another thread meanwhile cannot affect this image halfway.
    const std::int32_t limit = gOriginalTextureLimit.load();
    const std::uint32_t largest = limit == 0x80 ? 256 : limit == 0x40 ? 128 : 0;
    if (largest == 0 || image.mips.size() + 1 != FullMipCount(image.width, image.height))
        return image;
    std::uint32_t w = image.width;
    std::uint32_t h = image.height;
    std::size_t steps = 0;
    while (std::max(w, h) > largest && steps < image.mips.size())
    {
        w = HalveTextureSide(w);
        h = HalveTextureSide(h);
        ++steps;
    }
    if (steps == 0)
        return image;
    image.width = w;
    image.height = h;
    // mips starts at level 1, so level number steps is at steps - 1. It is moved out before the
    // erase removes its slot.
    image.base = std::move(image.mips[steps - 1]);
    image.mips.erase(image.mips.begin(), image.mips.begin() + static_cast<std::ptrdiff_t>(steps));
    return image;
}

// Reduces the image to its base level in RGBA8. The format is changed only after the decoding,
// which needs the block format.
TextureImage MoveTextureImage(TextureImage image)
{
    image.mips.clear();
    image.cookedMips.clear();
    if (image.format == Format::R8G8B8A8Unorm)
        return image;
    image.base.bytes = DecodeBlockLevel(image.format, image.width, image.height, image.base.bytes);
    image.format = Format::R8G8B8A8Unorm;
    image.base.rowBytes = 4 * image.width;
    image.base.rowCount = image.height;
    return image;
}

// Looks at mips alone: cooked levels do not prevent the decoding and are dropped by it.
TextureImage DecodeUnmippedBc7(TextureImage image)
{
    if (image.format == Format::BC7Unorm && image.mips.empty())
        return MoveTextureImage(std::move(image));
    return image;
}

TextureImage MakeInterfaceSpriteTexture(std::uint32_t width, std::uint32_t height)
{
    if (width < 1 || width > 8192 || height < 1 || height > 8192)
        throw std::runtime_error("Invalid original interface sprite size");
    return RgbaTextureImage(width, height, std::vector<std::uint8_t>(std::size_t{width} * 4 * height, 0));
}

// The row sizes describe the full picture while its bytes stay empty, so a reader has to check
// clear before touching the texels.
TextureImage ClearInterfaceSprite(std::uint32_t width, std::uint32_t height)
{
    if (width < 1 || width > 8192 || height < 1 || height > 8192)
        throw std::runtime_error("Invalid original interface sprite size");
    TextureImage image = RgbaTextureImage(width, height, {});
    image.clear = true;
    return image;
}

// Writes coverage into alpha and leaves the colour at zero. The edge is a ramp one pixel wide
// around a radius one less than half the size. For size 4, pixel (1, 1) lies 0.707 from the
// centre, so its cover is 1 - 0.707 + 0.5 = 0.793 and its alpha 202; the corner gets 0.
TextureImage MakeDiscMaskTexture(std::uint32_t size)
{
    TextureImage image = MakeInterfaceSpriteTexture(size, size);
    const float centre = static_cast<float>(size) / 2;
    const float radius = centre - 1;
    std::uint8_t* alpha = image.base.bytes.data() + 3;
    for (std::uint32_t y = 0; y < size; ++y)
    {
        for (std::uint32_t x = 0; x < size; ++x, alpha += 4)
        {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - centre, static_cast<float>(y) + 0.5f - centre);
            const float cover = std::min(1.0f, std::max(0.0f, radius - d + 0.5f));
            *alpha = static_cast<std::uint8_t>(cover * 255 + 0.5f);
        }
    }
    return image;
}

TextureImage ResampleInterfaceArtwork(const TextureImage& image, std::uint32_t width, std::uint32_t height)
{
    // A clear picture stays clear without texels being made. With a target size out of range it
    // goes on to the check below and throws.
    if (image.clear && image.format == Format::R8G8B8A8Unorm && width >= 1 && width <= 8192 && height >= 1 &&
        height <= 8192)
        return ClearInterfaceSprite(width, height);
    const TextureImage source = DecodeUnmippedBc7(image);
    if (source.format != Format::R8G8B8A8Unorm || !source.mips.empty() || source.width == 0 ||
        source.height == 0 || source.base.bytes.size() != std::uint64_t{source.width} * source.height * 4 ||
        width < 1 || width > 8192 || height < 1 || height > 8192)
        throw std::runtime_error("Interface artwork cannot be resampled to its original sprite size");

    struct Tap
    {
        std::uint32_t first;
        std::uint32_t second;
        float fraction;
    };
    // Maps target pixel centres onto the source and gives the two texels to blend. From 2 to 4,
    // pixel 1 lands at 0.25 and blends texels 0 and 1. Pixel 0 would land at -0.25 and is held at
    // 0, and for pixel 3 both texels are the last one, so its fraction has no effect.
    const auto taps = [](std::uint32_t target, std::uint32_t sourceSide) {
        std::vector<Tap> out(target);
        for (std::uint32_t i = 0; i < target; ++i)
        {
            const float at = std::max(
                0.0f, (static_cast<float>(i) + 0.5f) * static_cast<float>(sourceSide) / static_cast<float>(target) - 0.5f);
            const auto first = std::min(sourceSide - 1, static_cast<std::uint32_t>(std::floor(at)));
            out[i] = {first, std::min(sourceSide - 1, first + 1), at - static_cast<float>(first)};
        }
        return out;
    };
    const std::vector<Tap> rows = taps(height, source.height);
    const std::vector<Tap> columns = taps(width, source.width);
    const std::uint8_t* in = source.base.bytes.data();
    const auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
        return static_cast<float>(in[(std::size_t{y} * source.width + x) * 4 + c]);
    };
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    std::uint8_t* pixel = out.data();
    for (const Tap& row : rows)
    {
        for (const Tap& column : columns)
        {
            for (int c = 0; c < 4; ++c, ++pixel)
            {
                // Blends along the row first, then between the two rows. The result lies between
                // the four source bytes, so it fits a byte after rounding.
                const float s00 = at(column.first, row.first, c);
                const float s01 = at(column.second, row.first, c);
                const float s10 = at(column.first, row.second, c);
                const float s11 = at(column.second, row.second, c);
                const float top = s00 + (s01 - s00) * column.fraction;
                const float bottom = s10 + (s11 - s10) * column.fraction;
                *pixel = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * row.fraction));
            }
        }
    }
    return RgbaTextureImage(width, height, std::move(out));
}

// An image already of the right size is returned even if compressed. One that has mips, or a
// format other than RGBA8 after the BC7 step, also comes back at its own size, so callers cannot
// rely on getting the size they asked for.
TextureImage FitOriginalSpriteSize(TextureImage image, std::uint32_t width, std::uint32_t height)
{
    if (image.width == width && image.height == height)
        return image;
    image = DecodeUnmippedBc7(std::move(image));
    if (image.format != Format::R8G8B8A8Unorm || !image.mips.empty())
        return image;
    return ResampleInterfaceArtwork(image, width, height);
}

} // namespace native
