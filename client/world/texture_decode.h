#pragma once
// Decoders of the original game's pictures: DDS (DXT1, DXT2/3, DXT5 blocks or RGB(A) masks),
// Truevision TGA (plain or run-length true colour), uncompressed Windows bitmaps, and interface
// artwork (any picture the platform's image decoder reads: JPEG, PNG, GIF, bitmaps, TGA). Each
// returns a TextureImage ready for upload or throws std::runtime_error naming the fault; none
// keeps state, so they may run on several threads.

#include "client/world/texture_image.h"

#include <cstdint>
#include <span>

namespace native
{

// The size caps of the decoders; every source is read whole, so its size is capped too.
inline constexpr std::uint32_t kLoginTextureMaxSide = 16384;
inline constexpr std::uint64_t kLoginTextureMaxPixels = 67108864;
inline constexpr std::uint64_t kLoginAssetMaxBytes = 67108864;
inline constexpr std::int64_t kBitmapTextureMaxSide = 8192;
inline constexpr std::uint32_t kInterfaceImageMaxSide = 4096;
inline constexpr std::uint64_t kInterfaceImageMaxDecodedBytes = 33554432;
inline constexpr std::uint64_t kInterfaceImageMaxSourceBytes = 16777216;

// True when the bytes carry the compiled texture magic (AB "NTEX" BB CR LF) and more.
bool IsCompiledTexture(std::span<const std::uint8_t> bytes);

// A texture file of a scene. ddsExpected is the caller's hint that the bytes are a DDS file;
// bitmaps and TGA files are recognised by their first bytes either way.
TextureImage DecodeLoginTexture(std::span<const std::uint8_t> bytes, bool ddsExpected);

// An uncompressed 24- or 32-bit Windows bitmap as RGBA with alpha 255.
TextureImage DecodeBitmapTexture(std::span<const std::uint8_t> bytes);

// A picture of the interface or a loading screen (JPEG, PNG, the first frame of a GIF, a
// bitmap or a TGA; or a compiled RGBA texture) as one level of RGBA.
TextureImage DecodeInterfaceImage(std::span<const std::uint8_t> bytes);

} // namespace native
