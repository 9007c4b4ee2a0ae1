#pragma once
// Single 16-byte blocks of the SEED block cipher under a ready-made key schedule (the 32
// subkey words OpenSSL's SEED_KEY_SCHEDULE holds), for data enciphered block by block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform
{

inline constexpr std::size_t kSeedBlockSize = 16;

// The 32 round-key words, in the order the cipher uses them.
using SeedKeySchedule = std::array<std::uint32_t, 32>;

// The schedule from its 128-byte memory image (each word little-endian).
SeedKeySchedule SeedKeyScheduleFromBytes(std::span<const std::uint8_t, 128> bytes);

// Each 16-byte block on its own (ECB: no chaining, no IV). size must be a multiple of 16;
// in and out may be the same buffer. Throws std::invalid_argument for another size.
void SeedDecryptBlocks(const SeedKeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t size);
void SeedEncryptBlocks(const SeedKeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t size);

} // namespace platform
