/*
 * Checks the loaders of four small game tables: kill status levels, guild house bytes, cash
 * products and tactics zones. The fixture writers build a table's bytes, put() places them in the
 * test folder and data() gives the game data that a loader reads them through. For the first three
 * tables a cooked .ntbl file takes precedence over the original one, and a broken cooked file is
 * an error instead of a reason to fall back. The sources differ when the original is missing: kill
 * status throws, guild house comes back empty, and cash comes back empty with a line in the
 * session log.
 */
#include "client/data/tables/kill_cash_zones.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_emblems_zones_generated.h"
#include "client/data/cooked/cooked_small_tables_generated.h"
#include "client/data/data_test_support.h"
#include "client/data/tables/original_tables_test_support.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/original_table_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using ::testing::HasSubstr;
using testing_support::ErrorOf;
using testing_support::SessionLogOf;
using KillRecord = fixtures::KillStatusFileRecord;

// Adds nothing to the shared folder fixture; it only gives these tests a suite name of their own.
class OriginalSmallTables : public testing_support::OriginalTableFolder
{
};

// Builds one record whose value is kills + 1, so Kill(0, 10) carries 11 and a reader that mixes up
// the two numbers is noticed. The pairs fill the bonus slots from the front, so their order in the
// file is the order given here.
KillRecord Kill(std::uint8_t country, std::uint32_t kills,
                std::vector<std::pair<std::uint8_t, std::uint16_t>> pairs = {})
{
    KillRecord record;
    record.country = country;
    record.kills = kills;
    record.value = static_cast<std::uint16_t>(kills + 1);
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        record.bonuses[i] = pairs[i];
    }
    return record;
}

TEST_F(OriginalSmallTables, KillStatusLevelsBonusesAndLookups)
{
    // The first record names kind 3 twice (50, then 60) and puts kinds 0 and 28 just outside the
    // accepted range, with 27 as the last kind inside it.
    put("Character\\KillStatus.KData",
        enciphered(fixtures::WriteKillStatusFile({
            Kill(0, 10, {{3, 50}, {0, 9}, {28, 9}, {3, 60}, {27, 5}}), Kill(1, 5, {{1, 7}}),
            Kill(0, 100, {{3, 40}, {4, 1}}), // lower than the rank before: keeps 60
            Kill(0, 50),                     // thresholds need not rise
        })));
    const auto data = this->data();
    const auto table = LoadKillStatusTable(*data);
    EXPECT_EQ(LoadKillStatusTable(*data).get(), table.get()) << "cached per game data";

    // Each country starts with a zero level that is not in the file, so three records for country
    // 0 give four levels and one record for country 1 gives two.
    ASSERT_EQ(table->countries[0].size(), 4u);
    ASSERT_EQ(table->countries[1].size(), 2u);
    EXPECT_EQ(table->countries[0][0], KillStatusLevel{});
    const KillStatusLevel& first = table->countries[0][1];
    EXPECT_EQ(first.level, 1u);
    EXPECT_EQ(first.kills, 10u);
    EXPECT_EQ(first.value, 11u);
    EXPECT_EQ(first.bonuses[3], 60u) << "a later pair of the same kind wins";
    EXPECT_EQ(first.bonuses[27], 5u);
    EXPECT_EQ(first.bonuses[0], 0u) << "kinds 0 and 28 are ignored";
    EXPECT_EQ(table->countries[0][2].bonuses[3], 60u);
    EXPECT_EQ(table->countries[0][2].bonuses[4], 1u);
    // The third record of country 0 names no bonuses, so the 1 of kind 4 can only have been
    // carried over from the rank before.
    EXPECT_EQ(table->countries[0][3].bonuses[4], 1u);
    EXPECT_EQ(table->countries[1][1].bonuses[1], 7u);

    // The thresholds of country 0 are 10, 100 and 50 in file order. With 49 kills only level 1 is
    // reached; with 50 the answer is level 3, although level 2 would ask for 100. The highest
    // level whose own threshold is met wins, so a search that stops at the first unmet threshold
    // would be wrong.
    const struct
    {
        std::uint32_t country;
        std::uint32_t kills;
        std::uint32_t level;
    } lookups[] = {{0, 0, 0},  {0, 9, 0},    {0, 10, 1}, {0, 49, 1},
                   {0, 50, 3}, {0, 1000, 3}, {1, 4, 0},  {1, 5, 1}};
    for (const auto& lookup : lookups)
    {
        const KillStatusLevel* level = table->find(lookup.country, lookup.kills);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->level, lookup.level) << lookup.country << " " << lookup.kills;
    }
    // An unknown country gives null, while a known country with too few kills gives its zero
    // level.
    EXPECT_EQ(table->find(2, 100), nullptr);
    // The final threshold is that of the last record, 50, and not the largest one, 100.
    EXPECT_EQ(KillStatusFinalThreshold(*table, 0), 50u);
    EXPECT_EQ(KillStatusFinalThreshold(*table, 2), 0u);
    // Progress is measured against the final threshold: 25 / 50 is 0.5, and 80 / 50 would be 1.6
    // but is capped at 1.
    EXPECT_DOUBLE_EQ(KillStatusProgress(*table, 0, 25), 0.5);
    EXPECT_DOUBLE_EQ(KillStatusProgress(*table, 0, 80), 1.0);
}

