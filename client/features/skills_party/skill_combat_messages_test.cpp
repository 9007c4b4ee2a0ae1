/*
 * Checks which chat message ids come out for a skill result, from the choosers of a single line up
 * to the full line lists for characters and monsters. Two builders make the skill records and the
 * relations, and each test compares the outcome with literal ids. Most checks change one input at
 * a time, such as level, status, relation or the own-pair flag, so a failure points at the rule
 * that moved.
 */
#include "client/features/skills_party/skill_combat_messages.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Sets only the fields the choices are tested on. `target` goes into hitType, `attack` into
// attackForm and `toggle` into buffFlag. The fixed id 40 keeps a record clear of skill 415, which
// yields no values.
SkillLevel Skill(std::uint8_t level, std::uint8_t target, std::uint8_t attack, std::uint16_t effect,
                 std::uint8_t toggle = 0)
{
    SkillLevel s;
    s.skillId = 40;
    s.level = level;
    s.hitType = target;
    s.attackForm = attack;
    s.effectKind = effect;
    s.buffFlag = toggle;
    return s;
}

// Fills the flags by position, so the parameters must keep the declaration order of SkillRelation;
// as all are bool, a swap there would still compile.
SkillRelation Relation(bool casterOwn, bool affectedOwn, bool same, bool casterParty, bool affectedParty)
{
    return {casterOwn, affectedOwn, same, casterParty, affectedParty};
}

using Ids = std::vector<std::uint32_t>;

