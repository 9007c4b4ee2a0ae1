/*
 * Feeds hand-built world frames to the table of nearby players and checks what it holds
 * afterwards. Some cases call applyPacket and stepPlayer on a bare NearbyPlayerTable; others send
 * the frames through RouteWorldPacket with a scripted session and a world state, which also shows
 * the requests sent out and the fields kept for the own character. Inside a test the frames form
 * one running story, mostly about player 5, so counters, revisions and positions carry over and a
 * step cannot be moved without changing the numbers after it. The own character has id 77 wherever
 * a test sets one.
 */
#include "client/world/nearby_players.h"

#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{

using native::NearbyPlayerTable;
using native::WorldPacket;

// Builds a payload by chained calls. Wider values are broken down to bytes, lowest byte first, so
// the result does not depend on the padding of a struct or on the byte order of the host.
struct NearbyPlayersBytes
{
    std::vector<std::uint8_t> v;
    NearbyPlayersBytes& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    // The low byte goes first: 450 is 0x01C2 and is stored as C2 01.
    NearbyPlayersBytes& u16(std::uint16_t x) { return u8(static_cast<std::uint8_t>(x)).u8(static_cast<std::uint8_t>(x >> 8)); }
    NearbyPlayersBytes& u32(std::uint32_t x) { return u16(static_cast<std::uint16_t>(x)).u16(static_cast<std::uint16_t>(x >> 16)); }
    NearbyPlayersBytes& f32(float f)
    {
        // The float is copied bit for bit into an integer; a cast would send its rounded value
        // instead of its encoding.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
};

// A 27-byte visibility frame. Its state byte 2 is what the stateTwo check relies on, and its
// heading of 450 lies beyond a full turn on purpose, so that the reduction to 90 gets tested.
WorldPacket Visible(std::uint32_t id, float x = 1, float y = 2, float z = 3)
{
    return {0x0201, NearbyPlayersBytes{}.u32(id).u8(2).u16(450).f32(x).f32(y).f32(z).u32(5).u32(6).v};
}

// A zero-filled appearance frame with just the id and the name set. The name starts behind 19
// bytes and three bytes per slot, so length must reach at least 39 + 3 * slots: strncpy pads with
// zeros and writes all 20 bytes.
WorldPacket Appearance(std::uint32_t id, std::size_t length, const char* name, std::size_t slots)
{
    WorldPacket packet{0x0303, std::vector<std::uint8_t>(length, 0)};
    std::memcpy(packet.payload.data(), &id, 4);
    std::strncpy(reinterpret_cast<char*>(packet.payload.data() + 19 + 3 * slots), name, 20);
    return packet;
}

TEST(NearbyPlayers, VisibilityAsksForTheAppearanceUntilItIsKnown)
{
    NearbyPlayerTable t;
    t.ownId = 77;
    // The own character never becomes a nearby player, so its visibility frame asks for nothing.
    EXPECT_FALSE(t.applyPacket(Visible(77)));
    EXPECT_EQ(t.applyPacket(Visible(5)), 5u);
    EXPECT_EQ(t.applyPacket(Visible(5)), 5u); // still unknown: asked again
    const native::NearbyPlayer& p = t.characters.at(5);
    // 450 - 360 = 90: the heading is stored within one turn.
    EXPECT_EQ(p.heading, 90);
    EXPECT_TRUE(p.stateTwo);
    EXPECT_EQ(p.z, 3.0f);
    // A player in view has no name to give until an appearance frame has arrived.
    EXPECT_FALSE(native::NearbyCharacterName(t, 5));

    // 70 bytes: eight slots; 91 bytes with byte 40 zero and 120 bytes: seventeen.
    const struct
    {
        std::size_t length, slots;
    } cases[] = {{70, 8}, {91, 17}, {120, 17}};
    // The slot count moves the name: with 8 slots it starts at byte 43, with 17 at byte 70. A
    // wrongly chosen count would read zeros or the middle of the name, so a correct "Bram" proves
    // the layout picked for that length.
    for (const auto& c : cases)
    {
        t.applyPacket(Appearance(5, c.length, "Bram", c.slots));
        EXPECT_EQ(native::NearbyCharacterName(t, 5), "Bram") << c.length;
    }
    EXPECT_EQ(t.revision, 3u);
    // With the appearance known, the same visibility frame no longer yields an id to ask for.
    EXPECT_FALSE(t.applyPacket(Visible(5)));
    t.applyPacket(Appearance(6, 120, "Nobody", 17)); // not in view
    EXPECT_EQ(t.ignored, 1u);

    // Implausible positions and a full table add nobody.
    EXPECT_FALSE(t.applyPacket(Visible(7, 2e6f)));
    // Player 5 is already in the table, so ids 100 to 354 fill the other 255 places and 9999 would
    // be the 257th player.
    for (std::uint32_t id = 100; t.characters.size() < native::kNearbyPlayerLimit; ++id)
        t.applyPacket(Visible(id));
    EXPECT_FALSE(t.applyPacket(Visible(9999)));
    // One for the appearance of a player not in view, one for the implausible position and one for
    // the full table.
    EXPECT_EQ(t.ignored, 3u);
    // Leaving view erases the entry and is counted in removed.
    t.applyPacket({0x0202, NearbyPlayersBytes{}.u32(5).v});
    EXPECT_EQ(t.characters.count(5), 0u);
    EXPECT_EQ(t.removed, 1u);
}

// Sends appearances that differ in the race byte alone to the same player. The order of the cases
// matters: race 4 comes after a race that gave faction 1, so a race outside the four has to clear
// the earlier faction, not just leave it unset.
TEST(NearbyPlayers, TheRaceOfTheAppearanceGivesTheFaction)
{
    NearbyPlayerTable t;
    t.applyPacket(Visible(5));
    EXPECT_FALSE(t.characters.at(5).faction); // no appearance yet
    const struct
    {
        std::uint8_t race;
        std::optional<std::uint8_t> faction;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, std::nullopt}};
    for (const auto& c : cases)
    {
        WorldPacket packet = Appearance(5, 120, "Bram", 17);
        // Payload byte 7 is the race, which is index 3 of the stored appearance because that array
        // starts at payload byte 4.
        packet.payload[7] = c.race;
        t.applyPacket(packet);
        EXPECT_EQ(t.characters.at(5).faction, c.faction) << int(c.race);
    }
}

