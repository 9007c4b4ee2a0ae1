#pragma once
// Code pages through ICU converters with the Windows tables (MultiByteToWideChar,
// WideCharToMultiByte, IsValidCodePage, IsDBCSLeadByte(Ex), NormalizeString).
// The process's "ANSI" code page (CP_ACP) is a setting of this layer, 1252 by default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

inline constexpr std::uint32_t kCpAcp = 0;
inline constexpr std::uint32_t kCpUtf8 = 65001;

inline constexpr std::uint32_t kMbErrInvalidChars = 0x08;
inline constexpr std::uint32_t kWcErrInvalidChars = 0x80;
inline constexpr std::uint32_t kWcNoBestFitChars = 0x400;

// The code page that kCpAcp stands for.
std::uint32_t AnsiCodePage();
void SetAnsiCodePage(std::uint32_t codePage);

// MultiByteToWideChar. An empty result with the last error set on failure
// (kErrorNoUnicodeTranslation for invalid bytes under kMbErrInvalidChars,
// kErrorInvalidParameter for an unknown code page, kErrorInvalidFlags for other flags).
// Without kMbErrInvalidChars invalid bytes become U+FFFD (UTF-8, one per maximal
// ill-formed subpart) or the code page's default Unicode character '?'.
std::u16string MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, std::string_view bytes);

// WideCharToMultiByte. usedDefaultChar (may be null) reports whether any character had to
// be written as the code page's default character ('?' in that code page). With
// kWcNoBestFitChars no best-fit mapping is used. With kCpUtf8 and kWcErrInvalidChars an
// unpaired surrogate fails with kErrorNoUnicodeTranslation; without the flag it becomes
// U+FFFD and counts as a default character. kWcNoBestFitChars changes nothing for UTF-8;
// kWcErrInvalidChars with any other code page fails with kErrorInvalidFlags.
std::string WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, std::u16string_view text,
                                bool* usedDefaultChar = nullptr);

// True for kCpUtf8 and for the code pages ICU has a Windows table for ("windows-<n>");
// UTF-16 and UTF-32 pages are not multibyte code pages here.
bool IsValidCodePage(std::uint32_t codePage);
bool IsDBCSLeadByteEx(std::uint32_t codePage, std::uint8_t byte);
bool IsDBCSLeadByte(std::uint8_t byte); // for the ANSI code page

enum class NormalizationForm
{
    C,
    D,
};
// NormalizeString; nullopt on failure (last error set; kErrorNoUnicodeTranslation for an
// unpaired surrogate).
std::optional<std::u16string> NormalizeString(NormalizationForm form, std::u16string_view text);

// Lenient UTF-8 <-> UTF-16 for the layer's own use (paths, environment): invalid input
// becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// CharUpperBuffW: each UTF-16 unit mapped to its simple upper case; the length stays.
std::u16string CharUpperBuff(std::u16string_view text);
// towlower over each UTF-16 unit: its simple lower case; the length stays.
std::u16string CharLowerBuff(std::u16string_view text);
// iswalnum over one UTF-16 unit: a letter or digit by its Unicode class; surrogates are neither.
bool IsWideAlphaNumeric(char16_t unit);
// The C1_ALPHA class of one UTF-16 unit: a letter by its Unicode class; surrogates are not.
bool IsWideAlpha(char16_t unit);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace platform
