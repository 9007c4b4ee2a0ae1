#include "client/foundation/cooked_json_text.h"

#include "client/foundation/game_text.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace native
{
namespace
{

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

} // namespace

std::string ReadCookedJsonCp949Text(const nlohmann::json& value)
{
    if (value.is_string())
        return Utf8ToCp949(value.get_ref<const std::string&>());

    const std::string digits = value.at("cp949").get<std::string>();
    if (digits.size() % 2 != 0)
        throw std::runtime_error("Cooked JSON: invalid cp949 bytes");
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2)
    {
        const int high = HexDigitValue(digits[i]);
        const int low = HexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            throw std::runtime_error("Cooked JSON: invalid cp949 bytes");
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

} // namespace native
