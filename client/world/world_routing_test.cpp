#include "client/world/world_routing.h"

#include "client/world/character_attachments.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace
{

using native::WorldPacket;
using native::testing::ScriptedWorldSession;

std::vector<std::uint8_t> WorldRoutingU32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

WorldPacket PositionSet(std::uint16_t opcode, std::uint32_t id, std::uint16_t map, float x, float y, float z)
{
    WorldPacket packet{opcode, WorldRoutingU32(id)};
    packet.payload.push_back(static_cast<std::uint8_t>(map));
    packet.payload.push_back(static_cast<std::uint8_t>(map >> 8));
    for (float f : {x, y, z})
    {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &f, 4);
        packet.payload.insert(packet.payload.end(), bytes, bytes + 4);
    }
    return packet;
}

struct WorldRoutingFixture
{
    ScriptedWorldSession session;
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(77, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, 77, 0};

    native::RouteOutcome route(const WorldPacket& packet)
    {
        return native::RouteWorldPacket(packet, context);
    }
};

// The GM frames are read on the worker: result codes as 16 bits, server messages as records.
TEST(WorldRouting, GmFramesAreReadOnArrival)
{
    WorldRoutingFixture f;
    f.route({0xF501, {0x05, 0xFA, 0x01, 0x00}});
    f.route({0xF906, {3, 'H', 'i', 0}});
    f.route({0xFA08, {3, 0}});
    f.route({0xF803, {}});
    f.route({0xF601, {0x32}});
    native::WorldState& s = *f.state;
    EXPECT_EQ(s.gmResults, (std::deque<std::uint16_t>{0xFA05}));
    ASSERT_EQ(s.gmServerMessages.size(), 3u);
    EXPECT_EQ(s.gmServerMessages[0].bText, "Hi");
    EXPECT_EQ(s.gmServerMessages[1].rawText, "[Map:3, 0, 0]");
    EXPECT_EQ(s.gmServerMessages[2].messageNumber, 338u);
    EXPECT_EQ(s.authorityLevel, 50);
    EXPECT_EQ(s.authorityUpdates, (std::deque<std::uint8_t>{50}));
}

TEST(WorldRouting, FramesLandInTheirQueuesInOrder)
{
    WorldRoutingFixture f;
    f.route({0x1101, {1}});
    f.route({0x0402, WorldRoutingU32(11)});
    f.route({0x1102, {2}});
    f.route({0x0402, WorldRoutingU32(12)});
    f.route({0x0508, {1, 0, 0, 0, 9, 0}});
    f.route({0x051E, {1, 0, 0, 0, 10, 0}});
    f.route({0x0451, {3, 1}}); // missing bytes read as zero
    f.route({0x1C05, {5}});
    f.route({0x0801, {6}});
    f.route({0x020C, {1, 0x10, 0x27, 0, 0}});
    f.route({0x020A, {4}});
    f.route({0x2211, {}}); // outside every route: only the application section sees it
    native::WorldState& s = *f.state;
    ASSERT_EQ(s.chatMessages.size(), 2u);
    EXPECT_EQ(s.chatMessages[0].kind, 0u); // 0x1101, decoded on arrival
    EXPECT_EQ(s.chatMessages[1].kind, 1u); // 0x1102
    EXPECT_EQ(s.groundDropsRemoved, (std::deque<std::uint32_t>{11, 12}));
    ASSERT_EQ(s.levelChanges.size(), 2u);
    EXPECT_EQ(s.levelChanges[0].level, 9);
    EXPECT_FALSE(s.levelChanges[0].flag);
    EXPECT_TRUE(s.levelChanges[1].flag);
    ASSERT_EQ(s.weatherChanges.size(), 1u);
    EXPECT_EQ(s.weatherChanges[0], (native::WeatherFrame{3, 1, 0})) << "three separate bytes";
    EXPECT_EQ(s.auctionPackets.size(), 1u);
    EXPECT_EQ(s.npcServicePackets.size(), 1u);
    ASSERT_EQ(s.teleportResults.size(), 1u);
    EXPECT_EQ(s.teleportResults[0].value, 10000u);
    EXPECT_EQ(s.ownStatus.money, 10000u); // code 1 stamps the own status
    EXPECT_EQ(s.ownStatus.revision, 1u);
    ASSERT_EQ(s.portalResults.size(), 1u);
    EXPECT_EQ(s.portalResults[0], (std::array<std::uint8_t, 2>{4, 0}));
    EXPECT_TRUE(f.session.calls.empty());
}

TEST(WorldRouting, SkillFramesAndTheirThrottle)
{
    WorldRoutingFixture f;
    // 0x0501 joins the skill queue only when it is about the own character.
    f.route({0x0501, WorldRoutingU32(77)});
    f.route({0x0501, WorldRoutingU32(78)});
    EXPECT_EQ(f.state->skillPackets.size(), 1u);
    for (int i = 0; i < 130; ++i)
        f.route({0x0510, {}});
    f.route({0x050F, {}}); // dropped: 128 or more queued
    EXPECT_EQ(f.state->skillPackets.size(), 131u);
    EXPECT_EQ(f.state->skillPackets.back().opcode, 0x0510);

    // The queue that the flood fills past its bound ends the session, naming the opcode.
    native::testing::FillPastPeerBound(f.state->skillPackets, 0);
    const std::size_t full = f.state->skillPackets.size();
    try
    {
        f.route({0x0510, {}});
        FAIL() << "no failure";
    }
    catch (const native::WorldFrameError& e)
    {
        EXPECT_STREQ(e.what(),
                     "World frame 0x0510 rejected: queue skillPackets passed its bound (16777216 bytes)");
        EXPECT_EQ(e.opcode(), 0x0510);
    }
    EXPECT_EQ(f.state->skillPackets.size(), full);

    // A skill frame that also updates the own vitals: refused by the full queue before the
    // status sees it; with room, given up by the worker, in the queue whole and applied.
    WorldPacket vitals{0x0515, {0, 0, 0, 0, 77, 0, 0, 0, 40, 0, 5, 0, 6, 0}};
    const std::uint64_t revision = f.state->ownStatus.revision;
    EXPECT_THROW(f.route(vitals), native::WorldFrameError);
    EXPECT_EQ(f.state->ownStatus.revision, revision);
    f.state->skillPackets.pop_front();
    native::RouteWorldPacket(WorldPacket(vitals), f.context);
    EXPECT_EQ(f.state->ownStatus.revision, revision + 1);
    EXPECT_EQ(f.state->skillPackets.back().payload, vitals.payload);
}

