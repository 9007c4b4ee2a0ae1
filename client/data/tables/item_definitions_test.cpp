/*
 * Exercises the item table from raw bytes up to the shared map. The first tests write files with
 * the fixture writers, parse them and compare fields, keys and exact error texts. The folder-based
 * tests put cooked and original files side by side and check which one wins, how a failed load
 * recovers and that callers get the same map. The error cases rest on the byte layout of a
 * one-item file, so a change to the writer or the parser's size check shifts their numbers.
 */
#include "client/data/tables/item_definitions.h"

#include "client/data/cooked/cooked_items_generated.h"
#include "client/data/data_test_support.h"
#include "client/data/tables/original_tables_test_support.h"
#include "client/foundation/game_text.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/original_table_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace native
{
namespace
{

using testing_support::ErrorOf;

// The parser builds displayName with a different conversion than this helper. The equality checks
// need both to agree, which they do for the plain ASCII names used here.
ItemDefinition NamedItem(const std::string& name, std::uint8_t modelNumber)
{
    ItemDefinition item;
    item.nameText = name;
    item.displayName = Utf8ToWideText(name);
    item.descriptionText = name + " described";
    item.modelNumber = modelNumber;
    return item;
}

// Every field of the 134-byte form with a value of its own, so that a swapped offset shows.
ItemDefinition FullItem(std::uint8_t modelNumber)
{
    // Most values spell out their own offsets: fieldE is read at 4, so its bytes are 04 and 05 and
    // its value is 0x0504. The exceptions are fieldA and the high byte of fieldAA.
    ItemDefinition item = NamedItem("Blade", modelNumber);
    item.fieldA = 0x3412;
    item.fieldB = 3;
    item.fieldAA = 0x0D12; // field C is its low byte
    item.fieldC = 0x12;
    item.fieldD = 38;
    item.fieldE = 0x0504;
    item.fieldF = 6;
    item.jobs = {7, 8, 9, 10, 11, 12};
    item.fieldH = 13;
    item.fieldI = 0x2928;
    item.fieldJ = 83;
    item.fieldK = 0x1F1E;
    item.fieldL = 32;
    item.fieldM = 97;
    item.fieldN = 0x57565554;
    item.fieldO = 0x4D4C4B4A;
    item.fieldP = 15;
    item.fieldQ = 0x49484746;
    item.fieldR = 39;
    item.itemTrait = 0x1514;
    item.fieldT = 0x1110;
    item.fieldU = 0x1716;
    item.fieldV = 0x1918;
    item.fieldW = 0x1D1C1B1A;
    item.fieldX = 33;
    item.fieldY = 36;
    item.fieldZ = 0x4F4E;
    item.restoreValues = {0x3332, 0x3534, 0x3736};
    item.fieldAD = 1;
    return item;
}

TEST(ItemDefinitionTable, EachFormRoundTripsThroughItsWriter)
{
    // The 134-byte form keeps every field and the record itself.
    ItemDefinitionMap full{{0x0101, FullItem(4)}, {0x0103, NamedItem("Cap", 9)}, {0x0301, FullItem(200)}};
    // Byte 1 of the record must not be 0 here, or an item with a zero byte 0 would be read as an
    // empty slot.
    full.at(0x0103).fieldAD = 2;
    const std::vector<std::uint8_t> file = fixtures::WriteItemDefinitionFile(full, 1);
    const ItemDefinitionMap read = ParseItemDefinitionTable(file, 1);
    // The keys leave out position 2 of type 1 and all of type 2, and neither gap may come back as
    // an item.
    ASSERT_EQ(read.size(), 3u);
    ItemDefinition expected = full.at(0x0101);
    // FullItem leaves rawRecord empty, so it is taken from the parsed item to let the comparison
    // judge the other fields.
    expected.rawRecord = read.at(0x0101).rawRecord;
    EXPECT_EQ(read.at(0x0101), expected);
    ASSERT_EQ(expected.rawRecord.size(), kItemRecordBytesEpisode1);
    EXPECT_EQ(expected.rawRecord[20] | expected.rawRecord[21] << 8, 0x1514) << "itemTrait is field S at 20";
    EXPECT_EQ(read.at(0x0103).modelNumber, 9);
    EXPECT_EQ(fixtures::WriteItemDefinitionFile(read, 1), file) << "the records are written back unchanged";

    // The 81-byte form carries the model number and fields A, B and AD only.
    ItemDefinitionMap small{{0x0102, NamedItem("Axe", 5)}, {0x0201, NamedItem("Bow", 6)}};
    // 200 fits the single byte this form has for fieldA; the larger form stores 16 bits.
    small.at(0x0102).fieldA = 200;
    small.at(0x0102).fieldB = 7;
    small.at(0x0102).fieldAD = 8;
    small.at(0x0201).fieldAD = 1;
    const std::vector<std::uint8_t> episode0 = fixtures::WriteItemDefinitionFile(small, 0);
    EXPECT_EQ(ParseItemDefinitionTable(episode0, 0), small);
    // The 134-byte form is tried first, so this also shows that it refuses the smaller file.
    EXPECT_EQ(DetectItemTableEpisode(episode0), 0);
    EXPECT_EQ(DetectItemTableEpisode(file), 1);
}

TEST(ItemDefinitionTable, NumbersItemsByPositionAndKeepsTheFirst255OfAType)
{
    std::vector<fixtures::ItemFileRecord> items(300);
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        items[i].name = "item" + std::to_string(i);
        // Byte 0 marks the slot as used and byte 2 is the model number, so item i is found under
        // id i + 1 with model number i.
        items[i].bytes = {{0, 1}, {2, static_cast<std::uint8_t>(i)}};
    }
    items[1].bytes = {{2, 77}}; // bytes 0 and 1 zero: an empty slot that still takes its place
    // The second type lies behind the 45 items of type 1 that are dropped, so "Only" is found only
    // if the parser reads past them correctly.
    const ItemDefinitionMap read =
        ParseItemDefinitionTable(fixtures::WriteItemTableFile({items, {{"Only", "", {{1, 1}, {2, 42}}}}}), 1);
    // Of the 255 positions kept, one is the empty slot, which leaves 254, plus the single item of
    // type 2.
    EXPECT_EQ(read.size(), 254u + 1u);
    EXPECT_EQ(read.count(0x0102), 0u);
    EXPECT_EQ(read.at(0x0103).nameText, "item2");
    EXPECT_EQ(read.rbegin()->first, 0x0201);
    EXPECT_EQ(std::prev(read.end(), 2)->first, 0x01FF);
    // A model number of 0 is a real answer and differs from the empty result for a missing key.
    EXPECT_EQ(LookupItemModelNumber(read, 1, 1), 0);
    EXPECT_EQ(LookupItemModelNumber(read, 1, 255), 254);
    EXPECT_EQ(LookupItemModelNumber(read, 2, 1), 42);
    EXPECT_EQ(LookupItemModelNumber(read, 1, 0), std::nullopt);
    EXPECT_EQ(LookupItemModelNumber(read, 1, 2), std::nullopt);
}

TEST(ItemDefinitionTable, RefusesWhatItsBytesCannotHold)
{
    // The layout is the type count at 0, the item count at 4, the name length at 8, "Axe" at 12,
    // an empty description's length at 15 and the record at 19, 153 bytes in all.
    const std::vector<std::uint8_t> one = fixtures::WriteItemTableFile({{{"Axe", "", {{0, 1}}}}});
    std::vector<std::uint8_t> countTooLarge = one;
    // Two items are reckoned at 288 bytes, but 145 follow the count.
    countTooLarge[4] = 2;
    std::vector<std::uint8_t> longText = one;
    // One more than the text limit, so the limit is reported although the bytes left would not
    // suffice either.
    longText[8] = 0x01, longText[9] = 0x00, longText[10] = 0x01; // 65,537
    std::vector<std::uint8_t> cutRecord = one;
    // 144 bytes still follow the count, just enough for the count check, so the failure comes from
    // the record, which has 133 of its 134 bytes.
    cutRecord.resize(cutRecord.size() - 1);
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int episode;
        std::string text;
    } cases[] = {
        {"head", {1, 0, 0}, 1, "Truncated character asset"},
        {"no count", {1, 0, 0, 0, 5}, 1, "Truncated character asset"},
        {"count", countTooLarge, 1,
         "Invalid character asset count/extent at byte 4: count=2, limit=4294967295, width=144, remaining=145"},
        {"text", longText, 1,
         "Invalid character asset count/extent at byte 8: count=65537, limit=65536, width=1, remaining=141"},
        {"record", cutRecord, 1, "Truncated character asset"},
        {"episode", one, 2, "Unsupported Item.KData episode format"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ParseItemDefinitionTable(c.bytes, c.episode); }), c.text) << c.name;
    }
    // A file neither form reads is taken as the 134-byte form, whose failure the parse reports.
    const std::vector<std::uint8_t> neither{1, 0, 0, 0, 1, 0, 0, 0};
    // No bytes follow the count of 1, so both forms refuse the file.
    EXPECT_EQ(DetectItemTableEpisode(neither), 1);
    EXPECT_EQ(ErrorOf([&] { ParseItemDefinitionTable(neither, DetectItemTableEpisode(neither)); }),
              "Invalid character asset count/extent at byte 4: count=1, limit=4294967295, width=144, remaining=0");
    // After the texts 133 bytes remain; the smaller record takes 81 of them, and the 52 left over
    // are not an error.
    EXPECT_EQ(DetectItemTableEpisode(cutRecord), 0) << "the 81-byte form reads it";
}

