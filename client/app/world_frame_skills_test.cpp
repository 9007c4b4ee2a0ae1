// The own skills in the world frame on a test clock: a quick-slot key asks for its skill through
// the send gate (at most one request a second unless 0x0527 opened it), and the realm's answers
// start the cooldown or tell the failure.

#include "client/app/world_frame.h"
#include "client/data/tables/skill_tables.h"
#include "client/features/items/item_use.h"
#include "client/foundation/run_report.h"
#include "client/net/world_packets.h"
#include "client/world/navigation_test_support.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace native
{
namespace
{

struct SkillFrameFixture
{
    SkillFrameFixture() : state(MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{})), frame(position, yaw, report)
    {
        tables = std::make_shared<SkillTables>();
        tables->playerSkills.resize(2);
        for (std::uint16_t id = 1; id <= 2; ++id)
        {
            tables->playerSkills[id - 1].skillId = id;
            for (std::size_t l = 0; l < 15; ++l)
            {
                SkillLevel& level = tables->playerSkills[id - 1].levels[l];
                level.skillId = id;
                level.level = static_cast<std::uint8_t>(l + 1);
                level.word46 = 5; // a 5 s cooldown
            }
        }
        frame.skillTables = tables;
        frame.ownSkills.tables = tables.get();
        const std::vector<WorldPacket> entry = realm::SkillsEntryFrames();
        frame.ownSkills.enterWorld(ReadLearnedSkills(entry[0]));
        frame.quickSlots = QuickSlotTable::fromEntries(ReadQuickSlotEntries(entry[1]));
        frame.enter(clock);
    }
    // A digit key as the application hands it on: the bars' key step picks the cell, the frame
    // uses it.
    void press(char key)
    {
        QuickBarPlaces places{};
        places[0].shown = true;
        const std::uint8_t scan = static_cast<std::uint8_t>(key == '0' ? 11 : key - '1' + 2);
        if (const QuickSlotKeyResult used = HandleQuickSlotKey(frame.quickSlots, places, scan, {}, {}); used.use)
            frame.quickSlotPresses.push_back(static_cast<std::uint8_t>(used.use->cell));
        clock += 50'000'000;
        frame.step(*state, navigation, clock, 0.05f);
    }
    // Brin (9001) stands at 101,101 and the server announces a duel match around 100,100 with
    // Brin in it (0x2503).
    void announceDuelWithBrin()
    {
        std::lock_guard lock(state->mutex);
        NearbyPlayer& brin = state->nearbyCharacters.characters[9001];
        brin.id = 9001;
        brin.x = 101.0f;
        brin.z = 101.0f;
        brin.name = "Brin";
        std::vector<std::uint8_t> area(12, 0);
        const float centre = 100.0f;
        std::memcpy(area.data(), &centre, 4);
        std::memcpy(area.data() + 4, &centre, 4);
        area[8] = 0x29; // 9001
        area[9] = 0x23;
        state->duelPackets.push_back({0x2503, area});
    }
    std::vector<WorldPacket> sent()
    {
        std::lock_guard lock(state->mutex);
        std::vector<WorldPacket> out(state->outgoingPackets.begin(), state->outgoingPackets.end());
        state->outgoingPackets.clear();
        return out;
    }
    void arrive(const std::vector<WorldPacket>& frames)
    {
        {
            std::lock_guard lock(state->mutex);
            for (const WorldPacket& packet : frames)
                QueueSkillPacket(state->skillPackets, packet);
        }
        clock += 50'000'000;
        frame.step(*state, navigation, clock, 0.05f);
    }

    void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            clock += 50'000'000;
            frame.step(*state, navigation, clock, 0.05f);
        }
    }
    // Another character at (x, z) of the given side, chosen as the target.
    void character(std::uint32_t id, float x, float z, std::uint8_t faction)
    {
        {
            std::lock_guard lock(state->mutex);
            NearbyPlayer& player = state->nearbyCharacters.characters[id];
            player.id = id;
            player.x = x;
            player.z = z;
            player.faction = faction;
        }
        run(1);
        frame.targets.select(TargetKey{kTargetPlayer, id, 0});
    }
    // Every level of player skill `id` aims at target kind `target` with attack kind `attack`.
    void defineSkill(std::uint16_t id, std::uint8_t target, std::uint8_t attack)
    {
        if (tables->playerSkills.size() < id)
            tables->playerSkills.resize(id);
        SkillDefinition& d = tables->playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < 15; ++l)
        {
            d.levels[l].skillId = id;
            d.levels[l].level = static_cast<std::uint8_t>(l + 1);
            d.levels[l].hitType = target;
            d.levels[l].attackForm = attack;
        }
    }
    // Monster 7005 twelve units ahead and character 900 ten units aside, both in view.
    NearbyEntity& monsterAndCharacterInView()
    {
        std::lock_guard lock(state->mutex);
        NearbyEntity& monster = state->nearbyEntities.entities[{kEntityMonster, 7005}];
        monster.id = 7005;
        monster.spawnX = 100.0f;
        monster.spawnZ = 112.0f;
        NearbyPlayer& other = state->nearbyCharacters.characters[900];
        other.id = 900;
        other.x = 110.0f;
        other.z = 100.0f;
        return monster;
    }
    // The same, the monster at 100 of its 150 hit points.
    void woundedMonsterInView()
    {
        NearbyEntity& monster = monsterAndCharacterInView();
        std::lock_guard lock(state->mutex);
        monster.hitPointsKnown = true;
        monster.hitPoints = 100;
        monster.maximumHitPoints = 150;
    }
    std::uint32_t monsterHp()
    {
        std::lock_guard lock(state->mutex);
        return state->nearbyEntities.find(kEntityMonster, 7005)->hitPoints;
    }
    static std::size_t count(const std::vector<WorldPacket>& packets, std::uint16_t opcode)
    {
        return static_cast<std::size_t>(
            std::count_if(packets.begin(), packets.end(), [&](const WorldPacket& p) { return p.opcode == opcode; }));
    }

    std::shared_ptr<SkillTables> tables;
    std::shared_ptr<WorldState> state;
    RunReport report;
    Vec3 position{100.0f, 0.0f, 100.0f};
    const Navigation* navigation = nullptr; // none: the character moves on the plane
    float yaw = 0.0f;
    std::int64_t clock = 1'000'000'000;
    WorldFrame frame;
};

// A quick slot holding a bag item sends nothing itself: its address goes to the item use; a
// worn-equipment cell uses the item worn in slot 13 whatever slot it names.
TEST(WorldFrameSkills, QuickSlotWithAnItemHandsItsAddressToTheItemUse)
{
    SkillFrameFixture f;
    f.frame.quickSlots = QuickSlotTable::fromEntries({{0, 3, 1, 0}, {0, 4, 0, 13}, {0, 5, 0, 4}});
    f.sent();
    f.press('4');
    f.press('5');
    f.press('6');
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(f.frame.quickSlotItemUses, (std::vector<std::uint16_t>{MakeInventoryAddress(1, 0),
                                                                     MakeInventoryAddress(0, 13),
                                                                     MakeInventoryAddress(0, 13)}));
}

// Action cells hold the window's action index (action - 1): index 6 is motion 7, which goes out
// as 0x0506 with the action + 110; walk/run toggles wait for the receive worker, at most 64.
TEST(WorldFrameSkills, QuickSlotActionsQueueMotionsAndBoundTheWalkRunToggles)
{
    SkillFrameFixture f;
    f.frame.quickSlots = QuickSlotTable::fromEntries({{0, 5, kQuickSlotAction, 6}, {0, 6, kQuickSlotAction, 1}});
    f.sent();
    f.press('6');
    const std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0506);
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{117});
    for (int i = 0; i < 70; ++i)
        f.frame.RunBasicAction(*f.state, 2);
    f.press('7');
    std::lock_guard lock(f.state->mutex);
    EXPECT_EQ(f.state->walkRunTogglesPending, 64u);
}

// The own market: map 35 is the town of side 0 only; elsewhere the side's message (459 or 460)
// and sound 6; in a market town a standing character sits down first (0x0506 {1}).
TEST(WorldFrameSkills, OwnMarketActionSitsInMarketTownsAndIsRefusedElsewhere)
{
    struct Case
    {
        std::uint16_t map;
        std::uint8_t faction;
        std::optional<std::uint32_t> message;
    };
    const Case cases[] = {{35, 0, std::nullopt}, {35, 1, 460}, {36, 1, std::nullopt}, {42, 1, std::nullopt}, {7, 0, 459}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map * 10 + c.faction);
        SkillFrameFixture f;
        f.sent();
        f.frame.ownSkills.chatLines.clear();
        f.frame.ownSkills.failureSounds = 0;
        {
            std::lock_guard lock(f.state->mutex);
            f.state->serverMapId = c.map;
        }
        f.frame.ownFaction = c.faction;
        f.frame.RunBasicAction(*f.state, 16);
        const std::vector<WorldPacket> sent = f.sent();
        if (c.message)
        {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(f.frame.ownSkills.chatLines.size(), 1u);
            EXPECT_EQ(f.frame.ownSkills.chatLines[0].messageId, *c.message);
            EXPECT_EQ(f.frame.ownSkills.chatLines[0].kind, 31);
            EXPECT_EQ(f.frame.ownSkills.failureSounds, 1u);
        }
        else
        {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].opcode, 0x0506);
            EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{1});
            EXPECT_TRUE(f.frame.ownSkills.chatLines.empty());
        }
    }
}

