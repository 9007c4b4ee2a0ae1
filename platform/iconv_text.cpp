/*
 * Converts UTF-16LE text to one character set through an iconv descriptor opened once; every
 * convert call reuses it and the output buffer, so one object must not convert on two threads at
 * once.
 */
#include "platform/iconv_text.h"

#include <iconv.h>

#include <cstdint>
#include <stdexcept>

namespace platform
{

IconvFromUtf16::IconvFromUtf16(const char* toCode) : descriptor_(iconv_open(toCode, "UTF-16LE"))
{
    if (descriptor_ == reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)))
        throw std::runtime_error(std::string("iconv cannot convert to ") + toCode);
}

IconvFromUtf16::~IconvFromUtf16()
{
    iconv_close(static_cast<iconv_t>(descriptor_));
}

std::optional<std::string> IconvFromUtf16::convert(std::u16string_view text)
{
    auto* cd = static_cast<iconv_t>(descriptor_);
    // Resets any shift state left by an earlier conversion, such as one that stopped halfway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A UTF-16 unit becomes at most four bytes in the character sets measured.
    out_.resize(text.size() * 4 + 4);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char16_t);
    char* out = out_.data();
    std::size_t outLeft = out_.size();
    // The second call, without input, writes whatever the character set still holds back, such as
    // a closing shift sequence.
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    return std::string(out_.data(), out_.size() - outLeft);
}

} // namespace platform