TEST(WorldRouting, StagesSeeAFrameInTheirOrder)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    // A debuff aimed at own: queued for skills (its target's mark cleared first), then it
    // names the target that later 0x0607 frames are logged for.
    s.nearbyMonsters.records[{0, 900}].marked = true;
    std::vector<std::uint8_t> debuff = {0};
    for (std::uint32_t v : {77u, 900u})
    {
        std::vector<std::uint8_t> b = WorldRoutingU32(v);
        debuff.insert(debuff.end(), b.begin(), b.end());
    }
    f.route({0x0517, debuff});
    EXPECT_EQ(f.context.debuffTarget, 900u);
    EXPECT_FALSE((s.nearbyMonsters.records[{0, 900}].marked));
    EXPECT_EQ(s.skillPackets.size(), 1u);

    // An own 0x0506 is not a skill frame; an own movement echo is queued once (stage 6) and
    // still passes the application section.
    std::vector<std::uint8_t> move = WorldRoutingU32(77);
    move.resize(15);
    f.route({0x0501, move});
    EXPECT_EQ(s.skillPackets.size(), 2u);

    // 0x0105 joins the HUD hub and goes on to the application section.
    f.route({0x0105, {1}});
    EXPECT_EQ(s.hudHubPackets.size(), 1u);

    // An early route finishes the frame: the duel start never reaches later stages.
    f.route({0x2403, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}});
    EXPECT_EQ(s.duelChallenge.state, 1u);
    EXPECT_EQ(s.duelChallenge.centreX, 1.0f);
    EXPECT_EQ(s.duelChallenge.centreZ, 2.0f);
    f.route({0x2404, {}});
    EXPECT_EQ(s.duelChallenge.state, 0u);
    s.combatReset = {0, 5};
    f.route({0x0527, {}});
    EXPECT_EQ(s.combatReset, (std::pair<std::uint32_t, std::uint32_t>{1, 0}));
}

TEST(WorldRouting, HudHubTakesInventoryFramesOnlyWithItsMarkers)
{
    struct Case
    {
        std::uint8_t first;
        std::uint8_t marker;
        std::size_t length;
        bool hub;
    };
    const Case cases[] = {
        {255, 0, 40, true}, {255, 100, 40, false}, {255, 100, 34, true}, // byte 34 absent: 0
        {7, 255, 40, true}, {100, 255, 40, false}, {200, 255, 40, false}, {7, 0, 40, false},
    };
    for (const Case& c : cases)
    {
        WorldRoutingFixture f;
        WorldPacket packet{0x0204, std::vector<std::uint8_t>(c.length)};
        packet.payload[0] = c.first;
        if (c.length > 34)
            packet.payload[34] = c.marker;
        f.route(packet);
        EXPECT_EQ(f.state->hudHubPackets.size(), c.hub ? 1u : 0u) << int(c.first) << " " << int(c.marker);
    }
}

// Each item-move reply has one owner by the groups it names: the guild storage (255 with an
// inventory group), the warehouse (100 or the server's store 200), or else the inventory. The
// inventory never sees a warehouse move (it would stop trusting its mirror), and nothing is
// dropped.
TEST(WorldRouting, EveryItemMoveReplyHasOneOwner)
{
    enum Owner { Guild, Warehouse, Inventory };
    struct Case
    {
        std::uint8_t from;
        std::uint8_t to;
        Owner owner;
    };
    const Case cases[] = {
        {255, 1, Guild},       {1, 255, Guild},        {100, 1, Warehouse}, {1, 100, Warehouse},
        {100, 100, Warehouse}, {200, 1, Warehouse},    {1, 200, Warehouse}, {255, 100, Warehouse},
        {1, 2, Inventory},     {0, 1, Inventory},
    };
    for (const Case& c : cases)
    {
        WorldRoutingFixture f;
        f.state->inventory.at(1, 2) = native::InventoryItem{};
        f.state->inventory.at(1, 2).type = 4;
        f.state->inventory.at(1, 2).count = 1;
        f.state->inventory.at(1, 2).occupied = true;
        f.state->inventory.known = true;
        std::vector<std::uint8_t> reply(72, 0);
        reply[0] = c.from;
        reply[1] = 2;
        reply[2] = 4;
        reply[4] = 1;
        reply[34] = c.to;
        reply[35] = 3;
        reply[36] = 4;
        reply[38] = 1;
        reply[68] = 50;
        f.route(WorldPacket{0x0204, reply});
        const std::string label = std::to_string(c.from) + " to " + std::to_string(c.to);
        EXPECT_EQ(f.state->hudHubPackets.size(), c.owner == Guild ? 1u : 0u) << label;
        EXPECT_EQ(f.state->inventory.movesConfirmed, c.owner == Inventory ? 1u : 0u) << label;
        EXPECT_EQ(f.state->inventory.unsupportedUpdates, 0u) << label;
        EXPECT_TRUE(f.state->inventory.known) << label;
        if (c.owner == Warehouse && c.from != 255 && c.from != c.to)
        {
            EXPECT_EQ(f.state->warehouse.notices.size(), 1u) << label;
        }
    }
}

TEST(WorldRouting, OwnPositionSetsChangeTheMapAndDropLateOnes)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    s.serverMapId = s.installedMapId = 3;
    s.nearbyCharacters.characters[500] = {};
    s.movementQueue.push_back({});
    s.pendingMonsterSelection = native::MonsterSelection{1, 9, 1};

    f.route(PositionSet(0xF904, 77, 8, 1, 2, 3));
    EXPECT_EQ(s.serverMapId, 8);
    EXPECT_EQ(s.installedMapId, 3);
    EXPECT_TRUE(s.nearbyCharacters.characters.empty());
    EXPECT_TRUE(s.movementQueue.empty());
    EXPECT_FALSE(s.pendingMonsterSelection);
    ASSERT_EQ(s.positionSets.size(), 1u);
    EXPECT_EQ(s.positionSets[0].y, 0.0f); // only x and z count for this opcode

    // A late set for the map being left while the new one loads: dropped.
    f.route(PositionSet(0xF905, 77, 3, 1, 2, 3));
    EXPECT_EQ(s.positionSets.size(), 1u);
    EXPECT_EQ(s.serverMapId, 8);

    // Unusable coordinates: dropped.
    f.route(PositionSet(0x020B, 77, 8, 1, 2e7f, 3));
    EXPECT_EQ(s.positionSets.size(), 1u);

    // Another character: 0x020B moves it, other opcodes are queued.
    s.nearbyCharacters.characters[600] = {};
    f.route(PositionSet(0x020B, 600, 8, 5, 6, 7));
    EXPECT_EQ(s.nearbyCharacters.characters[600].z, 7.0f);
    f.route(PositionSet(0xFA0A, 600, 8, 5, 6, 7));
    EXPECT_EQ(s.positionSets.size(), 2u);
}