class ItemDefinitionFiles : public testing_support::OriginalTableFolder
{
  protected:
    void putCooked(std::uint16_t key, std::uint8_t modelNumber)
    {
        cooked::CookedItemsT table;
        auto item = std::make_unique<cooked::CookedItemT>();
        item->key = key;
        // The cooked attr1 comes back as the definition's model number.
        item->attr1 = modelNumber;
        item->jobs = {0, 0, 0, 0, 0, 0};
        item->restoreValues = {0, 0, 0};
        item->name = "Cooked";
        table.items.push_back(std::move(item));
        put("tables\\item.ntbl", cooked_writer::WriteCookedItems(table));
    }
};

TEST_F(ItemDefinitionFiles, CookedItemsWinAndTheOriginalFileAddsTheKeysTheyLack)
{
    EXPECT_TRUE(LoadItemDefinitions(*data()).empty()) << "neither table";

    put("Item\\item.KData",
        enciphered(fixtures::WriteItemDefinitionFile({{0x0101, NamedItem("Old", 1)}, {0x0102, NamedItem("New", 2)}},
                                                     0)));
    EXPECT_EQ(LoadItemDefinitions(*data()).at(0x0101).modelNumber, 1) << "the file alone";

    putCooked(0x0101, 50);
    // One handle is kept for the rest of the test, since the map is shared per game data.
    const auto handle = data();
    const std::shared_ptr<const ItemDefinitionMap> merged = SharedItemDefinitions(*handle);
    ASSERT_EQ(merged->size(), 2u);
    EXPECT_EQ(merged->at(0x0101).modelNumber, 50);
    EXPECT_EQ(merged->at(0x0101).displayName, u"Cooked");
    EXPECT_EQ(merged->at(0x0102).displayName, u"New");
    // This compares pointers, so an equal map loaded a second time would fail.
    EXPECT_EQ(SharedItemDefinitions(*handle), merged) << "shared on the game data";

    ItemDefinitionHandle lookups(*handle);
    EXPECT_EQ(lookups.LookupItemModelNumber(1, 2), 2);
    EXPECT_EQ(lookups.LookupItemModelNumber(1, 3), std::nullopt);
}