TEST(WorldFrameSkills, QuickSlotKeySendsThroughTheGateAndResultsSetTheCooldown)
{
    SkillFrameFixture f;
    f.press('1');
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0511);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 5, 0, 0, 0})); // slot 1 on the own character

    // Status 9: message 215 and the failure kept for the target bar; no cooldown starts.
    f.arrive(realm::SkillUseReply(5, 0x0511, 1, 5, false, false));
    ASSERT_FALSE(f.frame.ownSkills.chatLines.empty());
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().messageId, 215u);
    EXPECT_EQ(f.frame.ownSkills.recentFailure(static_cast<std::uint32_t>(f.clock / 1'000'000)), 9);
    EXPECT_EQ(f.frame.ownSkills.learnedInSlot(1)->remaining, 0u);

    // Within the second the gate holds the key back; 0x0527 opens it at once.
    f.press('1');
    EXPECT_TRUE(f.sent().empty());
    {
        std::lock_guard lock(f.state->mutex);
        f.state->combatReset = {1, 0};
    }
    f.press('1');
    ASSERT_EQ(f.sent().size(), 1u);

    // The cast and a good result start the 5 s cooldown: the key asks nothing until it ran.
    f.arrive(realm::SkillUseReply(5, 0x0511, 1, 5, true, false));
    EXPECT_EQ(f.frame.ownSkills.learnedInSlot(1)->remaining, 5000u);
    f.clock += 2'000'000'000;
    f.press('1');
    EXPECT_TRUE(f.sent().empty());
    f.clock += 3'000'000'000;
    f.press('1');
    EXPECT_EQ(f.sent().size(), 1u);
    // Key 3 holds Demo Strike (slot 0); key 4 an empty cell.
    f.clock += 2'000'000'000;
    f.press('4');
    EXPECT_TRUE(f.sent().empty());
    f.press('3');
    ASSERT_EQ(f.sent().size(), 1u);
}

// The revolver fires its current cell: a ready skill goes out and the revolver turns only when
// the answer (status 0..4) names it; a skill still cooling down posts 215 and turns at once; a
// basic action runs and turns; a held character fires nothing.
TEST(WorldFrameSkills, RevolverFiresAndTurnsOnTheAnswerOrTheCooldown)
{
    SkillFrameFixture f;
    f.frame.quickSlots.setRevolver(0, 0, kQuickSlotSkill, 2);
    f.frame.quickSlots.setRevolver(0, 1, kQuickSlotSkill, 2);
    f.frame.quickSlots.setRevolver(0, 2, kQuickSlotAction, 5);
    const auto now = [&] { return static_cast<std::uint32_t>(f.clock / 1'000'000); };

    f.frame.useRevolverSkill(*f.state, now());
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0511);
    EXPECT_EQ(f.frame.skillBars.revolver.current, 0);
    EXPECT_EQ(f.frame.ownSkills.pendingRevolverSkill, 2);
    // Another character's result for the same skill does not turn it; the own one does.
    f.arrive(realm::SkillUseReply(77, 0x0511, 1, 5, false, false));
    EXPECT_EQ(f.frame.skillBars.revolver.current, 0);
    f.arrive(realm::SkillUseReply(5, 0x0511, 1, 5, true, false));
    EXPECT_EQ(f.frame.skillBars.revolver.current, 1);
    EXPECT_EQ(f.frame.ownSkills.pendingRevolverSkill, 0);

    // The guard now cools down: 215, and on to the basic action, which turns back to the first.
    const std::size_t lines = f.frame.ownSkills.chatLines.size();
    f.frame.useRevolverSkill(*f.state, now());
    EXPECT_TRUE(f.sent().empty());
    ASSERT_GT(f.frame.ownSkills.chatLines.size(), lines);
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().messageId, 215u);
    EXPECT_EQ(f.frame.skillBars.revolver.current, 2);
    f.frame.useRevolverSkill(*f.state, now());
    EXPECT_EQ(f.frame.skillBars.revolver.current, 0);

    f.frame.ownSkills.movementLock.held = 1;
    f.frame.useRevolverSkill(*f.state, now());
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().messageId, 487u);
    EXPECT_EQ(f.frame.skillBars.revolver.current, 0);

    // The cooling guard again: while an item's cast locks the character, or while it sits,
    // nothing fires and the revolver stays; free again it tells the cooldown and turns.
    f.frame.ownSkills.movementLock.held = 0;
    bool itemCast = true;
    f.frame.itemCastRunning = [&] { return itemCast; };
    const std::size_t before = f.frame.ownSkills.chatLines.size();
    f.frame.useRevolverSkill(*f.state, now());
    itemCast = false;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownSitState = 1;
    }
    f.frame.useRevolverSkill(*f.state, now());
    EXPECT_EQ(f.frame.ownSkills.chatLines.size(), before);
    EXPECT_EQ(f.frame.skillBars.revolver.current, 0);
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownSitState = 0;
    }
    f.frame.useRevolverSkill(*f.state, now());
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().messageId, 215u);
    EXPECT_EQ(f.frame.skillBars.revolver.current, 1);
}

// The ready Demo Guard leaves its effect on the bar; a right click on it asks the server to end
// it, at most once a second.
TEST(WorldFrameSkills, GuardEffectShowsOnTheBarAndARightClickAsksItsEndOnce)
{
    SkillFrameFixture f;
    for (SkillLevel& level : const_cast<SkillTables*>(f.frame.ownSkills.tables)->playerSkills[1].levels)
    {
        level.hitType = 2;
        level.effectKind = 94;
        level.word51 = 30;
    }
    f.press('1');
    f.sent();
    f.arrive(realm::SkillUseReply(5, 0x0511, 1, 5, true, false));
    const std::uint32_t nowMs = static_cast<std::uint32_t>(f.clock / 1'000'000);
    const EffectBarView bar = BuildEffectBarView(f.frame.ownSkills, nowMs, 0, EffectBarOrigin(1280));
    ASSERT_EQ(bar.icons.size(), 1u);
    EXPECT_EQ(bar.icons[0].skillId, 2);
    EXPECT_EQ(bar.icons[0].duration, 30000u);

    const std::optional<std::uint32_t> key =
        EffectBarCancelKey(f.frame.ownSkills, nowMs, bar.icons[0].x + 10, bar.icons[0].y + 10, EffectBarOrigin(1280));
    ASSERT_EQ(key, realm::kGuardEffectKey);
    // The key's request closed the shared gate: the first second holds the click back too.
    EXPECT_FALSE(f.frame.cancelOwnEffect(*f.state, *key, nowMs));
    EXPECT_TRUE(f.frame.cancelOwnEffect(*f.state, *key, nowMs + 1100));
    EXPECT_FALSE(f.frame.cancelOwnEffect(*f.state, *key, nowMs + 1600));
    const std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0511);
    EXPECT_EQ(sent[0].payload, BuildSkillSlotRequest(0x0511, 255, realm::kGuardEffectKey).payload);
}

// A click on a skill's icon in the skill window and a click on a cell of another bar's page go
// the way of the keys: through the send gate, from the learned skill's slot.
TEST(WorldFrameSkills, SkillWindowClickAndOtherPagesUseTheSameGate)
{
    SkillFrameFixture f;
    const auto nowMs = [&] { return static_cast<std::uint32_t>(f.clock / 1'000'000); };
    f.frame.useSkill(*f.state, 2, nowMs());
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0511);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 5, 0, 0, 0}));
    f.frame.useSkill(*f.state, 1, nowMs());
    EXPECT_TRUE(f.sent().empty()) << "the gate holds a second request within the second";
    f.frame.useSkill(*f.state, 7, nowMs() + 2000);
    EXPECT_TRUE(f.sent().empty()) << "a skill not learned asks nothing";

    f.frame.quickSlots.setCell(3, 4, kQuickSlotSkill, 1);
    f.frame.useQuickSlot(*f.state, 3, 4, nowMs() + 2000);
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], 0) << "Demo Strike's slot";
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// An agreed duel: the marker at its centre with the music faded, the countdown told once for
// each second from 5 to 0, the duel music asked for while it runs, sound 108 when the fight
// begins at 0; the result ends it with sound 109, the music faded and the marker cleared.
TEST(WorldFrameSkills, AnAgreedDuelIsShownAndHeardUntilItsResult)
{
    SkillFrameFixture f;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->duelChallenge.setPartner(5, 5, 9001, "Aria", "Brin");
        f.state->duelChallenge.start(110.0f, 90.0f);
    }
    const auto step = [&]
    {
        f.clock += 50'000'000;
        f.frame.step(*f.state, nullptr, f.clock, 0.05f);
        WorldFrame::PvpPresentation asked;
        std::swap(asked, f.frame.pvp);
        return asked;
    };
    WorldFrame::PvpPresentation first = step();
    ASSERT_TRUE(first.marker);
    EXPECT_EQ(*first.marker, (std::array<float, 2>{110.0f, 90.0f}));
    EXPECT_FALSE(first.guildMarker);
    EXPECT_TRUE(first.fadeMusic);
    EXPECT_FALSE(first.playMusic);
    std::vector<std::string> counted;
    std::vector<std::int32_t> sounds;
    bool musicEveryFrame = true;
    for (int i = 0; i < 140; ++i)
    {
        const WorldFrame::PvpPresentation asked = step();
        musicEveryFrame = musicEveryFrame && asked.playMusic && !asked.marker;
        sounds.insert(sounds.end(), asked.uiSounds.begin(), asked.uiSounds.end());
    }
    EXPECT_TRUE(musicEveryFrame);
    // The count reaching 0 begins the fight.
    EXPECT_EQ(sounds, std::vector<std::int32_t>{108});
    for (const SkillChatLine& line : f.frame.ownSkills.chatLines)
        if (line.messageId == 5308)
            counted.push_back(line.substitutions.at(0).second);
    EXPECT_EQ(counted, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(std::count_if(f.frame.ownSkills.chatLines.begin(), f.frame.ownSkills.chatLines.end(),
                            [](const SkillChatLine& line) { return line.messageId == 5311; }),
              1)
        << "the fight's beginning is told once";

    {
        std::lock_guard lock(f.state->mutex);
        f.state->duelPackets.push_back({0x2406, {0, 5, 0, 0, 0}});
    }
    const WorldFrame::PvpPresentation ended = step();
    EXPECT_EQ(ended.uiSounds, std::vector<std::int32_t>{109});
    EXPECT_TRUE(ended.fadeMusic);
    EXPECT_TRUE(ended.clearMarker);
    EXPECT_TRUE(f.frame.duelEffectsEnded) << "the effects bound to the duel end with it";
    EXPECT_FALSE(step().playMusic);
}