TEST(KillStatusFile, CountsCountriesAndTruncation)
{
    // No records: only the zero levels; a final threshold of 0 never reaches a division.
    const KillStatusTable empty = ParseKillStatusFile(fixtures::WriteKillStatusFile({}, -3));
    EXPECT_EQ(empty.countries[0].size(), 1u);
    EXPECT_EQ(empty.find(0, 12345)->level, 0u);
    EXPECT_EQ(KillStatusFinalThreshold(empty, 1), 0u);
    EXPECT_EQ(KillStatusProgress(empty, 1, 12345), 0.0);

    // 255 records are the most one country may have; with the zero level in front they make 256
    // levels.
    std::vector<KillRecord> full(255, Kill(1, 3));
    EXPECT_EQ(ParseKillStatusFile(fixtures::WriteKillStatusFile(full)).countries[1].size(), 256u);
    std::vector<KillRecord> tooMany = full;
    tooMany.push_back(Kill(1, 3));
    // Alternating countries gives 257 records to country 1 and 256 to country 0, so both are also
    // over the limit per country. The error expected below is the one about the whole buffer,
    // which means the announced total has to be checked before any records are counted by country.
    std::vector<KillRecord> many(513, Kill(0, 1));
    for (std::size_t i = 0; i < many.size(); i += 2)
    {
        many[i].country = 1;
    }
    // One byte less leaves the last record incomplete while the announced count still includes it.
    std::vector<std::uint8_t> cut = fixtures::WriteKillStatusFile({Kill(0, 1), Kill(1, 2)});
    cut.pop_back();

    // Each broken file is paired with the full error text. An announced count of 512 passes the
    // limit on the total and fails only for want of bytes, which fixes that limit between 512 and
    // 513.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"no count", {1, 0, 0}, "Truncated KillStatus.KData"},
        {"256 for one country", fixtures::WriteKillStatusFile(tooMany),
         "KillStatus.KData has more than 255 records for one country"},
        {"513 records", fixtures::WriteKillStatusFile(many),
         "KillStatus.KData has more records than the original buffer holds"},
        {"512 announced, fewer held", fixtures::WriteKillStatusFile({Kill(0, 1)}, 512),
         "Truncated KillStatus.KData"},
        {"country 2", fixtures::WriteKillStatusFile({Kill(2, 1)}),
         "KillStatus.KData record has a country other than 0 or 1"},
        {"cut inside a bonus", cut, "Truncated KillStatus.KData"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ParseKillStatusFile(c.bytes); }), c.text) << c.name;
    }
}

// Makes a cooked level with 28 bonus slots, indexes 0 to 27, so that the kind can serve directly
// as the index. Only kind 3 is set.
std::unique_ptr<cooked::KillStatusLevelT> CookedLevel(std::int32_t kills, std::int32_t value,
                                                      std::uint32_t bonus3)
{
    auto level = std::make_unique<cooked::KillStatusLevelT>();
    level->value1 = kills;
    level->value2 = value;
    level->bonuses.assign(28, 0);
    level->bonuses[3] = static_cast<std::int32_t>(bonus3);
    return level;
}