TEST(NearbyPlayers, MovementActionsNumbersAndCorpses)
{
    NearbyPlayerTable t;
    t.ownId = 77;
    t.applyPacket(Visible(5));
    // A short movement frame: z reads as 0.
    t.applyPacket({0x0501, NearbyPlayersBytes{}.u32(5).u8(3).u16(180).f32(10).f32(11).v});
    // Held for the rest of the test; no later frame here adds or removes a player, so the entry
    // stays where it is.
    native::NearbyPlayer& p = t.characters.at(5);
    EXPECT_EQ(p.target, (native::PlayerVec{10, 11, 0}));
    // State 3 in the movement frame puts the player on a ladder, and getting on is counted.
    EXPECT_TRUE(p.onLadder);
    EXPECT_EQ(p.ladderCount, 1u);
    // Heading 180 looks along -z. Headings 0 and 90 look along +z and -x, as the walking test
    // below relies on.
    EXPECT_NEAR(p.targetFacing.z, -1.0f, 1e-6f);
    t.applyPacket({0x0501, NearbyPlayersBytes{}.u32(77).u8(0).v}); // the own character: not counted
    EXPECT_EQ(t.ignored, 0u);

    // 200 is refused as an emote and counted as ignored, while 121 below is accepted and raises
    // the emote revision.
    t.applyPacket({0x0506, NearbyPlayersBytes{}.u32(5).u8(200).v});
    EXPECT_EQ(t.ignored, 1u);
    t.applyPacket({0x0506, NearbyPlayersBytes{}.u32(5).u8(121).v});
    EXPECT_EQ(p.emote, 121);
    EXPECT_EQ(p.emoteRevision, 1u);
    // Value 1 of the same frame counts on the sit/stand revision instead. With that counter at its
    // largest value the frame must throw, since wrapping to 0 would make a new action look like an
    // old one.
    p.sitStandRevision = ~0ull;
    EXPECT_THROW(t.applyPacket({0x0506, NearbyPlayersBytes{}.u32(5).u8(1).v}), std::runtime_error);

    t.applyPacket({0x0301, NearbyPlayersBytes{}.u32(5).u32(900).u32(800).u8(1).u8(4).v});
    // Health is the second number of the frame, 800, not the 900 before it.
    EXPECT_EQ(p.health, 800u);
    EXPECT_EQ(p.speedKind, 4);
    t.applyDamage(5, 300);
    EXPECT_EQ(p.health, 500u);
    // 600 damage against 500 health ends at 0; a plain unsigned subtraction would wrap to a huge
    // value.
    t.applyDamage(5, 600);
    EXPECT_EQ(p.health, 0u);
    t.applyPacket({0x0504, NearbyPlayersBytes{}.u32(5).v});
    EXPECT_TRUE(p.dead);
    // The byte 1 after the id brings the dead player back, and the return is counted.
    t.applyPacket({0x0551, NearbyPlayersBytes{}.u32(5).u8(1).v});
    EXPECT_FALSE(p.dead);
    EXPECT_EQ(p.resurrections, 1u);

    // The id sits at byte 0 and the name at byte 59. Setting a single byte is enough for id 5, as
    // the other three id bytes are zero.
    WorldPacket corpse{0x0405, std::vector<std::uint8_t>(80, 0)};
    corpse.payload[0] = 5;
    std::memcpy(corpse.payload.data() + 59, "Bram", 4);
    t.applyPacket(corpse);
    // The second frame would name the corpse "Xram", so a replaced entry would show in the check
    // below.
    corpse.payload[59] = 'X';
    t.applyPacket(corpse); // one exists already: unchanged
    EXPECT_EQ(t.corpses.at(5).name, "Bram");
    t.applyPacket({0x0406, NearbyPlayersBytes{}.u32(5).v});
    EXPECT_TRUE(t.corpses.empty());

    // With the flag, kind 3 takes 7 to 4, which is 7 without its two low bits; without the flag it
    // leaves 7 alone. Kind 5 without the flag gives 0, and kind 9 changes nothing.
    EXPECT_EQ(native::CombineMoveState(7, 3, true), 4);
    EXPECT_EQ(native::CombineMoveState(7, 3, false), 7);
    EXPECT_EQ(native::CombineMoveState(7, 5, false), 0);
    EXPECT_EQ(native::CombineMoveState(7, 9, true), 7);
    EXPECT_TRUE(native::IsValidAppearance({3, 3, 9, 9, 4, 5, 1}));
    // Differs from the accepted bytes in the last one alone: 1 passes there and 2 does not.
    EXPECT_FALSE(native::IsValidAppearance({3, 3, 9, 9, 4, 5, 2}));
}