// A duel match the server announces: its marker at the point of 0x2503. A notice that another
// character is out (0x2506, type 2) takes that character out of the match's area; one that the
// player is beaten ends the match, its music faded and its marker gone, and the character bows
// out (0x0506, motion 123).
TEST(WorldFrameSkills, ADuelMatchsNoticesTakeCharactersOutAndEndIt)
{
    SkillFrameFixture f;
    const std::uint32_t own = f.state->ownCharacterId;
    const auto notice = [](std::uint8_t type, std::uint32_t id)
    {
        return WorldPacket{0x2506,
                           {type, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                            static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)}};
    };
    f.announceDuelWithBrin();
    f.frame.pvp = {};
    f.run(1);
    ASSERT_TRUE(f.frame.pvp.marker);
    EXPECT_TRUE(f.frame.pvp.guildMarker);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_TRUE(f.state->duelState.markedInArea(9001));
        f.state->duelPackets.push_back(notice(2, 9001));
    }
    f.run(1);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_FALSE(f.state->duelState.markedInArea(9001));
        f.state->duelPackets.push_back(notice(2, own));
    }
    f.sent();
    f.frame.pvp = {};
    f.frame.fightEnded = false;
    f.run(1);
    EXPECT_TRUE(f.frame.pvp.fadeMusic);
    EXPECT_TRUE(f.frame.pvp.clearMarker);
    EXPECT_FALSE(f.frame.pvp.marker);
    EXPECT_FALSE(f.frame.fightEnded) << "the match's end leaves the effects to the kill report";
    const std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(f.count(sent, 0x0506), 1u);
    const auto bow =
        std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0506; });
    EXPECT_EQ(bow->payload, std::vector<std::uint8_t>{123});
}

// A duel's kill is told as 0x2405 said before it: mode 2 names the opponent (5310), ends the duel
// with its sound and the effects bound to it, and the effects that do not outlast a fight. The
// mode is read once: the next kill tells nothing of the duel, and a kill of the player still
// ends the effects that do not outlast it.
TEST(WorldFrameSkills, ADuelKillIsToldOnceTheWayTheServerSaid)
{
    SkillFrameFixture f;
    const std::uint32_t own = f.state->ownCharacterId;
    const auto report = [](std::uint32_t actor, std::uint8_t kind, std::uint32_t other)
    {
        return WorldPacket{0x0504,
                           {static_cast<std::uint8_t>(actor), static_cast<std::uint8_t>(actor >> 8), 0, 0,
                            kind, static_cast<std::uint8_t>(other), static_cast<std::uint8_t>(other >> 8), 0,
                            0}};
    };
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownName = "Aria";
        NearbyPlayer& brin = f.state->nearbyCharacters.characters[9001];
        brin.id = 9001;
        brin.name = "Brin";
        f.state->duelChallenge.setPartner(own, own, 9001, "Aria", "Brin");
        f.state->duelChallenge.start(110.0f, 90.0f);
        f.state->duelChallenge.state = 3;
        f.state->duelPackets.push_back({0x2405, {2}});
        f.state->duelPackets.push_back(report(own, 1, 9001));
    }
    const auto duelLines = [&]
    {
        std::vector<SkillChatLine> lines;
        for (const SkillChatLine& line : f.frame.ownSkills.chatLines)
            if (line.messageId == 5310 || line.messageId == 5312)
                lines.push_back(line);
        return lines;
    };
    f.frame.ownSkills.chatLines.clear();
    f.frame.pvp = {};
    f.run(1);
    using Subs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(duelLines(), (std::vector<SkillChatLine>{{5310, 22, Subs{{"<p>", "Brin"}}}}));
    EXPECT_EQ(f.frame.pvp.uiSounds, std::vector<std::int32_t>{109});
    EXPECT_TRUE(f.frame.duelEffectsEnded);
    EXPECT_TRUE(f.frame.fightEnded);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->duelChallenge.state, 0u);
        f.state->duelPackets.push_back(report(9001, 1, own));
    }
    f.frame.ownSkills.chatLines.clear();
    f.frame.duelEffectsEnded = f.frame.fightEnded = false;
    f.run(1);
    EXPECT_TRUE(duelLines().empty());
    EXPECT_FALSE(f.frame.duelEffectsEnded);
    {
        std::lock_guard lock(f.state->mutex);
        f.state->duelPackets.push_back(report(own, 1, 9001));
    }
    f.run(1);
    EXPECT_TRUE(f.frame.fightEnded) << "a kill report about the player";
}

// A duel match announced by the server: the frame it starts fades the music, and the duel music
// is asked for through its countdown, not only once the fight begins. A notice that a character
// fell (type 3) is told with the next kill report, not with the next frame.
TEST(WorldFrameSkills, ADuelMatchCountsDownWithItsMusicAndTellsAFallWithTheKill)
{
    SkillFrameFixture f;
    const std::uint32_t own = f.state->ownCharacterId;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownName = "Aria";
    }
    f.announceDuelWithBrin();
    f.frame.pvp = {};
    f.run(1);
    EXPECT_TRUE(f.frame.pvp.fadeMusic) << "the match's start fades the music";
    EXPECT_FALSE(f.frame.pvp.playMusic);
    f.frame.pvp = {};
    f.run(1);
    EXPECT_TRUE(f.frame.pvp.playMusic) << "the countdown has its music";

    const auto withId = [](std::uint16_t opcode, std::vector<std::uint8_t> head, std::uint32_t id,
                           std::vector<std::uint8_t> tail)
    {
        for (int i = 0; i < 4; ++i)
            head.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        head.insert(head.end(), tail.begin(), tail.end());
        return WorldPacket{opcode, head};
    };
    const auto fallLines = [&]
    {
        return std::count_if(f.frame.ownSkills.chatLines.begin(), f.frame.ownSkills.chatLines.end(),
                             [](const SkillChatLine& line) { return line.messageId == 5338; });
    };
    {
        std::lock_guard lock(f.state->mutex);
        f.state->duelPackets.push_back(withId(0x2506, {3}, 9001, {}));
    }
    f.frame.ownSkills.chatLines.clear();
    f.run(3);
    EXPECT_EQ(fallLines(), 0) << "the fall waits for its kill report";
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_TRUE(f.state->duelState.markedInArea(9001));
        f.state->duelPackets.push_back(withId(0x0504, {}, own, {1, 0x29, 0x23, 0, 0}));
    }
    f.run(1);
    EXPECT_EQ(fallLines(), 1);
    std::lock_guard lock(f.state->mutex);
    EXPECT_FALSE(f.state->duelState.markedInArea(9001)) << "the fallen character leaves the match";
}

// The answer to a duel ends it for every type but 255, also for the types that tell no line: its
// sound, and the effects bound to it.
TEST(WorldFrameSkills, EveryDuelAnswerButTwoFiftyFiveEndsTheDuel)
{
    for (const std::uint8_t type : {std::uint8_t{4}, std::uint8_t{7}, std::uint8_t{254}, std::uint8_t{255}})
    {
        SkillFrameFixture f;
        {
            std::lock_guard lock(f.state->mutex);
            f.state->duelChallenge.setPartner(5, 5, 9001, "Aria", "Brin");
            f.state->duelChallenge.start(110.0f, 90.0f);
            f.state->duelChallenge.state = 3;
            f.state->duelPackets.push_back({0x2406, {type, 5, 0, 0, 0}});
        }
        f.frame.pvp = {};
        f.run(1);
        const bool ends = type != 255;
        EXPECT_EQ(f.frame.pvp.uiSounds, ends ? std::vector<std::int32_t>{109} : std::vector<std::int32_t>{})
            << "type " << int{type};
        EXPECT_EQ(f.frame.duelEffectsEnded, ends) << "type " << int{type};
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->duelChallenge.state == 0, ends) << "type " << int{type};
    }
}

// Kill reports become lines on channel 17 only when the player or a party member took part:
// the player's own kill of a stranger (9), a stranger's kill of the player (8), a member's kill
// of a monster in the target list (10); strangers among themselves and unknown actors say nothing.
TEST(WorldFrameSkills, KillReportsTellThePlayerAboutItselfAndItsParty)
{
    SkillFrameFixture f;
    const auto named = [&](std::uint32_t id, const char* name)
    {
        NearbyPlayer& player = f.state->nearbyCharacters.characters[id];
        player.id = id;
        player.x = 101.0f;
        player.z = 101.0f;
        player.name = name;
    };
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownName = "Aria";
        named(9001, "Brin");
        named(9002, "Cael");
        named(9003, "Dara");
        PartyMember member;
        member.id = 9002;
        member.name = "Cael";
        f.state->party.inParty = true;
        f.state->party.members.push_back(member);
    }
    TargetCandidate slime;
    slime.kind = kTargetMonster;
    slime.id = 400;
    slime.name = u"Slime";
    f.frame.targets.candidates.push_back(slime);
    const auto report = [](std::uint32_t actor, std::uint8_t kind, std::uint32_t other)
    {
        return WorldPacket{0x0504,
                           {static_cast<std::uint8_t>(actor), static_cast<std::uint8_t>(actor >> 8), 0, 0, kind,
                            static_cast<std::uint8_t>(other), static_cast<std::uint8_t>(other >> 8), 0, 0}};
    };
    {
        std::lock_guard lock(f.state->mutex);
        f.state->duelPackets.push_back(report(5, 1, 9001));    // the player and a stranger
        f.state->duelPackets.push_back(report(9001, 1, 5));    // a stranger and the player
        f.state->duelPackets.push_back(report(9002, 2, 400));  // a member and the slime
        f.state->duelPackets.push_back(report(9001, 1, 9003)); // two strangers
        f.state->duelPackets.push_back(report(9999, 3, 0));    // nobody known
    }
    f.frame.ownSkills.chatLines.clear();
    f.run(1);
    std::vector<SkillChatLine> kills;
    for (const SkillChatLine& line : f.frame.ownSkills.chatLines)
        if (line.kind == 17)
            kills.push_back(line);
    using Subs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(kills, (std::vector<SkillChatLine>{{9, 17, Subs{{"<p>", ""}, {"<t>", "Brin"}}},
                                                 {8, 17, Subs{{"<p>", ""}, {"<t>", "Brin"}}},
                                                 {10, 17, Subs{{"<p>", "Cael"}, {"<t>", "Slime"}}}}));
}

// The basic attack lets go of a chosen character of the own side (no duel between them) and
// looks for the next target; a character of the other side stays chosen and is walked to.
TEST(WorldFrameSkills, TheBasicAttackLetsGoOfACharacterItMayNotAttack)
{
    SkillFrameFixture f;
    f.frame.ownFaction = 0;
    f.character(9003, 100.0f, 106.0f, 0);
    f.frame.RunBasicAction(*f.state, 5);
    EXPECT_FALSE(f.frame.targets.current); // nothing else in view to choose
    EXPECT_FALSE(f.frame.pendingTarget.valid);

    f.character(9002, 100.0f, 106.0f, 1);
    f.frame.RunBasicAction(*f.state, 5);
    ASSERT_TRUE(f.frame.targets.current);
    EXPECT_EQ(f.frame.targets.current->id, 9002u);
    EXPECT_TRUE(f.frame.pendingTarget.valid);
}

