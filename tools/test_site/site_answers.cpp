#include "tools/test_site/site_answers.h"

#include "shared/json_fields.h"

namespace test_site
{

std::string SessionAnswer(std::string_view token)
{
    return R"({"session":)" + launcher::JsonQuote(token) + "}";
}

std::string TwoFactorAnswer(std::string_view challenge)
{
    return R"({"error":"two_factor_required","message":"Enter the code.","challenge":)" + launcher::JsonQuote(challenge) +
           R"(,"expires_in":300})";
}

std::string BannedAnswer()
{
    return R"({"error":"pc_banned","reason":"Cheating tools were found.","since":"2026-11-01"})";
}

std::string CredentialsAnswer()
{
    return R"({"error":"credentials","message":"These credentials do not match our records."})";
}

std::string WrongCodeAnswer()
{
    return R"({"error":"code","message":"Wrong code."})";
}

std::string ExpiredChallengeAnswer()
{
    return R"({"error":"challenge","message":"The code step timed out."})";
}

std::string ProfileAnswer(std::string_view name, bool staff)
{
    return R"({"username":)" + launcher::JsonQuote(name) + R"(,"staff":)" + (staff ? "true" : "false") + "}";
}

std::vector<std::pair<std::uint32_t, std::string>> SampleAccountAnswers()
{
    return {{200, SessionAnswer(std::string(64, 'a'))},
            {403, TwoFactorAnswer(std::string(64, 'c'))},
            {403, BannedAnswer()},
            {422, CredentialsAnswer()},
            {422, WrongCodeAnswer()},
            {401, ExpiredChallengeAnswer()},
            {200, ProfileAnswer("ada", true)},
            {429, R"({"error":"code","message":"Wait 15 minutes."})"}};
}

std::string WriteRawSmbiosTable(const std::array<std::uint8_t, 16>& uuid, std::string_view serial)
{
    std::string table;
    std::string system(27, '\0');
    system[0] = 1;
    system[1] = 27;
    for (int i = 0; i < 16; ++i)
    {
        system[8 + i] = static_cast<char>(uuid[static_cast<std::size_t>(i)]);
    }
    table += system + std::string(2, '\0');
    table += std::string("\x02\x08\x00\x00\x01\x02\x03\x03", 8);
    for (std::string_view text : {std::string_view("Maker"), std::string_view("Board"), serial})
    {
        table += text;
        table += '\0';
    }
    table += '\0';
    table += std::string("\x7f\x04\x00\x00\x00\x00", 6);
    std::string raw(8, '\0');
    const auto length = static_cast<std::uint32_t>(table.size());
    for (int i = 0; i < 4; ++i)
    {
        raw[4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return raw + table;
}

} // namespace test_site
