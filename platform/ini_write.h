#pragma once
// WritePrivateProfileStringW over the profile rules of ini.h. One writer at a time: a writer
// holds an exclusive lock on the file's folder while it reads, changes and replaces the file,
// and the file is replaced atomically (<file>.tmp, flush, rename, folder sync), so readers,
// which take no lock, see the old file or the new one, never a half-written one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// Sets key=value in the first section of that name (names compared as the reader compares
// them), adding the section at the end or the key after the section's last entry when
// missing; without a value the key is removed (a missing key is then no change). Keeps the
// other lines as they are and the file's encoding (UTF-16LE with BOM stays so; anything else
// is written as UTF-8, with the BOM it had). Line breaks in a name or value, "=" in a key or
// "]" in a section name are refused with ERROR_INVALID_PARAMETER (87): they would turn one
// value into other entries. False with the last error set on failure.
bool WritePrivateProfileString(std::u16string_view section, std::u16string_view key,
                               std::optional<std::u16string_view> value, const std::filesystem::path& file);

// The reader's decoding and name comparison (ini.cpp), shared with the writer.
std::u16string DecodeProfileBytes(const std::vector<std::uint8_t>& raw);
bool ProfileNamesEqual(std::u16string_view a, std::u16string_view b);
// Drops the blanks the profile rules ignore around names and values (ini.cpp).
std::u16string_view TrimProfileBlanks(std::u16string_view text);

} // namespace platform