// Nothing is struck through a wall: with the straight way to the character closed the attack
// gives its target up with message 457 and sends nothing.
TEST(WorldFrameSkills, NoAttackOnACharacterGoesThroughAWall)
{
    for (const bool walled : {false, true})
    {
        const auto map = FlatTestNavigation(0.0f, 256,
                                            walled ? WallAcrossX(100.4f, 99.0f, 101.0f, -5.0f, 10.0f)
                                                   : std::vector<CollisionTriangle>{});
        SkillFrameFixture f;
        f.navigation = map.get();
        f.frame.ownFaction = 0;
        f.character(9002, 100.8f, 100.0f, 1);
        f.frame.RunBasicAction(*f.state, 5);
        ASSERT_TRUE(f.frame.pendingTarget.valid);
        f.run(3);
        EXPECT_EQ(f.count(f.sent(), 0x0502), walled ? 0u : 1u) << walled;
        EXPECT_EQ(f.frame.pendingTarget.valid, !walled) << walled;
        const bool told = std::any_of(f.frame.ownSkills.chatLines.begin(), f.frame.ownSkills.chatLines.end(),
                                      [](const SkillChatLine& line) { return line.messageId == 457; });
        EXPECT_EQ(told, walled);
    }
}

// An attack on another character is held until the character walked into reach; then one
// 0x0502 goes out and the character faces its target. A character of the own side is not
// attacked, and a restricted zone refuses the attack with message 316.
TEST(WorldFrameSkills, AnAttackOnACharacterWalksIntoReachThenSendsOnce)
{
    SkillFrameFixture f;
    f.frame.ownFaction = 0;
    f.character(9002, 100.0f, 106.0f, 1);
    f.frame.RunBasicAction(*f.state, 5);
    ASSERT_TRUE(f.frame.pendingTarget.valid);
    std::vector<WorldPacket> sent;
    for (int i = 0; i < 200 && f.count(sent, 0x0502) == 0; ++i)
    {
        f.run(1);
        const std::vector<WorldPacket> more = f.sent();
        sent.insert(sent.end(), more.begin(), more.end());
    }
    ASSERT_EQ(f.count(sent, 0x0502), 1u);
    const auto attack = std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0502; });
    EXPECT_EQ(attack->payload, (std::vector<std::uint8_t>{0x2A, 0x23, 0, 0}));
    EXPECT_NEAR(106.0f - f.position[2], 0.95f, 0.06f); // just inside the bare reach
    EXPECT_NEAR(f.yaw, 0.0f, 1e-4f);
    // Staying in reach sends no second request; the attack also closed the skills' gate.
    f.run(10);
    EXPECT_EQ(f.count(f.sent(), 0x0502), 0u);
    f.press('1');
    EXPECT_EQ(f.count(f.sent(), 0x0511), 0u);

    // A movement key gives the target up.
    f.frame.setKey(kKeyW, true);
    f.run(1);
    f.frame.setKey(kKeyW, false);
    EXPECT_FALSE(f.frame.pendingTarget.valid);

    // The own side: walked up to, never attacked.
    f.clock += 2'000'000'000;
    f.character(9003, f.position[0] + 0.5f, f.position[2], 0);
    f.frame.AttackCurrentTarget(*f.state);
    f.run(5);
    EXPECT_EQ(f.count(f.sent(), 0x0502), 0u);

    // Inside a restricted zone: message 316, the target is dropped.
    TacticsZone zone;
    zone.byte1 = 1;
    zone.corners = {{{0, 0, 0}, {200, 0, 0}, {200, 0, 200}, {0, 0, 200}}};
    zone.high = 10.0f;
    zone.mapId = 4;
    f.frame.skillZones = {zone};
    f.frame.mapId = 4;
    f.character(9002, f.position[0], f.position[2] + 0.5f, 1);
    f.frame.AttackCurrentTarget(*f.state);
    f.run(1);
    EXPECT_EQ(f.count(f.sent(), 0x0502), 0u);
    ASSERT_FALSE(f.frame.ownSkills.chatLines.empty());
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().messageId, 316u);
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().kind, 31) << "a system line";
    EXPECT_FALSE(f.frame.pendingTarget.valid);
}

// With the walk-into-range option a skill aimed at a character of the own side beyond its
// range walks first and is asked for in range; the other side is asked for at once.
TEST(WorldFrameSkills, ASkillOnAFarCharacterOfTheOwnSideWalksFirstWithTheOption)
{
    SkillFrameFixture f;
    for (SkillLevel& level : f.tables->playerSkills[1].levels)
    {
        level.hitType = 3;
        level.byte48 = 5;
    }
    f.frame.skillMove = true;
    f.character(9003, 100.0f, 110.0f, 0);
    f.press('1');
    EXPECT_EQ(f.count(f.sent(), 0x0511), 0u);
    ASSERT_TRUE(f.frame.pendingTarget.hasSkill);
    std::vector<WorldPacket> sent;
    for (int i = 0; i < 200 && f.count(sent, 0x0511) == 0; ++i)
    {
        f.run(1);
        const std::vector<WorldPacket> more = f.sent();
        sent.insert(sent.end(), more.begin(), more.end());
    }
    ASSERT_EQ(f.count(sent, 0x0511), 1u);
    const auto use = std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0511; });
    EXPECT_EQ(use->payload, (std::vector<std::uint8_t>{1, 0x2B, 0x23, 0, 0}));
    EXPECT_LE(110.0f - f.position[2], 5.0f + 1e-3f);
    EXPECT_GT(110.0f - f.position[2], 4.0f);
    EXPECT_FALSE(f.frame.pendingTarget.hasSkill);

    // The other side: the request leaves at once, from where the character stands.
    f.clock += 6'000'000'000;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->combatReset = {1, 0};
    }
    f.character(9002, 100.0f, f.position[2] + 30.0f, 1);
    f.press('1');
    EXPECT_EQ(f.count(f.sent(), 0x0511), 1u);
    EXPECT_FALSE(f.frame.pendingTarget.valid);
}

// The walk into a skill's reach ends inside it from any side: off the straight line, a step cut
// to the reach exactly ended a rounding error outside, and the character walked in place.
TEST(WorldFrameSkills, AWalkIntoReachEndsInsideItFromAnySide)
{
    for (const float x : {100.0f, 100.0137f, 100.137f, 101.5f})
    {
        SkillFrameFixture f;
        for (SkillLevel& level : f.tables->playerSkills[0].levels)
        {
            level.hitType = 1;
            level.byte48 = 4; // a reach of 4 units
        }
        NearbyEntity& monster = f.monsterAndCharacterInView();
        {
            std::lock_guard lock(f.state->mutex);
            monster.serial = 3;
            monster.spawnX = x;
        }
        f.run(1);
        ASSERT_TRUE(f.frame.targets.select(TargetKey{kTargetMonster, 7005, 3}));
        f.press('3');
        std::size_t uses = 0;
        for (int i = 0; i < 200 && uses == 0; ++i)
        {
            f.run(1);
            uses = f.count(f.sent(), 0x0517);
        }
        EXPECT_EQ(uses, 1u) << "monster at x " << x;
        EXPECT_LE(std::hypot(x - f.position[0], 112.0f - f.position[2]), 4.0f) << "monster at x " << x;
    }
}

// The reach the target bar measures the distance against: none without a monster target, the
// basic attack's on a chosen monster, the skill's while the character walks up to use it, and
// none again once the monster is dead.
TEST(WorldFrameSkills, TheTargetReachIsThatOfTheActionAimedAtTheMonster)
{
    SkillFrameFixture f;
    for (SkillLevel& level : f.tables->playerSkills[0].levels)
    {
        level.hitType = 1;
        level.byte48 = 4; // a reach of 4 units
    }
    NearbyEntity& monster = f.monsterAndCharacterInView();
    {
        std::lock_guard lock(f.state->mutex);
        monster.serial = 3;
    }
    f.run(1);
    EXPECT_FALSE(f.frame.currentTargetReach(*f.state));
    ASSERT_TRUE(f.frame.targets.select(TargetKey{kTargetMonster, 7005, 3}));
    const std::optional<float> basic = f.frame.currentTargetReach(*f.state);
    ASSERT_TRUE(basic);
    EXPECT_LT(*basic, 4.0f);
    f.press('3'); // Demo Strike on the monster twelve units away
    ASSERT_TRUE(f.frame.attack.skillPending);
    EXPECT_EQ(f.frame.currentTargetReach(*f.state), std::optional<float>(4.0f));
    {
        std::lock_guard lock(f.state->mutex);
        monster.dead = true;
    }
    EXPECT_FALSE(f.frame.currentTargetReach(*f.state));
}

// A skill on a monster beyond the skill's reach: the character walks up to the reach first and
// the skill (0x0517 on the monster) goes out once it is there; within reach it leaves at once.
TEST(WorldFrameSkills, ASkillOnAFarMonsterWalksIntoReachThenStrikes)
{
    SkillFrameFixture f;
    for (SkillLevel& level : f.tables->playerSkills[0].levels)
    {
        level.hitType = 1;
        level.byte48 = 4; // a reach of 4 units
    }
    NearbyEntity& monster = f.monsterAndCharacterInView();
    {
        std::lock_guard lock(f.state->mutex);
        monster.serial = 3;
    }
    f.run(1);
    ASSERT_TRUE(f.frame.targets.select(TargetKey{kTargetMonster, 7005, 3}));
    f.press('3'); // Demo Strike, slot 0
    EXPECT_EQ(f.count(f.sent(), 0x0517), 0u) << "twelve units away: the walk comes first";
    ASSERT_TRUE(f.frame.attack.skillPending);
    std::vector<WorldPacket> sent;
    for (int i = 0; i < 200 && f.count(sent, 0x0517) == 0; ++i)
    {
        f.run(1);
        const std::vector<WorldPacket> more = f.sent();
        sent.insert(sent.end(), more.begin(), more.end());
    }
    ASSERT_EQ(f.count(sent, 0x0517), 1u);
    const auto use =
        std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0517; });
    EXPECT_EQ(use->payload, (std::vector<std::uint8_t>{0, 0x5D, 0x1B, 0, 0}));
    EXPECT_LE(112.0f - f.position[2], 4.0f + 1e-3f);
    EXPECT_GT(112.0f - f.position[2], 3.0f);
    EXPECT_FALSE(f.frame.attack.skillPending);
    f.run(5);
    EXPECT_EQ(f.count(f.sent(), 0x0517), 0u) << "one strike for one use";

    // Now within reach: the next use leaves at once.
    f.clock += 6'000'000'000;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->combatReset = {1, 0};
    }
    f.press('3');
    EXPECT_EQ(f.count(f.sent(), 0x0517), 1u);
}

