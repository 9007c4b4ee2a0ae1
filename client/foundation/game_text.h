#pragma once
// The process-wide game-text code page and every conversion between game text (bytes in
// that code page), UTF-8 and UTF-16.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace native
{

struct CodePageSetting
{
    std::uint32_t codePage = 0; // 0 = keep the default
    bool valid = false;
};

std::uint32_t GameCodePage();
void SetGameCodePage(std::uint32_t codePage);
std::uint32_t LoadTextCodePage(const std::filesystem::path& gameIni);
CodePageSetting ParseCodePageSetting(std::u16string_view value);

std::u16string GameTextToWide(std::string_view text);
std::string WideToGameText(std::u16string_view text);
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWideText(std::string_view text);

// One game text as GameTextToWide last gave it, converted again only when the bytes or the code
// pages they are read in changed: for texts drawn every frame from the same bytes.
class KeptWideText
{
  public:
    const std::u16string& of(std::string_view text);

  private:
    std::string source_;
    std::u16string wide_;
    std::uint32_t gameCodePage_ = 0;
    std::uint32_t ansiCodePage_ = 0;
    bool kept_ = false;
};

std::u16string MultiByteToWideText(std::uint32_t codePage, std::uint32_t flags, std::string_view bytes);
std::string WideToMultiByteText(std::uint32_t codePage, std::u16string_view text);
std::string WideToMultiByteExact(std::uint32_t codePage, std::u16string_view text, bool& exact);
std::string WideToMultiByteNoBestFit(std::uint32_t codePage, std::u16string_view text);
std::string WideToGameTextFallback(std::uint32_t codePage, std::u16string_view piece);

enum class NormalizationForm
{
    C,
    D,
};
std::u16string NormalizeWideText(NormalizationForm form, std::u16string_view text);

std::u16string MultiByteToWideStrict(std::string_view bytes, std::uint32_t codePage, std::uint32_t flags);
std::string WideToCodePageStrict(std::u16string_view text, std::uint32_t codePage);
std::string Utf8ToCp949(std::string_view utf8);

std::size_t GameTextCharLength(std::uint8_t leadByte);
std::size_t GameTextLastCharStart(std::string_view text);
std::size_t GameTextPrefixLength(std::string_view text, std::size_t limit);

// Always throws std::runtime_error "<step> failed; Win32=<code>" with the thread's last error.
[[noreturn]] void ThrowWin32Error(const char* step);

} // namespace native