TEST(WorldRouting, LeaveRepliesEndTheWorker)
{
    WorldRoutingFixture f;
    EXPECT_EQ(f.route({0x010D, {}}), native::RouteOutcome::EndWorker);
    EXPECT_EQ(f.state->leaveReplyOpcode, 0x010D);
    EXPECT_FALSE(f.state->returnedSession);

    WorldRoutingFixture g;
    EXPECT_EQ(g.route({0x0107, {}}), native::RouteOutcome::EndWorker);
    EXPECT_EQ(g.state->leaveReplyOpcode, 0x0107);
    EXPECT_TRUE(g.state->returnedSession);
}

TEST(WorldRouting, RepliesAndEchoes)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    // A raid check is answered once, in the worker's next pass.
    f.route({0x0B1B, {1, 2, 3, 4, 9}});
    ASSERT_EQ(s.outgoingPackets.size(), 1u);
    EXPECT_EQ(s.outgoingPackets[0].payload, (std::vector<std::uint8_t>{1, 2, 3, 4, 9}));

    // Own sit/stand and emote echoes.
    std::vector<std::uint8_t> sit = WorldRoutingU32(77);
    sit.push_back(1);
    f.route({0x0506, sit});
    sit[4] = 120;
    f.route({0x0506, sit});
    sit[4] = 50;
    f.route({0x0506, sit});
    EXPECT_EQ(s.ownSitState, 1);
    EXPECT_EQ(s.ownSitRevision, 1u);
    EXPECT_EQ(s.ownMotion, 120);
    EXPECT_EQ(s.ownMotionRevision, 1u);

    // The GM listen message goes to the chat with the other GM lines.
    std::vector<std::uint8_t> listen(22, 0);
    std::memcpy(listen.data(), "Moder", 5);
    listen[21] = 5;
    listen.insert(listen.end(), {'h', 'e', 'l', 'l', 'o', 'x'});
    f.route({0xF502, listen});
    ASSERT_EQ(s.gmServerMessages.size(), 1u);
    EXPECT_EQ(s.gmServerMessages[0].rawText, "[Listen] Moder : hello");
    EXPECT_EQ(s.gmServerMessages[0].channel, 41u);
    EXPECT_EQ(s.gmServerMessages[0].messageNumber, 0u);
    s.gmServerMessages.clear();

    // Bag level first, then queued for the character values.
    f.route({0x0209, {3}});
    EXPECT_EQ(s.characterValuePackets.size(), 1u);
    // Own speed update.
    f.route({0x051C, {77, 0, 0, 0, 0, 9}});
    EXPECT_TRUE(s.ownSpeed.known);
    EXPECT_EQ(s.ownSpeed.level, 9);
    // Roster frames go to the session.
    f.route({0x0101, {}});
    EXPECT_EQ(f.session.calls, (std::vector<std::string>{"roster"}));
}

TEST(WorldRouting, QueuesWithReadersOutliveTheUnreadSweep)
{
    // The battlefield window reads the move results, the duel step the duel frames, the chat the
    // GM character reports and the travel window its replies; each may arrive between its reader
    // and the frame's sweep of the queues nobody reads: the sweep leaves them alone.
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    f.route({0xFE1C, {0}});
    f.route({0x2405, std::vector<std::uint8_t>(8, 1)});
    f.route({0xF901, std::vector<std::uint8_t>(35, 0)});
    // The dye window's answers.
    f.route({0xFE1A, {0, 0}});
    f.route({0x055E, {1}});
    // The travel window's destinations and a flight's segment.
    f.route({0xFE2C, {0}});
    f.route({0xFE2F, std::vector<std::uint8_t>(22, 1)});
    native::UnreadWorldQueues emptied;
    native::EmptyUnreadPeerQueues(s, emptied);
    EXPECT_EQ(s.travelMessages.size(), 2u);
    EXPECT_EQ(s.dyeReplyFlags.size(), 1u);
    EXPECT_EQ(s.dyeReplies.size(), 1u);
    EXPECT_EQ(s.battlefieldFlags, std::vector<std::uint8_t>{0});
    EXPECT_EQ(s.duelPackets.size(), 1u);
    EXPECT_EQ(s.gmQueryPackets.size(), 1u);
    EXPECT_EQ(emptied.social + emptied.server_features + emptied.gm, 0u);
}

