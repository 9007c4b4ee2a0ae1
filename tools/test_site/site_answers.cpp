#include "tools/test_site/site_answers.h"

#include "shared/json_fields.h"

#include <cstring>
#include <ctime>

namespace test_site
{
namespace
{

// "YYYYMMDDTHHMMSSZ" (time) or "YYYYMMDD" (date) in UTC; ISO 8601 for the JSON dates.
std::string SiteTimeText(std::int64_t seconds, const char* format)
{
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[40] = {};
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

void AppendLittleEndian(std::string& out, const void* value, std::size_t size)
{
    out.append(static_cast<const char*>(value), size);
}

void AppendU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

void AppendF32(std::string& out, std::initializer_list<float> values)
{
    for (const float value : values)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        AppendU32(out, bits);
    }
}

} // namespace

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

std::string ProfileAnswer(std::string_view name, std::string_view displayName, bool staff, bool multiClient)
{
    return R"({"username":)" + launcher::JsonQuote(name) + R"(,"display_name":)" + launcher::JsonQuote(displayName) +
           R"(,"staff":)" + (staff ? "true" : "false") + R"(,"role":)" + (staff ? R"("Game master")" : R"("player")") +
           R"(,"multi_client":)" + (multiClient ? "true" : "false") +
           R"(,"created_at":"2024-03-09T18:00:00Z","points":1250})";
}

std::string RosterAnswer(std::string_view heroName)
{
    return R"({"characters":[)"
           R"({"id":11,"name":)" + launcher::JsonQuote(heroName) + R"(,"slot":0,"level":47,"class":"Mage","faction":"revav","appearance_key":null,)"
           R"("model":{"parts":[{"mesh":"/assets/game/model/body.3dc","texture":"/assets/game/model/body.dds","alpha":0}],)"
           R"("weapons":[],"motions":[],"scale":1}},)"
           R"({"id":12,"name":"Brannoc","slot":1,"level":32,"class":"Defender","faction":"ozur","appearance_key":null}]})";
}

std::string FeedAnswer(std::int64_t now)
{
    const std::string today = SiteTimeText(now, "%Y-%m-%d");
    const std::string yesterday = SiteTimeText(now - 86400, "%Y-%m-%d");
    return R"({"status":{"login":true,"world":true,"checked_at":)" + std::to_string(now) +
           R"(,"online":1284,"revav":702,"ozur":582},"rates":{"exp":2,"drop":1.5},"grb_at":)" +
           std::to_string(now + 2 * 86400 + 3600) +
           R"(,"news":[)"
           R"({"title":"Harvest festival returns","summary":"Lanterns over Orveth until the new moon.","category":"event","pinned":true,"date":")" +
           yesterday + R"(","path":"/news/harvest-festival"},)"
           R"({"title":"Maintenance on the world service","summary":"A short restart of the world service.","category":"maintenance","pinned":false,"date":")" +
           today + R"(","path":"/news/world-maintenance"},)"
           R"({"title":"Guild rankings reset","summary":"The season's rankings start afresh.","category":"news","pinned":false,"date":")" +
           yesterday + R"(","path":"/news/rankings-reset"}],)"
           R"("notes":[{"title":"Client 2.4.0","version":"2.4.0","body":"Faster loading of the field maps.","date":")" +
           today + R"("}],)"
           R"("activity":[{"text":"Emberfall took the keep of Varn","kind":"siege","time":")" +
           SiteTimeText(now - 600, "%Y-%m-%dT%H:%M:%SZ") +
           R"("},{"text":"A world boss was defeated in the Ashen Wastes","kind":"boss","time":")" +
           SiteTimeText(now - 7200, "%Y-%m-%dT%H:%M:%SZ") + R"("}],)"
           R"("site":{"discord":"https://discord.gg/lumaris"}})";
}

std::string ChatAnswer(std::int64_t now)
{
    const auto at = [&](std::int64_t ago) { return SiteTimeText(now - ago, "%Y-%m-%dT%H:%M:%SZ"); };
    return R"({"lines":[)"
           R"({"channel":"notice","name":"","text":"The harvest festival has begun.","time":")" + at(3600) + R"("},)"
           R"({"channel":"trade","name":"Corvin","text":"Selling moonsilver ingots, whisper me.","time":")" + at(900) + R"("},)"
           R"({"channel":"local","name":"Aurelia","text":"Anyone for the catacombs?","time":")" + at(300) + R"(","mine":true},)"
           R"({"channel":"yell","name":"Brannoc","text":"Raid forming at the west gate!","time":")" + at(120) + R"("},)"
           R"({"channel":"local","name":"Ysolde","text":"Meet you at the fountain.","time":")" + at(60) + R"(","target":"Corvin"}]})";
}

