#pragma once
// Textures prepared by the release's cooking tool: a KTX 2.0 file behind an NTEX header that
// carries the client release stamp and scrambles the KTX header words and level index. The
// decoder restores the KTX file and reads the one subset the client accepts: one 2D image, no
// supercompression, a complete mip chain, seven formats with their standard descriptors, and
// the "quillmere.fileLevels" key that tells how many levels the original file had.

#include "client/world/texture_image.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace native
{

// How the cooking tool scrambles a file: KTX header word k (vkFormat .. sgdByteLength) is stored
// as NTEX word order[k] XOR headerMasks[k]; each level index entry's three u64 fields are XORed
// with levelMasks.
struct NtexScramble
{
    std::array<std::uint8_t, 17> order{};
    std::array<std::uint32_t, 17> headerMasks{};
    std::array<std::uint64_t, 3> levelMasks{};
};

// No scrambling at all: the order is 0..16 and every mask is 0.
NtexScramble IdentityNtexScramble();

// 37 hexadecimal numbers separated by spaces or commas: the 17 order indices, the 17 header
// masks and the 3 level masks; an empty text is the identity. Throws on anything else.
NtexScramble ParseNtexScramble(std::string_view text);

// The scramble this build shares with the cooking tool (the KORVAN_NTEX_SCRAMBLE build setting,
// identity when it is empty), parsed once.
const NtexScramble& BuildNtexScramble();

struct CompiledFormat
{
    std::uint32_t vkFormat = 0;
    platform::gpu::Format format = platform::gpu::Format::Unknown;
    std::uint32_t blockBytes = 0; // 0: four-byte pixels
    std::uint32_t colourModel = 0;
    std::uint32_t alsoAcceptedModel = 0; // 0: none
    // {bit offset, bit length, channel id, lower, upper}
    std::vector<std::array<std::uint32_t, 5>> samples;
};

// Throws "KTX2: Vulkan format N is not one the client reads".
const CompiledFormat& FindCompiledFormat(std::uint32_t vkFormat);

// The KTX 2.0 data format descriptor (u32 words) of the format under colour model `model`.
std::vector<std::uint32_t> BuildExpectedDfd(const CompiledFormat& format, std::uint32_t model);

// The levels a chain of width x height has down to 1 x 1.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height);

// NTEX bytes back to the KTX 2.0 file; throws "NTEX: ..." texts.
std::vector<std::uint8_t> UnwrapNtex(std::span<const std::uint8_t> bytes,
                                     const NtexScramble& scramble = BuildNtexScramble());

// The accepted KTX 2.0 subset; throws "KTX2: ..." texts. Levels after the original file's
// levels go to cookedMips.
TextureImage ReadKtx2Texture(std::span<const std::uint8_t> bytes);

TextureImage DecodeCompiledTexture(std::span<const std::uint8_t> bytes,
                                   const NtexScramble& scramble = BuildNtexScramble());

} // namespace native
