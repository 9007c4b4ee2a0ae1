#include "tools/test_site/site_answers.h"

#include "shared/json_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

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

namespace
{

// A made-here figure for the portrait: a robed hero turned on a lathe (robe, waist, chest,
// shoulders, hood), with two arms and a staff as slim turned pieces. One identity bone holds it
// all. Texture rows follow the height (v 0 at the top).
struct SiteFigureVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

struct SiteFigureMesh
{
    std::vector<SiteFigureVertex> vertices;
    std::vector<std::uint16_t> indices;

    // A surface of revolution around the segment from base to top (profile: {along 0..1,
    // radius}), with the texture's v taken from the height between 0 and 1.9.
    void turn(const float base[3], const float top[3], std::initializer_list<std::pair<float, float>> profile, int sides)
    {
        const float axis[3] = {top[0] - base[0], top[1] - base[1], top[2] - base[2]};
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        const float up[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
        // Two directions across the axis.
        float across[3] = {1, 0, 0};
        if (std::fabs(up[0]) > 0.9f)
        {
            across[0] = 0;
            across[2] = 1;
        }
        float side[3] = {up[1] * across[2] - up[2] * across[1], up[2] * across[0] - up[0] * across[2],
                         up[0] * across[1] - up[1] * across[0]};
        const float sideLength = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
        for (float& c : side)
        {
            c /= sideLength;
        }
        const float front[3] = {side[1] * up[2] - side[2] * up[1], side[2] * up[0] - side[0] * up[2],
                                side[0] * up[1] - side[1] * up[0]};
        const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
        const std::vector<std::pair<float, float>> rings(profile);
        for (std::size_t r = 0; r < rings.size(); ++r)
        {
            const auto [along, radius] = rings[r];
            // The profile's slope tilts the normals up or down.
            const std::size_t a = r == 0 ? 0 : r - 1;
            const std::size_t b = r + 1 < rings.size() ? r + 1 : r;
            const float slope = (rings[a].second - rings[b].second) / std::max(0.01f, (rings[b].first - rings[a].first) * length);
            for (int k = 0; k <= sides; ++k)
            {
                const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(sides);
                const float c = std::cos(angle);
                const float n = std::sin(angle);
                SiteFigureVertex v{};
                for (int i = 0; i < 3; ++i)
                {
                    const float out = c * side[i] + n * front[i];
                    v.position[i] = base[i] + axis[i] * along + out * radius;
                    v.normal[i] = out + up[i] * slope;
                }
                const float normalLength =
                    std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
                for (float& component : v.normal)
                {
                    component /= normalLength;
                }
                v.uv[0] = static_cast<float>(k) / static_cast<float>(sides);
                v.uv[1] = std::clamp(1.0f - v.position[1] / 1.9f, 0.0f, 1.0f);
                vertices.push_back(v);
            }
        }
        const int stride = sides + 1;
        for (std::size_t r = 0; r + 1 < rings.size(); ++r)
        {
            for (int k = 0; k < sides; ++k)
            {
                const auto at = [&](std::size_t ring, int step) {
                    return static_cast<std::uint16_t>(first + ring * static_cast<std::size_t>(stride) + static_cast<std::size_t>(step));
                };
                indices.insert(indices.end(), {at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k), at(r + 1, k + 1), at(r, k + 1)});
            }
        }
    }
};

} // namespace

