/*
 * Checks the event readers, the choice functions and the blessing gauge with packets written out
 * as an opcode and raw bytes. RelicList builds the longer relic packets, using PutU32 and PutFloat
 * for the byte order the readers expect. The relic and gauge tests carry state from one assertion
 * to the next, so the order of their lines matters.
 */
#include "client/world/world_events.h"

#include "client/data/cooked/table_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// Low byte first, so 7 becomes 07 00 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copies the bits with memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
void PutFloat(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// Writes the count byte and then 13 bytes per relic. The positions differ by entry (x is 1, 2, 3
// and z its negative), so a test can tell which of two entries with the same id was kept.
WorldPacket RelicList(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> relics)
{
    WorldPacket packet{0x2101, {static_cast<std::uint8_t>(relics.size())}};
    float x = 1.0f;
    for (const auto& [id, code] : relics)
    {
        PutU32(packet.payload, id);
        packet.payload.push_back(code);
        PutFloat(packet.payload, x);
        PutFloat(packet.payload, -x);
        x += 1.0f;
    }
    return packet;
}

TEST(WorldEventsTest, RelicMapFromListsAndStates)
{
    // Relic 99 is there only to be dropped by the list that follows.
    RelicMap relics{{99, {1, 0, 0}}};
    UpdateRelicMap(relics, RelicList({{7, 1}, {8, 2}, {7, 0}}));
    ASSERT_EQ(relics.size(), 2u) << "the list replaces the map";
    // Id 7 comes again as the third entry with code 0 and x 3, so code 1 and x 1 show that the
    // repeat was ignored.
    EXPECT_EQ(relics[7], (RelicState{1, 1.0f, -1.0f})) << "the first entry of an id wins";
    UpdateRelicMap(relics, {0x2102, {8, 0, 0, 0, 0}});
    EXPECT_EQ(relics[8].state, 0);
    UpdateRelicMap(relics, {0x2102, {9, 0, 0, 0, 1}});
    // Asked with count because relics[9] would itself insert the entry.
    EXPECT_EQ(relics.count(9), 0u);
    EXPECT_THROW(UpdateRelicMap(relics, {0x2103, {}}), std::runtime_error);
}

TEST(WorldEventsTest, PortalOpenTypeFromRelicEvents)
{
    RelicMap relics;
    // 101 stands first, yet 103 decides.
    EXPECT_EQ(ApplyRelicEvent(relics, RelicList({{1, 101}, {2, 103}}), 68), 3);
    EXPECT_EQ(ApplyRelicEvent(relics, RelicList({{1, 102}, {2, 101}}), 68), 2);
    EXPECT_EQ(ApplyRelicEvent(relics, RelicList({{1, 102}}), 5), 0) << "an ordinary notice kind";
    EXPECT_EQ(relics.size(), 1u) << "the map is updated whatever the kind";
    // The packet below names relic 1, which is not in the map, so the answer 2 can come only from
    // the id 102 held here.
    relics = {{101, {}}, {102, {}}};
    EXPECT_EQ(ApplyRelicEvent(relics, {0x2102, {1, 0, 0, 0, 0}}, 81), 2);
}

TEST(WorldEventsTest, ExactReadersRefuseMalformedPayloads)
{
    // Nine bytes: the five of the head, whose last gives two entries, and two for each entry.
    const auto events = ParseEventList({0xFE24, {1, 2, 3, 0, 2, 5, 0, 6, 0}});
    ASSERT_TRUE(events);
    EXPECT_EQ(events->entries, (std::vector<std::uint16_t>{5, 6}));
    EXPECT_FALSE(ParseEventList({0xFE24, {1, 2, 3, 0, 2, 5, 0}}));
    EXPECT_EQ(ParsePlayerEventPair({0xFE25, {1, 0, 0, 0, 4, 5, 6, 7}})->second,
              (std::array<std::uint8_t, 4>{4, 6, 5, 7}));
    EXPECT_EQ(*ParseEventPair({0xFE27, {0, 1, 2, 3}}), (std::array<std::uint8_t, 4>{0, 2, 1, 3}));
    EXPECT_FALSE(ParseEventPair({0xFE27, {0, 1, 2}}));
}

TEST(WorldEventsTest, NoticesAndBlessingFrames)
{
    EXPECT_EQ(ParsePortalNotice({0x2104, {0x24, 0x04, 0, 'e'}}), 5514);
    EXPECT_EQ(ParsePortalNotice({0x2104, {0x2A, 0x04, 0, 'f'}}), 5547);
    EXPECT_FALSE(ParsePortalNotice({0x2104, {0x24, 0x04, 0, 'g'}}));
    EXPECT_FALSE(ParsePortalNotice({0x2104, {0x24, 0x04, 0}}));
    EXPECT_EQ(ParseNoticeId({0x2111, {0x10, 0x27}}), 10000);
    EXPECT_FALSE(ParseRelicNotice({0x2103, {1, 2, 3}}));

    // The payload ends after two of the four bytes of the remaining time; 10 27 is read as 0x2710,
    // which is 10000.
    EXPECT_EQ(ParseBlessingFrame({0x0211, {1, 5, 0, 0, 0, 0x10, 0x27}}),
              (BlessingFrame{0x0211, 1, 5, 10000}));
    // The value is cut short as well: 5 + 1 * 256 = 261. This opcode has no remaining time, so it
    // stays 0.
    EXPECT_EQ(ParseBlessingFrame({0x020F, {0, 5, 1}}), (BlessingFrame{0x020F, 0, 261, 0}));
    EXPECT_THROW(ParseBlessingFrame({0x0210, {}}), std::runtime_error);
    EXPECT_EQ(ChooseBroadcastOpcode(76), 0x2101);
    // 77 lies just past the relic kinds 75 and 76.
    EXPECT_EQ(ChooseBroadcastOpcode(77), 0x2100);
    EXPECT_TRUE(IsDebuffFrameOpcode(0x060C));
    EXPECT_FALSE(IsDebuffFrameOpcode(0x060E));
}

TEST(WorldEventsTest, FadesCountdownsAndRelicChoices)
{
    EXPECT_EQ(NoticeFade(0.0f), 0.0f);
    EXPECT_EQ(NoticeFade(0.5f), 0.5f);
    EXPECT_EQ(NoticeFade(4.0f), 1.0f);
    EXPECT_EQ(NoticeFade(4.5f), 0.5f);
    EXPECT_EQ(NoticeFade(6.0f), 0.0f);
    EXPECT_EQ(NoticeAlpha(0.5f), 127);
    EXPECT_EQ(NoticeAlpha(2.0f), 255);

    // The step is longer than the time left, so the return value goes below zero while the timer
    // stops at it.
    float timer = 0.3f;
    EXPECT_FLOAT_EQ(CountdownStep(timer, 0.5f), -0.2f);
    EXPECT_EQ(timer, 0.0f);
    EXPECT_EQ(CountdownStep(timer, 0.5f), 0.0f);

    using Message = std::optional<std::pair<std::uint16_t, std::uint8_t>>;
    EXPECT_EQ(ChooseRelicMessage({0, 1}, 0, 70), (Message{{463, 23}}));
    // From state 0 only the side named by the second state gets a message, and flag 1 is the other
    // side.
    EXPECT_EQ(ChooseRelicMessage({0, 1}, 1, 70), Message{});
    EXPECT_EQ(ChooseRelicMessage({1, 2}, 1, 5), (Message{{463, 22}}));
    EXPECT_EQ(ChooseRelicMessage({2, 1}, 1, 5), (Message{{462, 22}}));
    EXPECT_EQ(ChooseRelicMessage({2, 2}, 0, 5), Message{});
    EXPECT_EQ(ChooseRelicReply(0, 1, 1, 68), std::make_pair(std::uint8_t{1}, std::optional<std::uint16_t>{}));
    EXPECT_EQ(ChooseRelicReply(0, 1, 0, 68).second, 491);
    EXPECT_EQ(ChooseRelicReply(0, 1, 0, 1).second, 489);
    // 7 is neither 0 nor 1, so only a kind that ignores the value can match it.
    EXPECT_TRUE(MatchesAudience(3, 7));
    EXPECT_TRUE(MatchesAudience(2, 0));
    EXPECT_FALSE(MatchesAudience(1, 0));
}

TEST(WorldEventsTest, RelicCountsAndStatusLines)
{
    RelicCounts counts = CountRelics({0, 1, 1, 2, 100, 55}, 0);
    // 55 is no known code and lands in the last place; 100 lands in place 3 and makes the portal
    // status 1.
    EXPECT_EQ(counts.counts, (std::array<std::uint32_t, 8>{1, 2, 1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(counts.portalStatus, 1);
    std::vector<RelicStatusLine> lines = RelicStatusText(counts, 0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (RelicStatusLine{"Ruruvivu za Revav relics", "2", ""}));
    EXPECT_EQ(lines[3].value, "Closed");
    // No portal code is listed here: the open type 3 alone gives status 4.
    EXPECT_EQ(RelicStatusText(CountRelics({1}, 3), 0)[3].value, "Open: both factions");
    EXPECT_EQ(RelicStatusText(CountRelics({1}, 0), 0)[3].explanation,
              "The server has listed no invasion portal for this map.");
    EXPECT_EQ(RelicStatusText(CountRelics({}, 0), 0)[3].explanation,
              "The server has sent no relic or portal for this map.");
}

TEST(WorldEventsTest, BlessingGaugeFillsAndCountsDown)
{
    BlessingGauge gauge;
    const std::array<std::uint32_t, 2> limits{100, 50};
    // One below the limit, so no time starts and the fill is 99 / 100.
    EXPECT_FALSE(gauge.apply({0x020F, 0, 99, 0}, limits));
    EXPECT_EQ(gauge.remainingMs[0], 0u);
    EXPECT_FLOAT_EQ(gauge.progress(0, limits).first, 0.99f);
    EXPECT_TRUE(gauge.apply({0x020F, 0, 100, 0}, limits));
    EXPECT_EQ(gauge.remainingMs[0], 600000u);
    EXPECT_EQ(gauge.flash, 5.0f);
    EXPECT_FALSE(gauge.apply({0x020F, 2, 100, 0}, limits));

    const auto [fill, pulse] = gauge.progress(0, limits);
    EXPECT_EQ(fill, 1.0f);
    EXPECT_EQ(pulse, 0.0f) << "a fresh pulse starts at 2, shown as |2 - 2|";
    // The progress call above set the pulse to 2, so this step takes 2 * 0.25 from it and leaves
    // 1.5, shown as |1.5 - 2| = 0.5.
    EXPECT_FLOAT_EQ(gauge.step(0, 300000, 0.25f), 4.75f);
    EXPECT_EQ(gauge.remainingMs[0], 300000u);
    EXPECT_FLOAT_EQ(gauge.pulse, 1.5f);
    EXPECT_FLOAT_EQ(gauge.progress(0, limits).second, 0.5f);
    // More time passes than the 300000 ms left; the unsigned counter must stop at 0 and not wrap.
    // With dt 0 the pulse and the banner stay put.
    gauge.step(0, 400000, 0.0f);
    EXPECT_EQ(gauge.remainingMs[0], 0u);

    EXPECT_TRUE(gauge.apply({0x0211, 1, 3, 1234}, limits) == false);
    EXPECT_EQ(gauge.remainingMs[1], 1234u);

    KillStatusTable table;
    KillStatusLevel none, first;
    first.level = 1;
    first.kills = 10;
    first.bonuses[4] = 2;
    first.bonuses[27] = 1;
    table.countries[0] = {none, first};
    // 12 reaches the level that starts at 10. The expected 4 and 27 are positions in the bonuses,
    // not the amounts 2 and 1.
    gauge.values[0] = 12;
    EXPECT_EQ(gauge.activeBonuses(0, table), (std::vector<std::uint32_t>{4, 27}));
    EXPECT_TRUE(gauge.activeBonuses(2, table).empty());
}

// The banner of a filled gauge outlasts slow frames: a frame's step moves it on by at most a
// quarter second, so a frame of seconds (the one that brings the blessing counts the frame before
// it) leaves it shown for the frames after, and it ends only after twenty of them.
TEST(WorldEventsTest, BlessingBannerOutlastsSlowFrames)
{
    BlessingGauge gauge;
    const std::array<std::uint32_t, 2> limits{100, 50};
    ASSERT_TRUE(gauge.apply({0x020F, 0, 100, 0}, limits));
    EXPECT_FLOAT_EQ(gauge.step(0, 10000, 10.0f), 4.75f);
    // The step above was the first frame. The bound of 100 ends the loop even if the banner never
    // ran out.
    int frames = 1;
    while (gauge.flash > 0.0f && frames < 100)
    {
        gauge.step(0, 10000, 10.0f);
        ++frames;
    }
    // 5 / 0.25 = 20, and a quarter is exact in binary, so the timer reaches zero without a
    // rounding rest.
    EXPECT_EQ(frames, 20);
    // At the usual frame rates the banner keeps its five seconds.
    ASSERT_TRUE(gauge.apply({0x020F, 0, 100, 0}, limits));
    // A sixtieth of a second is under the cap and is taken off whole.
    EXPECT_FLOAT_EQ(gauge.step(0, 16, 1.0f / 60.0f), 5.0f - 1.0f / 60.0f);
}

} // namespace
} // namespace native
