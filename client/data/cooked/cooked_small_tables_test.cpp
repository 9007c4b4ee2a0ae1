/*
 * Builds small tables with the generated object types, serializes them with the cooked writer and
 * passes the bytes to the readers, then compares either the records that come back or the text of
 * the error raised. The builders Level, Country, Product and Set give well-formed records by
 * default, and a test passes other counts to break one list length at a time. Where the writer
 * gets the extra argument {{}, {0}}, the reader is expected to report its top-level field as
 * missing, which is a different outcome from a field that is there but empty.
 */
#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_small_tables_generated.h"
#include "client/data/cooked/cooked_test_support.h"
#include "tools/cooked/cooked_writer.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using testing_support::Bytes;
using testing_support::ErrorText;

// Bonus i holds i * 10, so a bonus read from the wrong position shows up as a wrong value; with
// the default 28 bonuses the last one is 270.
std::unique_ptr<cooked::KillStatusLevelT> Level(std::int32_t kills, std::size_t bonusCount = 28)
{
    auto level = std::make_unique<cooked::KillStatusLevelT>();
    level->level = 99; // not what the table keeps: a level is its position
    level->value1 = kills;
    level->value2 = 7;
    for (std::size_t i = 0; i < bonusCount; ++i)
    {
        level->bonuses.push_back(static_cast<std::int32_t>(i * 10));
    }
    return level;
}

// Makes one full level for each entry of kills, in order, so the position of an entry is the level
// number expected from the reader.
std::unique_ptr<cooked::KillStatusCountryT> Country(std::vector<std::int32_t> kills)
{
    auto country = std::make_unique<cooked::KillStatusCountryT>();
    for (const std::int32_t k : kills)
    {
        country->levels.push_back(Level(k));
    }
    return country;
}

TEST(CookedKillStatusTest, FillsTheLevelsOfBothCountries)
{
    cooked::CookedKillStatusT table;
    table.countries.push_back(Country({0, 10, 50}));
    table.countries.push_back(Country({0, -1}));
    // The written bytes are a temporary that is gone after this statement, so the checks below
    // also depend on the table holding its own copy of the data.
    const KillStatusTable status = ReadCookedKillStatus(cooked_writer::WriteCookedKillStatus(table));
    ASSERT_EQ(status.countries[0].size(), 3u);
    ASSERT_EQ(status.countries[1].size(), 2u);
    // This is the third level of country 0, built from the kill count 50; its level number must
    // come out as 2, not as the stored 99.
    const KillStatusLevel& level = status.countries[0][2];
    EXPECT_EQ(level.level, 2u);
    EXPECT_EQ(level.kills, 50u);
    EXPECT_EQ(level.value, 7u);
    EXPECT_EQ(level.bonuses[27], 270u);
    // The kill count is signed in the cooked form and unsigned in the table, so the stored -1
    // comes out with all 32 bits set.
    EXPECT_EQ(status.countries[1][1].kills, 0xFFFFFFFFu);
}

TEST(CookedKillStatusTest, RefusesMalformedTables)
{
    // Returns a new table on each call, so a case can damage its own copy without touching the
    // others.
    auto countries = [](std::size_t count)
    {
        cooked::CookedKillStatusT table;
        for (std::size_t i = 0; i < count; ++i)
        {
            table.countries.push_back(Country({0}));
        }
        return table;
    };
    // Country 0 stays valid here and in the next case, so the expected error can come only from
    // checking the second country as well.
    cooked::CookedKillStatusT secondEmpty = countries(2);
    secondEmpty.countries[1]->levels.clear();
    cooked::CookedKillStatusT shortBonuses = countries(2);
    // The level with 27 bonuses follows a valid one, so the reader has to check the bonus count
    // beyond the first level.
    shortBonuses.countries[1]->levels.push_back(Level(5, 27));
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"no countries", cooked_writer::WriteCookedKillStatus({}, {{}, {0}}), "NTBL countries missing"},
        {"one country", cooked_writer::WriteCookedKillStatus(countries(1)),
         "NTBL countries have the wrong length"},
        {"three countries", cooked_writer::WriteCookedKillStatus(countries(3)),
         "NTBL countries have the wrong length"},
        {"no levels in the second", cooked_writer::WriteCookedKillStatus(secondEmpty),
         "NTBL kill status levels missing"},
        {"27 bonuses", cooked_writer::WriteCookedKillStatus(shortBonuses),
         "NTBL kill status bonuses has the wrong length"},
    };
    for (const auto& c : cases)
    {
        // ErrorText gives "" when nothing is thrown, so a reader that accepts a malformed table
        // fails the comparison too. The case name tells which row failed.
        EXPECT_EQ(ErrorText([&] { ReadCookedKillStatus(c.bytes); }), c.text) << c.name;
    }
}