TEST_F(OriginalSmallTables, KillStatusCookedTableWinsAndGivesTheSameRecords)
{
    // The same levels both ways: the original file, and the cooked table alone.
    put("Character\\KillStatus.KData",
        enciphered(fixtures::WriteKillStatusFile({Kill(0, 10, {{3, 5}}), Kill(1, 20, {{3, 8}})})));
    // The table is copied out here, so the comparison below does not depend on the game data it
    // was loaded through.
    const KillStatusTable original = *LoadKillStatusTable(*data());

    cooked::CookedKillStatusT cookedTable;
    for (int country = 0; country < 2; ++country)
    {
        auto levels = std::make_unique<cooked::KillStatusCountryT>();
        // The cooked countries carry their zero level themselves, whereas the parser of the
        // original file adds it.
        levels->levels.push_back(CookedLevel(0, 0, 0));
        // The values 11 and 21 repeat the kills + 1 rule of Kill(); with other numbers the two
        // tables could not compare equal.
        levels->levels.push_back(country == 0 ? CookedLevel(10, 11, 5) : CookedLevel(20, 21, 8));
        cookedTable.countries.push_back(std::move(levels));
    }
    put("tables\\kill.ntbl", cooked_writer::WriteCookedKillStatus(cookedTable));
    put("Character\\KillStatus.KData", {0xFF}); // would fail if it were read
    EXPECT_EQ(*LoadKillStatusTable(*data()), original);

    // A cooked table that fails is an error, never a reason to read the original file.
    put("tables\\kill.ntbl", {'N', 'T', 'B', 'L'});
    EXPECT_THAT(ErrorOf([&] { LoadKillStatusTable(*data()); }), HasSubstr("NTBL"));
}

TEST_F(OriginalSmallTables, GuildHouseBytesComeFromTheCookedTableThenTheOriginalFile)
{
    EXPECT_TRUE(LoadGuildHouseBytes(*data()).empty()) << "neither source: an empty table, no error";
    // The file is stored without any envelope and its bytes are expected back unchanged.
    put("Npc\\GuildHouse.KData", {1, 2, 3});
    EXPECT_EQ(LoadGuildHouseBytes(*data()), (std::vector<std::uint8_t>{1, 2, 3}));

    cooked::CookedGuildHouseT cookedTable;
    cookedTable.bytes = {7, 8};
    // The original file stays in place, so getting 7 and 8 back shows that the cooked table is
    // preferred.
    put("tables\\gild.ntbl", cooked_writer::WriteCookedGuildHouse(cookedTable));
    EXPECT_EQ(LoadGuildHouseBytes(*data()), (std::vector<std::uint8_t>{7, 8}));

    put("tables\\gild.ntbl", {'N', 'T', 'B', 'L'});
    EXPECT_THAT(ErrorOf([&] { LoadGuildHouseBytes(*data()); }), HasSubstr("NTBL"));
}

TEST_F(OriginalSmallTables, KillStatusFileErrorsReachTheCaller)
{
    EXPECT_EQ(ErrorOf([&] { LoadKillStatusTable(*data()); }), "file is missing");
    std::vector<std::uint8_t> file = enciphered(fixtures::WriteKillStatusFile({Kill(0, 1)}));
    // Flipping a single bit of the last byte is enough to make the checksum fail.
    file.back() ^= 1;
    put("Character\\KillStatus.KData", file);
    // The same game data is kept for both loads because the cache belongs to it; a fresh one could
    // not show that a failed load leaves nothing behind.
    const auto handle = data();
    EXPECT_EQ(ErrorOf([&] { LoadKillStatusTable(*handle); }), "KData CRC32 verification failed");
    // Nothing was cached: a mended file is read by the next request.
    put("Character\\KillStatus.KData", enciphered(fixtures::WriteKillStatusFile({Kill(0, 1)})));
    EXPECT_EQ(LoadKillStatusTable(*handle)->countries[0].size(), 2u);
}