TEST_F(ItemDefinitionFiles, AFailedLoadIsTriedAgainAndConcurrentCallersShareOneMap)
{
    put("Item\\item.KData", {1, 0, 0});
    const auto handle = data();
    // Detection swallows the failure of both forms and answers 1; the error seen here comes from
    // the parse that follows.
    EXPECT_EQ(ErrorOf([&] { SharedItemDefinitions(*handle); }), "Truncated character asset");
    // The same handle must now read the new file, so the failed attempt may not have been stored.
    put("Item\\item.KData", fixtures::WriteItemDefinitionFile({{0x0101, NamedItem("Axe", 3)}}, 1));
    std::shared_ptr<const ItemDefinitionMap> first, second;
    std::thread other([&] { first = SharedItemDefinitions(*handle); });
    second = SharedItemDefinitions(*handle);
    // The join has to come before first is read, because the other thread writes it.
    other.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->at(0x0101).modelNumber, 3);
}

TEST(ItemAppearance, TypesNineteenAndThirtyFourAreTwins)
{
    // The counter is an int because a std::uint8_t would wrap after 255 and never end the loop.
    for (int type = 0; type < 256; ++type)
    {
        EXPECT_EQ(IsAppearanceTwinType(static_cast<std::uint8_t>(type)), type == 19 || type == 34) << type;
    }
}

} // namespace
} // namespace native