std::string ModelMeshFile()
{
    SiteFigureMesh figure;
    const float ground[3] = {0, 0, 0};
    const float crown[3] = {0, 1.86f, 0};
    figure.turn(ground, crown,
                {{0.0f, 0.0f}, {0.001f, 0.40f}, {0.06f, 0.42f}, {0.30f, 0.33f}, {0.50f, 0.22f}, {0.56f, 0.21f},
                 {0.70f, 0.28f}, {0.77f, 0.31f}, {0.80f, 0.26f}, {0.83f, 0.10f}, {0.85f, 0.10f}, {0.87f, 0.14f},
                 {0.93f, 0.15f}, {0.98f, 0.10f}, {1.0f, 0.0f}},
                24);
    // Arms hang from the shoulders, a little forward; the staff stands in the right hand.
    const float leftShoulder[3] = {-0.30f, 1.42f, 0.0f};
    const float leftHand[3] = {-0.42f, 0.82f, 0.10f};
    figure.turn(leftShoulder, leftHand, {{0.0f, 0.0f}, {0.02f, 0.08f}, {0.7f, 0.065f}, {0.92f, 0.05f}, {1.0f, 0.0f}}, 10);
    const float rightShoulder[3] = {0.30f, 1.42f, 0.0f};
    const float rightHand[3] = {0.44f, 0.92f, 0.18f};
    figure.turn(rightShoulder, rightHand, {{0.0f, 0.0f}, {0.02f, 0.08f}, {0.7f, 0.065f}, {0.92f, 0.05f}, {1.0f, 0.0f}}, 10);
    const float staffFoot[3] = {0.46f, 0.0f, 0.20f};
    const float staffHead[3] = {0.46f, 1.98f, 0.20f};
    figure.turn(staffFoot, staffHead,
                {{0.0f, 0.0f}, {0.001f, 0.022f}, {0.90f, 0.022f}, {0.93f, 0.06f}, {0.97f, 0.06f}, {1.0f, 0.0f}}, 10);

    // Version 333 (two weights), one identity bone, every vertex fully on it.
    std::string mesh;
    AppendU32(mesh, 333);
    AppendU32(mesh, 1);
    AppendF32(mesh, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    AppendU32(mesh, static_cast<std::uint32_t>(figure.vertices.size()));
    for (const SiteFigureVertex& v : figure.vertices)
    {
        AppendF32(mesh, {v.position[0], v.position[1], v.position[2], 1.0f});
        AppendU32(mesh, 0);
        AppendF32(mesh, {v.normal[0], v.normal[1], v.normal[2], v.uv[0], v.uv[1]});
    }
    AppendU32(mesh, static_cast<std::uint32_t>(figure.indices.size() / 3));
    for (const std::uint16_t index : figure.indices)
    {
        AppendLittleEndian(mesh, &index, sizeof index);
    }
    return mesh;
}

std::string ModelTextureFile()
{
    // A 32 x 64 32-bit BGRA picture, one level: the colours down the figure from the hood to
    // the hem (deep teal robe, gold trim at the shoulders, belt and hem, a pale face band), with
    // a faint weave across.
    constexpr int kWidth = 32;
    constexpr int kHeight = 64;
    std::string dds = "DDS ";
    const std::uint32_t words[31] = {124, 0, kHeight, kWidth, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32};
    for (const std::uint32_t word : words)
    {
        AppendU32(dds, word);
    }
    for (int y = 0; y < kHeight; ++y)
    {
        const float down = (static_cast<float>(y) + 0.5f) / kHeight; // 0 hood .. 1 hem
        float r = 0.10f, g = 0.36f, b = 0.38f;                        // robe
        if (down < 0.11f)
        {
            r = 0.16f, g = 0.19f, b = 0.24f; // hood
        }
        else if (down < 0.15f)
        {
            r = 0.86f, g = 0.72f, b = 0.60f; // face
        }
        else if (down < 0.20f || (down > 0.45f && down < 0.49f) || down > 0.95f)
        {
            r = 0.84f, g = 0.66f, b = 0.32f; // gold trim, belt and hem
        }
        for (int x = 0; x < kWidth; ++x)
        {
            const float weave = ((x + y) % 4 == 0) ? 0.88f : 1.0f;
            const auto channel = [&](float value) { return static_cast<char>(std::clamp(value * weave, 0.0f, 1.0f) * 255.0f); };
            dds += channel(b);
            dds += channel(g);
            dds += channel(r);
            dds += '\xff';
        }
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