TEST(WorldRouting, ServerFeatureFramesAcceptOnlyTheirForms)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    auto speedEntry = [](std::uint32_t key, std::uint16_t ms)
    {
        std::vector<std::uint8_t> p = WorldRoutingU32(key);
        for (std::uint32_t v : {1u, 2u})
        {
            std::vector<std::uint8_t> b = WorldRoutingU32(v);
            p.insert(p.end(), b.begin(), b.end());
        }
        p.push_back(static_cast<std::uint8_t>(ms));
        p.push_back(static_cast<std::uint8_t>(ms >> 8));
        return WorldPacket{0xFE05, p};
    };
    for (std::uint32_t key = 1; key <= 64; ++key)
        f.route(speedEntry(key, static_cast<std::uint16_t>(key == 10 ? 5 : 1000 + key)));
    EXPECT_EQ(s.pendingAmounts.count, 64u);
    f.route(speedEntry(100, 2000)); // evicts key 10, the shortest
    EXPECT_EQ(s.pendingAmounts.count, 64u);
    bool has10 = false, has100 = false;
    for (std::size_t i = 0; i < s.pendingAmounts.count; ++i)
    {
        has10 = has10 || s.pendingAmounts.entries[i].key == 10;
        has100 = has100 || s.pendingAmounts.entries[i].key == 100;
    }
    EXPECT_FALSE(has10);
    EXPECT_TRUE(has100);
    f.route(speedEntry(5, 0)); // 0 ms: not accepted
    f.route({0xFE06, WorldRoutingU32(100)});
    EXPECT_EQ(s.pendingAmounts.count, 63u);

    // The tick counts them down: an entry lives half a second past its end.
    native::PendingAmountList list;
    list.add({1, 7, 4000000000u, 0.25f});
    list.add({2, 7, 500000000u, 1.0f});
    list.add({3, 8, 30, 1.0f});
    EXPECT_EQ(list.sumFor(7), 0xFFFFFFFFu);
    list.step(0.5f);
    EXPECT_EQ(list.count, 3u);
    list.step(std::numeric_limits<float>::quiet_NaN());
    list.step(0.25f); // the first reaches exactly -0.5
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.sumFor(7), 500000000u);
    EXPECT_EQ(native::CapToMissing(90, 100, list.sumFor(8)), 10u);
    EXPECT_EQ(native::CapToMissing(0, 100, 30), 0u);
    EXPECT_EQ(native::CapToMissing(100, 100, 30), 0u);

    // Companion messages go through their readers: malformed ones are dropped, and each list
    // keeps its bound without ending the session.
    const std::vector<std::uint8_t> result = {3, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};
    f.route({0xFE41, {1}});
    EXPECT_TRUE(s.companionResults.empty());
    for (int i = 0; i < 70; ++i)
        f.route({0xFE41, result});
    ASSERT_EQ(s.companionResults.size(), 64u);
    EXPECT_EQ(s.companionResults[0].restTotal, 20u);
    f.route({0xFE43, {1, 0, 0, 0, 100, 0, 0, 0, 1, 9, 0, 0, 0}});
    f.route({0xFE43, {1, 0, 0, 0, 100, 0, 0, 0, 2, 9, 0, 0, 0}}); // says two ids, holds one
    ASSERT_EQ(s.companionMarks.size(), 1u);
    EXPECT_EQ(s.companionMarks[0].ids, std::vector<std::uint32_t>{9});
    f.route({0xFE45, {5, 0, 0, 0, 0}});
    f.route({0xFE45, {0, 0, 0, 0, 0}});
    EXPECT_EQ(s.companionFetches.size(), 1u);
    f.route({0xFE42, std::vector<std::uint8_t>(27, 0)}); // report 0 and ability 0
    // An answer naming a companion names the own character's; one naming none keeps it.
    f.route({0xFE41, {0, 0xA2, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    f.route({0xFE41, result});
    EXPECT_EQ(s.ownCompanionKind, 4002);
    // The feature announcement (form 255) carries the mask; another form leaves it alone.
    f.route({0xFE12, {255, 0x40, 0x04, 0, 0, 0, 0}});
    f.route({0xFE12, {255, 0xFF, 0xFF}}); // short of its form
    EXPECT_TRUE(s.serverFeaturesKnown);
    EXPECT_EQ(s.serverFeatureMask, 0x0440);
    f.route({0xFE44, std::vector<std::uint8_t>(22, 0)}); // id 0
    EXPECT_TRUE(s.companionFlights.empty());
    EXPECT_TRUE(s.companionAppraisals.empty());

    f.route({0xFE1B, {2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}});
    EXPECT_EQ(s.battlefieldEntries.size(), 2u);
    f.route({0xFE1B, {2, 1, 1}}); // wrong length: ignored
    EXPECT_EQ(s.battlefieldEntries.size(), 2u);
    f.route({0xFE61, {6, 1}}); // level above 5
    f.route({0xFE61, {5, 1}});
    ASSERT_EQ(s.speedModeReplies.size(), 1u);
    // Another character's fast speed becomes the least it steps at; the mode's end takes it away.
    const auto fastSpeed = [](std::uint32_t id, std::uint8_t on, float speed)
    {
        std::vector<std::uint8_t> p = WorldRoutingU32(id);
        p.push_back(on);
        p.resize(9);
        std::memcpy(p.data() + 5, &speed, 4);
        p.push_back(0);
        return WorldPacket{0xFE62, p};
    };
    s.nearbyCharacters.characters[700].id = 700;
    f.route(fastSpeed(700, 1, 12.0f));
    EXPECT_EQ(s.nearbyCharacters.characters[700].minimumSpeed, 12.0f);
    f.route(fastSpeed(700, 1, 7.0f)); // not above 7: dropped
    EXPECT_EQ(s.nearbyCharacters.characters[700].minimumSpeed, 12.0f);
    f.route(fastSpeed(700, 0, 0.0f));
    EXPECT_EQ(s.nearbyCharacters.characters[700].minimumSpeed, 0.0f);
    f.route({0xFE2D, {7}});
    ASSERT_EQ(s.travelMessages.size(), 1u);
    EXPECT_EQ(s.travelMessages[0], (std::vector<std::uint8_t>{1, 7}));
    f.route({0xFE27, {1, 0, 0}}); // not exactly 4 bytes
    EXPECT_FALSE(s.claimValue);

    f.route({0xFE04, {3, 3, 0, 5, 0, 1, 0, 5, 0}}); // duplicates collapse
    EXPECT_EQ(s.cosmeticSet, (std::set<std::uint16_t>{1, 5}));
    EXPECT_EQ(s.cosmeticKind, 3);
    f.route({0xFE04, {4, 3, 0, 5, 0}}); // fewer ids than counted
    EXPECT_EQ(s.cosmeticKind, 3);
    f.route({0xFE09, {2, 0, 1, 7, 9, 0}}); // the second entry names no inventory slot
    EXPECT_TRUE(s.locksKnown);
    EXPECT_TRUE(s.inventoryMarks.locked[1 * 24 + 7]);
    EXPECT_EQ(std::count(s.inventoryMarks.locked.begin(), s.inventoryMarks.locked.end(), true), 1);
    f.route({0xFE0E, {1, 0, 1, 2, 4}}); // bits above 3: the list is ignored
    EXPECT_FALSE(s.marksKnown);
    f.route({0xFE0E, {1, 0, 1, 2, 3}});
    EXPECT_EQ(native::InventorySlotMarks(s.inventoryMarks, native::MakeInventoryAddress(1, 2)), 3);
    f.route({0xFE08, {0, 1, 7, 0}});
    EXPECT_FALSE(s.inventoryMarks.locked[1 * 24 + 7]);
    ASSERT_FALSE(s.itemMarkNotices.empty());
    EXPECT_EQ(s.itemMarkNotices.back(), "Item unlocked.");
    f.route({0xFE12, {255, 0x41, 0, 0, 0, 0, 0}});
    EXPECT_TRUE(s.serverFeaturesKnown);
    EXPECT_EQ(s.serverFeatureMask, 0x41);
    f.route({0xFE12, {4, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(s.sellJunkResults.size(), 1u);
    f.route({0xFE52, {1, 0, 0, 0, 2, 0, 0, 0}});
    f.route({0xFE52, {1, 0, 0, 0, 2, 0, 0}});
    EXPECT_EQ(s.ascensionResults.size(), 1u);
    f.route({0x055B, std::vector<std::uint8_t>(6)});
    f.route({0x055B, std::vector<std::uint8_t>(7)});
    f.route({0x055C, std::vector<std::uint8_t>(270)});
    f.route({0x055D, {1, 2}});
    EXPECT_EQ(s.dyeReplies.size(), 2u);
}

} // namespace

namespace
{

WorldPacket WorldRoutingMonsterSpawn(std::uint32_t id)
{
    WorldPacket packet{0x0601, WorldRoutingU32(id)};
    packet.payload.resize(15, 0);
    return packet;
}

// The selection check and the click candidates see exactly the live entities of the entity
// table, with their instance serials: a monster that left or came back as a new instance no
// longer matches an old selection.
TEST(WorldRouting, MonsterViewFollowsTheEntityTable)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    f.route(WorldRoutingMonsterSpawn(501));
    f.route(WorldRoutingMonsterSpawn(502));
    ASSERT_EQ(s.nearbyMonsters.records.size(), 2u);
    const std::uint64_t serial = s.nearbyEntities.find(native::kEntityMonster, 501)->serial;
    const native::MonsterSelection selection{0, 501, serial};
    EXPECT_TRUE(s.nearbyMonsters.selectionStillValid(selection));
    s.nearbyMonsters.records[{0, 502}].marked = true;

    f.route({0x0602, WorldRoutingU32(501)});
    EXPECT_FALSE(s.nearbyMonsters.selectionStillValid(selection));
    f.route(WorldRoutingMonsterSpawn(501));
    EXPECT_FALSE(s.nearbyMonsters.selectionStillValid(selection)) << "a new instance under the same id";
    EXPECT_TRUE(s.nearbyMonsters.records.at({0, 502}).marked) << "a staying instance keeps its mark";
    EXPECT_EQ(s.nearbyMonsters.records.size(), s.nearbyEntities.entities.size());
}

} // namespace

namespace
{

TEST(WorldRouting, RelicFramesKeepTheRelicMapAndPortalState)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    s.serverMapId = 70;
    WorldPacket list{0x2101, {2}};
    for (std::uint8_t code : {std::uint8_t{1}, std::uint8_t{102}})
    {
        const std::vector<std::uint8_t> id = WorldRoutingU32(code);
        list.payload.insert(list.payload.end(), id.begin(), id.end());
        list.payload.push_back(code);
        list.payload.resize(list.payload.size() + 8, 0);
    }
    f.route(list);
    EXPECT_EQ(s.relics.size(), 2u);
    EXPECT_EQ(s.portalOpenType, 2);
    EXPECT_EQ(s.alertShown, 1) << "an opened portal shows the invasion alert";
    s.alertShown = 0;
    f.route({0x2102, {1, 0, 0, 0, 2}});
    EXPECT_EQ(s.relics.at(1).state, 2);
    EXPECT_EQ(s.alertShown, 1) << "the portal is still open";

    // Off the relic maps the same frames keep the relics but never open a portal.
    s.serverMapId = 1;
    s.alertShown = 0;
    f.route(list);
    EXPECT_EQ(s.relics.size(), 2u);
    EXPECT_EQ(s.portalOpenType, 0);
    EXPECT_EQ(s.alertShown, 0);
}

} // namespace

// Union party frames change the roster at once; their notices join the party's; named and union
// invitations are refused on the player's behalf when the options say so; relayed markers count
// only from the player's own group.
TEST(WorldRouting, RaidInvitationsAndMarkersOnTheWorker)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    f.social.userFlags[native::kRejectPartyUserFlag] = true;
    f.route({0x0B14, WorldRoutingU32(9)});
    std::vector<std::uint8_t> name(21, 0);
    std::memcpy(name.data(), "Brin", 4);
    f.route({0x0B09, name});
    ASSERT_EQ(s.outgoingPackets.size(), 2u);
    EXPECT_EQ(s.outgoingPackets[0].opcode, 0x0B15);
    EXPECT_EQ(s.outgoingPackets[0].payload, (std::vector<std::uint8_t>{1, 77, 0, 0, 0}));
    EXPECT_EQ(s.outgoingPackets[1].opcode, 0x0B03);
    EXPECT_TRUE(s.socialRequests.empty());
    f.social.userFlags[native::kRejectPartyUserFlag] = false;
    f.route({0x0B18, name});
    ASSERT_EQ(s.socialRequests.size(), 1u);
    EXPECT_TRUE(s.socialRequests[0].request.unionForm);
    EXPECT_EQ(s.socialRequests[0].request.name, std::optional<std::string>("Brin"));

    f.route({0x0B10, {1}});
    ASSERT_EQ(s.partyNotices.size(), 1u);
    EXPECT_EQ(s.partyNotices[0].messageId, 6520u);
    f.route({0x0B16, {}});
    EXPECT_EQ(s.raidWindowVisibility, (std::deque<bool>{false}));
    EXPECT_EQ(s.raidWindowVisibleText, std::optional<std::string>("FALSE"));

    const std::vector<std::uint8_t> clear{3, 0};
    std::vector<std::uint8_t> marker = WorldRoutingU32(500); // a stranger
    marker.insert(marker.end(), {2, 1, 0});
    s.mapMarkers.at(1, 0).active = true;
    f.route({0xFE71, marker});
    EXPECT_TRUE(s.mapMarkers.at(1, 0).active);
    marker[0] = 77; // the player's own relayed marker
    marker[1] = 0;
    f.route({0xFE71, marker});
    EXPECT_FALSE(s.mapMarkers.at(1, 0).active);
}

namespace
{

TEST(WorldRouting, StallFramesAreAppliedOnTheWorkerWithTheirSigns)
{
    // The own stall is set up and an item placed; a sale of all three at 1000 on the levy map
    // empties the cell, stamps the money and leaves notices 5357 and 412 (2850) for the chat.
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    s.serverMapId = 42;
    s.ownStallTitle = "Old title";
    native::InventoryItem& item = s.inventory.at(1, 4);
    item.type = 1;
    item.typeId = 2;
    item.count = 3;
    item.occupied = true;
    f.route({0x2301, {}});
    EXPECT_EQ(s.playerMarket.stallPhase, 2u);
    EXPECT_TRUE(s.ownStallTitle.empty());
    f.route({0x2305, {1, 4, 0, 0xE8, 0x03, 0, 0}});
    ASSERT_TRUE(s.playerMarket.stall[0].used);
    std::vector<std::uint8_t> sale{0, 0};
    const std::vector<std::uint8_t> money = WorldRoutingU32(12000);
    sale.insert(sale.end(), money.begin(), money.end());
    f.route({0x2308, sale});
    EXPECT_FALSE(s.inventory.at(1, 4).occupied);
    EXPECT_FALSE(s.playerMarket.stall[0].used);
    EXPECT_EQ(s.ownStatus.money, 12000u);
    ASSERT_EQ(s.marketNotices.size(), 2u);
    EXPECT_EQ(s.marketNotices[0].messageId, 5357u);
    EXPECT_EQ(s.marketNotices[1].messageId, 412u);
    EXPECT_EQ(s.marketNotices[1].number, 2850u);

    // A browse opens the window's trigger; the price-history record is read on arrival and one
    // of the wrong length is dropped; the own stall sign (0x0523) keeps its title.
    f.route({0x2309, {0, 0x29, 0x23, 0, 0}});
    EXPECT_TRUE(s.marketBrowseOpened);
    EXPECT_EQ(s.playerMarket.sellerId, 9001u);
    f.route({0xFE14, {1, 2, 15, 0, 0, 0, 0xB0, 0x04, 0, 0, 0x84, 0x03, 0, 0}});
    f.route({0xFE14, {1, 2, 15, 0, 0, 0, 0xB0, 0x04, 0, 0, 0x84, 0x03, 0}});
    ASSERT_EQ(s.priceHistoryEntries.size(), 1u);
    EXPECT_EQ(s.priceHistoryEntries[0].averagePrice, 1200u);
    std::vector<std::uint8_t> sign = WorldRoutingU32(77);
    sign.insert(sign.end(), {1, 5, 'W', 'a', 'r', 'e', 's', 0});
    f.route({0x0523, sign});
    EXPECT_TRUE(s.nearbyCharacters.ownMarketFlag);
    EXPECT_EQ(s.nearbyCharacters.ownMarketTitle, "Wares");
}

} // namespace

namespace
{

// The reward frames are parsed on arrival: a newer wheel replaces one not taken, spin answers
// and deliveries queue in arrival order.
TEST(WorldRouting, RewardFramesWaitInTheirSlots)
{
    WorldRoutingFixture f;
    native::WheelDefinition first, second;
    first.spins = 1;
    second.spins = 2;
    second.segments.push_back({1, 1, 1, 0});
    f.route(native::MakeWheelDefinitionFrame(first));
    f.route(native::MakeWheelDefinitionFrame(second));
    f.route({native::kOpcodeWheelDefinition, {9}}); // malformed: nothing changes
    f.route(native::MakeSpinResultFrame({5, 0, {}, 1}));
    f.route(native::MakeSpinResultFrame({6, 1, {}, 0}));
    f.route(native::MakeRewardDeliveryFrame({{{1, 2, 3, 0}}}));
    f.route({0xB101, {1, 4, 1, 2, 3}});
    f.route({0xB102, {4, 0, 0}});
    native::WorldState& s = *f.state;
    ASSERT_TRUE(s.rewardRecord);
    EXPECT_EQ(s.rewardRecord->spins, 2);
    ASSERT_EQ(s.rewardEntries.size(), 2u);
    EXPECT_EQ(s.rewardEntries[0].nonce, 5u);
    EXPECT_EQ(s.rewardEntries[1].nonce, 6u);
    EXPECT_EQ(s.rewardLists.size(), 1u);
    EXPECT_EQ(s.npcServicePackets.size(), 2u) << "the bank's frames go whole to the NPC services";
}

} // namespace

TEST(WorldRouting, WelcomeBackAndAscensionFramesFillTheirSlots)
{
    WorldRoutingFixture f;
    native::WorldState& s = *f.state;
    f.route({0xFE15, native::WelcomeBackPayload({5, 20, 1, true, 3, 7})});
    ASSERT_TRUE(s.welcomeBack);
    EXPECT_EQ(s.welcomeBack->rewardDay, 3);
    f.route({0xFE15, std::vector<std::uint8_t>(10)}); // another length empties the slot
    EXPECT_FALSE(s.welcomeBack);
    f.route({0xFE17, native::RewardClaimResultPayload({3, 0, 4})});
    f.route({0xFE17, std::vector<std::uint8_t>(6)});
    ASSERT_EQ(s.claimResults.size(), 1u);
    EXPECT_EQ(s.claimResults[0].nextRewardDay, 4);

    f.route({0xFE50, native::AscensionRecordPayload({true, 2, 9, 0, 25})});
    ASSERT_TRUE(s.ascensionRecord);
    std::vector<std::uint8_t> badMode = native::AscensionRecordPayload({false, 5, 1, 0, 0});
    badMode[0] = 2; // mode 2 drops the reply, the slot keeps the record
    f.route({0xFE50, badMode});
    EXPECT_TRUE(s.ascensionRecord->ultimate);
    EXPECT_EQ(s.ascensionRecord->level, 2);

    s.nearbyCharacters.characters[500].id = 500;
    f.route({0xFE54, native::ModeBadgePayload({77, 3, 5})});
    f.route({0xFE54, native::ModeBadgePayload({500, 1, 2})});
    f.route({0xFE54, native::ModeBadgePayload({999, 1, 2})}); // nobody known: dropped
    EXPECT_EQ(s.ownModeBadge, (native::ModeBadge{true, 3, 5}));
    EXPECT_EQ(s.nearbyCharacters.characters[500].modeBadge, (native::ModeBadge{true, 1, 2}));
    EXPECT_EQ(s.nearbyCharacters.characters.count(999), 0u);

    f.route({0xFE56, native::AscensionLevelsPayload({{500, 2}, {600, 4}})});
    EXPECT_EQ(s.ascensionLevels.size(), 2u);
    std::vector<std::uint8_t> shortList = native::AscensionLevelsPayload({{500, 2}, {600, 4}});
    shortList.pop_back(); // count 2 with 13 bytes: dropped, the table stays
    f.route({0xFE56, shortList});
    EXPECT_EQ(s.ascensionLevels.size(), 2u);
    f.route({0xFE56, {0, 0}});
    EXPECT_TRUE(s.ascensionLevels.empty());
}

// A kill report goes to the duel step, which tells the player, and still kills the own character.
TEST(WorldRouting, KillReportsReachTheDuelStepAndTheOwnCombat)
{
    WorldRoutingFixture f;
    f.route({0x0504, {77, 0, 0, 0, 3}});
    f.route({0x0504, {9, 0, 0, 0, 1, 77, 0, 0, 0}});
    ASSERT_EQ(f.state->duelPackets.size(), 2u);
    EXPECT_EQ(f.state->duelPackets[1].payload[0], 9);
    EXPECT_TRUE(f.state->ownCombat.dead);
}

// The own blow plays the swing of the weapon in the main hand of the mirrored inventory, which
// a weapon changed in the world changes; before the inventory the entry's record says which.
TEST(WorldRouting, TheOwnBlowPlaysTheSwingOfTheWeaponHeldNow)
{
    WorldRoutingFixture f;
    native::LocalCombatState& combat = f.state->ownCombat;
    const auto blow = [&]
    {
        f.route({0x0503, {0, 77, 0, 0, 0, 5, 0, 0, 0, 3, 0}});
        return combat.motion.motionId;
    };
    combat.weaponCategory = 1; // the entry's record: a sword
    EXPECT_EQ(blow(), native::BasicCombatAction(1));
    native::InventoryItem& hand = f.state->inventory.groups[0][native::kMainHandEquipmentIndex];
    f.state->inventory.initialized = f.state->inventory.known = true;
    hand.type = 2;
    hand.occupied = true;
    EXPECT_EQ(blow(), native::BasicCombatAction(2));
    hand.occupied = false;
    const std::uint64_t revision = combat.motion.revision;
    blow();
    EXPECT_EQ(combat.motion.revision, revision) << "bare hands swing nothing";
    EXPECT_EQ(combat.ownAttacks, 3u);
}

namespace
{

bool SameFrames(const std::deque<WorldPacket>& a, const std::deque<WorldPacket>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WorldPacket& x, const WorldPacket& y)
                      { return x.opcode == y.opcode && x.payload == y.payload; });
}

