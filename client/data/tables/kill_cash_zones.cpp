/*
 * Reads kill ranks, cash shop products, tactics zones and the guild house table, from the cooked
 * form when there is one and otherwise from the original. The original parsers walk the bytes once
 * from front to back, so the order of the reads is the file format. A missing original is handled
 * differently by each loader: the kill table throws, the cash table reads as empty and the guild
 * house yields no bytes.
 */
#include "client/data/tables/kill_cash_zones.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_emblems_zones.h"
#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/data/tables/original_table_bytes.h"
#include "client/data/tables/original_table_loading.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

constexpr const char* kKillStatusFile = "Character\\KillStatus.KData";
constexpr const char* kCashFile = "Cash.KData";

KillStatusTable LoadKillStatusSource(const GameData& gameData)
{
    if (const CookedTable cooked = LoadCookedTable(gameData, "kill"))
    {
        return ReadCookedKillStatus(*cooked);
    }
    return ParseKillStatusFile(ReadKDataTable(gameData, kKillStatusFile));
}

// A text: u32 byte length and the bytes, ending at the first zero byte within them.
std::string CashText(OriginalTableBytes& in)
{
    const std::uint32_t length = in.u32();
    // The full length is taken even when a zero byte ends the text early, so the next field is
    // still found.
    return TextBeforeZero(in.take(length));
}

} // namespace

KillStatusTable ParseKillStatusFile(std::span<const std::uint8_t> bytes)
{
    OriginalTableBytes in(bytes, "Truncated KillStatus.KData");
    KillStatusTable table;
    for (std::vector<KillStatusLevel>& levels : table.countries)
    {
        // Entry 0 does not come from the file. It shifts the first record of each country to level
        // 1.
        levels.emplace_back();
    }
    const std::int32_t count = in.i32();
    if (count > 512)
    {
        throw std::runtime_error("KillStatus.KData has more records than the original buffer holds");
    }
    for (std::int32_t record = 0; record < count; ++record)
    {
        const std::uint8_t country = in.u8();
        if (country > 1)
        {
            throw std::runtime_error("KillStatus.KData record has a country other than 0 or 1");
        }
        std::vector<KillStatusLevel>& levels = table.countries[country];
        // The list includes level 0, so 256 entries mean 255 records already read.
        if (levels.size() >= 256)
        {
            throw std::runtime_error("KillStatus.KData has more than 255 records for one country");
        }
        KillStatusLevel level;
        level.level = static_cast<std::uint32_t>(levels.size());
        level.kills = in.u32();
        level.value = in.u16();
        for (int pair = 0; pair < 6; ++pair)
        {
            const std::uint8_t kind = in.u8();
            const std::uint16_t amount = in.u16();
            // A pair with another kind is dropped, but its three bytes have been read, so the next
            // pair stays aligned. If a kind repeats within a record, the later amount wins.
            if (kind >= 1 && kind <= 27)
            {
                level.bonuses[kind] = amount;
            }
        }
        levels.push_back(level);
    }
    // A rank never grants less of any bonus than the rank before it.
    for (std::vector<KillStatusLevel>& levels : table.countries)
    {
        // Going upwards matters, because each rank is compared with one that has already been
        // raised: amounts 5, 0, 7 become 5, 5, 7.
        for (std::size_t k = 1; k < levels.size(); ++k)
        {
            for (std::size_t kind = 0; kind < levels[k].bonuses.size(); ++kind)
            {
                levels[k].bonuses[kind] = std::max(levels[k].bonuses[kind], levels[k - 1].bonuses[kind]);
            }
        }
    }
    return table;
}

std::shared_ptr<const KillStatusTable> LoadKillStatusTable(const GameData& gameData)
{
    return gameData.originalTables().get("KillStatus.KData", [&] { return LoadKillStatusSource(gameData); });
}

std::uint32_t KillStatusFinalThreshold(const KillStatusTable& table, std::uint32_t country)
{
    if (country > 1 || table.countries[country].empty())
    {
        return 0;
    }
    // The list is in file order, so this is the last record's count; with no records it is the 0
    // of level 0.
    return table.countries[country].back().kills;
}

