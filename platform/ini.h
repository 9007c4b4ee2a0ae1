#pragma once
// Profile files (GetPrivateProfile*) with the Windows rules: section and key names compare
// without regard to case, the first matching section and key win, values are trimmed of
// surrounding blanks and one pair of enclosing quotes. Files are read as UTF-8 (with or
// without BOM), UTF-16LE with BOM, or bytes of the process's ANSI code page.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform
{

// GetPrivateProfileStringW: the value, or the default when the file, section or key is
// missing. bufferSize (in UTF-16 units, including the NUL) cuts the result to
// bufferSize - 1 units as Windows does; 0 means no limit.
std::u16string GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultValue, const std::filesystem::path& file,
                                       std::size_t bufferSize = 0);

// GetPrivateProfileIntW: the leading decimal number of the value (with an optional sign;
// "0x" hexadecimal too), 0 for a value without digits, the default when the key is missing.
std::int32_t GetPrivateProfileInt(std::u16string_view section, std::u16string_view key, std::int32_t defaultValue,
                                  const std::filesystem::path& file);

// GetPrivateProfileSectionNamesW: every section name in file order.
std::vector<std::u16string> GetPrivateProfileSectionNames(const std::filesystem::path& file);

// GetPrivateProfileSectionW: the key=value lines of the first matching section.
std::vector<std::pair<std::u16string, std::u16string>> GetPrivateProfileSection(std::u16string_view section,
                                                                                const std::filesystem::path& file);

} // namespace platform