TEST(SkillCombatMessagesTest, RelationLinesByFormStatusAndRelation)
{
    const SkillLevel npc = Skill(100, 1, 3, 6);
    const SkillLevel bolt = Skill(2, 1, 3, 6);
    const SkillLevel heal = Skill(2, 2, 0, 23);
    const SkillLevel toggle = Skill(2, 1, 3, 6, 1);
    struct Case
    {
        const SkillLevel* skill;
        std::uint8_t status;
        SkillRelation relation;
        bool channel;
        Ids ids;
    };
    const SkillRelation own = Relation(true, false, false, false, false);
    const SkillRelation onOwn = Relation(false, true, false, false, false);
    const SkillRelation byParty = Relation(false, false, false, true, false);
    const SkillRelation onParty = Relation(false, false, false, false, true);
    const SkillRelation stranger = Relation(false, false, false, false, false);
    // bolt and heal share the use line but not the failure line: status 3 on the own character
    // gives 1306 for bolt and 1307 for heal, status 2 by a party member 1203 against 1208. Status
    // 4 keeps the use line and adds no outcome.
    const std::vector<Case> cases{
        {&npc, 0, own, true, {1100, 1106}},
        {&npc, 2, own, true, {1100, 1108}},
        {&npc, 1, onOwn, false, {1300, 1305}},
        {&npc, 3, onOwn, false, {1300, 1307}},
        {&npc, 1, byParty, false, {1300, 1207}},
        {&npc, 2, onParty, false, {1208}}, // a stranger on a party member: no use line
        {&npc, 0, stranger, false, {}},
        {&bolt, 0, own, true, {1100}},
        {&bolt, 2, own, true, {1100, 1108}},
        {&bolt, 3, onOwn, true, {1300, 1306}},
        {&heal, 3, onOwn, true, {1300, 1307}},
        {&bolt, 2, byParty, true, {1300, 1203}},
        {&heal, 2, byParty, true, {1300, 1208}},
        {&bolt, 4, own, true, {1100}},
        {&toggle, 2, own, true, {1108}}, // a non-counting toggle's use is left out on the channel
        {&toggle, 2, own, false, {1100, 1108}},
        {&bolt, 2, stranger, true, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // The vectors are compared in order, so the use line has to come before the outcome line.
        // The index counts from 0.
        EXPECT_EQ(SkillRelationMessages(*c.skill, c.status, c.relation, c.channel), c.ids) << "case " << i;
    }
}

TEST(SkillCombatMessagesTest, ValueAndHealLinesByRelation)
{
    const SkillRelation self = Relation(true, true, true, false, false);
    const SkillRelation own = Relation(true, false, false, false, false);
    const SkillRelation onOwn = Relation(false, true, false, false, false);
    const SkillRelation party = Relation(false, false, false, false, true);
    const SkillRelation partySelf = Relation(false, false, true, true, true);
    // The own-pair line needs both the flag and a use on oneself: without the flag a critical on
    // oneself reads 1102 (1101 + 1), and with the flag a hit on someone else still reads 1102.
    EXPECT_EQ(SkillValueMessageId(self, 0, true), 1308u);
    EXPECT_EQ(SkillValueMessageId(self, 1, false), 1102u);
    EXPECT_EQ(SkillValueMessageId(own, 1, true), 1102u);
    EXPECT_EQ(SkillValueMessageId(onOwn, 0, false), 1301u);
    EXPECT_EQ(SkillValueMessageId(party, 1, false), 1201u);
    EXPECT_FALSE(SkillValueMessageId(partySelf, 0, false)) << "a party member on itself";
    EXPECT_EQ(SkillHealMessageId(self), 1103u);
    EXPECT_EQ(SkillHealMessageId(own), 1104u);
    EXPECT_EQ(SkillHealMessageId(onOwn), 1303u);
    EXPECT_EQ(SkillHealMessageId(party), 1205u);
    EXPECT_FALSE(SkillHealMessageId(partySelf));
}

TEST(SkillCombatMessagesTest, ResultLinesNameEachNonZeroValue)
{
    const SkillRelation own = Relation(true, false, false, false, false);
    // A spell that strikes one target: the use, then one line per value that is not 0.
    const SkillLevel bolt = Skill(2, 1, 3, 6);
    // The second number is the value's own position, not a running count: {30, 0, 5} gives
    // positions 0 and 2. The use line names no value and carries -1.
    EXPECT_EQ(CharacterSkillResultMessages(bolt, 1, 0, {30, 0, 5}, own, false),
              (std::vector<SkillResultMessage>{{1100, -1}, {1102, 0}, {1102, 2}}));
    // Its blows told by its own effect: no value lines; all values 0: none either.
    EXPECT_EQ(CharacterSkillResultMessages(bolt, 0, 0, {30, 0, 0}, own, true),
              (std::vector<SkillResultMessage>{{1100, -1}}));
    EXPECT_EQ(CharacterSkillResultMessages(bolt, 0, 0, {0, 0, 0}, own, false),
              (std::vector<SkillResultMessage>{{1100, -1}}));
    // A healing kind names value 0 alone, the own pair when used on oneself.
    const SkillLevel mend = Skill(2, 2, 0, 23);
    EXPECT_EQ(CharacterSkillResultMessages(mend, 0, 0, {40, 9, 0}, Relation(true, true, true, false, false), false),
              (std::vector<SkillResultMessage>{{1100, -1}, {1308, 0}}));
    // A helping skill (target kind 2) that went through heals each value.
    const SkillLevel aid = Skill(2, 2, 0, 6);
    // Only the effect kind sets this record apart from mend, 6 instead of 23, and that brings in
    // the heal lines.
    EXPECT_EQ(CharacterSkillResultMessages(aid, 0, 0, {0, 12, 0}, own, false),
              (std::vector<SkillResultMessage>{{1100, -1}, {1104, 1}}));
    // A failure or an NPC skill writes no value lines.
    EXPECT_TRUE(CharacterSkillResultMessages(bolt, 5, 0, {30, 0, 0}, own, false).empty());
    EXPECT_EQ(CharacterSkillResultMessages(Skill(100, 1, 3, 6), 0, 0, {30, 0, 0}, own, false),
              (std::vector<SkillResultMessage>{{1100, -1}, {1106, -1}}));

    // On a monster: the caster's side only.
    EXPECT_EQ(MonsterSkillResultMessages(bolt, 0, {30, 0, 0}, true, false, false),
              (std::vector<SkillResultMessage>{{1100, -1}, {1101, 0}}));
    EXPECT_EQ(MonsterSkillResultMessages(bolt, 0, {30, 0, 0}, false, true, false),
              (std::vector<SkillResultMessage>{{1300, -1}, {1200, 0}}));
    EXPECT_TRUE(MonsterSkillResultMessages(bolt, 0, {30, 0, 0}, false, false, false).empty());
    // Target kind 2 brings no heal line on a monster: the 40 is told as a critical value, 1102.
    EXPECT_EQ(MonsterSkillResultMessages(mend, 1, {40, 0, 0}, true, false, false),
              (std::vector<SkillResultMessage>{{1100, -1}, {1102, 0}}));
}

// The value entries of a skill result: healing names gauges 3..5, a critical moves the value
// lines by one, the own pair has its own line, skill 415 and failed uses give nothing.
TEST(SkillCombatMessagesTest, ValueEntriesByStatusTargetKindAndRelation)
{
    const SkillLevel bolt = Skill(2, 1, 3, 6);
    const SkillLevel heal = Skill(2, 2, 0, 23);
    SkillLevel silent = bolt;
    silent.skillId = 415;
    using Entries = std::vector<SkillValueEntry>;
    struct Case
    {
        const char* name;
        const SkillLevel* skill;
        std::uint8_t status;
        SkillRelation relation;
        bool ownPair;
        bool valid;
        std::optional<std::uint32_t> message;
        Entries entries;
    };
    // The 0 in the middle shows that gauges keep their positions: 30 and 5 become gauges 0 and 2,
    // or 3 and 5 when healing.
    const std::array<std::uint32_t, 3> values{30, 0, 5};
    // A missing message and an invalid result are separate outcomes: strangers keep valid true
    // with both entries but no id, while the failed use and skill 415 give no entries at all.
    const Case cases[] = {
        {"own hit", &bolt, 0, Relation(true, false, false, false, false), false, true, 1101, {{30, 0}, {5, 2}}},
        {"own critical", &bolt, 1, Relation(true, false, false, false, false), false, true, 1102, {{30, 0}, {5, 2}}},
        {"own pair", &bolt, 0, Relation(true, true, true, false, false), true, true, 1308, {{30, 0}, {5, 2}}},
        {"hit on own", &bolt, 1, Relation(false, true, false, false, false), false, true, 1302, {{30, 0}, {5, 2}}},
        {"party", &bolt, 0, Relation(false, false, false, true, false), false, true, 1200, {{30, 0}, {5, 2}}},
        {"strangers", &bolt, 0, Relation(false, false, false, false, false), false, true, {}, {{30, 0}, {5, 2}}},
        {"own heal on self", &heal, 0, Relation(true, true, true, false, false), false, true, 1103, {{30, 3}, {5, 5}}},
        {"own heal on other", &heal, 0, Relation(true, false, false, false, false), false, true, 1104, {{30, 3}, {5, 5}}},
        {"healed", &heal, 0, Relation(false, true, false, false, false), false, true, 1303, {{30, 3}, {5, 5}}},
        {"party heal", &heal, 0, Relation(false, false, false, false, true), false, true, 1205, {{30, 3}, {5, 5}}},
        {"failed", &bolt, 2, Relation(true, false, false, false, false), false, false, {}, {}},
        {"skill 415", &silent, 0, Relation(true, false, false, false, false), false, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SkillValueResult r = SkillValueEntries(*c.skill, c.status, values, c.relation, c.ownPair);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.messageId, c.message);
        EXPECT_EQ(r.entries, c.entries);
    }
}

} // namespace
} // namespace native