TEST(CookedNameplatesTest, FillsTheRowsInOrder)
{
    cooked::CookedNameplatesT table;
    auto row = std::make_unique<cooked::CookedNameplateT>();
    row->id = 1000;
    // The two flags get different values because the expected row lists flagA before flagB;
    // swapping them in the reader would fail the comparison.
    row->flagB = 11;
    row->flagA = 9;
    row->text = "Boar";
    table.nameplates.push_back(std::move(row));
    // A row with no field set must read as a default MonsterNameplateRow rather than raise an
    // error.
    table.nameplates.push_back(std::make_unique<cooked::CookedNameplateT>());
    const std::vector<MonsterNameplateRow> rows =
        ReadCookedNameplates(cooked_writer::WriteCookedNameplates(table));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (MonsterNameplateRow{u"Boar", 1000, 9, 11}));
    EXPECT_EQ(rows[1], MonsterNameplateRow{});
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedNameplates(cooked_writer::WriteCookedNameplates({}, {{}, {0}}));
                  }),
              "NTBL nameplates missing");
}

std::unique_ptr<cooked::CookedProductT> Product(std::size_t items = 24)
{
    auto product = std::make_unique<cooked::CookedProductT>();
    product->value1 = 1;
    product->value2 = 2;
    product->value3 = 3;
    product->value4 = -4;
    product->text1 = Bytes("Potion");
    // The octal escape takes three digits, so the literal is 'P', a zero byte and '1'. The
    // explicit length 3 is needed because a view made from the plain literal would end at the zero
    // byte.
    product->code = Bytes(std::string_view("P\0001", 3));
    product->text3 = Bytes("third");
    for (std::size_t i = 0; i < items; ++i)
    {
        // Item i pairs 1000 + i with i, so both halves of an entry reveal its position: the last
        // of 24 is 1023 and 23.
        product->items.emplace_back(static_cast<std::uint32_t>(1000 + i), static_cast<std::uint8_t>(i));
    }
    return product;
}

TEST(CookedProductsTest, FillsTheProducts)
{
    cooked::CookedProductsT table;
    table.products.push_back(Product());
    table.products.push_back(Product());
    table.products.back()->text1 = Bytes(std::string(60, 'n'));
    const CashTable cash = ReadCookedProducts(cooked_writer::WriteCookedProducts(table));
    ASSERT_EQ(cash.products.size(), 2u);
    const CashProduct& p = cash.products[0];
    EXPECT_EQ(p.name, "Potion");
    EXPECT_EQ(p.key, std::string("P\0001", 3));
    EXPECT_EQ(p.text3, "third");
    // The fourth value was stored as -4, which is 0xFFFFFFFC as an unsigned 32-bit number.
    EXPECT_EQ(p.values, (std::array<std::uint32_t, 4>{1, 2, 3, 0xFFFFFFFC}));
    EXPECT_EQ(p.items[0], (CashProductItem{1000, 0}));
    EXPECT_EQ(p.items[23], (CashProductItem{1023, 23}));
    // The product name holds at most 50 bytes, as in the original table.
    EXPECT_EQ(cash.products[1].name, std::string(50, 'n'));
}

TEST(CookedProductsTest, RefusesProductsWithoutTheirItems)
{
    auto withProduct = [](std::unique_ptr<cooked::CookedProductT> product)
    {
        cooked::CookedProductsT table;
        table.products.push_back(std::move(product));
        return cooked_writer::WriteCookedProducts(table);
    };
    // A list that is too short and a list with no entries give different errors: 23 items have the
    // wrong length, while 0 items count as missing.
    EXPECT_EQ(ErrorText([&] { ReadCookedProducts(withProduct(Product(23))); }),
              "NTBL product items have the wrong length");
    EXPECT_EQ(ErrorText([&] { ReadCookedProducts(withProduct(Product(0))); }), "NTBL product items missing");
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedProducts(cooked_writer::WriteCookedProducts({}, {{}, {0}}));
                  }),
              "NTBL products missing");
}

