/*
 * Turns cooked environment timelines and water descriptions into the client's own records. Each
 * public reader verifies the header first and then checks the values while copying them. The
 * timeline reader hands every stored record to ReadPeriod, and a single bad record rejects the
 * whole timeline. Errors leave as exceptions, so no partly read result is returned.
 */
#include "client/data/cooked/cooked_environment.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_environment_generated.h"
#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_verify.h"

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::size_t kColourBytes = 9;
constexpr std::size_t kSkyNames = 4;
constexpr std::size_t kLightingValues = 6;

// The order of the checks decides which error a record with several faults reports: times, missing
// lists, list lengths, sky names, lighting, transition.
EnvironmentPeriod ReadPeriod(const cooked::EnvironmentRecord& record)
{
    EnvironmentPeriod period;
    period.start = record.startMinute();
    period.end = record.endMinute();
    // Each time is checked alone. A period whose end lies before its start is not refused here.
    if (period.start >= kMinutesPerDay || period.end >= kMinutesPerDay)
    {
        throw std::runtime_error("Cooked environment time outside the day");
    }
    const auto* colours = RequiredCookedField(record.colours(), "environment colours");
    const auto* skyNames = RequiredCookedField(record.skyNames(), "environment sky names");
    const auto* lighting = RequiredCookedField(record.lighting(), "environment lighting");
    // All lengths are settled before any indexing, since the loops below use fixed bounds and do
    // not check again.
    if (colours->size() != kColourBytes || skyNames->size() != kSkyNames ||
        lighting->size() != kLightingValues)
    {
        throw std::runtime_error("Cooked environment record has the wrong number of values");
    }
    // The nine bytes are three colours stored one after another: bytes 0 to 2, 3 to 5 and 6 to 8.
    for (std::size_t i = 0; i < 3; ++i)
    {
        period.colourA[i] = colours->Get(static_cast<flatbuffers::uoffset_t>(i));
        period.colourB[i] = colours->Get(static_cast<flatbuffers::uoffset_t>(3 + i));
        period.colourC[i] = colours->Get(static_cast<flatbuffers::uoffset_t>(6 + i));
    }
    const std::vector<std::string> names = ReadCookedNameList(skyNames);
    for (std::size_t i = 0; i < kSkyNames; ++i)
    {
        if (names[i].size() > kEnvironmentSkyNameMax)
        {
            throw std::runtime_error("Cooked environment sky name is too long");
        }
        period.skyNames[i] = names[i];
    }
    for (std::size_t i = 0; i < kLightingValues; ++i)
    {
        const float value = lighting->Get(static_cast<flatbuffers::uoffset_t>(i));
        // The finite test is needed for NaN, which would slip through both comparisons because
        // each is false for it. The bounds 0 and 100 are themselves allowed.
        if (!std::isfinite(value) || value < 0.0f || value > 100.0f)
        {
            throw std::runtime_error("Cooked environment lighting value out of range");
        }
        period.lighting[i] = value;
    }
    period.selector = record.flag();
    period.transition = record.transition();
    // The sign bit, so that -0.0 is refused as well.
    if (std::signbit(period.transition))
    {
        throw std::runtime_error("Cooked environment transition time out of range");
    }
    return period;
}

} // namespace

EnvironmentTimeline ReadCookedEnvironmentTimeline(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedEnvironmentTimeline>(buffer.view(), CookedFourCc("ENVT"), "NENV");
    const auto* records = RequiredCookedField(root->records(), "environment records");
    // An empty timeline is an error too, so a caller always gets at least one period.
    if (records->size() == 0 || records->size() > kEnvironmentMaxPeriods)
    {
        throw std::runtime_error("Cooked environment timeline record count out of range");
    }
    EnvironmentTimeline timeline;
    timeline.reserve(records->size());
    for (const cooked::EnvironmentRecord* record : *records)
    {
        timeline.push_back(ReadPeriod(*record));
    }
    return timeline;
}

WaterFile ReadCookedWater(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedWater>(buffer.view(), CookedFourCc("WATR"), "NWTR");
    WaterFile water;
    water.tileSize = root->scalar();
    water.colour = root->packed();
    water.frameDuration = static_cast<std::uint32_t>(root->value());
    water.textureNames = ReadCookedNameList(root->textures());
    for (const std::string& name : water.textureNames)
    {
        if (!FitsCookedNameRecord(name, kWaterTextureNameSize))
        {
            throw std::runtime_error("Cooked water texture name does not fit its 256-byte field");
        }
    }
    return water;
}

} // namespace native
