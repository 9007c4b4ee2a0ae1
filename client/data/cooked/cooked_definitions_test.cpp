/*
 * Round-trips items, monsters and NPC actors: object tables are filled in memory, serialised by
 * the cooked writer, read back and compared member by member. The stored slots are mostly numbered
 * while the record members have other names, so the distinct value put in each slot is what pins
 * the mapping between the two. Refusals are checked by the exact error text that ErrorText returns
 * for a callable running the reader. A missing list is an error, while a list that is present but
 * empty is a valid table.
 */
#include "client/data/cooked/cooked_actors_generated.h"
#include "client/data/cooked/cooked_definitions.h"
#include "client/data/cooked/cooked_items_generated.h"
#include "client/data/cooked/cooked_test_support.h"
#include "tools/cooked/cooked_writer.h"

#include <gtest/gtest.h>

#include <bit>

namespace native
{
namespace
{

using testing_support::Bytes;
using testing_support::ErrorText;

// Every field gets a value of its own so that a swapped slot shows up.
std::unique_ptr<cooked::CookedItemT> FullItem(std::uint16_t key)
{
    auto item = std::make_unique<cooked::CookedItemT>();
    // Each number ends in its slot number on a base of 100, 1000 or 100000, so a failed comparison
    // names the slot that was read instead: 1015 is slot 15 and 100021 is slot 21. Keep to this
    // pattern when adding a slot.
    item->attr0 = 1000;
    item->attr1 = 101;
    item->attr2 = 1002;
    item->attr3 = 1003;
    item->attr4 = 1004;
    item->attr5 = 105;
    item->attr6 = 1006;
    item->attr7 = 107;
    item->attr8 = 108;
    item->attr9 = -100009;
    item->attr10 = 100010;
    item->attr11 = 111;
    item->jobs = {1, 2, 3, 4, 5, 6};
    item->attr13 = 113;
    // The three bytes after the space are the UTF-8 form of U+2020. The reader must decode them
    // into one UTF-16 unit; widening byte by byte would give three.
    item->name = "Sword \xE2\x80\xA0";
    item->attr15 = 1015;
    item->data = {0, 9, 0};
    item->attr17 = 117;
    // The first value is stored as -1 but lands in an unsigned 16-bit member, so the test expects
    // 0xFFFF there.
    item->restoreValues = {-1, 2, 3};
    item->text19 = Bytes("desc");
    item->attr20 = 1020;
    item->attr21 = 100021;
    item->attr22 = 1022;
    item->attr23 = 1023;
    item->attr24 = 124;
    item->attr25 = 1025;
    item->attr26 = 126;
    item->attr27 = 127;
    // The length is passed explicitly because a view made from the bare literal would stop at the
    // embedded zero after two characters. All five bytes have to survive the round trip.
    item->text28 = Bytes(std::string_view("na\0me", 5));
    item->attr29 = 129;
    item->attr30 = 130;
    item->attr31 = 100031;
    item->key = key;
    item->attr33 = 100033;
    item->attr34 = 134;
    item->attr35 = 135;
    return item;
}

std::vector<std::uint8_t> Items(std::vector<std::unique_ptr<cooked::CookedItemT>> items)
{
    cooked::CookedItemsT table;
    // The objects are held by unique_ptr, which can't be copied, so the vector is moved all the
    // way from the caller into the table.
    table.items = std::move(items);
    return cooked_writer::WriteCookedItems(table);
}

TEST(CookedItemsTest, EveryFieldFillsItsMember)
{
    std::vector<std::unique_ptr<cooked::CookedItemT>> items;
    // The larger key goes in first. The map must still begin with key 1, which shows that
    // iteration follows the key and not the table order; 0xFFFF is also the highest key 16 bits
    // can hold.
    items.push_back(FullItem(0xFFFF));
    items.push_back(FullItem(1));
    const ItemDefinitionMap map = ReadCookedItems(Items(std::move(items)));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, 1);

