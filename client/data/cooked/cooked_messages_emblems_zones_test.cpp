/*
 * Round-trip tests for three cooked readers: messages, emblem names and tactics zones. Small
 * helpers build FlatBuffers object tables, the cooked writer turns them into container bytes, and
 * the reader under test parses those bytes back. Good input is compared value by value, and
 * refusals are matched by their exact error text, so a reworded error fails here. The errors about
 * emblem name count, emblem name length and the number of corners carry no NTBL prefix; the others
 * do, even for the NLOC message table.
 */
#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_emblems_zones.h"
#include "client/data/cooked/cooked_emblems_zones_generated.h"
#include "client/data/cooked/cooked_messages.h"
#include "client/data/cooked/cooked_messages_generated.h"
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

std::unique_ptr<cooked::CookedMessageT> Message(std::uint32_t id, std::string text)
{
    auto message = std::make_unique<cooked::CookedMessageT>();
    message->id = id;
    message->text = std::move(text);
    return message;
}

std::vector<std::uint8_t> Messages(std::vector<std::unique_ptr<cooked::CookedMessageT>> messages)
{
    cooked::CookedMessagesT table;
    table.messages = std::move(messages);
    return cooked_writer::WriteCookedMessages(table);
}

TEST(CookedMessagesTest, MapsIdsToWideTexts)
{
    std::vector<std::unique_ptr<cooked::CookedMessageT>> messages;
    // Ids go in as 0xFFFFFFFF, 1, 0 and must come out as 0, 1, 0xFFFFFFFF, which also shows that
    // the largest id is compared as unsigned.
    messages.push_back(Message(0xFFFFFFFF, "last"));
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so two bytes in must become one UTF-16 unit
    // out.
    messages.push_back(Message(1, "first \xC3\xA9"));
    messages.push_back(Message(0, ""));
    const MessageTable table = ReadCookedMessages(Messages(std::move(messages)));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.begin()->first, 0u);
    EXPECT_EQ(std::next(table.begin())->second, u"first \u00E9");
    EXPECT_EQ(table.rbegin()->second, u"last");
    // An empty vector is a valid table, unlike the absent one refused in the next test.
    EXPECT_TRUE(ReadCookedMessages(Messages({})).empty());
}

TEST(CookedMessagesTest, RefusesRepeatsAndBadText)
{
    auto pair = [](std::uint32_t firstId, std::uint32_t secondId, const char* secondText)
    {
        std::vector<std::unique_ptr<cooked::CookedMessageT>> messages;
        messages.push_back(Message(firstId, "a"));
        messages.push_back(Message(secondId, secondText));
        return Messages(std::move(messages));
    };
    EXPECT_EQ(ErrorText([&] { ReadCookedMessages(pair(0, 0, "b")); }), "NTBL message id repeats");
    // The text is converted before the id is looked at.
    EXPECT_EQ(ErrorText([&] { ReadCookedMessages(pair(3, 3, "\xC3\x28")); }), "NTBL invalid UTF-8 text");
    // The second writer argument leaves the messages vector out altogether; without it an empty
    // vector is written.
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedMessages(cooked_writer::WriteCookedMessages({}, {{}, {0}}));
                  }),
              "NTBL messages missing");
    // A message table is an NLOC container, not an NTBL one.
    std::vector<std::uint8_t> relabelled = pair(1, 2, "b");
    std::copy_n("NTBL", 4, relabelled.begin());
    EXPECT_EQ(ErrorText([&] { ReadCookedMessages(relabelled); }), "NTBL signature missing");
}

// The count is passed apart from the names so that a test can make the two disagree.
std::vector<std::uint8_t> Emblems(std::int32_t count, std::vector<std::string> names)
{
    cooked::CookedEmblemsT table;
    table.count = count;
    for (const std::string& name : names)
    {
        auto entry = std::make_unique<cooked::CookedNameT>();
        entry->name = Bytes(name);
        table.names.push_back(std::move(entry));
    }
    return cooked_writer::WriteCookedEmblems(table);
}

