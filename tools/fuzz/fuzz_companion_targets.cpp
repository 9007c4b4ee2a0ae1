// Fuzz targets for the five companion message readers (the first byte picks the reader, 0xFE41 +
// byte % 5, the rest is its payload; a record a reader keeps is checked against its rules) and
// for the companion placement table a player may put beside the game (ShoulderCompanions.tsv).
#include "tools/fuzz/fuzz_targets.h"

#include "client/world/companion_messages.h"
#include "client/world/companion_templates.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

namespace fuzz
{

void FuzzCompanionMessages(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const auto payload = input.subspan(1);
    switch (input[0] % 5)
    {
    case 0:
        if (const auto record = native::ReadCompanionResult(payload); record && record->restRemaining > record->restTotal)
            std::abort();
        break;
    case 1:
        if (const auto record = native::ReadCompanionFlight(payload);
            record && (!std::isfinite(record->x) || !native::FindCompanionAbility(record->ability)))
            std::abort();
        break;
    case 2:
        if (const auto record = native::ReadCompanionMarks(payload);
            record && (record->ids.empty() || record->ids.size() > 16))
            std::abort();
        break;
    case 3:
        if (const auto record = native::ReadCompanionAppraisal(payload); record && record->slot >= 24)
            std::abort();
        break;
    default:
        if (const auto record = native::ReadCompanionFetch(payload); record && record->id == 0)
            std::abort();
        break;
    }
}

std::vector<Bytes> CompanionMessageSeeds()
{
    const auto u32 = [](Bytes& out, std::uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    Bytes result = {0, 0, 0, 0, 0, 0, 0, 0};
    u32(result, 1000);
    u32(result, 5000);
    Bytes flight = {1};
    u32(flight, 101);
    flight.insert(flight.end(), {0xA2, 0x0F});
    u32(flight, 3);
    flight.push_back(2);
    u32(flight, 7000);
    for (const float value : {1.0f, 2.0f, 3.0f})
        u32(flight, std::bit_cast<std::uint32_t>(value));
    Bytes marks = {2};
    u32(marks, 3);
    u32(marks, 20000);
    marks.push_back(2);
    u32(marks, 7000);
    u32(marks, 7001);
    Bytes appraisal = {3};
    u32(appraisal, 31);
    appraisal.insert(appraisal.end(), {1, 3, 1, 2});
    u32(appraisal, 120);
    u32(appraisal, 480);
    appraisal.insert(appraisal.end(), {10, 0, 2, 0, 1, 1});
    return {result, flight, marks, appraisal, Bytes{4, 5, 0, 0, 0, 0}};
}

// Input: the text of ShoulderCompanions.tsv. A kept row has finite numbers, one row stands for
// each kind, race and sex, and the table finds a row of the kind for each kept row's own key.
void FuzzCompanionTemplates(std::span<const std::uint8_t> input)
{
    std::vector<std::string> warnings;
    const native::CompanionTemplateTable table(native::ParseCompanionTemplates(input, warnings));
    std::set<std::tuple<std::uint16_t, std::uint8_t, std::uint8_t>> keys;
    for (const native::CompanionTemplate& row : table.rows())
    {
        for (const float value : {row.x, row.y, row.z, row.yaw, row.pitch, row.roll, row.height, row.speed, row.hover})
            if (!std::isfinite(value))
                std::abort();
        if (!keys.emplace(row.companion, row.race, row.sex).second)
            std::abort();
        const native::CompanionTemplate* found = table.find(row.companion, row.race, row.sex);
        if (found == nullptr || found->companion != row.companion)
            std::abort();
    }
}

// The built-in table, written as the file; and the same rows with a broken line and a row
// replacing the first.
std::vector<Bytes> CompanionTemplateSeeds()
{
    const std::string_view text = native::BuiltInCompanionTemplateText();
    std::vector<Bytes> seeds{Bytes(text.begin(), text.end())};
    std::string edited(text);
    edited += "4001\tnot a number\n4001 4157 * * left 0 0 0 0 0 0 0.3 0 show 9 1.2\n";
    seeds.emplace_back(edited.begin(), edited.end());
    return seeds;
}

} // namespace fuzz