double KillStatusProgress(const KillStatusTable& table, std::uint32_t country, std::uint32_t kills)
{
    const std::uint32_t threshold = KillStatusFinalThreshold(table, country);
    if (threshold == 0)
    {
        return 0.0;
    }
    // Kills past the threshold stay at 1: with 200 needed, 50 give 0.25 and 300 give 1.0.
    return std::min(1.0, static_cast<double>(kills) / static_cast<double>(threshold));
}

CashTable ParseCashFile(std::span<const std::uint8_t> bytes)
{
    OriginalTableBytes in(bytes, "Truncated Cash.KData");
    const std::uint16_t count = in.u16();
    in.skip(2);
    CashTable table;
    for (std::uint16_t index = 0; index < count; ++index)
    {
        CashProduct product;
        for (std::uint32_t& value : product.values)
        {
            value = in.u32();
        }
        for (CashProductItem& item : product.items)
        {
            item.item = in.u32();
            item.count = in.u8();
        }
        product.name = CashText(in);
        // The cut counts bytes and affects only the stored name; the reader has already passed the
        // full text.
        if (product.name.size() > 50)
        {
            product.name.resize(50);
        }
        product.key = CashText(in);
        product.text3 = CashText(in);
        table.products.push_back(std::move(product));
    }
    return table;
}

CashTable LoadCashTable(const GameData& gameData)
{
    if (const CookedTable cooked = LoadCookedTable(gameData, "cash"))
    {
        return ReadCookedProducts(*cooked);
    }
    return LoadOptionalKDataTable(
        gameData, kCashFile, [](const std::vector<std::uint8_t>& plain) { return ParseCashFile(plain); });
}

std::vector<TacticsZone> ReadTacticsZones(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NZON"))
    {
        return ReadCookedTacticsZones(bytes);
    }
    OriginalTableBytes in(bytes, "Truncated TacticsZone.zon");
    const std::uint32_t version = in.u32();
    const std::int32_t count = in.i32();
    std::vector<TacticsZone> zones;
    auto corner = [&](TacticsZoneCorner& c)
    {
        c.x = in.f32();
        c.y = in.f32();
        c.z = in.f32();
    };
    for (std::int32_t index = 0; index < count; ++index)
    {
        TacticsZone zone;
        zone.bounded = in.u8();
        zone.byte1 = in.u8();
        // From version 3 a zone has a third byte, all its corners and its own low and high; older
        // files give just two corners.
        if (version >= 3)
        {
            zone.byte2 = in.u8();
            for (TacticsZoneCorner& c : zone.corners)
            {
                corner(c);
            }
            zone.low = in.f32();
            zone.high = in.f32();
        }
        else
        {
            corner(zone.corners[0]);
            corner(zone.corners[1]);
        }
        zone.mapId = in.u16();
        // A block with its own length follows the map id. Its content is not used, but it must be
        // passed to reach the next zone.
        in.skip(in.u32());
        // An unbounded zone gets this fixed range whatever the file held. For the others low and
        // high are put in order, so 30 and 10 become 10 and 30.
        if (zone.bounded == 0)
        {
            zone.low = -100.0f;
            zone.high = 500.0f;
        }
        else if (zone.low > zone.high)
        {
            std::swap(zone.low, zone.high);
        }
        zones.push_back(zone);
    }
    return zones;
}

std::vector<std::uint8_t> LoadGuildHouseBytes(const GameData& gameData)
{
    if (const CookedTable cooked = LoadCookedTable(gameData, "gild"))
    {
        return ReadCookedGuildHouse(*cooked);
    }
    constexpr std::u16string_view kGuildHouseFile = u"Npc\\GuildHouse.KData";
    if (!gameData.exists(kGuildHouseFile))
    {
        return {};
    }
    // These are the file's bytes as stored: no envelope is opened and nothing is parsed here.
    return gameData.read(kGuildHouseFile);
}

} // namespace native
