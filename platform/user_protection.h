#pragma once
// CryptProtectData / CryptUnprotectData with user scope, no extra entropy and no prompt:
// AES-256-GCM under a per-user key kept in a file only the user can read.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform
{

// The protected blob; nullopt (last error set) when the user's key cannot be made or read.
std::optional<std::vector<std::uint8_t>> ProtectDataForUser(std::span<const std::uint8_t> plaintext);
// The plaintext; nullopt for a blob that is damaged, was made under another key, or when the
// key cannot be read. Intermediate copies are overwritten before they are freed.
std::optional<std::vector<std::uint8_t>> UnprotectDataForUser(std::span<const std::uint8_t> blob);

} // namespace platform
