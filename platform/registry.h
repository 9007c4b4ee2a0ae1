#pragma once
// The per-user registry (RegGetValueW, RegCreateKeyExW, RegSetValueExW) as one file per hive
// under the user's config folder. Values are DWORDs or strings; every write replaces the
// hive's file atomically, so a crash leaves the old or the new file, never a torn one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorUnsupportedType = 1630;
inline constexpr std::uint32_t kErrorBadFormat = 11;

enum class RegistryHive
{
    CurrentUser, // HKEY_CURRENT_USER
};

// RegGetValueW restricted to REG_DWORD: 0 and the value, kErrorFileNotFound when the key or
// the value is missing, kErrorUnsupportedType for a value of another type, or the error of
// reading the hive's file (kErrorBadFormat for a file that is not a hive).
std::uint32_t RegistryReadDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                std::uint32_t& value);
// RegGetValueW restricted to REG_SZ into a buffer of bufferUnits UTF-16 units with its
// terminator: kErrorMoreData when the text and its terminator do not fit (value untouched).
std::uint32_t RegistryReadString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                 std::size_t bufferUnits, std::u16string& value);
// RegCreateKeyExW + RegSetValueExW: creates the key when missing and writes the value.
std::uint32_t RegistryWriteDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                 std::uint32_t value);
std::uint32_t RegistryWriteString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                  std::u16string_view value);

// RegDeleteTreeW: removes the key with its values and every key below it; kErrorFileNotFound
// when there was no such key.
std::uint32_t RegistryDeleteKey(RegistryHive hive, std::u16string_view key);

// The hive's file: <RoamingAppData>/korvan-registry/<hive>.reg.
std::optional<std::filesystem::path> RegistryHivePath(RegistryHive hive);
// Test seam: keep the hives in this folder instead (nullopt restores the default).
void SetRegistryFolderForTesting(std::optional<std::filesystem::path> folder);

} // namespace platform