TEST(CookedDualLayerPartsTest, FillsTheRows)
{
    cooked::CookedDualLayerPartsT table;
    auto part = std::make_unique<cooked::CookedDualLayerPartT>();
    part->item = 0xABCD;
    part->parts = {1, 2, 3, 4, 5, 6};
    table.records.push_back(std::move(part));
    const DualLayerClothes rows = ReadCookedDualLayerParts(cooked_writer::WriteCookedDualLayerParts(table));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (DualLayerPart{0xABCD, {1, 2, 3, 4, 5, 6}}));

    // Reuses the row that was just read successfully and takes away its sixth part, so the length
    // is the only thing that can cause the error.
    table.records[0]->parts.pop_back();
    EXPECT_EQ(ErrorText([&] { ReadCookedDualLayerParts(cooked_writer::WriteCookedDualLayerParts(table)); }),
              "NTBL dual layer parts has the wrong length");
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedDualLayerParts(cooked_writer::WriteCookedDualLayerParts({}, {{}, {0}}));
                  }),
              "NTBL records missing");
}

// Member j is the pair j and 100 + j. Bonus j has the text "+j" and is marked present only for
// even j, so all bonuses carry a text but 0, 2, 4 and so on up to 12 are the ones that count.
std::unique_ptr<cooked::CookedSetT> Set(std::size_t members = 13, std::size_t bonuses = 13)
{
    auto set = std::make_unique<cooked::CookedSetT>();
    set->id = 42;
    set->name = Bytes("Dragon set");
    for (std::size_t j = 0; j < members; ++j)
    {
        set->members.emplace_back(static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(100 + j));
    }
    for (std::size_t j = 0; j < bonuses; ++j)
    {
        auto bonus = std::make_unique<cooked::CookedSetBonusT>();
        const std::string number = std::to_string(j);
        bonus->text = Bytes("+");
        // The text field is a byte vector, so the digits are appended as bytes behind the "+";
        // bonus 12 becomes "+12".
        bonus->text.insert(bonus->text.end(), number.begin(), number.end());
        bonus->present = j % 2 == 0;
        set->bonuses.push_back(std::move(bonus));
    }
    return set;
}

TEST(CookedSetsTest, BonusesCountOnlyWhenPresent)
{
    cooked::CookedSetsT table;
    table.sets.push_back(Set());
    const SetItemTable sets = ReadCookedSets(cooked_writer::WriteCookedSets(table));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].setId, 42);
    EXPECT_EQ(sets[0].name, "Dragon set");
    // Index 12 is the last of the thirteen members and, being even, also the last present bonus
    // checked below.
    EXPECT_EQ(sets[0].members[12], (SetItemMember{12, 112}));
    EXPECT_EQ(sets[0].bonuses[4], "+4");
    EXPECT_EQ(sets[0].bonuses[3], std::nullopt); // a text without the present flag is no bonus
    EXPECT_EQ(sets[0].bonuses[12], "+12");
}

TEST(CookedSetsTest, RefusesSetsWithoutThirteenMembersAndBonuses)
{
    auto withSet = [](std::unique_ptr<cooked::CookedSetT> set)
    {
        cooked::CookedSetsT table;
        table.sets.push_back(std::move(set));
        return cooked_writer::WriteCookedSets(table);
    };
    // Both too few and too many entries are refused. With both lists empty the expected text names
    // the members, which fixes the order of the checks: members first, then bonuses.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"12 bonuses", withSet(Set(13, 12)), "NTBL set members or bonuses have the wrong length"},
        {"14 members", withSet(Set(14, 13)), "NTBL set members or bonuses have the wrong length"},
        {"neither", withSet(Set(0, 0)), "NTBL set members missing"},
        {"no bonuses", withSet(Set(13, 0)), "NTBL set bonuses missing"},
        {"no sets", cooked_writer::WriteCookedSets({}, {{}, {0}}), "NTBL sets missing"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadCookedSets(c.bytes); }), c.text) << c.name;
    }
}

TEST(CookedGuildHouseTest, EmptyBytesAreNoError)
{
    // The same empty table is written twice: here the byte field is there with no content and
    // reads as an empty vector, while below it is left out and raises an error.
    EXPECT_TRUE(ReadCookedGuildHouse(cooked_writer::WriteCookedGuildHouse({})).empty());
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedGuildHouse(cooked_writer::WriteCookedGuildHouse({}, {{}, {0}}));
                  }),
              "NTBL guild house bytes missing");
}

} // namespace
} // namespace native