// Every item gets its own pair of numbers, such as 1003 and 3 for item 3, so items read from the
// wrong slot do not compare equal. The last of the values is the largest 32-bit number, which a
// signed or narrower read would change.
CashProduct Product(std::string name, std::string key)
{
    CashProduct product;
    product.name = std::move(name);
    product.key = std::move(key);
    product.text3 = "third";
    product.values = {1, 2, 3, 0xFFFFFFFF};
    for (std::size_t i = 0; i < product.items.size(); ++i)
    {
        product.items[i] = {static_cast<std::uint32_t>(1000 + i), static_cast<std::uint8_t>(i)};
    }
    return product;
}

TEST_F(OriginalSmallTables, CashProductsRoundTripAndAreFoundByKey)
{
    CashTable written;
    // A name of 60 characters is longer than its field and comes back as 50. The first and third
    // products share the key K1 to show which of them a lookup returns.
    written.products = {Product(std::string(60, 'n'), "K1"), Product("ab\0cdefg", "K2"), Product("x", "K1")};
    // Product() receives a plain literal, which ends at its zero byte. The explicit length of 8
    // puts the zero and the characters after it into the name, so the reader has something to cut
    // off.
    written.products[1].name = std::string("ab\0cdefg", 8);
    put("Cash.KData", enciphered(fixtures::WriteCashFile(written)));
    const CashTable table = LoadCashTable(*data());
    ASSERT_EQ(table.products.size(), 3u);
    EXPECT_EQ(table.products[0].name, std::string(50, 'n'));
    EXPECT_EQ(table.products[1].name, "ab");
    // The name and key of this product fit their fields, so the whole record must come back as it
    // was written.
    CashProduct expected = written.products[2];
    EXPECT_EQ(table.products[2], expected);
    EXPECT_EQ(table.find("K1"), &table.products[0]);
    EXPECT_EQ(table.find("K2"), &table.products[1]);
    // Keys are compared over their full length: neither the prefix K nor K1 followed by a zero
    // byte matches K1.
    EXPECT_EQ(table.find("K"), nullptr);
    EXPECT_EQ(table.find(std::string("K1\0", 3)), nullptr);
}

TEST_F(OriginalSmallTables, MissingOrDamagedCashReadsEmptyAndIsLogged)
{
    CashTable one;
    one.products = {Product("n", "k")};
    // This file is left without the envelope, so the failure comes from the table's own length
    // check and not from the checksum.
    std::vector<std::uint8_t> cut = fixtures::WriteCashFile(one);
    cut.resize(cut.size() - 2);
    std::vector<std::uint8_t> badCrc = enciphered(fixtures::WriteCashFile(one));
    badCrc[70] ^= 4;
    const struct
    {
        const char* name;
        // Without a value no file is written, which is the missing case.
        std::optional<std::vector<std::uint8_t>> file;
        const char* why;
    } cases[] = {
        {"missing", std::nullopt, "file is missing"},
        {"cut", cut, "Truncated Cash.KData"},
        {"short", std::vector<std::uint8_t>{1, 0, 0}, "Truncated Cash.KData"},
        {"bad CRC", badCrc, "KData CRC32 verification failed"},
    };
    for (const auto& c : cases)
    {
        // The file of the case before must go first, or the missing case would depend on the order
        // of the table. Removing a file that does not exist is no error.
        std::filesystem::remove(folder / "Cash.KData");
        if (c.file)
        {
            put("Cash.KData", *c.file);
        }
        // The captured text is the session log followed by a bar and the returned string, so an
        // ending of |0 means that no products were loaded.
        const std::string log =
            SessionLogOf([&] { return std::to_string(LoadCashTable(*data()).products.size()); });
        EXPECT_THAT(log, HasSubstr(std::string("original table Cash.KData reads as empty: ") + c.why))
            << c.name;
        EXPECT_THAT(log, ::testing::EndsWith("|0")) << c.name;
    }
}

TEST_F(OriginalSmallTables, CookedCashWinsAndItsFailureIsAnError)
{
    cooked::CookedProductsT cookedTable;
    auto product = std::make_unique<cooked::CookedProductT>();
    product->code = {'C', 'K'};
    product->items.resize(24);
    cookedTable.products.push_back(std::move(product));
    put("tables\\cash.ntbl", cooked_writer::WriteCookedProducts(cookedTable));
    // The keys differ, CK in the cooked table and OK in the original, so the key tells which
    // source was read.
    put("Cash.KData", fixtures::WriteCashFile({{Product("orig", "OK")}}));
    const CashTable table = LoadCashTable(*data());
    ASSERT_EQ(table.products.size(), 1u);
    EXPECT_EQ(table.products[0].key, "CK");

    // Damage to the original file would only be logged, but damage to the cooked table must reach
    // the caller.
    put("tables\\cash.ntbl", {1, 2, 3});
    EXPECT_THAT(ErrorOf([&] { LoadCashTable(*data()); }), HasSubstr("NTBL"));
}