TEST(CookedEmblemsTest, NamesMustFitTheCountAndTheirRecords)
{
    // 260 is 0x104, so the longest name fills its record with no room for a terminator and is
    // still accepted; 261 bytes are refused below.
    const EmblemList list = ReadCookedEmblems(Emblems(3, {"a.dds", std::string(260, 'x')}));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.names, (std::vector<std::string>{"a.dds", std::string(260, 'x')}));
    // A negative count passes through unchanged as long as there are no names.
    EXPECT_EQ(ReadCookedEmblems(Emblems(-1, {})).count, -1);
    EXPECT_EQ(ReadCookedEmblems(Emblems(1, {""})).names, std::vector<std::string>{""});

    const std::string tooMany = "Cooked emblem list holds more names than its count";
    const std::string tooLong = "Cooked emblem name does not fit its 0x104-byte record";
    // In the embedded zero case the explicit length 5 keeps the whole literal; without it the
    // string would end at "ab" and the case would test nothing.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"count 1, two names", Emblems(1, {"a", "b"}), tooMany},
        {"count -1, one name", Emblems(-1, {"a"}), tooMany},
        {"261 bytes", Emblems(1, {std::string(261, 'x')}), tooLong},
        {"embedded zero", Emblems(1, {std::string("ab\0de", 5)}), tooLong},
        {"no names", cooked_writer::WriteCookedEmblems({}, {{}, {1}}), "NTBL names missing"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadCookedEmblems(c.bytes); }), c.text) << c.name;
    }
}

// The attributes hold different values so that swapped fields show up, and the two floats travel
// as raw bits in int fields. Corner i is (i, i + 0.5, -i), so corner 3 reads back as (3, 3.5, -3).
std::unique_ptr<cooked::CookedTacticsZoneT> Zone(std::size_t corners)
{
    auto zone = std::make_unique<cooked::CookedTacticsZoneT>();
    zone->attr0 = 1000;
    zone->attr1 = std::bit_cast<std::int32_t>(-100.0f);
    zone->attr3 = 3;
    zone->attr4 = 4;
    zone->attr5 = 5;
    zone->attr6 = std::bit_cast<std::int32_t>(500.0f);
    for (std::size_t i = 0; i < corners; ++i)
    {
        const float f = static_cast<float>(i);
        zone->corners.emplace_back(f, f + 0.5f, -f);
    }
    return zone;
}

TEST(CookedTacticsZonesTest, FillsTheZones)
{
    cooked::CookedTacticsZonesT table;
    table.zones.push_back(Zone(4));
    const std::vector<TacticsZone> zones =
        ReadCookedTacticsZones(cooked_writer::WriteCookedTacticsZones(table));
    ASSERT_EQ(zones.size(), 1u);
    const TacticsZone& z = zones[0];
    EXPECT_EQ(z.bounded, 5);
    EXPECT_EQ(z.byte1, 3);
    EXPECT_EQ(z.byte2, 4);
    EXPECT_EQ(z.corners[3], (TacticsZoneCorner{3.0f, 3.5f, -3.0f}));
    EXPECT_EQ(z.low, -100.0f);
    EXPECT_EQ(z.high, 500.0f);
    EXPECT_EQ(z.mapId, 1000);
    EXPECT_TRUE(ReadCookedTacticsZones(cooked_writer::WriteCookedTacticsZones({})).empty());
}

TEST(CookedTacticsZonesTest, RefusesZonesWithoutFourCorners)
{
    auto withZone = [](std::size_t corners)
    {
        cooked::CookedTacticsZonesT table;
        table.zones.push_back(Zone(corners));
        return cooked_writer::WriteCookedTacticsZones(table);
    };
    // Three corners reach the count check, but zero corners give the "missing" text because an
    // empty nested vector is not written at all.
    EXPECT_EQ(ErrorText([&] { ReadCookedTacticsZones(withZone(3)); }), "Cooked tactics zone needs 4 corners");
    EXPECT_EQ(ErrorText([&] { ReadCookedTacticsZones(withZone(0)); }), "NTBL tactics zone corners missing");
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedTacticsZones(cooked_writer::WriteCookedTacticsZones({}, {{}, {0}}));
                  }),
              "NTBL tactics zones missing");
}

} // namespace
} // namespace native