// The table merely returns the id whose appearance is wanted; the router turns it into a session
// call. The first frame causes the request, the appearance answers it, and the third frame must
// not cause another, so exactly one call is recorded.
TEST(NearbyPlayers, RoutingRequestsTheAppearanceOutsideTheLock)
{
    native::testing::ScriptedWorldSession session;
    auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket(Visible(5), context);
    native::RouteWorldPacket(Appearance(5, 120, "Bram", 17), context);
    native::RouteWorldPacket(Visible(5), context);
    EXPECT_EQ(std::count(session.calls.begin(), session.calls.end(), "appearance 5"), 1);
    EXPECT_EQ(native::NearbyCharacterName(state->nearbyCharacters, 5), "Bram");
}

} // namespace

TEST(NearbyPlayers, TitleFramesGiveAndTakeTheGmTags)
{
    native::testing::ScriptedWorldSession session;
    auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket(Visible(5), context);
    // The length byte counts the text alone, so the extra zero bytes lie behind the declared end
    // of the text.
    const auto title = [](std::uint32_t id, std::string text, std::size_t extra = 0)
    {
        NearbyPlayersBytes b;
        b.u32(id).u8(1).u32(0x00FF8000).u8(static_cast<std::uint8_t>(text.size()));
        b.v.insert(b.v.end(), text.begin(), text.end());
        b.v.resize(b.v.size() + extra);
        return WorldPacket{0xFE01, b.v};
    };
    native::RouteWorldPacket(title(5, "Warden"), context);
    native::RouteWorldPacket(title(77, "Keeper", 3), context); // the own tag; trailing bytes allowed
    native::RouteWorldPacket(title(9, "Stranger"), context);    // not in view
    ASSERT_TRUE(state->nearbyCharacters.characters.at(5).gmTag);
    EXPECT_EQ(state->nearbyCharacters.characters.at(5).gmTag->text, "Warden");
    EXPECT_EQ(state->nearbyCharacters.characters.at(5).gmTag->colour, 0x00FF8000u);
    // The own character is not in the table, so its tag is kept in the world state itself.
    ASSERT_TRUE(state->ownGmTag);
    EXPECT_EQ(state->ownGmTag->text, "Keeper");
    native::RouteWorldPacket(title(5, ""), context);
    EXPECT_FALSE(state->nearbyCharacters.characters.at(5).gmTag);

    // A text longer than 32 bytes or than the frame changes nothing.
    WorldPacket cut = title(77, "Keeper");
    // The full frame has 10 + 6 = 16 bytes. With 15 left the declared six letters no longer fit,
    // and the parser refuses the frame instead of shortening the text.
    cut.payload.pop_back();
    EXPECT_FALSE(native::ParseCharacterTitle(cut.payload));
    EXPECT_FALSE(native::ParseCharacterTitle(title(77, std::string(33, 'x')).payload));
    EXPECT_TRUE(native::ParseCharacterTitle(title(77, std::string(32, 'x')).payload));
}

