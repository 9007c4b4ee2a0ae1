#pragma once
// glibc's iconv from UTF-16 into a named character set. The game converts through its own
// code-page layer; this is the library yardstick its conversions are measured against.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

class IconvFromUtf16
{
  public:
    // toCode: an iconv character set name such as "CP1258". Throws std::runtime_error when
    // iconv does not know it.
    explicit IconvFromUtf16(const char* toCode);
    ~IconvFromUtf16();
    IconvFromUtf16(const IconvFromUtf16&) = delete;
    IconvFromUtf16& operator=(const IconvFromUtf16&) = delete;

    // The converted bytes; nullopt when a character has no form in the character set.
    std::optional<std::string> convert(std::u16string_view text);

  private:
    void* descriptor_;
    std::string out_;
};

} // namespace platform
