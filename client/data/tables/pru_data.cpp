/*
 * Turns the bytes of the PRU table into a PruData, whichever of two forms they come in.
 * LoadPruData looks at the bytes and hands them to the JSON reader or the INI reader, and both
 * fill the same structure. The INI reader goes by numbered keys and has to bound its counts, while
 * the JSON reader takes its lists as long as they are.
 */
#include "client/data/tables/pru_data.h"

#include "client/data/tables/cooked_document.h"
#include "client/data/tables/ini_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace native
{
namespace
{

// The smallest of the three, compared as 64-bit values so that the file size fits the comparison.
// The result is never above count, so the cast back loses nothing. A count of 5 with highest key 4
// in a 100-byte file gives 4; a negative count stays negative and the loops over it do not run.
std::int32_t BoundedCount(std::int32_t count, std::int32_t highestKey, std::size_t fileSize)
{
    return static_cast<std::int32_t>(
        std::min<std::int64_t>({count, highestKey, static_cast<std::int64_t>(fileSize)}));
}

PruData ReadPruIni(std::span<const std::uint8_t> bytes)
{
    const IniSections ini =
        ParseIniText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    PruData pru;
    pru.itemType = ini.intValue("CALL_PRU_ITEM", "TYPE");
    pru.itemTypeId = ini.intValue("CALL_PRU_ITEM", "TYPEID");
    pru.maxLevel = ini.intValue("LEVEL_GROUP", "MAXLEVEL");

    // A COUNT above the numbered keys present is cut to the highest key number. Keys may skip
    // numbers (the gaps read as zeros), so the count is also capped by the file's size: a
    // single key GROUP2000000000 must not allocate two billion groups.
    const std::int32_t groupCount = BoundedCount(
        ini.intValue("LEVEL_GROUP", "COUNT"),
        std::max(ini.highestIndexedKey("LEVEL_GROUP", "GROUP"), ini.highestIndexedKey("NEED_COUNT", "GROUP")),
        bytes.size());
    // Keys are numbered from 1. Entry i joins GROUPi of LEVEL_GROUP (the level) with GROUPi of
    // NEED_COUNT (the need), so a number present in only one section still makes a group.
    for (std::int32_t i = 1; i <= groupCount; ++i)
        pru.groups.push_back({ini.intValue("LEVEL_GROUP", IndexedKey("GROUP", i)),
                              ini.intValue("NEED_COUNT", IndexedKey("GROUP", i))});

    // The highest number under any of the four prefixes counts, so a material with a single key
    // present is kept and its other fields read as 0.
    std::int32_t highestMaterial = 0;
    for (std::string_view prefix :
         {"WEAPON_START_TYPE", "WEAPON_START_TYPEID", "ARMOR_START_TYPE", "ARMOR_START_TYPEID"})
        highestMaterial = std::max(highestMaterial, ini.highestIndexedKey("MATERIAL_LIST", prefix));
    const std::int32_t materialCount =
        BoundedCount(ini.intValue("MATERIAL_LIST", "COUNT"), highestMaterial, bytes.size());
    for (std::int32_t i = 1; i <= materialCount; ++i)
        pru.materials.push_back({ini.intValue("MATERIAL_LIST", IndexedKey("WEAPON_START_TYPE", i)),
                                 ini.intValue("MATERIAL_LIST", IndexedKey("WEAPON_START_TYPEID", i)),
                                 ini.intValue("MATERIAL_LIST", IndexedKey("ARMOR_START_TYPE", i)),
                                 ini.intValue("MATERIAL_LIST", IndexedKey("ARMOR_START_TYPEID", i))});
    return pru;
}

PruData ReadCookedPru(std::span<const std::uint8_t> bytes)
{
    const std::string format = "quillmere.pru";
    const nlohmann::json document = OpenCookedDocument(bytes, format);
    PruData pru;
    // The members are read inside the callback so that a missing key or a wrong type is reported
    // as a fault of this format. The at() calls throw on an absent key, so every member is
    // required.
    ReadCookedMembers(
        format,
        [&]
        {
            pru.itemType = CookedInt(document.at("itemType"));
            pru.itemTypeId = CookedInt(document.at("itemTypeId"));
            pru.maxLevel = CookedInt(document.at("maxLevel"));
            for (const nlohmann::json& group : CookedArray(document.at("groups")))
                pru.groups.push_back({CookedInt(group.at("level")), CookedInt(group.at("need"))});
            for (const nlohmann::json& material : CookedArray(document.at("materials")))
                pru.materials.push_back(
                    {CookedInt(material.at("weaponType")), CookedInt(material.at("weaponTypeId")),
                     CookedInt(material.at("armorType")), CookedInt(material.at("armorTypeId"))});
        });
    return pru;
}

} // namespace

// The form is judged from the content alone; no file name is passed in.
PruData LoadPruData(std::span<const std::uint8_t> bytes)
{
    return LooksLikeJsonObject(bytes) ? ReadCookedPru(bytes) : ReadPruIni(bytes);
}

} // namespace native