// The refusals: a bar cell under a control effect (message 487), the skill window on a skill
// still cooling down (215 with the failure sound; a bar key stays silent), and a zone where
// attacks are not allowed (216). Nothing is sent for any of them.
TEST(WorldFrameSkills, RefusedUsesTellTheirMessagesAndSendNothing)
{
    SkillFrameFixture f;
    const auto nowMs = [&] { return static_cast<std::uint32_t>(f.clock / 1'000'000); };
    const auto lastMessage = [&] { return f.frame.ownSkills.chatLines.back().messageId; };
    for (const auto flag : {&MovementLock::held, &MovementLock::kind75, &MovementLock::kind76})
    {
        f.frame.ownSkills.movementLock = {};
        f.frame.ownSkills.movementLock.*flag = 1;
        f.frame.useQuickSlot(*f.state, f.frame.quickSlots.barPage(0), 0, nowMs());
        ASSERT_FALSE(f.frame.ownSkills.chatLines.empty());
        EXPECT_EQ(lastMessage(), 487u);
    }
    f.frame.ownSkills.movementLock = {};
    EXPECT_TRUE(f.sent().empty());

    f.frame.useSkill(*f.state, 2, nowMs());
    ASSERT_EQ(f.count(f.sent(), 0x0511), 1u);
    f.arrive(realm::SkillUseReply(5, 0x0511, 1, 5, true, false));
    ASSERT_NE(f.frame.ownSkills.findLearned(2)->remaining, 0u);
    f.frame.ownSkills.chatLines.clear();
    const std::uint32_t sounds = f.frame.ownSkills.failureSounds;
    f.press('1');
    EXPECT_TRUE(f.frame.ownSkills.chatLines.empty()) << "a key on a cooling skill is only early";
    f.frame.useSkill(*f.state, 2, nowMs());
    ASSERT_FALSE(f.frame.ownSkills.chatLines.empty());
    EXPECT_EQ(lastMessage(), 215u);
    EXPECT_EQ(f.frame.ownSkills.failureSounds, sounds + 1);

    TacticsZone zone;
    zone.byte1 = 1;
    zone.corners = {{{0, 0, 0}, {200, 0, 0}, {200, 0, 200}, {0, 0, 200}}};
    zone.high = 10.0f;
    zone.mapId = 4;
    f.frame.skillZones = {zone};
    f.frame.mapId = 4;
    for (SkillLevel& level : f.tables->playerSkills[0].levels)
        level.hitType = 1;
    f.clock += 2'000'000'000;
    f.press('3');
    EXPECT_EQ(lastMessage(), 216u);
    EXPECT_TRUE(f.sent().empty());
}

// A ground-placed skill: its use arms it and sends nothing; the click on the ground sends it to
// that point (0x0517 with the point's id), turns the character there and makes quick slots wait
// for the cast; the item skill's point goes with its bag cell (0x0559). Riding, the dismount
// skill asks 0x0556.
TEST(WorldFrameSkills, AGroundSkillIsArmedThenPlacedWhereTheGroundIsClicked)
{
    SkillFrameFixture f;
    f.defineSkill(53, 3, 3);
    f.defineSkill(192, 2, 0);
    f.defineSkill(193, 3, 0);
    for (SkillLevel& level : f.tables->playerSkills[52].levels)
        level.areaKind = 7;
    for (SkillLevel& level : f.tables->playerSkills[192].levels)
    {
        level.areaKind = 7;
        level.skillId = 193;
    }
    f.frame.ownSkills.enterWorld({{53, 1, 7, 0}, {193, 1, 8, 0}, {192, 1, 9, 0}, {1, 1, 0, 0}});
    const auto nowMs = [&] { return static_cast<std::uint32_t>(f.clock / 1'000'000); };

    EXPECT_FALSE(f.frame.confirmGroundSkill(*f.state, nullptr, {110.0f, 0.0f, 100.0f}, nowMs()))
        << "nothing armed: the click walks";
    f.frame.useSkill(*f.state, 53, nowMs());
    EXPECT_TRUE(f.sent().empty());
    ASSERT_TRUE(f.frame.groundSkill.armed);
    ASSERT_TRUE(f.frame.confirmGroundSkill(*f.state, nullptr, {110.0f, 0.0f, 100.0f}, nowMs()));
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0517);
    const std::uint32_t pick = GroundPickId({110.0f, 0.0f, 100.0f});
    EXPECT_EQ(pick, 110u | 100u << 16);
    EXPECT_EQ(sent[0].payload, BuildSkillUseAltRequest(7, pick).payload);
    EXPECT_FALSE(f.frame.groundSkill.armed);
    EXPECT_TRUE(f.frame.ownSkills.castTargetPending);
    EXPECT_NEAR(f.yaw, std::atan2(10.0f, 0.0f), 1e-4f);
    // While the cast waits, a quick slot asks nothing.
    f.clock += 2'000'000'000;
    f.frame.quickSlots.setCell(3, 0, kQuickSlotSkill, 1);
    f.frame.useQuickSlot(*f.state, 3, 0, nowMs());
    EXPECT_TRUE(f.sent().empty());
    f.frame.ownSkills.castTargetPending = false;
    // A point chosen within a second of the last request is dropped by the throttle: nothing
    // goes out and no cast is waited for, so the keys work again.
    f.frame.useQuickSlot(*f.state, 3, 0, nowMs());
    ASSERT_EQ(f.sent().size(), 1u);
    f.frame.useSkill(*f.state, 53, nowMs());
    ASSERT_TRUE(f.frame.confirmGroundSkill(*f.state, nullptr, {110.0f, 0.0f, 100.0f}, nowMs()));
    EXPECT_TRUE(f.sent().empty());
    EXPECT_FALSE(f.frame.groundSkill.armed);
    EXPECT_FALSE(f.frame.ownSkills.castTargetPending);
    // The frames tell when the gate lets the next request pass: not within the second.
    EXPECT_TRUE(f.frame.skillRequestHeldBack);
    f.run(2);
    EXPECT_TRUE(f.frame.skillRequestHeldBack);
    f.run(20);
    EXPECT_FALSE(f.frame.skillRequestHeldBack);
    f.clock += 2'000'000'000;

    // The item skill: armed the same way, its point goes with the bag cell that started it.
    f.frame.pendingItemSkillAddress = MakeInventoryAddress(2, 5);
    f.frame.useSkill(*f.state, 193, nowMs());
    ASSERT_TRUE(f.frame.confirmGroundSkill(*f.state, nullptr, {100.0f, 0.0f, 120.0f}, nowMs()));
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0559);
    EXPECT_EQ(sent[0].payload, BuildItemSkillRequest(2, 5, 2, GroundPickId({100.0f, 0.0f, 120.0f})).payload);
    EXPECT_FALSE(f.frame.pendingItemSkillAddress);
    f.frame.ownSkills.castTargetPending = false;

    f.frame.ownMount.mounted = true;
    f.frame.useSkill(*f.state, 192, nowMs());
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0556);
    EXPECT_TRUE(sent[0].payload.empty());
}

// Potion cells: an empty cell or a non-potion still records the last potion and uses nothing; a
// potion is drunk.
TEST(WorldFrameSkills, PotionCellsDrinkOnlyPotions)
{
    SkillFrameFixture f;
    const auto put = [&](std::uint8_t type, std::uint8_t typeId)
    {
        std::lock_guard lock(f.state->mutex);
        InventoryItem& item = f.state->inventory.at(1, 2);
        item = {};
        item.type = type;
        item.typeId = typeId;
        item.count = 1;
        item.occupied = type != 0;
    };
    f.frame.quickSlots.setPotion(0, 1, 2, 38, 2);
    f.sent();

    struct Case
    {
        const char* what;
        std::uint8_t type, typeId;
        bool drunk;
    };
    for (const Case& c : {Case{"empty cell", 0, 0, false}, Case{"a sword", 45, 1, false},
                          Case{"a potion", 38, 2, true}})
    {
        put(c.type, c.typeId);
        f.frame.quickSlotItemUses.clear();
        f.frame.wantedPotion = {};
        EXPECT_TRUE(f.frame.usePotionCell(*f.state, 0)) << c.what;
        EXPECT_TRUE(f.frame.wantedPotion.search) << c.what;
        EXPECT_EQ(f.frame.wantedPotion.itemType, c.type) << c.what;
        EXPECT_EQ(f.frame.quickSlotItemUses.size(), c.drunk ? 1u : 0u) << c.what;
    }
}

// A held character's ground cast stops waiting for its point.
TEST(WorldFrameSkills, HoldingTheCharacterEndsTheWaitForAGroundPoint)
{
    SkillFrameFixture f;
    f.frame.ownSkills.castTargetPending = true;
    f.run(1);
    EXPECT_TRUE(f.frame.ownSkills.castTargetPending);
    f.frame.ownSkills.movementLock.held = 1;
    f.frame.clearQuickSlotsGone(*f.state);
    EXPECT_FALSE(f.frame.ownSkills.castTargetPending);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Q tapped twice: one 0x0506 with code 10 and a step to the side Q strafes to while the
// motion's first 15 frames play; taps while it plays start nothing; E twice afterwards steps
// the other way with code 11.
TEST(WorldFrameSkills, QTappedTwiceDodgesLeftAndTellsTheServer)
{
    SkillFrameFixture f;
    const auto tap = [&](std::uint8_t key)
    {
        f.frame.setKey(key, true);
        f.run(1);
        f.frame.setKey(key, false);
        f.run(1);
    };
    const float startX = f.position[0];
    tap(kKeyQ);
    const float left = f.position[0] > startX ? 1.0f : -1.0f; // where a held Q strafes
    tap(kKeyQ);
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(f.count(sent, 0x0506), 1u);
    const auto dodge = std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0506; });
    EXPECT_EQ(dodge->payload, (std::vector<std::uint8_t>{10}));
    EXPECT_EQ(f.frame.dodges.motion(), kDodgeLeftMotion);
    const float before = f.position[0];
    tap(kKeyQ);
    tap(kKeyQ);
    EXPECT_EQ(f.count(f.sent(), 0x0506), 0u); // the step still plays
    f.run(16);
    // Half a second of 3 units a second (the taps' own strafing is far smaller).
    EXPECT_NEAR((f.position[0] - before) * left, 1.5f, 0.2f);
    EXPECT_EQ(f.frame.dodges.motion(), 0u);

    tap(kKeyE);
    tap(kKeyE);
    sent = f.sent();
    ASSERT_EQ(f.count(sent, 0x0506), 1u);
    EXPECT_EQ(f.frame.dodges.motion(), kDodgeRightMotion);
}