// Every frame queue a route can reach.
constexpr std::array kRoutedQueues{&native::WorldState::itemExpiryNotices, &native::WorldState::outgoingPackets,
                                   &native::WorldState::groundDropsAdded, &native::WorldState::dropPickups,
                                   &native::WorldState::partyLootNotices, &native::WorldState::dropNotices,
                                   &native::WorldState::itemUseReplies, &native::WorldState::rotationGivePackets,
                                   &native::WorldState::hudNoticePackets, &native::WorldState::npcServicePackets,
                                   &native::WorldState::personalMarketPackets, &native::WorldState::noticePromptPackets,
                                   &native::WorldState::hudHubPackets, &native::WorldState::auctionPackets,
                                   &native::WorldState::raraVivPackets, &native::WorldState::gmQueryPackets,
                                   &native::WorldState::characterStatePackets, &native::WorldState::attackResults,
                                   &native::WorldState::npcEvents, &native::WorldState::characterValuePackets,
                                   &native::WorldState::skillPackets, &native::WorldState::duelPackets,
                                   &native::WorldState::unionPartyPackets, &native::WorldState::itemMallPackets};

} // namespace

// A frame the worker gives up lands in the same queues, in the same order, as one routed by
// reference; its payload is either taken whole by a queue or left whole. Every opcode, with a
// payload that names the own character (the own paths) and one that names another, and full
// queues refusing frames at the same step on both sides.
TEST(WorldRouting, AFrameGivenUpLandsWhereACopiedOneDoes)
{
    WorldRoutingFixture byReference;
    WorldRoutingFixture byMove;
    // Three queues a few frames short of their bound.
    for (WorldRoutingFixture* f : {&byReference, &byMove})
    {
        native::testing::FillPastPeerBound(f->state->auctionPackets, 3);
        native::testing::FillPastPeerBound(f->state->attackResults, 2);
        native::testing::FillPastPeerBound(f->state->characterStatePackets, 4);
    }
    const std::size_t prefilled = byReference.state->auctionPackets.size() +
                                  byReference.state->attackResults.size() +
                                  byReference.state->characterStatePackets.size();
    std::size_t refusals = 0;
    for (std::uint32_t id : {77u, 5u})
    {
        for (std::uint32_t opcode = 0; opcode <= 0xFFFF; ++opcode)
        {
            WorldPacket frame{static_cast<std::uint16_t>(opcode), WorldRoutingU32(id)};
            for (std::uint8_t i = 0; i < 36; ++i)
                frame.payload.push_back(static_cast<std::uint8_t>(i * 7 + 1));
            std::string referenceFailure, moveFailure;
            try
            {
                byReference.route(frame);
            }
            catch (const std::exception& failure)
            {
                referenceFailure = failure.what();
            }
            WorldPacket given = frame;
            try
            {
                native::RouteWorldPacket(std::move(given), byMove.context);
            }
            catch (const std::exception& failure)
            {
                moveFailure = failure.what();
            }
            ASSERT_EQ(referenceFailure, moveFailure) << std::hex << opcode;
            refusals += referenceFailure.empty() ? 0 : 1;
            ASSERT_TRUE(given.payload.empty() || given.payload == frame.payload) << std::hex << opcode;
            ASSERT_EQ(given.opcode, frame.opcode);
        }
    }
    EXPECT_GT(refusals, 0u); // some queue filled up on the way
    const native::WorldState& a = *byReference.state;
    const native::WorldState& b = *byMove.state;
    std::size_t queued = 0;
    for (const auto queue : kRoutedQueues)
    {
        EXPECT_TRUE(SameFrames(a.*queue, b.*queue));
        queued += (a.*queue).size();
    }
    EXPECT_GT(queued, prefilled + 900);
}

