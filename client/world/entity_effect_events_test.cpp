/*
 * Checks the effect requests by comparing them whole with expected ones, first from the makers
 * alone and then through the packet hook on a world state. The revenge test is one continuous
 * story: its level map carries over from line to line, so its calls cannot be reordered. The hook
 * test likewise reuses one state and one packet, clearing the queue between its two parts.
 */
#include "client/world/entity_effect_events.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Builds the payload little-endian, with the id in bytes 0 to 3 and the level in bytes 4 to 7, as
// the maker reads them.
WorldPacket RevengeLevel(std::uint32_t id, std::uint32_t level)
{
    WorldPacket packet{0x0229, std::vector<std::uint8_t>(8, 0)};
    for (int i = 0; i < 4; ++i)
    {
        packet.payload[i] = static_cast<std::uint8_t>(id >> (8 * i));
        packet.payload[4 + i] = static_cast<std::uint8_t>(level >> (8 * i));
    }
    return packet;
}

// Fields not set here, such as group and start, keep their defaults. Equality covers them too, so
// a maker that sets one of them cannot match.
EntityEffectEvent Event(std::uint32_t owner, std::int32_t effect, std::vector<std::int32_t> stops,
                        std::optional<std::int32_t> followUp)
{
    EntityEffectEvent event;
    event.owner = owner;
    event.effect = effect;
    event.stopEffects = std::move(stops);
    event.followUp = followUp.value_or(0);
    event.hasFollowUp = followUp.has_value();
    return event;
}

TEST(EntityEffectEventsTest, RevengeLevelsShowANoticeThenTheirMarkAndOnlyForKnownCharacters)
{
    RevengeMarkLevels levels;
    const auto known = [](std::uint32_t id) { return id != 99; };
    EXPECT_FALSE(MakeRevengeMarkEvent(levels, RevengeLevel(99, 1), known));
    EXPECT_TRUE(levels.empty());
    EXPECT_FALSE(MakeRevengeMarkEvent(levels, RevengeLevel(5, 0), known)); // nothing stored

    // Level 1 is odd, so the notice is 262; the loop below it is that of level 0, 300, and its own
    // is 264 + 1.
    EXPECT_EQ(MakeRevengeMarkEvent(levels, RevengeLevel(5, 1), known), Event(5, 262, {262, 300}, 265));
    // For 999 both the loop of 998 and its own are capped at 272, so the same effect is stopped
    // and started again.
    EXPECT_EQ(MakeRevengeMarkEvent(levels, RevengeLevel(6, 999), known), Event(6, 264, {264, 272}, 272));
    EXPECT_EQ(MakeRevengeMarkEvent(levels, RevengeLevel(5, 2), known), Event(5, 263, {263, 265}, 266));
    EXPECT_EQ(MakeRevengeMarkAppearEvent(levels, 5), Event(5, 263, {}, 266));
    EXPECT_FALSE(MakeRevengeMarkAppearEvent(levels, 7));
    // Clearing attaches nothing, hence -1, and stops 266, the loop of the stored level 2.
    EXPECT_EQ(MakeRevengeMarkEvent(levels, RevengeLevel(5, 0), known), Event(5, -1, {266}, std::nullopt));
    EXPECT_FALSE(levels.contains(5));

    bool inside = false;
    // Character 6 still has level 999 from above, which gives the loop 272.
    EXPECT_EQ(MakeRevengeMarkRangeEvent(inside, levels, 6, true, 10.0f), Event(6, 264, {264, 272}, 272));
    EXPECT_FALSE(MakeRevengeMarkRangeEvent(inside, levels, 6, true, 12.0f)); // still inside
    EXPECT_FALSE(MakeRevengeMarkRangeEvent(inside, levels, 6, true, 30.0f)); // left the range
    EXPECT_FALSE(inside);
    EXPECT_TRUE(MakeRevengeMarkRangeEvent(inside, levels, 6, true, 29.0f)); // back again
}

