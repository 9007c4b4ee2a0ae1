#pragma once
// What the loaders do to a decoded texture before it is uploaded: complete its mip chain (a box
// filter, block-compressed levels decoded and re-encoded into their own format), drop the
// largest levels of character and item textures under the process-wide texture limit, bring an
// image to one level of plain RGBA, make blank sprites and a round alpha mask, and fit interface
// artwork to the size of the sprite it replaces. All are pure functions of their inputs except
// for the limit, one atomic value shared by the loader threads. Failures throw
// std::runtime_error with fixed texts; block-level errors pass through unchanged.

#include "client/world/texture_image.h"

#include <cstdint>
#include <span>

namespace native
{

// One RGBA level of w x h halved (a dimension of 3 or less becomes 1) with a 2x2 box filter,
// rounding halves up. Throws "Box-filter source level size mismatch".
TextureMip BoxFilterLevel(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// The image with a complete mip chain. Missing levels of RGBA, BC1, BC2 and BC3 images are made
// from the last level present, each generated level filtered from the previous generated RGBA
// level (never from a re-encoded one); any other format throws "Unsupported texture format for
// original mip generation". A compiled texture's cooked levels are appended instead; throws
// "Cooked texture mip chain does not complete the texture" when they do not reach 1 x 1.
TextureImage BuildMipChain(TextureImage image);

// The process-wide original texture limit: 0x40 (largest side 128), 0x80 (256) or -1 (none, the
// value at start). Throws "Original texture limit must be 0x40, 0x80 or -1" for other values.
void SetOriginalTextureLimit(std::int32_t limit);
std::int32_t OriginalTextureLimit();

// A complete chain whose base is larger than the limit allows loses its largest levels, so the
// first level that fits becomes the base; any other image (no limit, an incomplete chain) is
// returned unchanged.
TextureImage LimitOriginalTextureSize(TextureImage image);

// The base level alone as RGBA (block-compressed levels decoded); both level lists are dropped.
TextureImage MoveTextureImage(TextureImage image);

// A BC7 image without mips as one level of RGBA; any other image unchanged.
TextureImage DecodeUnmippedBc7(TextureImage image);

// A 1 x 1 .. 8192 x 8192 fully transparent RGBA image; throws "Invalid original interface sprite
// size".
TextureImage MakeInterfaceSpriteTexture(std::uint32_t width, std::uint32_t height);

// The same picture without its texels (TextureImage::clear): RGBA of that size and no bytes, so
// a missing piece of artwork costs no memory and no copy; same sizes and failure text.
TextureImage ClearInterfaceSprite(std::uint32_t width, std::uint32_t height);

// A size x size RGBA image of RGB 0 whose alpha is a disc of radius size / 2 - 1 with a
// one-pixel soft edge.
TextureImage MakeDiscMaskTexture(std::uint32_t size);

// The image resampled bilinearly to width x height (sample positions at pixel centres, alpha not
// premultiplied). Throws "Interface artwork cannot be resampled to its original sprite size"
// when the image is not one level of RGBA matching its size (after BC7 decoding), or a target
// side is 0 or above 8192. A clear picture stays clear at the new size.
TextureImage ResampleInterfaceArtwork(const TextureImage& image, std::uint32_t width, std::uint32_t height);

// Interface artwork at the size of the original sprite it replaces: unchanged when it already
// has that size; single-level RGBA (or BC7) artwork resampled; any other image unchanged.
TextureImage FitOriginalSpriteSize(TextureImage image, std::uint32_t width, std::uint32_t height);

} // namespace native