// A slow frame may hold both taps of a double tap: the key let go twice since the last frame
// still dodges, once.
TEST(WorldFrameSkills, DoubleTapWithinOneSlowFrameStillDodges)
{
    SkillFrameFixture f;
    f.run(1);
    f.sent();
    for (int i = 0; i < 2; ++i)
    {
        f.frame.setKey(kKeyS, true);
        f.frame.setKey(kKeyS, false);
    }
    f.run(1);
    std::vector<WorldPacket> sent = f.sent();
    ASSERT_EQ(f.count(sent, 0x0506), 1u);
    const auto dodge = std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0506; });
    EXPECT_EQ(dodge->payload, (std::vector<std::uint8_t>{3}));
    f.frame.setKey(kKeyQ, true);
    f.frame.setKey(kKeyQ, false);
    f.run(1);
    EXPECT_EQ(f.count(f.sent(), 0x0506), 0u) << "one tap alone";
    f.run(30); // the back step ends

    // E let go and pressed again between two frames: that release was a tap as well.
    f.frame.setKey(kKeyE, true);
    f.run(1);
    f.frame.setKey(kKeyE, false);
    f.frame.setKey(kKeyE, true);
    f.run(1);
    f.frame.setKey(kKeyE, false);
    f.run(1);
    sent = f.sent();
    ASSERT_EQ(f.count(sent, 0x0506), 1u);
    EXPECT_EQ(std::find_if(sent.begin(), sent.end(), [](const WorldPacket& p) { return p.opcode == 0x0506; })->payload,
              (std::vector<std::uint8_t>{11}));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A skill result in the frame's words: kind, caster, target, skill, level 1, three values of the
// session's width.
WorldPacket SkillResultFrame(std::uint16_t opcode, std::uint8_t kind, std::uint32_t caster, std::uint32_t target,
                             std::uint16_t skill, std::array<std::uint16_t, 3> values = {})
{
    const std::size_t width = ExtendedProtocolFlag() != 0 ? 4 : 2;
    std::vector<std::uint8_t> p(12 + 3 * width + (opcode == 0x0511 ? 1 : 0), 0);
    p[0] = kind;
    for (int i = 0; i < 4; ++i)
    {
        p[1 + i] = static_cast<std::uint8_t>(caster >> (8 * i));
        p[5 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    }
    p[9] = static_cast<std::uint8_t>(skill);
    p[10] = static_cast<std::uint8_t>(skill >> 8);
    p[11] = 1;
    for (std::size_t i = 0; i < 3; ++i)
    {
        p[12 + width * i] = static_cast<std::uint8_t>(values[i]);
        p[13 + width * i] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    return {opcode, p};
}

// An own charge (skill 56, a weapon skill on one target) on a monster 12 units ahead: the
// character plays the charge motion 101, carries the charge effect, waits about a third of a
// second and runs there; a weapon skill of a caster in view gives it its weapon's motion; a
// healing skill on the own character shows its value and its hit effect.
TEST(WorldFrameSkills, ResultsPlayMotionsChargeAndShowTheOwnNumbers)
{
    SkillFrameFixture f;
    const auto define = [&](std::uint16_t id, std::uint8_t target, std::uint8_t attack)
    { f.defineSkill(id, target, attack); };
    define(193, 2, 0);
    define(56, 1, 1);
    define(40, 1, 2);
    define(41, 2, 0);
    const std::uint32_t own = f.state->ownCharacterId;
    f.monsterAndCharacterInView();
    f.arrive({SkillResultFrame(0x0517, 0, own, 7005, 56)});
    EXPECT_EQ(f.frame.chargesStarted, 1u);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->ownCombat.motion.motionId, 101u);
    }
    EXPECT_TRUE(std::any_of(f.frame.skillEffects.startedEffects.begin(), f.frame.skillEffects.startedEffects.end(),
                            [&](const StartedSkillEffect& e) { return e.effect == 192 && e.owner == own; }));
    f.run(4); // still waiting
    EXPECT_NEAR(f.position[2], 100.0f, 1e-3f);
    f.run(10);
    EXPECT_FALSE(f.frame.ownCharge.active);
    EXPECT_GT(f.position[2], 100.0f);
    EXPECT_LE(f.position[2], 112.0f);
    // Another character's charge: it runs for the monster, with the charge's effect on it.
    f.arrive({SkillResultFrame(0x0517, 0, 900, 7005, 56)});
    {
        std::lock_guard lock(f.state->mutex);
        const NearbyEntity* monster = f.state->nearbyEntities.find(kEntityMonster, 7005);
        ASSERT_NE(monster, nullptr);
        const auto [mx, mz] = EntityMapPosition(*monster);
        const NearbyPlayer& runner = f.state->nearbyCharacters.characters.at(900);
        EXPECT_FLOAT_EQ(runner.target.x, mx);
        EXPECT_FLOAT_EQ(runner.target.z, mz);
        EXPECT_FALSE(runner.arrived);
    }
    EXPECT_TRUE(std::any_of(f.frame.skillEffects.startedEffects.begin(),
                            f.frame.skillEffects.startedEffects.end(),
                            [&](const StartedSkillEffect& e) { return e.effect == 192 && e.owner == 900; }));
    EXPECT_EQ(f.frame.chargesStarted, 1u) << "the own charge count stays";

    f.arrive({SkillResultFrame(0x0511, 0, 900, 7005, 40)});
    {
        std::lock_guard lock(f.state->mutex);
        const NearbyPlayer& other = f.state->nearbyCharacters.characters.at(900);
        EXPECT_EQ(other.actionRevision, 2u) << "after the charge's motion";
        EXPECT_EQ(other.actionId, 1); // no weapon shown: the bare-handed motion
    }

    f.arrive({SkillResultFrame(0x0511, 0, 900, own, 41, {0, 120, 0})});
    ASSERT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(), 1u);
    EXPECT_TRUE(std::any_of(f.frame.skillEffects.startedEffects.begin(), f.frame.skillEffects.startedEffects.end(),
                            [&](const StartedSkillEffect& e) { return e.effect == 1104 && e.owner == own; }));
    // The values a skill changed, both characters in view: one line per value told from the
    // own side; skill 41 aims at characters, so they are healing (1303 healed on the own
    // character, with the healed value's name 420 for the second value; 1104 healed by it, 419
    // for the first) and its number.
    f.frame.ownSkills.chatLines.clear();
    f.arrive({SkillResultFrame(0x0513, 0, 900, own, 41, {0, 35, 0}), SkillResultFrame(0x0513, 0, own, 900, 41, {7, 0, 0})});
    ASSERT_EQ(f.frame.ownSkills.chatLines.size(), 2u);
    EXPECT_EQ(f.frame.ownSkills.chatLines[0].messageId, 1303u);
    EXPECT_EQ(f.frame.ownSkills.chatLines[0].kind, 20);
    EXPECT_EQ(f.frame.ownSkills.chatLines[0].valueNameMessage, 420u);
    EXPECT_EQ(f.frame.ownSkills.chatLines[1].messageId, 1104u);
    EXPECT_EQ(f.frame.ownSkills.chatLines[1].valueNameMessage, 419u);
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(), 2u);
    // A failed use shows nothing.
    const std::uint64_t motions = f.frame.skillMotionsPlayed;
    f.arrive({SkillResultFrame(0x0511, 9, 900, 7005, 40)});
    EXPECT_EQ(f.frame.skillMotionsPlayed, motions);
    // The cast's end (skill 193) tells nothing.
    f.frame.ownSkills.chatLines.clear();
    const std::size_t numbers =
        f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size();
    f.arrive({SkillResultFrame(0x0513, 0, 900, own, 193, {50, 0, 0})});
    EXPECT_TRUE(f.frame.ownSkills.chatLines.empty());
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(),
              numbers);
    // A cast that starts gives its caster in view the cast's motion (85 for a one-target skill).
    f.arrive({{0x0510, {0x84, 0x03, 0, 0, 0x8D, 0x1B, 0, 0, 40, 0, 1}}});
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->nearbyCharacters.characters.at(900).actionId, 85);
    }
    // A weapon drain on the own character takes the first triple from it; the caster in view
    // shows what it gained.
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownStatus.accumulate = true;
        f.state->ownStatus.hp = 100;
    }
    define(42, 1, 1);
    WorldPacket drain = SkillResultFrame(0x0512, 0, 900, own, 42, {30, 0, 0});
    const std::size_t width = ExtendedProtocolFlag() != 0 ? 4 : 2;
    drain.payload.resize(drain.payload.size() + 3 * width, 0);
    drain.payload[drain.payload.size() - 3 * width] = 12;
    const std::size_t before =
        f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size();
    f.arrive({drain});
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->ownStatus.hp, 70u);
    }
    // One number at the own character, one (the gain) at the caster.
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(),
              before + 2);
}

