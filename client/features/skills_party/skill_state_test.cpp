/*
 * Feeds hand-built server frames and clock values to a SkillState and checks what it keeps:
 * cooldowns, casts, effects, bonuses, chat lines and the effects placed on others. Each test
 * builds a small skill table, hands the state a pointer to it and then drives the state through
 * processPackets, the timers or direct calls. The table has to outlive the state's use of it, and
 * it has to be set before world entry, which looks the learned skills up there. Times are passed
 * in as plain numbers, so no test waits for a real clock. The packet readers, the quick-slot
 * conversion, the use decision and the request gate are checked with the same data.
 */
#include "client/features/skills_party/skill_state.h"

#include "client/data/tables/skill_tables.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Skill 1: a 10 s attack with a 1 s cast; skill 2: a passive lowering cooldowns by 2 (level 1)
// and 3 (level 2); skill 3: an effect of kind 46 lasting 20 s.
SkillTables SkillStateTables()
{
    SkillTables tables;
    tables.playerSkills.resize(3);
    for (std::uint16_t id = 1; id <= 3; ++id)
    {
        // Ids start at 1 and the vector at 0, so a skill's record sits at id - 1.
        SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
        {
            d.levels[l].skillId = id;
            d.levels[l].level = static_cast<std::uint8_t>(l + 1);
            d.levels[l].name = "Skill " + std::to_string(id);
        }
    }
    for (SkillLevel& l : tables.playerSkills[0].levels)
    {
        // word46 is the cooldown in seconds: 10 here becomes 10000 ms, less the character's
        // reduction. byte45 is the cast time, where 4 comes out as 1000 ms, and byte19 is the
        // skill points that learning the level costs.
        l.word46 = 10;
        l.byte45 = 4;
        l.hitType = 1;
        l.attackForm = 1;
        l.byte19 = 3;
    }
    // Ability type 19 adds its value to cooldownReduction, in seconds. The two levels differ (2
    // and 3), so a level-up that added instead of replacing would show as 5.
    tables.playerSkills[1].levels[0].abilityTypes[0] = 19;
    tables.playerSkills[1].levels[0].abilityValues[0] = 2;
    tables.playerSkills[1].levels[1].abilityTypes[0] = 19;
    tables.playerSkills[1].levels[1].abilityValues[0] = 3;
    for (SkillLevel& l : tables.playerSkills[2].levels)
    {
        // hitType 2 keeps this skill from counting as an attack: on a far monster it is requested
        // at once, where skill 1 with hitType 1 walks closer first.
        l.hitType = 2;
        l.effectKind = 46;
        l.abilityTypes[0] = 46; // its end is told in the chat
        // In seconds, so a started effect has 20000 ms to run.
        l.word51 = 20;
    }
    return tables;
}