TEST(EntityEffectEventsTest, MakersFollowTheirRules)
{
    WorldPacket server{0x3402, {1, 7, 0, 0, 0, 5, 0, 0, 0}};
    EXPECT_EQ(MakeServerEffectEvent(server), Event(0x80000007u, 5, {}, std::nullopt));
    server.payload[0] = 0;
    EXPECT_EQ(MakeServerEffectEvent(server)->owner, 7u);
    EXPECT_FALSE(MakeServerEffectEvent(WorldPacket{0x3403, {}}));
    // The missing id and effect bytes read as zero, so a request still results.
    EXPECT_EQ(MakeServerEffectEvent(WorldPacket{0x3402, {1}})->effect, 0); // short: zeros

    EXPECT_EQ(MakeLevelUpEffectEvent(3).effect, 3);
    EXPECT_TRUE(MakeLevelUpEffectEvent(3).groupFromAnchor); // the character's class picks the look
    EXPECT_FALSE(MakeAppearanceEffectEvent(3, 2));
    EXPECT_EQ(MakeAppearanceEffectEvent(3, 1)->effect, 4);
    // The low byte of 0x101 is 1, which suppresses the effect.
    EXPECT_FALSE(MakeSkillUpEffectEvent(3, 0x101));
    EXPECT_EQ(MakeQuestMarkerEffectEvent(3, 1, true, 7, true)->group, 3);
    EXPECT_EQ(MakeQuestMarkerEffectEvent(3, 2, false, 7, true)->group, 0);
    EXPECT_FALSE(MakeQuestMarkerEffectEvent(3, 1, true, 60, true));
    EXPECT_FALSE(MakeQuestMarkerEffectEvent(3, 3, true, 7, true));
    // 0x103 selects by its low byte, 3, while 9 has no case of its own and falls back to 210.
    EXPECT_EQ(FlareBombEffectId('.', 0x103), 212);
    EXPECT_EQ(FlareBombEffectId('.', 9), 210);
    EXPECT_FALSE(FlareBombEffectId('x', 2));
}

TEST(EntityEffectEventsTest, TheWorkerHookQueuesAroundTheNearbyUpdate)
{
    // 100 is the own character's id, which the second half relies on.
    WorldState state(100, PlayerStatus{}, AuthoritativeInventory{});
    state.revengeMarkLevels[5] = 3;
    // A marked player coming into sight (not yet in the nearby map): notice then mark, and the
    // appearance effect of a visibility kind other than 0 and 2.
    WorldPacket seen{0x0201, std::vector<std::uint8_t>(27, 0)};
    seen.payload[0] = 5;
    seen.payload[4] = 1;
    int updates = 0;
    const auto update = [&]() -> std::optional<std::uint32_t>
    {
        ++updates;
        return 5u;
    };
    EXPECT_EQ(CollectEntityEffectEvents(state, seen, update), 5u);
    EXPECT_EQ(updates, 1);
    ASSERT_EQ(state.effectEvents.size(), 2u);
    // The stored level 3 is odd, so the notice is 262 and the loop 264 + 3 = 267. Nothing is
    // stopped, since the player has just appeared.
    EXPECT_EQ(state.effectEvents[0], Event(5, 262, {}, 267));
    EXPECT_EQ(state.effectEvents[1].effect, 4);
    state.effectEvents.clear();

    // The own character never gets an appearance; a level for it is stored.
    seen.payload[0] = 100;
    CollectEntityEffectEvents(state, seen, update);
    EXPECT_TRUE(state.effectEvents.empty());
    // With an empty callback the hook skips the nearby update and still queues the request. The
    // own id is accepted although it is not in the nearby map.
    CollectEntityEffectEvents(state, RevengeLevel(100, 1), {});
    ASSERT_EQ(state.effectEvents.size(), 1u);
    EXPECT_EQ(state.revengeMarkLevels[100], 1u);
}

} // namespace
} // namespace native