// A skill's values on a monster in view change its hit points (0x0519 from a caster in view,
// the 0x0607 ticks); values on the own character change its gauges: healing adds, harm takes,
// also from a caster out of view.
TEST(WorldFrameSkills, SkillValuesChangeMonsterHitPointsAndOwnGauges)
{
    SkillFrameFixture f;
    f.defineSkill(40, 1, 2);
    f.defineSkill(41, 2, 2);
    const std::uint32_t own = f.state->ownCharacterId;
    f.woundedMonsterInView();
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownStatus.accumulate = true;
        f.state->ownStatus.hp = 100;
        f.state->ownStatus.mp = 50;
    }
    const auto monsterHp = [&] { return f.monsterHp(); };
    f.arrive({SkillResultFrame(0x0519, 0, own, 7005, 40, {30, 0, 0})});
    EXPECT_EQ(monsterHp(), 70u);
    const std::size_t width = ExtendedProtocolFlag() != 0 ? 4 : 2;
    std::vector<std::uint8_t> tick(7 + 3 * width, 0);
    tick[0] = 0x5D; // 7005
    tick[1] = 0x1B;
    tick[4] = 40;
    tick[6] = 1;
    tick[7] = 12;
    f.arrive({{0x0607, tick}});
    EXPECT_EQ(monsterHp(), 58u);
    f.arrive({SkillResultFrame(0x0519, 0, 901, 7005, 40, {30, 0, 0})});
    EXPECT_EQ(monsterHp(), 58u) << "a caster out of view changes nothing";

    f.arrive({SkillResultFrame(0x0513, 0, 900, own, 40, {20, 0, 0}), SkillResultFrame(0x0513, 0, 900, own, 41, {0, 15, 0}),
              SkillResultFrame(0x0513, 0, 901, own, 40, {5, 0, 0})});
    const auto gauges = [&]
    {
        std::lock_guard lock(f.state->mutex);
        return std::array<std::uint32_t, 2>{f.state->ownStatus.hp, f.state->ownStatus.mp};
    };
    EXPECT_EQ(gauges(), (std::array<std::uint32_t, 2>{75, 65}));
    // 0x0511: a healing skill from a caster in view adds, one out of view takes.
    f.arrive({SkillResultFrame(0x0511, 0, 900, own, 41, {10, 0, 0}), SkillResultFrame(0x0511, 0, 901, own, 40, {0, 5, 0})});
    EXPECT_EQ(gauges(), (std::array<std::uint32_t, 2>{85, 60}));
    // From a caster out of view on another character in view: its values show at it, one
    // number each, whatever the skill's own look.
    f.character(9002, f.position[0] + 2.0f, f.position[2], 1);
    const auto numbers = [&]
    {
        return f.frame.combat.presentation.hitNumbers.size() +
               f.frame.combat.presentation.fallbackNumbers.size();
    };
    const std::size_t before = numbers();
    f.arrive({SkillResultFrame(0x0511, 0, 901, 9002, 40, {30, 0, 7})});
    EXPECT_EQ(numbers(), before + 2);
    EXPECT_EQ(gauges(), (std::array<std::uint32_t, 2>{85, 60})) << "not the own character's";
}

// A lasting skill's ticks (0x050F, target u32, skill u16, level, three values) on the own
// character: three harmful ticks of 40 take 120 of 500 hit points and show at the character; a
// lasting heal gives back; a tick of a skill without a record changes nothing.
TEST(WorldFrameSkills, PeriodicTicksChangeTheOwnGaugesAndShowTheirValues)
{
    SkillFrameFixture f;
    f.defineSkill(40, 3, 2);
    f.defineSkill(42, 4, 0);
    const std::uint32_t own = f.state->ownCharacterId;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownStatus.accumulate = true;
        f.state->ownStatus.hp = 500;
        f.state->ownStatus.maxHp = 500;
    }
    const std::size_t width = ExtendedProtocolFlag() != 0 ? 4 : 2;
    const auto tick = [&](std::uint32_t target, std::uint16_t skill, std::uint16_t value)
    {
        std::vector<std::uint8_t> p(7 + 3 * width, 0);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(target >> (8 * i));
        p[4] = static_cast<std::uint8_t>(skill);
        p[5] = static_cast<std::uint8_t>(skill >> 8);
        p[6] = 1;
        p[7] = static_cast<std::uint8_t>(value);
        p[8] = static_cast<std::uint8_t>(value >> 8);
        return WorldPacket{0x050F, p};
    };
    const auto hp = [&]
    {
        std::lock_guard lock(f.state->mutex);
        return f.state->ownStatus.hp;
    };
    const std::uint64_t shownBefore = f.frame.skillNumbersShown;
    f.arrive({tick(own, 40, 40)});
    f.arrive({tick(own, 40, 40), tick(own, 40, 40)});
    EXPECT_EQ(hp(), 380u);
    EXPECT_EQ(f.frame.skillNumbersShown - shownBefore, 3u);
    f.arrive({tick(own, 42, 25)});
    EXPECT_EQ(hp(), 405u);
    f.arrive({tick(own, 77, 40)});
    EXPECT_EQ(hp(), 405u) << "a skill without a record";
    // On another character in view: its value shows there, the own gauges stay.
    f.character(900, 104.0f, 100.0f, 0);
    const std::uint64_t shown = f.frame.skillNumbersShown;
    f.arrive({tick(900, 40, 40)});
    EXPECT_EQ(f.frame.skillNumbersShown, shown + 1);
    EXPECT_EQ(hp(), 405u);
}

// A learn reply that teaches the skill lights the own character up once; a refused one does not.
TEST(WorldFrameSkills, ALearnedSkillLightsUpTheOwnCharacter)
{
    SkillFrameFixture f;
    const std::uint32_t own = f.state->ownCharacterId;
    const auto learn = [&](std::uint8_t result)
    {
        {
            std::lock_guard lock(f.state->mutex);
            f.state->characterValuePackets.push_back({0x0209, {result, 6, 1, 0, 2}});
        }
        f.run(1);
        std::lock_guard lock(f.state->mutex);
        std::vector<EntityEffectEvent> events(f.state->effectEvents.begin(), f.state->effectEvents.end());
        f.state->effectEvents.clear();
        return events;
    };
    const std::vector<EntityEffectEvent> learned = learn(0);
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0].owner, own);
    EXPECT_EQ(learned[0].effect, 12);
    EXPECT_TRUE(learn(2).empty());
}

// What the drawing side shows in these tests: every monster drawn at (100, 112), and the own
// model's motion ends counted by hand.
struct DrawnMonsters : DrawnModels
{
    std::uint64_t ownMotionEnds = 0;
    std::optional<std::uint64_t> playerMotionEnd(std::uint32_t) const override { return ownMotionEnds; }
    std::optional<std::uint64_t> entityMotionEnd(std::int32_t, std::uint32_t) const override { return 0; }
    std::optional<DrawnPlacement> entityPlacement(std::int32_t, std::uint32_t) const override
    {
        return DrawnPlacement{{100.0f, 0.0f, 112.0f}, {0.0f, 0.0f, 1.0f}, 2.0f};
    }
};

// A monster in view uses its skill on the own character: the line that says so, the line with
// the value (and the value's name), and the number over the character; a zero value shows
// neither.
TEST(WorldFrameSkills, AMonsterSkillOnTheOwnCharacterWritesItsLinesAndShowsItsNumbers)
{
    SkillFrameFixture f;
    f.tables->npcSkills.resize(1);
    SkillLevel& claw = f.tables->npcSkills[0].levels[0];
    f.tables->npcSkills[0].skillId = 1;
    claw.skillId = 1;
    claw.hitType = 1;
    claw.name = "Claw";
    f.monsterAndCharacterInView();
    DrawnMonsters drawn;
    f.frame.drawn = &drawn;
    const std::uint32_t own = f.state->ownCharacterId;
    const std::size_t width = ExtendedProtocolFlag() != 0 ? 4 : 2;
    // result 0, source, target, slot 0, skill 1, level 100 (the NPC table), values 12, 0, 7
    std::vector<std::uint8_t> p(13 + 3 * width, 0);
    for (int i = 0; i < 4; ++i)
    {
        p[1 + i] = static_cast<std::uint8_t>(7005u >> (8 * i));
        p[5 + i] = static_cast<std::uint8_t>(own >> (8 * i));
    }
    p[10] = 1;
    p[12] = 100;
    p[13] = 12;
    p[13 + 2 * width] = 7;
    f.frame.ownSkills.chatLines.clear();
    const std::uint64_t shownBefore = f.frame.skillNumbersShown;
    f.arrive({WorldPacket{0x060B, p}});
    std::vector<std::uint32_t> ids;
    for (const SkillChatLine& line : f.frame.ownSkills.chatLines)
        ids.push_back(line.messageId);
    ASSERT_EQ(ids, (std::vector<std::uint32_t>{1300, 1301, 1301}));
    const SkillChatLine& value = f.frame.ownSkills.chatLines[2];
    EXPECT_EQ(value.kind, 20);
    EXPECT_EQ(value.valueNameMessage, 418u);
    const auto substitution = [&](const std::string& key)
    {
        for (const auto& [k, v] : value.substitutions)
            if (k == key)
                return v;
        return std::string("(none)");
    };
    EXPECT_EQ(substitution("<s>"), "Claw");
    EXPECT_EQ(substitution("<v>"), "7");
    EXPECT_EQ(substitution("<t>"), f.state->ownName);
    EXPECT_EQ(f.frame.ownSkills.chatLines[0].valueNameMessage, 0u);
    EXPECT_EQ(f.frame.skillNumbersShown - shownBefore, 2u);
    f.frame.drawn = nullptr;
}