namespace
{

// What routing leaves behind that a step of the application section could have changed: the
// queues' lengths and the counters and revisions of the tables it applies frames to.
std::vector<std::uint64_t> RoutedTraces(const native::WorldState& s, const native::WorldRoutingContext& c)
{
    std::vector<std::uint64_t> t;
    for (const auto queue : kRoutedQueues)
        t.push_back((s.*queue).size());
    for (std::size_t size :
         {s.chatMessages.size(), s.groundDropsRemoved.size(), s.levelChanges.size(), s.effectEvents.size(),
          s.blessingUpdates.size(), s.weatherChanges.size(), s.positionSets.size(), s.resurrectionRequests.size(),
          s.portalResults.size(), s.relicEvents.size(), s.invasionEvents.size(), s.teleportResults.size(),
          s.socialRequests.size(), s.marketNotices.size(), s.gmResults.size(), s.authorityUpdates.size(),
          s.gmServerMessages.size(), s.mountChanges.size(), s.partyNotices.size(), s.raidWindowVisibility.size(),
          s.raidNotices.size(), s.dyeReplies.size(), s.itemMarkNotices.size(), s.sellJunkResults.size(),
          s.priceHistoryEntries.size(), s.travelMessages.size(), s.claimResults.size(), s.ascensionResults.size(),
          s.rewardEntries.size(), s.rewardLists.size(), s.companionResults.size(), s.companionFlights.size(),
          s.speedModeReplies.size(), s.dyeReplyFlags.size(), s.battlefieldFlags.size(), s.cosmeticSet.size(),
          s.nearbyEntities.entities.size(), s.nearbyCharacters.characters.size(), s.nearbyMonsters.records.size(),
          s.party.members.size(), s.warehouse.notices.size()})
        t.push_back(size);
    const native::NearbyEntityTable& e = s.nearbyEntities;
    const native::NearbyPlayerTable& n = s.nearbyCharacters;
    for (std::uint64_t value :
         {e.spawns, e.removals, e.movements, e.ignored, e.hitPointReports, n.revision, n.added, n.removed,
          n.appearanceUpdates, n.movementUpdates, n.ignored, s.ownStatus.revision,
          std::uint64_t{s.ownStatus.money}, std::uint64_t{s.ownStatus.dead}, s.ownStatusUpdates,
          s.ownVitalSnapshots, s.ownUnsupportedVitalUpdates, std::uint64_t{s.ownVitalsKnown},
          std::uint64_t{s.ownCombat.dead}, s.ownCombat.deaths, s.ownCombat.ownAttacks, s.ownCombat.attacksOnSelf,
          s.ownCombat.motion.revision, s.inventory.revision, s.inventory.updates, std::uint64_t{s.inventory.bagLevel},
          s.warehouse.revision, s.warehouse.updates, s.raidRoster.changes, s.pendingAmounts.count,
          std::uint64_t{s.chatNoticeCount}, std::uint64_t{s.authorityLevel}, std::uint64_t{s.ownState},
          s.ownSitRevision, s.ownMotionRevision, std::uint64_t{s.serverMapId}, std::uint64_t{s.ownSpeed.level},
          std::uint64_t{s.leaveReplyOpcode}, std::uint64_t{s.portalOpenType}, std::uint64_t{s.serverClockKnown},
          std::uint64_t{c.debuffTarget}, std::uint64_t{s.combatReset.first}, std::uint64_t{s.combatReset.second}})
        t.push_back(value);
    return t;
}

} // namespace