TEST(NearbyPlayers, AppearanceShortsCarryTheTitleNumbers)
{
    native::testing::ScriptedWorldSession session;
    auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket(Visible(5), context);
    // The payload is as long as the list of values makes it: four values give 12 bytes, two give
    // 8. That is how the tests leave out the later cosmetics.
    const auto shorts = [](std::uint32_t id, std::vector<std::uint16_t> values)
    {
        NearbyPlayersBytes b;
        b.u32(id);
        for (const std::uint16_t value : values)
            b.u8(static_cast<std::uint8_t>(value)).u8(static_cast<std::uint8_t>(value >> 8));
        return WorldPacket{0xFE02, b.v};
    };
    native::RouteWorldPacket(shorts(5, {2, 1001, 2002, 4001}), context);
    native::RouteWorldPacket(shorts(77, {3, 1001}), context); // skill skin and companion absent: 0
    native::RouteWorldPacket(shorts(9, {1, 0}), context);     // not in view: ignored
    const native::NearbyPlayer& player = state->nearbyCharacters.characters.at(5);
    EXPECT_EQ(player.titleNumber, 2);
    EXPECT_EQ(player.groundAura, 1001);
    EXPECT_EQ(player.skillSkin, 2002);
    EXPECT_EQ(player.companionCosmetic, 4001);
    EXPECT_EQ(state->ownTitleNumber, 3);
    EXPECT_EQ(state->ownGroundAura, 1001);
    EXPECT_EQ(state->ownSkillSkin, 0);
    EXPECT_FALSE(state->nearbyCharacters.characters.contains(9));

    // Seven bytes change nothing; nine read the skill skin as absent.
    WorldPacket shortFrame = shorts(5, {1, 0});
    // Eight bytes become seven, below the minimum, so the title stays 2 and does not become 1.
    shortFrame.payload.pop_back();
    native::RouteWorldPacket(shortFrame, context);
    EXPECT_EQ(state->nearbyCharacters.characters.at(5).titleNumber, 2);
    WorldPacket odd = shorts(5, {1, 7});
    // The ninth byte is half of a 16-bit value. It must not be read as a skill skin of 9.
    odd.payload.push_back(9);
    EXPECT_EQ(native::ParseAppearanceShorts(odd.payload)->skillSkin, 0);
}

