/*
 * Turns the two map layout tables into plain records in file order. Each loader first looks at the
 * bytes: a JSON object goes through the cooked document helpers, anything else is parsed as INI
 * text. The forms differ in strictness, since a cooked record must have every member while a key
 * absent from the INI text reads as 0.
 */
#include "client/data/tables/map_layouts.h"

#include "client/data/tables/cooked_document.h"
#include "client/data/tables/ini_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <string_view>

namespace native
{
namespace
{

// The record count of a layout file. A missing section still yields a record of zeros, so
// the count is also capped by the file's size: a few bytes must not allocate billions of
// records.
std::int32_t LayoutCount(const IniSections& ini, std::size_t fileSize)
{
    // The smaller value is taken in 64 bits, so the cast back cannot overflow: a count of
    // 2147483647 in a file of 28 bytes becomes 28. A negative count passes through unchanged and
    // the callers' loops then run zero times.
    const std::int64_t count = ini.intValue("WorldMap", "count");
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(fileSize)));
}

IniSections ParseLayout(std::span<const std::uint8_t> bytes)
{
    return ParseIniText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

std::vector<WorldMapRegion> LoadWorldMapRegions(std::span<const std::uint8_t> bytes)
{
    std::vector<WorldMapRegion> regions;
    if (LooksLikeJsonObject(bytes))
    {
        const std::string format = "quillmere.worldmap";
        const nlohmann::json document = OpenCookedDocument(bytes, format);
        // A member that is missing or has the wrong type throws inside the lambda; the wrapper
        // puts the format name in front of that error, so the message tells which table is bad.
        ReadCookedMembers(format,
                          [&]
                          {
                              for (const nlohmann::json& region : CookedArray(document.at("regions")))
                                  regions.push_back(
                                      {CookedInt(region.at("country")), CookedInt(region.at("map")),
                                       CookedInt(region.at("left")), CookedInt(region.at("top")),
                                       CookedInt(region.at("right")), CookedInt(region.at("bottom")),
                                       CookedInt(region.at("imageX")), CookedInt(region.at("imageY"))});
                          });
        return regions;
    }

    const IniSections ini = ParseLayout(bytes);
    const std::int32_t count = LayoutCount(ini, bytes.size());
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Sections are looked up by their plain decimal number, so record 1 is found under [1] and
        // not under [01].
        const std::string section = std::to_string(i);
        // The values are matched to the fields by position alone. All eight are 32-bit integers,
        // so two swapped lines would still compile and silently exchange, say, left and top.
        regions.push_back({ini.intValue(section, "Country"), ini.intValue(section, "MapNum"),
                           ini.intValue(section, "Click_left"), ini.intValue(section, "Click_top"),
                           ini.intValue(section, "Click_right"), ini.intValue(section, "Click_bottom"),
                           ini.intValue(section, "ImgPos_x"), ini.intValue(section, "ImgPos_y")});
    }
    return regions;
}

std::vector<DungeonMinimapEntry> LoadDungeonMinimapEntries(std::span<const std::uint8_t> bytes)
{
    std::vector<DungeonMinimapEntry> entries;
    if (LooksLikeJsonObject(bytes))
    {
        const std::string format = "quillmere.dungeonminimap";
        const nlohmann::json document = OpenCookedDocument(bytes, format);
        ReadCookedMembers(format,
                          [&]
                          {
                              for (const nlohmann::json& entry : CookedArray(document.at("entries")))
                                  entries.push_back({CookedInt(entry.at("map")), CookedInt(entry.at("x")),
                                                     CookedInt(entry.at("y"))});
                          });
        return entries;
    }

    // Both layout files keep their count in the section named WorldMap.
    const IniSections ini = ParseLayout(bytes);
    const std::int32_t count = LayoutCount(ini, bytes.size());
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::string section = std::to_string(i);
        // A section that is absent still adds an entry, which keeps an entry's index equal to its
        // section number.
        entries.push_back({ini.intValue(section, "MapNum"), ini.intValue(section, "ImgPos_x"),
                           ini.intValue(section, "ImgPos_y")});
    }
    return entries;
}

} // namespace native