    const ItemRecord& r = map.at(0xFFFF);
    EXPECT_EQ(r.modelNumber, 101);
    EXPECT_EQ(r.displayName, u"Sword \u2020");
    EXPECT_EQ(r.fieldA, 1000);
    EXPECT_EQ(r.fieldB, 107);
    EXPECT_EQ(r.fieldC, 130);
    EXPECT_EQ(r.fieldD, 117);
    EXPECT_EQ(r.fieldE, 1025);
    EXPECT_EQ(r.fieldF, 126);
    EXPECT_EQ(r.jobs, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.fieldH, 108);
    EXPECT_EQ(r.fieldI, 1020);
    EXPECT_EQ(r.fieldJ, 135);
    EXPECT_EQ(r.fieldK, 1015);
    EXPECT_EQ(r.fieldL, 129);
    EXPECT_EQ(r.fieldM, 113);
    EXPECT_EQ(r.fieldN, 100021u);
    EXPECT_EQ(r.fieldO, 100033u);
    EXPECT_EQ(r.fieldP, 124);
    EXPECT_EQ(r.fieldQ, 100010u);
    EXPECT_EQ(r.fieldR, 111);
    EXPECT_EQ(r.itemTrait, 1002);
    EXPECT_EQ(r.fieldT, 1023);
    EXPECT_EQ(r.fieldU, 1022);
    EXPECT_EQ(r.fieldV, 1004);
    EXPECT_EQ(r.fieldW, 100031u);
    EXPECT_EQ(r.fieldX, 134);
    EXPECT_EQ(r.fieldY, 105);
    EXPECT_EQ(r.fieldZ, 1006);
    EXPECT_EQ(r.fieldAA, 1003);
    EXPECT_EQ(r.restoreValues, (std::array<std::uint16_t, 3>{0xFFFF, 2, 3}));
    EXPECT_EQ(r.fieldAD, 127);
    EXPECT_EQ(r.nameText, std::string("na\0me", 5));
    EXPECT_EQ(r.descriptionText, "desc");
    EXPECT_EQ(r.rawRecord, (std::vector<std::uint8_t>{0, 9, 0}));
    EXPECT_EQ(r.finalValue, -100009);
}

TEST(CookedItemsTest, RefusesMalformedItems)
{
    // Starts from a complete, valid item and hands it to the change, so the error can only come
    // from what the change did.
    auto withItem = [](auto change)
    {
        std::vector<std::unique_ptr<cooked::CookedItemT>> items;
        items.push_back(FullItem(7));
        change(*items.back());
        return Items(std::move(items));
    };
    // The case with the bad name also clears the jobs, and expecting the UTF-8 error pins that the
    // name is checked first. There 0xC3 opens a two-byte sequence, but 0x28 is no continuation
    // byte.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"five jobs", withItem([](auto& i) { i.jobs.pop_back(); }), "NTBL item jobs has the wrong length"},
        {"no jobs", withItem([](auto& i) { i.jobs.clear(); }), "NTBL item jobs has the wrong length"},
        {"four restore values", withItem([](auto& i) { i.restoreValues.push_back(4); }),
         "NTBL item restore values has the wrong length"},
        {"bad name before bad jobs", withItem([](auto& i) { i.name = "\xC3\x28", i.jobs.clear(); }),
         "NTBL invalid UTF-8 text"},
        {"no items", cooked_writer::WriteCookedItems({}, {{}, {0}}), "NTBL items missing"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadCookedItems(c.bytes); }), c.text) << c.name;
    }

    // Both items carry key 0. Zero is a key like any other, so the second one collides and the
    // table is refused instead of one item silently replacing the other.
    std::vector<std::unique_ptr<cooked::CookedItemT>> twoWithoutKey;
    twoWithoutKey.push_back(FullItem(0));
    twoWithoutKey.push_back(FullItem(0));
    EXPECT_EQ(ErrorText([&] { ReadCookedItems(Items(std::move(twoWithoutKey))); }),
              "NTBL duplicate item key");
    EXPECT_TRUE(ReadCookedItems(Items({})).empty());
}

