/*
 * Turns one JSON value into code-page-949 bytes, either by converting a string or by decoding
 * hexadecimal digits.
 */
#include "client/foundation/cooked_json_text.h"

#include "client/foundation/game_text.h"
#include "platform/crypto.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace native
{
std::string ReadCookedJsonCp949Text(const nlohmann::json& value)
{
    if (value.is_string())
        return Utf8ToCp949(value.get_ref<const std::string&>());

    const std::string digits = value.at("cp949").get<std::string>();
    const auto bytes = platform::DecodeHexLower(digits);
    if (!bytes)
        throw std::runtime_error("Cooked JSON: invalid cp949 bytes");
    // Built from the byte range, so a zero byte does not end the text.
    return std::string(bytes->begin(), bytes->end());
}

} // namespace native
