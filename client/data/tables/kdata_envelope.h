#pragma once
// The .KData envelope of the older game's data tables: either the plain table bytes, or a
// 64-byte header (marker, CRC-32, plain length) followed by the table enciphered with SEED,
// one 16-byte block at a time. Every original table parser reads through it.

#include "platform/seed.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::size_t kKDataMaxBytes = 16777216;
inline constexpr std::size_t kKDataHeaderSize = 64;
inline constexpr std::string_view kKDataMarker = "0001CBCEBC5B2784D3FC9A2A9DB84D1C3FEB6E99";

// The plain table bytes of a .KData file. Throws std::runtime_error "KData exceeds 16 MiB",
// "Truncated character asset", "KData encrypted length does not match header",
// "KData CRC32 verification failed", or a key-file error (below) when an enciphered file
// meets no key schedule.
std::vector<std::uint8_t> ReadKDataEnvelope(std::span<const std::uint8_t> file);

// CRC-32 as zlib computes it (reflected 0xEDB88320, start 0xFFFFFFFF, result complemented).
std::uint32_t KDataCrc32(std::span<const std::uint8_t> bytes);

// The key schedule the data files were enciphered with is a setting, not part of the
// program: the file "kdata.key" beside the executable holds its 128-byte image (each of the
// 32 words little-endian) as 256 lowercase hexadecimal digits; trailing white space is
// allowed. It is read whenever an enciphered file is met.
inline constexpr const char* kKDataKeyFileName = "kdata.key";

// Parses the key file's text; throws "kdata.key must hold 256 lowercase hexadecimal digits".
platform::SeedKeySchedule ParseKDataKeySchedule(std::string_view text);

// The schedule in force: the one installed for tests, else the key file's. Throws
// "KData key file is missing: <path>" or the parse error.
platform::SeedKeySchedule KDataKeySchedule();

// Test seam: installs a schedule in place of the key file (nullopt restores the file).
void SetKDataKeyScheduleForTesting(std::optional<platform::SeedKeySchedule> schedule);

} // namespace native