// Beyond its lines and numbers, a monster's skill on the own character takes its value from the
// character's gauge, makes the character flinch and the monster swing; a throwing skill keeps
// its hit for the monster with the drain of the six-value form; a pushing skill pushes the
// character away from the monster.
TEST(WorldFrameSkills, AMonsterSkillTakesItsValueSwingsKeepsAThrownHitAndPushes)
{
    SkillFrameFixture f;
    f.tables->npcSkills.resize(1);
    SkillLevel& claw = f.tables->npcSkills[0].levels[0];
    f.tables->npcSkills[0].skillId = 1;
    claw.skillId = 1;
    claw.hitType = 1;
    claw.name = "Claw";
    f.monsterAndCharacterInView();
    DrawnMonsters drawn;
    f.frame.drawn = &drawn;
    const std::uint32_t own = f.state->ownCharacterId;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownStatus.initialised = true;
        f.state->ownStatus.hp = 500;
        f.state->ownStatus.maxHp = 500;
    }
    const std::size_t width = ExtendedProtocolFlag() != 0 ? 4 : 2;
    // result 0 from monster 7005 on the own character, slot 0, skill 1 of the NPC table.
    const auto frame = [&](std::uint16_t opcode, std::vector<std::uint32_t> values)
    {
        const std::size_t w = opcode == 0x060C ? 2 : width;
        std::vector<std::uint8_t> p(13 + (opcode == 0x060C ? 6 : 3) * w, 0);
        for (int i = 0; i < 4; ++i)
        {
            p[1 + i] = static_cast<std::uint8_t>(7005u >> (8 * i));
            p[5 + i] = static_cast<std::uint8_t>(own >> (8 * i));
        }
        p[10] = 1;
        p[12] = 100;
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t b = 0; b < w; ++b)
                p[13 + i * w + b] = static_cast<std::uint8_t>(values[i] >> (8 * b));
        return WorldPacket{opcode, p};
    };
    const auto monster = [&] { return *f.state->nearbyEntities.find(kEntityMonster, 7005); };

    const std::uint64_t requests = monster().motionRequests;
    f.frame.combat.feedback.hitMarks.clear();
    f.arrive({frame(0x060B, {12, 0, 7})});
    EXPECT_EQ(f.state->ownStatus.hp, 488u) << "only the first value is taken";
    EXPECT_EQ(monster().requestedMotion, 2u);
    EXPECT_GT(monster().motionRequests, requests);
    EXPECT_NE(std::find(f.frame.combat.feedback.hitMarks.begin(), f.frame.combat.feedback.hitMarks.end(),
                        std::pair<std::uint32_t, std::uint32_t>{own, 0}),
              f.frame.combat.feedback.hitMarks.end());
    EXPECT_EQ(f.frame.combat.presentation.pending.count({kAttackerMonster, 7005}), 0u);

    // A thrown attack: nothing taken now; the hit waits with the monster, its drain the fourth value.
    claw.attackForm = 1;
    f.arrive({frame(0x060C, {30, 0, 0, 9, 0, 0})});
    EXPECT_EQ(f.state->ownStatus.hp, 488u);
    const auto kept = f.frame.combat.presentation.pending.find({kAttackerMonster, 7005});
    ASSERT_NE(kept, f.frame.combat.presentation.pending.end());
    EXPECT_FALSE(kept->second.engaged);
    EXPECT_EQ(kept->second.target, own);
    EXPECT_EQ(kept->second.values, (std::array<std::uint32_t, 3>{30, 0, 0}));
    EXPECT_EQ(kept->second.drain, 9u);

    // A pushing skill: away from the monster at (100, 112), the character standing at (100, 100).
    claw.attackForm = 0;
    claw.effectKind = 76;
    f.arrive({frame(0x060B, {5, 0, 0})});
    EXPECT_EQ(f.frame.ownSkills.movementLock.kind76, 1u);
    EXPECT_FLOAT_EQ(f.frame.ownSkills.movementLock.pushZ, -1.0f);
    EXPECT_EQ(f.state->ownStatus.hp, 483u);
    f.frame.drawn = nullptr;
}

// 0x0517: a spell takes its first value from the monster at once (a caster out of view too); a
// weapon skill on a drawn monster lands with the caster's motion; a helping skill from a caster
// in view gives its value, never past the maximum nor to a dead monster.
TEST(WorldFrameSkills, MonsterResultsTakeOrGiveHitPoints)
{
    SkillFrameFixture f;
    f.defineSkill(40, 1, 3);
    f.defineSkill(42, 1, 1);
    f.defineSkill(43, 2, 0);
    const std::uint32_t own = f.state->ownCharacterId;
    f.woundedMonsterInView();
    const auto monsterHp = [&] { return f.monsterHp(); };
    f.arrive({SkillResultFrame(0x0517, 0, own, 7005, 40, {30, 0, 0}), SkillResultFrame(0x0517, 0, 901, 7005, 40, {5, 0, 0})});
    EXPECT_EQ(monsterHp(), 65u);
    f.arrive({SkillResultFrame(0x0517, 0, own, 7005, 42, {10, 0, 0})});
    EXPECT_EQ(monsterHp(), 55u) << "nothing drawn: the weapon skill's value is taken at once";

    f.arrive({SkillResultFrame(0x0517, 0, 900, 7005, 43, {40, 0, 0}), SkillResultFrame(0x0517, 0, 901, 7005, 43, {40, 0, 0})});
    EXPECT_EQ(monsterHp(), 95u) << "only the caster in view gives";
    f.arrive({SkillResultFrame(0x0517, 1, own, 7005, 43, {80, 0, 0}), SkillResultFrame(0x0517, 2, own, 7005, 43, {9, 0, 0})});
    EXPECT_EQ(monsterHp(), 150u) << "capped; a status of 2 gives nothing";

    DrawnMonsters drawn;
    f.frame.drawn = &drawn;
    f.arrive({SkillResultFrame(0x0517, 0, own, 7005, 42, {20, 0, 0})});
    EXPECT_EQ(monsterHp(), 150u) << "the blow waits for the motion";
    drawn.ownMotionEnds = 1;
    f.run(1);
    EXPECT_EQ(monsterHp(), 130u);
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(), 1u);
    EXPECT_TRUE(f.frame.combat.presentation.chatLines.empty()) << "the skill's lines came with its result";
    // A drawn monster shows a spell's values at its drawn height.
    f.arrive({SkillResultFrame(0x0517, 0, own, 7005, 40, {130, 7, 0})});
    EXPECT_EQ(monsterHp(), 0u);
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(), 2u);
    f.arrive({SkillResultFrame(0x0517, 0, own, 7005, 43, {50, 0, 0})});
    EXPECT_EQ(monsterHp(), 0u) << "a dead monster takes no heal";
    f.frame.drawn = nullptr;
}

// 0x0511 of a spell that knocks (hit class 2): the own character loses its cast and the item's
// cast besides the values; a character in view stops its action.
TEST(WorldFrameSkills, KnockingSpellsStopTheCastOrTheAction)
{
    SkillFrameFixture f;
    f.defineSkill(44, 1, 3);
    const std::uint32_t own = f.state->ownCharacterId;
    f.monsterAndCharacterInView();
    bool itemCast = true;
    f.frame.cancelItemCast = [&] { itemCast = false; };
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownStatus.accumulate = true;
        f.state->ownStatus.hp = 100;
        f.state->ownStatus.mp = 50;
        f.frame.ownSkills.casting = true;
        f.frame.ownSkills.castDuration = 2000;
        f.frame.ownSkills.castTargetPending = true;
    }
    f.arrive({SkillResultFrame(0x0511, 4, 900, own, 44, {10, 5, 0})});
    EXPECT_TRUE(f.frame.ownSkills.casting) << "status 4 does not knock";
    f.arrive({SkillResultFrame(0x0511, 0, 900, own, 44, {10, 5, 0})});
    EXPECT_FALSE(f.frame.ownSkills.casting);
    EXPECT_EQ(f.frame.ownSkills.castDuration, 0u);
    EXPECT_FALSE(f.frame.ownSkills.castTargetPending);
    EXPECT_FALSE(itemCast);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->ownStatus.hp, 90u);
        EXPECT_EQ(f.state->ownStatus.mp, 45u);
        NearbyPlayer& other = f.state->nearbyCharacters.characters.at(900);
        other.actionId = 14;
        other.actionRevision = 3;
    }
    f.arrive({SkillResultFrame(0x0511, 1, own, 900, 44, {12, 0, 3})});
    {
        std::lock_guard lock(f.state->mutex);
        const NearbyPlayer& other = f.state->nearbyCharacters.characters.at(900);
        EXPECT_EQ(other.actionId, 0);
        EXPECT_EQ(other.actionRevision, 4u);
    }
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers.size() + f.frame.combat.presentation.fallbackNumbers.size(), 2u)
        << "the two values at the character outside the party";
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A control effect from the realm's shover (skill 30 of effect kind `kind`: its 3 s effect and
// the result on the character), the shover standing at (x, z).
void ControlledBy(SkillFrameFixture& f, std::uint16_t kind, float x, float z)
{
    f.defineSkill(30, 0, 0);
    for (SkillLevel& level : f.tables->playerSkills[29].levels)
    {
        level.effectKind = kind;
        level.word51 = 3;
    }
    {
        std::lock_guard lock(f.state->mutex);
        NearbyPlayer& other = f.state->nearbyCharacters.characters[realm::kShoverId];
        other.id = realm::kShoverId;
        other.x = x;
        other.z = z;
    }
    std::vector<WorldPacket> frames = realm::ShoveScene(5, f.position, ExtendedProtocolFlag() != 0);
    frames.erase(frames.begin()); // the shover is placed above
    f.arrive(frames);
}

// A shove from the -x side pushes the character along +x at its own pace (5 units a second),
// whatever key is held, until its effect has a second left; then the keys steer again.
TEST(WorldFrameSkills, AShovePushesTheCharacterAwayFromItsCasterWhileItsEffectLasts)
{
    SkillFrameFixture f;
    const Vec3 start = f.position;
    f.frame.setKey(kKeyS, true);
    ControlledBy(f, 76, start[0] - 2.0f, start[2]);
    f.run(9);
    EXPECT_EQ(f.frame.forcedMovement.kind, ForcedMoveKind::Push);
    EXPECT_NEAR(f.position[0] - start[0], 10 * 5.0f * 0.05f, 1e-3f);
    EXPECT_NEAR(f.position[2], start[2], 1e-4f);
    f.run(40);
    EXPECT_FALSE(f.frame.forcedMovement.active());
    const Vec3 stopped = f.position;
    f.run(2);
    EXPECT_NEAR(f.position[0] - start[0], 40 * 5.0f * 0.05f, 0.3f); // two seconds of pushing
    EXPECT_NE(f.position, stopped);                                  // S backs off again
}

// A holding skill drags the character after its holder, turning it that way, until it stands
// within reach.
TEST(WorldFrameSkills, AHoldingSkillDragsTheCharacterToItsHolder)
{
    SkillFrameFixture f;
    const Vec3 start = f.position;
    ControlledBy(f, 74, start[0] + 6.0f, start[2] + 8.0f);
    ASSERT_EQ(f.frame.forcedMovement.kind, ForcedMoveKind::Follow);
    EXPECT_EQ(f.frame.forcedMovement.followId, realm::kShoverId);
    f.run(3);
    EXPECT_GT(f.position[0], start[0]);
    EXPECT_GT(f.position[2], start[2]);
    EXPECT_GT(f.yaw, 0.0f);
    f.run(36);
    // 10 units away at 0.25 a frame: it stops within 0.75 of the holder.
    const float left = std::hypot(start[0] + 6.0f - f.position[0], start[2] + 8.0f - f.position[2]);
    EXPECT_LE(left, 0.75f + 1e-3f);
    EXPECT_GT(left, 0.5f);
}

} // namespace
} // namespace native