std::string CalendarAnswer(std::int64_t now)
{
    const std::int64_t day = now - now % 86400;
    const auto event = [](const std::string& uid, const std::string& start, const std::string& end,
                          const std::string& title, const std::string& kind, const std::string& location) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + start + "\r\n" + end + "\r\nSUMMARY:" + title +
               "\r\nCATEGORIES:" + kind + (location.empty() ? std::string() : "\r\nLOCATION:" + location) +
               "\r\nEND:VEVENT\r\n";
    };
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumaris//Test site//EN\r\n" +
           event("event-41@lumaris.test", "DTSTART:" + SiteTimeText(day + 86400 + 19 * 3600, "%Y%m%dT%H%M%SZ"),
                 "DTEND:" + SiteTimeText(day + 86400 + 21 * 3600, "%Y%m%dT%H%M%SZ"), "Lantern parade", "Event",
                 "Orveth market") +
           event("event-42@lumaris.test", "DTSTART;VALUE=DATE:" + SiteTimeText(day + 2 * 86400, "%Y%m%d"),
                 "DTEND;VALUE=DATE:" + SiteTimeText(day + 4 * 86400, "%Y%m%d"), "Double experience weekend", "Event", "") +
           event("grb-7@lumaris.test", "DTSTART:" + SiteTimeText(now + 2 * 86400 + 3600, "%Y%m%dT%H%M%SZ"),
                 "DTEND:" + SiteTimeText(now + 2 * 86400 + 7200, "%Y%m%dT%H%M%SZ"), "Guild Ranking Battle",
                 "Guild Ranking Battle", "Varn") +
           "END:VCALENDAR\r\n";
}

std::string ModelMeshFile()
{
    // Version 333 (two weights), one identity bone, four faces of three vertices each.
    std::string mesh;
    AppendU32(mesh, 333);
    AppendU32(mesh, 1);
    AppendF32(mesh, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const float apex[3] = {0, 1.8f, 0};
    const float base[4][3] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    AppendU32(mesh, 12);
    for (int i = 0; i < 4; ++i)
    {
        const float* a = base[i];
        const float* b = base[(i + 1) % 4];
        const float normal[3] = {(a[0] + b[0]) / 2, 0.4f, (a[2] + b[2]) / 2};
        const float* corners[3] = {apex, a, b};
        const float uv[3][2] = {{0.5f, 0}, {0, 1}, {1, 1}};
        for (int c = 0; c < 3; ++c)
        {
            AppendF32(mesh, {corners[c][0], corners[c][1], corners[c][2], 1.0f});
            AppendU32(mesh, 0);
            AppendF32(mesh, {normal[0], normal[1], normal[2], uv[c][0], uv[c][1]});
        }
    }
    AppendU32(mesh, 4);
    for (std::uint16_t index = 0; index < 12; ++index)
    {
        AppendLittleEndian(mesh, &index, sizeof index);
    }
    return mesh;
}

std::string ModelTextureFile()
{
    // A 2x2 32-bit BGRA picture with its 1x1 mip level, in gold.
    std::string dds = "DDS ";
    const std::uint32_t words[31] = {124, 0, 2, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32};
    for (const std::uint32_t word : words)
    {
        AppendU32(dds, word);
    }
    for (int pixel = 0; pixel < 5; ++pixel)
    {
        dds += std::string("\x5c\xa4\xc9\xff", 4);
    }
    return dds;
}

std::vector<std::pair<std::uint32_t, std::string>> SampleAccountAnswers()
{
    return {{200, SessionAnswer(std::string(64, 'a'))},
            {403, TwoFactorAnswer(std::string(64, 'c'))},
            {403, BannedAnswer()},
            {422, CredentialsAnswer()},
            {422, WrongCodeAnswer()},
            {401, ExpiredChallengeAnswer()},
            {200, ProfileAnswer("ada", "Ada", true, false)},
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
