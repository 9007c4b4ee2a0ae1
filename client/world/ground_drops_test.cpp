// Ground drops: the announcement and its placement, the appear delay and pulse, the loot aids of
// the draw list, the pick-up reach, and the answers and gain notices as chat lines.

#include "client/world/ground_drops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace native
{
namespace
{

// Builds the full 20-byte payload; byte 7 stays 0. The numbers are copied in the host's byte
// order, so the host has to match the order the parser reads.
WorldPacket DropFrame(std::uint32_t id, std::uint8_t style, std::uint8_t type, std::uint8_t index, float x, float y,
                      float z)
{
    WorldPacket packet{kOpcodeDropAppeared, std::vector<std::uint8_t>(20, 0)};
    std::memcpy(packet.payload.data(), &id, 4);
    packet.payload[4] = style;
    packet.payload[5] = type;
    packet.payload[6] = index;
    std::memcpy(packet.payload.data() + 8, &x, 4);
    std::memcpy(packet.payload.data() + 12, &y, 4);
    std::memcpy(packet.payload.data() + 16, &z, 4);
    return packet;
}

const auto kFlatGround = [](float, float) { return 5.0f; };

TEST(GroundDropsTest, AnnouncementsArePlacedOnTheGroundAndTheFirstWins)
{
    GroundDropTable table;
    WorldPacket shortFrame = DropFrame(7, 3, 1, 0, 0, 0, 0);
    // Cutting the frame to 7 bytes loses the position, which then reads as zero: height 0 takes
    // the ground's 5.0, while style 3 still gives 2.0 s.
    shortFrame.payload.resize(7);
    ASSERT_TRUE(table.add(ParseDropAppeared(shortFrame), kFlatGround));
    EXPECT_FLOAT_EQ(table.find(7)->y, 5.0f);
    EXPECT_FLOAT_EQ(table.find(7)->appearDelay, 2.0f);
    ASSERT_TRUE(table.add(ParseDropAppeared(DropFrame(8, 0, 26, 0, 1, 10, 1)), kFlatGround));
    EXPECT_FLOAT_EQ(table.find(8)->y, 9.1f);
    EXPECT_FALSE(table.add(ParseDropAppeared(DropFrame(8, 0, 1, 0, 50, 0, 50)), kFlatGround));
    EXPECT_FLOAT_EQ(table.find(8)->x, 1.0f);
    // Infinity fails the finite check; 2e6 below is finite but beyond the million bound. Id 9 is
    // free, so only the position can refuse it.
    EXPECT_FALSE(table.add(ParseDropAppeared(DropFrame(9, 0, 1, 0, std::numeric_limits<float>::infinity(), 0, 0)),
                           kFlatGround));
    EXPECT_FALSE(table.add(ParseDropAppeared(DropFrame(9, 0, 1, 0, 2e6f, 0, 0)), kFlatGround));
    EXPECT_TRUE(table.remove(8));
    EXPECT_FALSE(table.remove(8));
}

TEST(GroundDropsTest, DropsLandWithTheirSoundOnceAndPulse)
{
    struct Case
    {
        std::uint8_t type;
        std::int32_t slot, sound;
    } cases[] = {{26, 3, 4}, {44, 2, 3}, {22, 1, 3}, {1, 0, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(DropModelIndex(c.type), c.slot) << int(c.type);
        EXPECT_EQ(DropLandingUiSound(c.type), c.sound) << int(c.type);
    }
    GroundDropTable table;
    // Only drop 1 has a delay (style 3, 2.0 s), so the 25 ticks of 0.1 s report one landing; drops
    // 2 and 3 are landed from the start.
    table.add(ParseDropAppeared(DropFrame(1, 3, 26, 0, 0, 0, 0)), {});
    table.add(ParseDropAppeared(DropFrame(2, 0, 1, 0, 0, 0, 0)), {});
    table.add(ParseDropAppeared(DropFrame(3, 0, 44, 246, 0, 0, 0)), {});
    int landings = 0;
    // The empty lookup keeps rare notices out of the count. For drop 2 each tick steps 0.2: four
    // ticks fall to 0.8, 0.6, 0.4 and 0.3, four rise to 0.5, 0.7, 0.9 and 1.0, so 24 ticks end at
    // 1.0 and the 25th at 0.8.
    for (int tick = 0; tick < 25; ++tick)
        landings += static_cast<int>(table.update(0.1f, {}, {}).size());
    EXPECT_EQ(landings, 1);
    EXPECT_TRUE(table.find(1)->landed());
    // 2.5 s at 2 per second from 1.0: down to 0.3, back up to 1.0, down again.
    EXPECT_NEAR(table.find(2)->alpha, 0.8f, 1e-4f);
    EXPECT_FALSE(table.find(2)->alphaRising);
    EXPECT_FLOAT_EQ(table.find(3)->alpha, 1.0f);
}

TEST(GroundDropsTest, TheDrawListCarriesTheLootAidsAndSixteenNearestBeams)
{
    GroundDropTable table;
    // Type 5, index 7 has grade 7, class 3, in the lookup below, and each of these drops lies at x
    // = id, so ids 1 to 16 are the nearest.
    for (std::uint32_t id = 1; id <= 20; ++id)
        table.add(ParseDropAppeared(DropFrame(id, 0, 5, 7, static_cast<float>(id), 0, 0)), {});
    table.add(ParseDropAppeared(DropFrame(30, 0, 6, 1, 40, 0, 0)), {}); // wanted, at exactly 40
    table.add(ParseDropAppeared(DropFrame(31, 0, 6, 2, 2, 0, 0)), {});  // common, no definition
    table.add(ParseDropAppeared(DropFrame(32, 2, 5, 7, 2, 0, 0)), {});  // not landed yet
    const DropItemLookup items = [](std::uint16_t key) -> std::optional<DropItemFacts>
    {
        if (key == (5 << 8 | 7))
            return DropItemFacts{7, u"Star Blade", 1};
        if (key == (6 << 8 | 1))
            return DropItemFacts{0, u"Herb", 1};
        return std::nullopt;
    };
    const std::vector<DropDrawRecord> list = BuildDropDrawList(table, {}, items, {6 << 8 | 1}, 0, 0);
    // Twenty top-grade drops plus ids 30 and 31; id 32 has style 2 and is still waiting. Records
    // follow id order, so index 20 is id 30 and index 21 is id 31.
    ASSERT_EQ(list.size(), 22u);
    int beams = 0;
    for (const DropDrawRecord& r : list)
        beams += r.beam ? 1 : 0;
    EXPECT_EQ(beams, 16);
    EXPECT_TRUE(list[15].beam);  // id 16
    EXPECT_FALSE(list[16].beam); // id 17
    EXPECT_EQ(list[0].label, u"Star Blade");
    EXPECT_EQ(list[0].labelColour, 0xFFFF00FFu);
    EXPECT_EQ(list[20].labelColour, 0xFF40FFD0u);
    EXPECT_EQ(list[20].label, u"Herb");
    // Being wanted makes id 30 a candidate, but 40 squared is not below 1600; sixteen nearer drops
    // would fill the places anyway.
    EXPECT_FALSE(list[20].beam);
    EXPECT_TRUE(list[21].label.empty());
    EXPECT_EQ(list[21].gradeClass, 0);

    DropLootAids off;
    off.smartLoot = false;
    for (const DropDrawRecord& r : BuildDropDrawList(table, off, items, {6 << 8 | 1}, 0, 0))
    {
        EXPECT_FALSE(r.beam);
        EXPECT_TRUE(r.label.empty());
        EXPECT_EQ(r.labelColour, 0xFFFFFFFFu);
    }
    // Twenty top-grade drops came into view: twenty notices once, none on the next tick.
    EXPECT_EQ(table.update(0.0f, {}, items).size(), 20u);
    // The ids are now remembered, and a tick of 0.0 s lands nothing, so id 32 adds no sound
    // either.
    EXPECT_TRUE(table.update(0.0f, {}, items).empty());
}

TEST(GroundDropsTest, PickupReachAndTheNearestDrop)
{
    GroundDropTable table;
    // Ids 5 and 4 are both exactly 1.0 away horizontally; the height of id 4 must not count, and
    // the tie goes to the lower id.
    table.add(ParseDropAppeared(DropFrame(5, 0, 1, 0, 1.0f, 0, 0)), {});
    table.add(ParseDropAppeared(DropFrame(4, 0, 1, 0, -1.0f, 9, 0)), {});
    table.add(ParseDropAppeared(DropFrame(3, 1, 1, 0, 0.5f, 0, 0)), {}); // not landed
    // This drop is exactly 30 away from x = 0 and again from x = 60, so the strict bound leaves it
    // out both times.
    table.add(ParseDropAppeared(DropFrame(2, 0, 1, 0, 30.0f, 0, 0)), {});
    EXPECT_TRUE(InPickupRange(*table.find(5), 0, 0));
    EXPECT_FALSE(InPickupRange(*table.find(5), -0.01f, 0));
    EXPECT_EQ(NearestDrop(table, 0, 0), 4u);
    EXPECT_FALSE(NearestDrop(table, 60, 0));
    EXPECT_EQ(BuildPickupRequest(0x0A0B).payload, (std::vector<std::uint8_t>{0x0B, 0x0A, 0, 0}));
}

TEST(GroundDropsTest, AutomaticPickupFollowsItsModeAndPace)
{
    const std::vector<AutoLootCandidate> reach{{3, 0, false, true, false}, {4, 0, false, false, true},
                                               {5, 3, false, false, true}};
    AutoLootState loot;
    EXPECT_FALSE(loot.choose(0, false, reach, 1000));
    EXPECT_FALSE(loot.choose(2, true, reach, 1000));
    // Mode 2: gold first even with full bags, then the next at least 300 ms later.
    EXPECT_EQ(loot.choose(2, false, reach, 1000), 3u);
    EXPECT_FALSE(loot.choose(2, false, reach, 1299));
    EXPECT_EQ(loot.choose(2, false, reach, 1300), 4u);
    EXPECT_EQ(loot.choose(2, false, reach, 1600), 5u);
    // The pace allows a pick here, but all three drops are still remembered: drop 3 was taken at
    // 1000, and 4999 ms is under 5000.
    EXPECT_FALSE(loot.choose(2, false, reach, 5999));
    EXPECT_EQ(loot.choose(2, false, reach, 6000), 3u);
    // A map change forgets the picks but not the time of the last one.
    ResetSlotTable64(loot);
    // The pick at 6000 still sets the pace, and 299 ms is too short. At 6300 drop 3 comes again
    // because its entry is gone.
    EXPECT_FALSE(loot.choose(2, false, reach, 6299));
    EXPECT_EQ(loot.choose(2, false, reach, 6300), 3u);
    // Mode 1: never gold, only valuable or wanted items that fit.
    loot.reset();
    // Drop 3 is gold and drop 4 is neither wanted nor of class 2 or 3, so drop 5 is the first that
    // passes.
    EXPECT_EQ(loot.choose(1, false, reach, 1000), 5u);
}

TEST(GroundDropsTest, PickupAnswersAndGainsBecomeChatLines)
{
    // The missing second byte reads as code 0, which maps to message 202.
    EXPECT_EQ(ShowPickupResult(ParsePickupReply({kOpcodePickup, {0}}), {}).line, (LootChatLine{202, 31, {}}));
    EXPECT_EQ(ShowPickupResult(ParsePickupReply({kOpcodePickup, {0}}), {}).sound, kPickupErrorUiSound);
    const PickupResult silent = ShowPickupResult(ParsePickupReply({kOpcodePickup, {0, 3}}), {});
    EXPECT_FALSE(silent.sound);
    EXPECT_FALSE(silent.line);

    // The amount's bytes run lowest first: 0x0012D687 is 1234567.
    const PickupReply gold = ParsePickupReply({kOpcodePickup, {1, 0, 26, 0, 0, 0x87, 0xD6, 0x12, 0x00}});
    EXPECT_EQ(gold.goldAmount, 1234567u);
    EXPECT_EQ(PickupGoldGain(10, gold), 1234577u);
    EXPECT_EQ(PickupGoldGain(0xFFFFFFF0u, gold), 0xFFFFFFFFu);
    EXPECT_EQ(ShowPickupResult(gold, {}).line, (LootChatLine{53, 18, {{"<b>", "<<009c001,234,567"}}}));
    // Gold of 2^31 and more stays positive.
    PickupReply large = gold;
    large.goldAmount = 3'000'000'000u;
    EXPECT_EQ(ShowPickupResult(large, {}).line->substitutions[0].second, "<<013c003,000,000,000");
    EXPECT_EQ(GroupedDecimalText(-123456), "-123,456");
    EXPECT_EQ(GroupedDecimalText(999), "999");

    const DropItemLookup items = [](std::uint16_t) { return DropItemFacts{4, u"Axe", 1}; };
    EXPECT_EQ(ShowPickupResult(ParsePickupReply({kOpcodePickup, {1, 0, 5, 2}}), items).line,
              (LootChatLine{52, 18, {{"<i>", "<<003c04Axe"}}}));

    struct Case
    {
        std::int32_t first, second;
        std::vector<LootChatLine> lines;
    } cases[] = {
        {5, 0, {{50, 18, {{"<b>", "50"}}}}},
        {1234, 70000, {{50, 18, {{"<b>", "12,340"}}}}},
        {0, 3, {{51, 18, {{"<v>", "0"}}}, {66, 18, {{"<b>", "30"}}}}},
        {-7, 0, {{51, 18, {{"<v>", "7"}}}}},
    };
    // A first of 5 reads 50 through the appended 0, a second of 70000 is past 64999 and adds no
    // line, and a first of 0 takes message 51.
    for (const Case& c : cases)
        EXPECT_EQ(BuildGainNotices(c.first, c.second), c.lines) << c.first;
    EXPECT_EQ(ParseGainNotice({kOpcodeGainNotice, {5, 0, 0, 0}}), (std::pair<std::int32_t, std::int32_t>{5, 0}));
}

} // namespace
} // namespace native