TEST(NearbyPlayers, EquipmentLooksDyeAPlayerInViewWithTheirCheckedEntries)
{
    native::testing::ScriptedWorldSession session;
    const auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket(Visible(5), context);
    struct Entry
    {
        std::uint8_t place;
        std::uint64_t item;
        std::uint32_t detail;
    };
    // The 64-bit value is written as its low half and then its high half, the order in which the
    // table keeps the first two words.
    const auto looks = [](std::uint32_t id, const std::vector<Entry>& entries)
    {
        NearbyPlayersBytes b;
        b.u32(id).u8(static_cast<std::uint8_t>(entries.size()));
        for (const Entry& e : entries)
            b.u8(e.place).u32(static_cast<std::uint32_t>(e.item)).u32(static_cast<std::uint32_t>(e.item >> 32)).u32(e.detail);
        return WorldPacket{0xFE18, b.v};
    };
    // Worn places with empty or marked words are taken; a place that is not worn (7, 16) or a
    // word without the marker (place 2) is left out.
    native::RouteWorldPacket(looks(5, {{1, 0x0100FF00'01A02828ull, 0},
                                       {15, 0, 0x010000FF},
                                       {2, 0x02FFFFFFull, 0},
                                       {7, 0x01FFFFFFull, 0},
                                       {16, 0x01FFFFFFull, 0}}),
                             context);
    const native::NearbyPlayer& player = state->nearbyCharacters.characters.at(5);
    // 0x0100FF00'01A02828 splits into the low word 0x01A02828 and the high word 0x0100FF00; the
    // 32-bit value comes third.
    EXPECT_EQ(player.equipmentLooks[1], (std::array<std::uint32_t, 3>{0x01A02828u, 0x0100FF00u, 0}));
    EXPECT_EQ(player.equipmentLooks[15], (std::array<std::uint32_t, 3>{0, 0, 0x010000FFu}));
    for (const std::size_t place : {2u, 7u, 16u})
        EXPECT_EQ(player.equipmentLooks[place], (std::array<std::uint32_t, 3>{})) << place;
    // One frame raises the revision once, although two of its entries were taken.
    EXPECT_EQ(player.looksRevision, 1u);
    // The same looks again change nothing; a player out of view is not added.
    native::RouteWorldPacket(looks(5, {{1, 0x0100FF00'01A02828ull, 0}, {15, 0, 0x010000FF}}), context);
    // This frame lacks the three entries that were left out before. The revision stays because the
    // resulting colours are equal, even though the payload is not.
    EXPECT_EQ(player.looksRevision, 1u);
    native::RouteWorldPacket(looks(9, {{1, 0x01A02828ull, 0}}), context);
    EXPECT_FALSE(state->nearbyCharacters.characters.contains(9));

    // The frame must hold exactly its count of entries, at most 17.
    WorldPacket cut = looks(5, {{1, 0x01A02828ull, 0}});
    // One entry makes 5 + 13 = 18 bytes. The frame is tried with 17 bytes and, after the resize,
    // with 19, so both a missing and a surplus byte are refused.
    cut.payload.pop_back();
    EXPECT_FALSE(native::ParseEquipmentLooks(cut.payload));
    cut.payload.resize(cut.payload.size() + 2);
    EXPECT_FALSE(native::ParseEquipmentLooks(cut.payload));
    // All 17 entries name place 0: the parser limits their number but does not refuse a repeated
    // place.
    EXPECT_TRUE(native::ParseEquipmentLooks(looks(5, std::vector<Entry>(17, {0, 0, 0})).payload));
    EXPECT_FALSE(native::ParseEquipmentLooks(looks(5, std::vector<Entry>(18, {0, 0, 0})).payload));
    EXPECT_TRUE(native::ParseEquipmentLooks(looks(5, {}).payload));
}

namespace
{

// The full movement frame, with z included. State 3 means a ladder; the tests use 0 and 1 for
// moving on the ground.
WorldPacket Walk(std::uint32_t id, std::uint8_t state, std::uint16_t heading, float x, float y, float z)
{
    return {0x0501, NearbyPlayersBytes{}.u32(id).u8(state).u16(heading).f32(x).f32(y).f32(z).v};
}

// Distance in the ground plane; a difference in height does not count.
float Level(const native::PlayerVec& a, const native::PlayerVec& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace

// Follows one player through a series of walks, each starting where the last one ended. Several
// checks depend on that position, such as the backward step measured from x = -3.
TEST(NearbyPlayers, AWalkTurnsStepsAndArrivesAtItsTarget)
{
    NearbyPlayerTable t;
    t.applyPacket(Visible(5, 0, 0, 0));
    native::NearbyPlayer& p = t.characters.at(5);
    // Standing where it was put: the first step finds it there.
    EXPECT_FALSE(t.stepPlayer(5, 0.1f));
    EXPECT_TRUE(p.arrived);

    // A run 3 units along -x, facing there (heading 90, as it was put): not there after one
    // step, there after enough of them, never past the target.
    t.applyPacket(Walk(5, 1, 90, -3, 0, 0));
    t.stepPlayer(5, 0.1f);
    EXPECT_FALSE(p.arrived);
    EXPECT_LT(p.x, 0.0f);
    EXPECT_GT(p.x, -3.0f);
    EXPECT_FALSE(p.backward);
    EXPECT_EQ(0, p.way);
    int steps = 1;
    // The limit of 100 keeps the loop finite if the player never arrives. Arriving in fewer than
    // 20 steps of 0.1 s means the 3 units take less than two seconds.
    while (!p.arrived && steps < 100)
    {
        t.stepPlayer(5, 0.1f);
        ++steps;
        EXPECT_GE(p.x, -3.0f);
    }
    EXPECT_TRUE(p.arrived);
    // Exact equality holds because the last step snaps onto the target instead of stopping near
    // it.
    EXPECT_EQ(p.x, -3.0f);
    EXPECT_LT(steps, 20);
    // A new heading: the facing turns toward it at two units a second.
    t.applyPacket(Walk(5, 1, 0, -3, 0, 0));
    // One step may turn by 2 * 0.1 = 0.2 units, from (-1, 0, 0) to about (-0.86, 0, 0.14) and then
    // to unit length, so z is about 0.16.
    t.stepPlayer(5, 0.1f);
    EXPECT_GT(p.facing.z, 0.0f);
    EXPECT_LT(p.facing.z, 0.5f);
    for (int i = 0; i < 10; ++i)
        t.stepPlayer(5, 0.1f);
    EXPECT_EQ(p.facing, p.targetFacing);

    // A walk to a point 20 or more units away jumps there at once.
    t.applyPacket(Walk(5, 0, 90, -3, 0, 25));
    t.stepPlayer(5, 0.1f);
    EXPECT_TRUE(p.arrived);
    EXPECT_EQ(p.z, 25.0f);

    // Backward: the way runs against the facing, and the step is the slow backward one.
    t.applyPacket(Walk(5, 1, 90, 7, 0, 25));
    // Set by hand because the facing is still turning from +z after the single step above; the way
    // would otherwise not be judged against -x.
    p.facing = p.targetFacing; // facing -x
    t.stepPlayer(5, 0.1f);
    EXPECT_TRUE(p.backward);
    EXPECT_EQ(1, p.way);
    // The target is 10 units away, short of the 20 that would make it jump. The step of 0.15 in
    // 0.1 s is a speed of 1.5 units a second.
    EXPECT_NEAR(p.x, -3.0f + 0.15f, 1e-4f);
    EXPECT_FALSE(p.arrived);
    // Aside: a way square to the facing (-x), toward +z, goes to the facing's right.
    t.applyPacket(Walk(5, 1, 90, p.x, 0, 30));
    p.facing = p.targetFacing;
    t.stepPlayer(5, 0.1f);
    EXPECT_EQ(3, p.way);

    // A held (dead) player counts as arrived where it is; one that is dead is not stepped.
    p.holdState = 2;
    t.stepPlayer(5, 0.1f);
    EXPECT_TRUE(p.arrived);
    EXPECT_NEAR(p.x, -2.85f, 1e-4f);
    // The hold is lifted so that the dead flag alone decides. Landing clears airborne, while
    // arrived keeps its false because the walk is not run at all.
    p.holdState = 0;
    p.dead = true;
    p.airborne = true;
    p.arrived = false;
    t.stepPlayer(5, 0.1f);
    EXPECT_FALSE(p.airborne);
    EXPECT_FALSE(p.arrived);
    EXPECT_FALSE(t.stepPlayer(99, 0.1f)); // not in view
}

// Checks that a climb ends without snapping: it stops within one step of the target, which leaves
// arrived false and the climb direction at 0.
TEST(NearbyPlayers, ALadderClimbMovesInAllThreeAxesAndNeverArrives)
{
    NearbyPlayerTable t;
    t.applyPacket(Visible(5, 0, 0, 0));
    native::NearbyPlayer& p = t.characters.at(5);
    t.applyPacket(Walk(5, 3, 0, 0, 4, 0.5f));
    ASSERT_TRUE(p.onLadder);
    t.stepPlayer(5, 0.1f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_EQ(p.ladderVertical, std::optional<bool>(true));
    EXPECT_EQ(p.climbDirection(), 1);
    EXPECT_FALSE(p.arrived);
    for (int i = 0; i < 100; ++i)
        t.stepPlayer(5, 0.1f);
    // Within a step of the top it stays and reports no move.
    EXPECT_LT(Level(p.target, {p.x, p.y, p.z}) + std::fabs(p.target.y - p.y), 0.6f);
    EXPECT_FALSE(p.ladderVertical.has_value());
    EXPECT_EQ(p.climbDirection(), 0);
    EXPECT_FALSE(p.arrived);
    // Sent back down the ladder it climbs down.
    t.applyPacket(Walk(5, 3, 0, 0, 0, 0.5f));
    t.stepPlayer(5, 0.1f);
    ASSERT_TRUE(p.onLadder);
    EXPECT_EQ(p.climbDirection(), -1);
}

TEST(NearbyPlayers, StepHelpersRefuseBadInputWithTheirTexts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const native::PlayerVec zero{}, ahead{0, 0, 1};
    // Returns the text of the error, or "no error" when nothing was thrown, so a missing exception
    // shows up as an ordinary text mismatch.
    const auto text = [](const auto& call)
    {
        try
        {
            call();
        }
        catch (const std::runtime_error& error)
        {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // Each call has one bad argument among valid ones, so the expected text belongs to that
    // argument.
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&] { native::TurnNearbyFacing(ahead, ahead, -0.1f); }, "Invalid original motion step"},
        {[&] { native::TurnNearbyFacing({nan, 0, 1}, ahead, 0.1f); }, "Invalid nearby facing"},
        {[&] { native::NearbyWalkStep(zero, {nan, 0, 0}, 1.0f, false); }, "Invalid nearby walk"},
        {[&] { native::NearbyWalkStep(zero, ahead, nan, false); }, "Invalid nearby walk"},
        {[&] { native::NearbyLadderStep(zero, {0, nan, 0}, 1.0f); }, "Invalid nearby ladder step"},
        {[&] { native::IsMovingBackward(zero, ahead, zero); }, "Invalid nearby player facing vector"},
        {[&] { native::IsMovingBackward({2e6f, 0, 0}, ahead, ahead); }, "Invalid nearby player movement vector"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(text(call), expected);
    // Facings turn at two units a second and stay level and of unit length.
    const native::PlayerVec turned = native::TurnNearbyFacing({1, 0, 0}, {-1, 0, 0}, 0.25f);
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f); // (0.5, 0, 0) normalised
    // Half a second turns by one unit, from x = 1 to exactly 0. The result has no length and must
    // come back as the zero vector, not as a division by zero.
    EXPECT_EQ(native::TurnNearbyFacing({1, 0, 0}, {-1, 0, 0}, 0.5f), zero); // passes through nothing
    // The way from one facing to the other is about 1.41 units and one second allows 2, so it
    // lands exactly on the target.
    EXPECT_EQ(native::TurnNearbyFacing({1, 0, 0}, {0, 0, 1}, 1.0f), (native::PlayerVec{0, 0, 1}));
    // 90 degrees off the facing is still forward; 100 is backward.
    EXPECT_FALSE(native::IsMovingBackward(zero, {1, 0, 0}, ahead));
    // The way leans atan(0.18), about 10 degrees, past square: roughly 100 degrees, beyond the
    // limit of 95.
    EXPECT_TRUE(native::IsMovingBackward(zero, {1, 0, -0.18f}, ahead));
}

// Players 5 and 6 are both in view throughout. That way an opcode whose id means a monster would
// wrongly raise a player's count if the id were looked up regardless of the opcode.
TEST(NearbyPlayers, AttackFramesMarkThePlayersTheyName)
{
    native::testing::ScriptedWorldSession session;
    const auto state = native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};
    native::RouteWorldPacket(Visible(5), context);
    native::RouteWorldPacket(Visible(6), context);
    const auto attack = [](std::uint16_t op, std::uint32_t attacker, std::uint32_t target)
    { return WorldPacket{op, NearbyPlayersBytes{}.u8(1).u32(attacker).u32(target).u16(10).u16(0).u16(0).v}; };
    const auto& players = state->nearbyCharacters.characters;
    using Counts = std::pair<std::uint64_t, std::uint64_t>;
    const auto counts = [&] { return Counts(players.at(5).attackRevision, players.at(6).attackRevision); };
    native::RouteWorldPacket(attack(0x0502, 5, 6), context); // one player on another
    EXPECT_EQ(counts(), Counts(1, 1));
    native::RouteWorldPacket(attack(0x0503, 5, 6), context); // 6 is a monster here
    EXPECT_EQ(counts(), Counts(2, 1));
    native::RouteWorldPacket(attack(0x0605, 5, 6), context); // 5 is a monster here
    EXPECT_EQ(counts(), Counts(2, 2));
    native::RouteWorldPacket(attack(0x0502, 6, 6), context); // counted once
    native::RouteWorldPacket(attack(0x0502, 77, 0), context); // the own character, nobody
    // Player 6 was the target of the first 0x0502 and of the 0x0605, and its blow against itself
    // counts once: 3 in all.
    EXPECT_EQ(counts(), Counts(2, 3));
    // Only the frames in which a player struck count as its strikes.
    EXPECT_EQ(Counts(players.at(5).strikes, players.at(6).strikes), Counts(2, 1));
}