// Gives each corner coordinates of its own, (2, 12, 22) for corner 2, so swapped corners or axes
// show up in a comparison.
TacticsZone Zone(std::uint8_t bounded, float low, float high)
{
    TacticsZone zone;
    zone.bounded = bounded;
    zone.byte1 = 1;
    zone.byte2 = 2;
    for (std::size_t i = 0; i < 4; ++i)
    {
        zone.corners[i] = {static_cast<float>(i), 10.0f + i, 20.0f + i};
    }
    zone.low = low;
    zone.high = high;
    zone.mapId = 0xBEEF;
    return zone;
}

TEST(TacticsZones, VersionsRangesAndTruncation)
{
    // In version 3 a bounded zone keeps its stored range, put in rising order, while an unbounded
    // one gets -100 to 500 whatever the file says.
    const std::vector<TacticsZone> v3 =
        ReadTacticsZones(fixtures::WriteTacticsZonesFile(3, {Zone(1, 5, 9), Zone(1, 9, 5), Zone(0, 1, 2)}));
    ASSERT_EQ(v3.size(), 3u);
    EXPECT_EQ(v3[0], Zone(1, 5, 9));
    EXPECT_EQ(v3[1], Zone(1, 5, 9)) << "low above high is swapped";
    EXPECT_EQ(v3[2], Zone(0, -100, 500));

    const std::vector<TacticsZone> v2 =
        ReadTacticsZones(fixtures::WriteTacticsZonesFile(2, {Zone(1, 5, 9), Zone(0, 5, 9)}));
    ASSERT_EQ(v2.size(), 2u);
    // Version 2 yields only the first two corners and neither byte2 nor a range of its own. A
    // bounded zone therefore reads 0 to 0 even though 5 and 9 were passed to the writer, and an
    // unbounded one still gets -100 to 500.
    TacticsZone twoCorners = Zone(1, 0, 0);
    twoCorners.byte2 = 0;
    twoCorners.corners[2] = {};
    twoCorners.corners[3] = {};
    EXPECT_EQ(v2[0], twoCorners);
    twoCorners.bounded = 0;
    twoCorners.low = -100;
    twoCorners.high = 500;
    EXPECT_EQ(v2[1], twoCorners);

    // A negative count reads as no zones, even though one zone follows it.
    EXPECT_TRUE(ReadTacticsZones(fixtures::WriteTacticsZonesFile(3, {Zone(1, 1, 2)}, -1)).empty());
    std::vector<std::uint8_t> cut = fixtures::WriteTacticsZonesFile(3, {Zone(1, 1, 2)}, {}, "skipped");
    cut.pop_back();
    // The three inputs end inside the count, one byte before the end of the file, and after one of
    // two announced zones.
    for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{3, 0, 0, 0, 1, 0, 0}, cut,
                                                   fixtures::WriteTacticsZonesFile(3, {Zone(1, 1, 2)}, 2)})
    {
        EXPECT_EQ(ErrorOf([&] { ReadTacticsZones(bytes); }), "Truncated TacticsZone.zon");
    }
}

TEST(TacticsZones, CookedZonesAreReadByTheirTag)
{
    cooked::CookedTacticsZonesT cookedTable;
    const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedTacticsZones(cookedTable);
    ASSERT_TRUE(CookedBlob::hasTag(bytes, "NZON"));
    EXPECT_TRUE(ReadTacticsZones(bytes).empty());
    // Twenty bytes are still taken for a cooked blob: the error names NTBL and not a truncated
    // TacticsZone.zon.
    std::vector<std::uint8_t> broken = bytes;
    broken.resize(20);
    EXPECT_THAT(ErrorOf([&] { ReadTacticsZones(broken); }), HasSubstr("NTBL"));
}

} // namespace
} // namespace native