// Builds an own or foreign skill result: the status in byte 0, caster and target as little-endian
// 32-bit ids from bytes 1 and 5, the skill at 9 and the level at 11. The remaining bytes stay
// zero.
WorldPacket SkillResultPacket(std::uint16_t op, std::uint8_t status, std::uint32_t caster, std::uint32_t target,
                              std::uint16_t skill, std::uint8_t level)
{
    WorldPacket p{op, std::vector<std::uint8_t>(19, 0)};
    p.payload[0] = status;
    for (int i = 0; i < 4; ++i)
    {
        p.payload[1 + i] = static_cast<std::uint8_t>(caster >> (8 * i));
        p.payload[5 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    }
    // Just the low byte of the skill id is written and byte 10 stays 0, so this helper serves ids
    // up to 255.
    p.payload[9] = static_cast<std::uint8_t>(skill);
    p.payload[11] = level;
    return p;
}

// 500 is 0x01F4, which is why the frames written out by hand begin with 0xF4, 1, 0, 0 when they
// concern the own character.
constexpr std::uint32_t kOwn = 500;

TEST(SkillStateTest, ReadersTakeTheCountAndReadMissingBytesAsZero)
{
    // The count byte 2 is followed by one full eight-byte record (skill 1, level 3, slot 7, value
    // 5) and by a second cut off after its skill id 29, whose other fields read as 0.
    const WorldPacket learned{0x0108, {2, 1, 0, 3, 7, 5, 0, 0, 0, 29, 0}};
    const std::vector<LearnedSkillRecord> records = ReadLearnedSkills(learned);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (LearnedSkillRecord{1, 3, 7, 5}));
    EXPECT_EQ(records[1], (LearnedSkillRecord{29, 0, 0, 0}));
    // The count alone decides the number of records: 3 with no bytes behind it still gives three.
    EXPECT_EQ(ReadLearnedSkills({0x0108, {3}}).size(), 3u);
    EXPECT_THROW(ReadLearnedSkills({0x010B, {}}), std::runtime_error);

    const std::vector<QuickSlotEntry> entries{{0, 0, 100, 2}, {10, 4, 101, 1}, {100, 1, 2, 5}, {22, 3, 255, 1}};
    const WorldPacket save = BuildQuickSlotSave(entries);
    // One count byte and five bytes an entry: 21 for these four.
    EXPECT_EQ(save.payload.size(), 1u + 5u * entries.size());
    EXPECT_EQ(ReadQuickSlotEntries(save), entries);
    const QuickSlotTable table = QuickSlotTable::fromEntries(entries);
    EXPECT_EQ(table.cell(0, 0), (QuickSlotCell{1, 100, 2, 0, 0}));
    EXPECT_EQ(table.revolverSizes[0], 5);
    EXPECT_EQ(table.barPage(0), 1);
    EXPECT_EQ(table.barPage(1), 3);
    EXPECT_EQ(table.barPage(2), 6);
    // Compares the table's own entries before and after a round trip, not the handwritten list, so
    // the conversion need not keep that list's order or extent.
    EXPECT_EQ(QuickSlotTable::fromEntries(table.toEntries()).toEntries(), table.toEntries());
    // A group number of 10 is accepted in an entry above, but it is no valid index for cell(),
    // which throws instead of reading past its cells.
    EXPECT_THROW(table.cell(10, 0), std::out_of_range);
}