// The opcode table spares a frame only the stages and steps that would do nothing with it:
// every opcode, with payloads that name the own character, another one or nothing, leaves
// the same queues, tables and failures as the route in which every step tests the frame.
TEST(WorldRouting, TheOpcodeTableSkipsOnlyStepsThatWouldDoNothing)
{
    WorldRoutingFixture table;
    WorldRoutingFixture everyStep;
    std::vector<std::uint8_t> pattern;
    for (std::uint8_t i = 0; i < 36; ++i)
        pattern.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    std::vector<std::vector<std::uint8_t>> payloads{{}};
    for (std::uint32_t id : {77u, 5u})
    {
        payloads.push_back(WorldRoutingU32(id));
        payloads.back().insert(payloads.back().end(), pattern.begin(), pattern.end());
    }
    for (const std::vector<std::uint8_t>& payload : payloads)
    {
        for (std::uint32_t opcode = 0; opcode <= 0xFFFF; ++opcode)
        {
            const WorldPacket frame{static_cast<std::uint16_t>(opcode), payload};
            if (opcode == native::kOpcodeReturnToCharacterScreen || opcode == native::kOpcodeLeaveGame)
                continue; // they end the worker
            std::string tableFailure, everyStepFailure;
            try
            {
                native::RouteWorldPacket(WorldPacket(frame), table.context);
            }
            catch (const std::exception& failure)
            {
                tableFailure = failure.what();
            }
            try
            {
                native::RouteWorldPacketThroughEveryStep(frame, everyStep.context);
            }
            catch (const std::exception& failure)
            {
                everyStepFailure = failure.what();
            }
            ASSERT_EQ(tableFailure, everyStepFailure) << std::hex << opcode;
            const std::vector<std::uint64_t> left = RoutedTraces(*table.state, table.context);
            const std::vector<std::uint64_t> right = RoutedTraces(*everyStep.state, everyStep.context);
            ASSERT_EQ(left, right) << "opcode " << std::hex << opcode << std::dec << ", payload of " << payload.size()
                                   << ", first differing trace "
                                   << std::mismatch(left.begin(), left.end(), right.begin()).first - left.begin();
        }
    }
    EXPECT_EQ(table.session.calls, everyStep.session.calls);
    EXPECT_GT(table.state->nearbyEntities.spawns, 0u);
    EXPECT_GT(table.state->ownStatus.revision, 0u);
    for (const auto queue : {&native::WorldState::hudHubPackets, &native::WorldState::characterStatePackets,
                             &native::WorldState::attackResults, &native::WorldState::skillPackets})
    {
        EXPECT_TRUE(SameFrames((*table.state).*queue, (*everyStep.state).*queue));
        EXPECT_FALSE(((*table.state).*queue).empty()) << "a queue the walk should reach";
    }
}