TEST(CookedMonstersTest, EveryFieldFillsItsMemberInTableOrder)
{
    cooked::CookedMonstersT table;
    auto monster = std::make_unique<cooked::CookedMonsterT>();
    monster->attr0 = 1000;
    monster->attr1 = 100001;
    monster->attr2 = 102;
    monster->name = "Wolf";
    monster->attr4 = 104;
    monster->attr5 = 105;
    monster->attr6 = 106;
    monster->attr7 = 107;
    monster->attr8 = 108;
    monster->attr9 = 100009;
    monster->attr10 = 110;
    // Slot 11, the flag, is skipped here on purpose: cookedFlag has to read as false when nothing
    // was stored. The next test covers a stored flag.
    monster->attr12 = 100012;
    // These floats travel as raw bits in integer slots. 2.5 and -0.75 are exact in binary, so
    // plain equality is enough below; slot 13 feeds value2 and slot 14 feeds value1.
    monster->attr13 = std::bit_cast<std::int32_t>(2.5f);
    monster->attr14 = std::bit_cast<std::int32_t>(-0.75f);
    monster->attr15 = 115;
    monster->attr16 = 100016;
    monster->attr17 = 1017;
    monster->attr18 = 118;
    monster->attr19 = -100019;
    // The copy has to be made before the move, which leaves the pointer null. Two equal monsters
    // are fine because this table has no key, and both must come back.
    table.monsters.push_back(std::make_unique<cooked::CookedMonsterT>(*monster));
    table.monsters.push_back(std::move(monster));

    // The bool slot holds a byte; any non-zero byte is true.
    std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedMonsters(table);
    const std::vector<MonsterRecord> unflagged = ReadCookedMonsters(bytes);
    ASSERT_EQ(unflagged.size(), 2u);
    EXPECT_EQ(unflagged[0], unflagged[1]);
    EXPECT_FALSE(unflagged[0].cookedFlag);

    const MonsterRecord& m = unflagged[0];
    EXPECT_EQ(m.modelNumber, 1017);
    EXPECT_EQ(m.value1, 1000);
    EXPECT_EQ(m.value2, 0u);
    EXPECT_EQ(m.value3, 105);
    EXPECT_EQ(m.value4, 104);
    EXPECT_EQ(m.walkPeriod, 100012u);
    EXPECT_EQ(m.runPeriod, 100016u);
    EXPECT_EQ(m.walkStride, 107);
    EXPECT_EQ(m.runStride, 115);
    EXPECT_EQ(m.name, u"Wolf");
    EXPECT_EQ(m.sizeClass, 110);
    EXPECT_EQ(m.value5, 106);
    EXPECT_EQ(m.value6, 118);
    EXPECT_EQ(m.value7, 108);
    EXPECT_EQ(m.value8, 102);
    EXPECT_EQ(m.cookedValues.value1, -0.75f);
    EXPECT_EQ(m.cookedValues.value2, 2.5f);
    EXPECT_EQ(m.cookedValues.value3, 100001);
    EXPECT_EQ(m.cookedValues.value4, 100009);
    EXPECT_EQ(m.cookedValues.value5, -100019);

    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedMonsters(cooked_writer::WriteCookedMonsters({}, {{}, {0}}));
                  }),
              "NTBL monsters missing");
}

TEST(CookedMonstersTest, AnyNonZeroFlagByteIsTrue)
{
    flatbuffers::FlatBufferBuilder fbb;
    // The table is built by hand so that a byte of 2 can be placed in the flag slot. AddElement
    // skips a value equal to the default given last, here 0, so 2 is really written.
    cooked::CookedMonsterBuilder monster(fbb);
    fbb.AddElement<std::uint8_t>(cooked::CookedMonster::VT_ATTR11, 2, 0);
    const auto offset = monster.Finish();
    // FlatBuffers can't nest objects under construction, so the monster has to be finished before
    // the vector that refers to it is created.
    fbb.Finish(cooked::CreateCookedMonsters(fbb, fbb.CreateVector(&offset, 1)));
    const auto bytes =
        cooked_writer::WrapCookedPayload("NTBL", "MONS", std::span(fbb.GetBufferPointer(), fbb.GetSize()));
    EXPECT_TRUE(ReadCookedMonsters(bytes).at(0).cookedFlag);
}

TEST(CookedNpcActorsTest, ActorsAreKeyedAndUnique)
{
    cooked::CookedNpcActorsT table;
    auto actor = std::make_unique<cooked::CookedNpcActorT>();
    actor->attr0 = -100000;
    actor->name = "Guard";
    actor->attr2 = 1002;
    actor->attr3 = 103;
    actor->attr4 = 100004;
    actor->attr5 = 55;
    actor->attr6 = 13;
    // The key joins the two numbers set above: 0x000D is table 13 in the high half and 0x03EA is
    // ordinal 1002 in the low half.
    actor->key = 0x000D03EA;
    table.actors.push_back(std::move(actor));
    const NpcActorMap actors = ReadCookedNpcActors(cooked_writer::WriteCookedNpcActors(table));
    ASSERT_EQ(actors.size(), 1u);
    const NpcActorRecord& a = actors.at(0x000D03EA);
    EXPECT_EQ(a.table, 13);
    EXPECT_EQ(a.ordinal, 1002);
    EXPECT_EQ(a.flag, 103);
    EXPECT_EQ(a.modelNumber, 55u);
    EXPECT_EQ(a.stride, -100000);
    EXPECT_EQ(a.period, 100004);
    EXPECT_EQ(a.name, u"Guard");

    // Two default-made actors share the same default key, which is enough to trigger the duplicate
    // check.
    cooked::CookedNpcActorsT twoWithoutKey;
    twoWithoutKey.actors.push_back(std::make_unique<cooked::CookedNpcActorT>());
    twoWithoutKey.actors.push_back(std::make_unique<cooked::CookedNpcActorT>());
    EXPECT_EQ(ErrorText([&] { ReadCookedNpcActors(cooked_writer::WriteCookedNpcActors(twoWithoutKey)); }),
              "NTBL duplicate NPC actor key");
    EXPECT_TRUE(ReadCookedNpcActors(cooked_writer::WriteCookedNpcActors({})).empty());
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedNpcActors(cooked_writer::WriteCookedNpcActors({}, {{}, {0}}));
                  }),
              "NTBL NPC actors missing");
}

} // namespace
} // namespace native