TEST(SkillStateTest, CooldownClockCarriesTheSubMillisecondRemainder)
{
    const SkillTables tables = SkillStateTables();
    SkillState s;
    s.tables = &tables;
    // The second record repeats slot 0 and the third names skill 9, which the three-skill table
    // lacks.
    s.enterWorld({{1, 1, 0, 0}, {1, 1, 0, 9}, {9, 1, 1, 0}});
    ASSERT_EQ(s.learned.size(), 1u); // one per slot; no record, no entry
    s.learned[0].remaining = 300;
    // The first call sets the starting point and takes nothing off, though a whole second lies
    // between it and the zero the clock starts from.
    s.advanceCooldowns(1'000'000'000);
    s.advanceCooldowns(1'000'600'000);
    EXPECT_EQ(s.learned[0].remaining, 300u);
    // 0.6 ms were carried over from the last call; with 0.6 more that makes 1.2, so 1 ms comes off
    // and 0.2 is carried on.
    s.advanceCooldowns(1'001'200'000);
    EXPECT_EQ(s.learned[0].remaining, 299u);
    // 500 ms pass with 299 left: the count stops at 0 and does not wrap below it.
    s.advanceCooldowns(1'501'200'000);
    EXPECT_EQ(s.learned[0].remaining, 0u);
}

TEST(SkillStateTest, OwnResultsSetCooldownsAndFailuresTellWhy)
{
    const SkillTables tables = SkillStateTables();
    SkillState s;
    s.tables = &tables;
    s.enterWorld({{1, 1, 0, 0}});
    s.cooldownReduction = 3;
    // The frame reads caster 500, target 7, skill 1, level 1. It carries no duration, so the 1000
    // ms expected below come from the skill's record.
    s.processPackets({{0x0510, {0xF4, 1, 0, 0, 7, 0, 0, 0, 1, 0, 1}}}, kOwn, false, 100);
    EXPECT_TRUE(s.casting);
    EXPECT_EQ(s.castDuration, 1000u);
    // Begun at 100 and asked at 600: 500 of 1000 ms.
    EXPECT_FLOAT_EQ(*s.castProgress(600), 0.5f);
    // A successful own result ends the cast and starts the cooldown: 10 s less the reduction of 3
    // gives 7000 ms.
    s.processPackets({SkillResultPacket(0x0511, 0, kOwn, 7, 1, 1)}, kOwn, false, 200);
    EXPECT_FALSE(s.casting);
    EXPECT_EQ(s.learned[0].remaining, 7000u);
    EXPECT_TRUE(s.followUpTarget.valid);
    // 0x0512 sets the full 10000 ms; the reduction is not taken off here as it is for 0x0511.
    s.processPackets({SkillResultPacket(0x0512, 0, kOwn, 7, 1, 1)}, kOwn, false, 200);
    EXPECT_EQ(s.learned[0].remaining, 10000u);
    // A reduction larger than the cooldown (12 against 10) must give 0; an unsigned subtraction
    // would wrap to a huge time.
    s.cooldownReduction = 12;
    s.learned[0].remaining = 0;
    s.processPackets({SkillResultPacket(0x0517, 0, kOwn, 7, 1, 1)}, kOwn, false, 200);
    EXPECT_EQ(s.learned[0].remaining, 0u);
    // Another caster's result changes nothing of the own state.
    s.processPackets({SkillResultPacket(0x0511, 9, 77, kOwn, 1, 1)}, kOwn, false, 300);
    EXPECT_TRUE(s.chatLines.empty());

    s.processPackets({SkillResultPacket(0x0511, 9, kOwn, 7, 1, 1)}, kOwn, false, 1000);
    ASSERT_EQ(s.chatLines.size(), 1u);
    EXPECT_EQ(s.chatLines[0].messageId, 215u);
    EXPECT_EQ(s.chatLines[0].kind, 31);
    EXPECT_EQ(s.failureSounds, 1u);
    // The failure came at 1000, so 4999 is 3999 ms later and still recent, while 5000 is exactly
    // 4000 ms later and no longer is.
    EXPECT_EQ(s.recentFailure(4999), 9);
    EXPECT_EQ(s.recentFailure(5000), std::nullopt);
    EXPECT_EQ(SkillFailureMessage(6, true, false), 214u);
    EXPECT_EQ(SkillFailureMessage(6, false, false), 313u);
    // Status 12 lies outside the failure range 5 to 11 and has no message.
    EXPECT_EQ(SkillFailureMessage(12, false, false), 0u);
    // A frame of another opcode handed to a reader is skipped; the others still apply.
    s.processPackets({{0x0108, {}}, {0x0525, {7, 0}}}, kOwn, false, 0);
    EXPECT_EQ(s.chatLines.back().messageId, 1011u);
}

// Status 6 (not enough to pay the use): the gauge that fell short is named ("<hp>" the text of
// message 416 + gauge), the second gauge (MP) before the first (SP); with both enough, 313.
TEST(SkillStateTest, ShortGaugeFailureNamesTheGaugeThatFellShort)
{
    SkillTables tables = SkillStateTables();
    for (SkillLevel& l : tables.playerSkills[0].levels)
    {
        l.word41 = 30; // second gauge cost
        l.word43 = 20; // first gauge cost
    }
    struct Case
    {
        const char* what;
        std::uint32_t gauge2, gauge1;
        std::uint32_t message, valueName;
    };
    // In the first row both gauges are short (29 of 30, 0 of 20), yet the second gauge is named:
    // 416 + 2. The second row holds exactly 30, which is enough, so the first gauge is named: 416
    // + 1.
    for (const Case& c : {Case{"second gauge short", 29, 0, 214, 418}, Case{"first gauge short", 30, 19, 214, 417},
                          Case{"both enough", 30, 20, 313, 0}})
    {
        // A new state for each case keeps the counts of chat lines and sounds at one.
        SkillState s;
        s.tables = &tables;
        s.enterWorld({{1, 1, 0, 0}});
        s.ownGauge2 = c.gauge2;
        s.ownGauge1 = c.gauge1;
        s.processPackets({SkillResultPacket(0x0511, 6, kOwn, 7, 1, 1)}, kOwn, false, 100);
        ASSERT_EQ(s.chatLines.size(), 1u) << c.what;
        EXPECT_EQ(s.chatLines[0].messageId, c.message) << c.what;
        EXPECT_EQ(s.chatLines[0].valueNameMessage, c.valueName) << c.what;
        EXPECT_EQ(s.failureSounds, 1u) << c.what;
    }
}

TEST(SkillStateTest, LearningReplacesTheLevelsBonusAndTakesItsCost)
{
    const SkillTables tables = SkillStateTables();
    SkillState s;
    s.tables = &tables;
    s.enterWorld({{2, 1, 4, 0}});
    EXPECT_EQ(s.cooldownReduction, 2);
    // The reply reads status 0, slot 4, skill 2, level 2. Slot 4 already holds level 1, whose
    // bonus of 2 must be taken off before the new 3 is added.
    EXPECT_EQ(s.applyLearnReply({0x0209, {0, 4, 2, 0, 2}}), 0u);
    EXPECT_EQ(s.cooldownReduction, 3); // not 5
    EXPECT_EQ(s.learnedInSlot(4)->level, 2);
    // Slot 5 was empty, so an entry is added; the 3 returned is the cost set in byte19 of skill 1.
    EXPECT_EQ(s.applyLearnReply({0x0209, {0, 5, 1, 0, 1}}), 3u);
    EXPECT_EQ(s.learned.size(), 2u);
    // A status other than 0 learns nothing: no points are taken, no entry is added, and the
    // refusal is told in the chat.
    EXPECT_EQ(s.applyLearnReply({0x0209, {2, 6, 1, 0, 2}}), 0u);
    EXPECT_EQ(s.chatLines.back().messageId, 319u);
    EXPECT_EQ(s.learned.size(), 2u);
}

TEST(SkillStateTest, EffectsStartEndAndCountDown)
{
    const SkillTables tables = SkillStateTables();
    SkillState s;
    s.tables = &tables;
    s.enterWorld({});
    // Reads as effect key 9, skill 3, level 1. The key identifies the effect in the map and is
    // what the ending frame 0x050E names.
    s.processPackets({{0x050D, {9, 0, 0, 0, 3, 0, 1}}}, kOwn, false, 1000);
    ASSERT_EQ(s.activeEffects.count(9), 1u);
    EXPECT_EQ(s.activeEffects[9].remaining, 20000u);
    // 2500 ms after the start, so 17500 of 20000 are left.
    s.updateTimers(3500);
    EXPECT_EQ(s.activeEffects[9].remaining, 17500u);
    // An effect whose skill has no record stops only its own count-down.
    s.activeEffects[1] = {40, 1, 5000, 1000, 5000, 0};
    s.updateTimers(4500);
    EXPECT_EQ(s.activeEffects[1].remaining, 5000u);
    EXPECT_EQ(s.activeEffects[9].remaining, 16500u);
    s.activeEffects.erase(1);
    // Key 8 is not active, so ending it must neither touch effect 9 nor write a chat line.
    s.processPackets({{0x050E, {8, 0, 0, 0}}}, kOwn, false, 3600);
    EXPECT_TRUE(s.chatLines.empty());
    s.processPackets({{0x050E, {9, 0, 0, 0}}}, kOwn, false, 3600);
    EXPECT_TRUE(s.activeEffects.empty());
    EXPECT_EQ(s.chatLines.back().messageId, 837u);
    // A bonus removed over more slots than it was added from stops at 0.
    SkillLevel passive = tables.playerSkills[1].levels[0];
    // Slots 0 and 5 together now take off 2 + 40, while the character holds a bonus of 2; without
    // the stop at 0 the unsigned value would wrap.
    passive.abilityTypes[5] = 19;
    passive.abilityValues[5] = 40;
    s.cooldownReduction = 2;
    // Put in directly, without a 0x050D frame, so no bonus is added on the way in and the 2 set
    // above is all there is.
    s.activeEffects[1] = {2, 1, 0, 0, 0, 0};
    SkillTables modified = tables;
    modified.playerSkills[1].levels[0] = passive;
    s.tables = &modified;
    s.processPackets({{0x050E, {1, 0, 0, 0}}}, kOwn, false, 4000);
    EXPECT_EQ(s.cooldownReduction, 0);
}

// A duel's end takes the effects bound to the duel (target kind 3) and a reset every effect not
// counted in hours; the range and cooldown bonuses the taken effects gave go with them.
TEST(SkillStateTest, EndedEffectsTakeTheirBonusesWithThem)
{
    SkillTables tables = SkillStateTables();
    // Skill 1 becomes an effect bound to the duel. Its bonuses sit in slots 1 and 2, not 0, so
    // they are found only if the later slots are searched too: type 15 adds 4 to the range, type
    // 19 adds 1 to the cooldown reduction.
    SkillLevel& duelBound = tables.playerSkills[0].levels[0];
    duelBound.hitType = 3;
    duelBound.abilityTypes[1] = 15;
    duelBound.abilityValues[1] = 4;
    duelBound.abilityTypes[2] = 19;
    duelBound.abilityValues[2] = 1;
    tables.playerSkills[2].levels[0].byte130 = 1; // counted in hours
    SkillState s;
    s.tables = &tables;
    s.enterWorld({});
    // Effect 7 is the duel-bound skill 1, effect 8 is skill 2 at level 2 with its reduction of 3,
    // and effect 9 is skill 3, counted in hours.
    s.processPackets(
        {{0x050D, {7, 0, 0, 0, 1, 0, 1}}, {0x050D, {8, 0, 0, 0, 2, 0, 2}}, {0x050D, {9, 0, 0, 0, 3, 0, 1}}},
        kOwn, false, 1000);
    ASSERT_EQ(s.activeEffects.size(), 3u);
    EXPECT_EQ(s.rangeBonus, 4);
    EXPECT_EQ(s.cooldownReduction, 1 + 3);
    // Takes effect 7 alone: the range falls from 4 to 0 and the reduction from 4 to 3, the share
    // of effect 8.
    ASSERT_EQ(s.endEffects(EffectPurge::duelBound).size(), 1u);
    EXPECT_EQ(s.activeEffects.count(7), 0u);
    EXPECT_EQ(s.rangeBonus, 0);
    EXPECT_EQ(s.cooldownReduction, 3);
    EXPECT_TRUE(s.endEffects(EffectPurge::duelBound).empty());
    // Takes effect 8, and its 3 with it; effect 9 is the one that stays.
    ASSERT_EQ(s.endEffects(EffectPurge::unlessStaying).size(), 1u);
    EXPECT_EQ(s.cooldownReduction, 0);
    EXPECT_EQ(s.activeEffects.count(9), 1u) << "an effect counted in hours stays";
}

// Every outcome of a skill use, from the learned skill, the moment and the target.
TEST(SkillStateTest, SkillUseDecisionCoversEveryOutcome)
{
    SkillTables tables = SkillStateTables();
    // Makes room for id 192 at index 191. The records between are left at their defaults, as no
    // case uses them.
    tables.playerSkills.resize(192);
    for (const std::uint16_t id : {std::uint16_t{53}, std::uint16_t{192}})
    {
        SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
        {
            d.levels[l].skillId = id;
            d.levels[l].level = static_cast<std::uint8_t>(l + 1);
            d.levels[l].hitType = 3;
            // Apart from id and name-free defaults, areaKind is what separates the two added
            // skills: 7 makes skill 53 one that is laid on the ground.
            d.levels[l].areaKind = id == 53 ? 7 : 0;
        }
    }
    SkillState s;
    s.tables = &tables;
    // Skills 1, 53, 192 and 3 are learned in slots 6 to 9. Skill 2 is left out on purpose for the
    // case of a skill that is not learned.
    s.enterWorld({{1, 1, 6, 0}, {53, 1, 7, 0}, {192, 1, 8, 0}, {3, 1, 9, 0}});
    SkillZone restricted;
    restricted.found = 1;
    restricted.kind = 1;
    const auto input = [](std::uint8_t source, std::uint8_t targetKind, bool beyond)
    {
        SkillUseInput in;
        in.source = source;
        in.targetKind = targetKind;
        // Target kind 3 gets the id 7000 too, so the NPC case shows that this id is dropped in
        // favour of the own character.
        in.targetId = targetKind == 0 ? 0 : 7000;
        in.targetBeyondReach = beyond;
        return in;
    };
    struct Case
    {
        const char* what;
        std::uint16_t skill;
        SkillUseInput in;
        std::uint32_t remaining;
        SkillUseResult result;
        std::uint16_t opcode; // 0: no request
        std::uint32_t target;
        std::uint32_t message;
    };
    SkillUseInput pending = input(1, 1, false);
    pending.castPending = true;
    SkillUseInput pendingWindow = input(0, 1, false);
    pendingWindow.castPending = true;
    // Comes from the skill window (source 0), which a pending ground cast does not stop, so it is
    // the block itself that refuses the use.
    SkillUseInput blocked = input(0, 0, false);
    blocked.blocked = true;
    SkillUseInput riding = input(1, 0, false);
    riding.riding = true;
    SkillUseInput refused = input(1, 1, false);
    refused.zone = restricted;
    // An approach keeps its target but has no request yet, since the use follows once the
    // character is near. The armed ground skill has neither: the monster in reach is ignored, and
    // the request waits for the chosen point.
    const std::vector<Case> cases{
        {"a monster in reach", 1, input(1, 1, false), 0, SkillUseResult::PlacedRequest, 0x0517, 7000, 0},
        {"a monster beyond reach", 1, input(1, 1, true), 0, SkillUseResult::Approach, 0, 7000, 0},
        {"a helping skill on a far monster", 3, input(1, 1, true), 0, SkillUseResult::PlacedRequest, 0x0517,
         7000, 0},
        {"a character", 1, input(1, 2, false), 0, SkillUseResult::CharacterRequest, 0x0511, 7000, 0},
        {"no target: the own character", 1, input(1, 0, false), 0, SkillUseResult::CharacterRequest, 0x0511,
         kOwn, 0},
        {"an NPC: the own character", 1, input(1, 3, false), 0, SkillUseResult::CharacterRequest, 0x0511,
         kOwn, 0},
        {"a quick slot while a ground cast waits", 1, pending, 0, SkillUseResult::Nothing, 0, 0, 0},
        {"the window while a ground cast waits", 1, pendingWindow, 0, SkillUseResult::PlacedRequest, 0x0517,
         7000, 0},
        {"a blocked character", 1, blocked, 0, SkillUseResult::Nothing, 0, 0, 0},
        {"a quick slot cooling down", 1, input(1, 1, false), 3000, SkillUseResult::Nothing, 0, 0, 0},
        {"the window cooling down", 1, input(0, 1, false), 3000, SkillUseResult::Message, 0, 0, 215},
        {"a zone refusing an attack", 1, refused, 0, SkillUseResult::Message, 0, 0, 216},
        {"the dismount skill riding", 192, riding, 0, SkillUseResult::Dismount, 0x0556, 0, 0},
        {"the dismount skill on foot", 192, input(1, 0, false), 0, SkillUseResult::CharacterRequest, 0x0511,
         kOwn, 0},
        {"a ground skill: armed", 53, input(1, 1, false), 0, SkillUseResult::PlacedRequest, 0, 0, 0},
        {"not learned", 2, input(1, 1, false), 0, SkillUseResult::Nothing, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one state, so the cooldowns are set anew each time, and a cooldown from
        // an earlier case cannot leak into the next.
        for (LearnedSkill& l : s.learned)
            l.remaining = l.skillId == c.skill ? c.remaining : 0;
        const SkillUseDecision use = DecideSkillUse(s, c.skill, c.in, kOwn);
        EXPECT_EQ(use.result, c.result);
        EXPECT_EQ(use.message, c.message);
        // The cooling message 215 comes with the sound; the zone's refusal 216 is silent.
        EXPECT_EQ(use.sound, c.message == 215);
        EXPECT_EQ(use.ground, c.skill == 53);
        ASSERT_EQ(use.request.has_value(), c.opcode != 0);
        if (use.request)
        {
            EXPECT_EQ(use.request->opcode, c.opcode);
            // The dismount request is not built from a slot and a target, so its opcode alone is
            // compared.
            if (c.opcode != 0x0556)
            {
                // The expected bytes use the decision's own slot, so this checks the target; the
                // slot itself is checked after the loop.
                EXPECT_EQ(use.request->payload, BuildSkillUseRequest(use.slot, c.target).payload);
            }
        }
    }
    EXPECT_EQ(DecideSkillUse(s, 1, input(1, 1, false), kOwn).slot, 6);

    SkillRequestGate gate;
    EXPECT_TRUE(gate.tryOpen(5000));
    gate.close(5000);
    // Exactly 1000 ms after closing is not enough; the gate opens from 1001 on.
    EXPECT_FALSE(gate.tryOpen(6000));
    EXPECT_TRUE(gate.tryOpen(6001));
    gate.close(0xFFFFFF00u); // across the clock's wrap
    // From 0xFFFFFF00 to 0x100 is 0x200, or 512 ms, by unsigned difference. The next try at 0x3F0
    // is 1264 ms after closing and passes.
    EXPECT_FALSE(gate.tryOpen(0x100u));
    EXPECT_TRUE(gate.tryOpen(0x3F0u));
    gate.close(7);
    gate.reopen(); // 0x0527
    // One millisecond after closing, this passes only because of the reopen.
    EXPECT_TRUE(gate.tryOpen(8));
}

// Skill 3 (20 s) placed by the own character on a monster is tracked; its ticks measure their
// period, and ticks that stop early drop it before its nominal end. Results of others, failed
// ones and those on the caster itself are not tracked.
TEST(SkillStateTest, EffectsPlacedOnOthersAreTrackedUntilTheyEnd)
{
    const SkillTables tables = SkillStateTables();
    SkillState skills;
    skills.tables = &tables;
    // The first two results are tracked: a monster, and a character with status 1. The others fail
    // in turn by status 2, by the foreign caster 77, by the caster being its own target, and by
    // level 100.
    skills.processPackets({SkillResultPacket(0x0517, 0, kOwn, 7000, 3, 1), SkillResultPacket(0x0511, 1, kOwn, 9001, 3, 1),
                           SkillResultPacket(0x0517, 2, kOwn, 7001, 3, 1), SkillResultPacket(0x0517, 0, 77, 7002, 3, 1),
                           SkillResultPacket(0x0511, 0, kOwn, kOwn, 3, 1), SkillResultPacket(0x0517, 0, kOwn, 7003, 3, 100)},
                          kOwn, false, 1000);
    ASSERT_EQ(skills.trackedTargetEffects.size(), 2u);
    EXPECT_EQ(skills.trackedTargetEffects[0].targetKey, 7000u);
    EXPECT_EQ(skills.trackedTargetEffects[0].duration, 20000u);
    // 0x0511 names a character, so bit 32 is set in the key; this keeps a character and a monster
    // with the same id apart.
    EXPECT_EQ(skills.trackedTargetEffects[1].targetKey, (std::uint64_t{1} << 32) | 9001u);

    // A periodic tick names its target in the first four bytes (7000 is 0x1B58) and the skill at
    // byte 4.
    const auto tick = [&](std::uint32_t at)
    {
        WorldPacket t{0x0607, std::vector<std::uint8_t>(13, 0)};
        t.payload[0] = 0x58;
        t.payload[1] = 0x1B; // 7000
        t.payload[4] = 3;
        skills.processPackets({t}, kOwn, false, at);
    };
    tick(2000);
    tick(2400); // within 500 ms of the last: no period
    EXPECT_EQ(skills.trackedTargetEffects[0].period, 0u);
    tick(4400);
    // Measured from the tick at 2400, not from 2000: a tick too close to give a period still
    // counts as the last one.
    EXPECT_EQ(skills.trackedTargetEffects[0].period, 2000u);
    // No tick after 4400: overdue from 4400 + 1000 + 2000 + 500, dropped once 1100 past the
    // half period; the character's effect lasts to its end at 21000.
    skills.pruneTrackedTargetEffects(7000);
    EXPECT_EQ(skills.trackedTargetEffects.size(), 2u);
    skills.pruneTrackedTargetEffects(8600);
    ASSERT_EQ(skills.trackedTargetEffects.size(), 1u);
    // The character's effect never ticked, so its nominal end alone counts: 1000 + 20000. At 20999
    // it is kept, at 21000 it is gone.
    skills.pruneTrackedTargetEffects(20999);
    EXPECT_EQ(skills.trackedTargetEffects.size(), 1u);
    skills.pruneTrackedTargetEffects(21000);
    EXPECT_TRUE(skills.trackedTargetEffects.empty());
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The own movement echo breaks off the cast of a character a holding skill (kind 74) has, and
// of no one else.
TEST(SkillStateTest, AMovementEchoBreaksTheCastOfAHeldCharacter)
{
    SkillTables tables = SkillStateTables();
    for (SkillLevel& l : tables.playerSkills[2].levels)
        l.effectKind = 74;
    SkillState s;
    s.tables = &tables;
    s.enterWorld({});
    const WorldPacket echo{0x0501, {0xF4, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const WorldPacket cast{0x0510, {0xF4, 0x01, 0, 0, 7, 0, 0, 0, 1, 0, 1}};
    // The cast comes first, so the echo meets a running cast; without a hold, moving does not
    // break it.
    s.processPackets({cast, echo}, kOwn, false, 1000);
    EXPECT_TRUE(s.casting); // not held
    // Frames apply in their order: the hold arrives just before the echo in the same batch and
    // already counts for it.
    s.processPackets({{0x050D, {9, 0, 0, 0, 3, 0, 1}}, echo}, kOwn, false, 1100);
    EXPECT_FALSE(s.casting);
    EXPECT_EQ(s.castDuration, 0u);
    EXPECT_EQ(s.castsBrokenByHold, 1u);
    s.processPackets({echo}, kOwn, false, 1200); // nothing left to break
    EXPECT_EQ(s.castsBrokenByHold, 1u);
    // No item cast was running, so the broken skill cast must not ask the frame to cancel one.
    EXPECT_FALSE(s.itemCastBroken);
    // The item's cast breaks off the same way, with no skill cast of its own.
    s.itemCastActive = true;
    // Effect 9 still holds the character, since no 0x050E has ended it.
    s.processPackets({echo}, kOwn, false, 1300);
    EXPECT_TRUE(s.itemCastBroken);
    // Cleared along with the break, so a further echo would not count the same item cast twice.
    EXPECT_FALSE(s.itemCastActive);
    EXPECT_EQ(s.castsBrokenByHold, 2u);
}

} // namespace
} // namespace native
