/*
 * Checks adding, replacing, removing and pruning of effects through ApplyPartyEffectPacket, using
 * small tables built in memory. Each test makes its own fixture, sends frames with EffectFrame and
 * compares the whole effect list, so order and durations count too. The same member id stands in
 * the party and in the roster, which shows which of the two a frame has reached.
 */
#include "client/features/skills_party/party_effects.h"

#include "client/data/cooked/table_records.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Skills 1..260 at every level last level x 10 seconds; skill 260 level 100 an NPC skill of
// 5 s; skill 7 level 1 counts in hours.
SkillTables PartyEffectTables()
{
    // Index 0 holds level 1, so level 2 lasts 20 s and level 3 lasts 30 s. Every id also has an
    // NPC record of 5 s, which a lookup with level 100 finds. Ids above 260 have no record.
    SkillTables tables;
    tables.playerSkills.resize(260);
    tables.npcSkills.resize(260);
    for (std::uint16_t id = 1; id <= 260; ++id)
    {
        SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
            d.levels[l].word51 = static_cast<std::uint16_t>(10 * (l + 1));
        tables.npcSkills[id - 1].skillId = id;
        tables.npcSkills[id - 1].levels[0].word51 = 5;
    }
    tables.playerSkills[6].levels[0].byte130 = 1;
    return tables;
}

// Lays out the id at byte 0, the skill at byte 4 and the level at byte 6, low byte first. The
// upper two id bytes are fixed at 0, so ids must stay below 65536. Skill 999 becomes 0xE7, 0x03.
WorldPacket EffectFrame(std::uint16_t opcode, std::uint32_t id, std::uint16_t skill = 0, std::uint8_t level = 0)
{
    return {opcode,
            {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 0, 0, static_cast<std::uint8_t>(skill),
             static_cast<std::uint8_t>(skill >> 8), level}};
}

// Member 30 is copied into the party and into roster slot 4, so the two effect lists are
// independent. The effects method returns the party's list.
struct EffectFixture
{
    SkillTables tables = PartyEffectTables();
    Party party;
    RaidRoster roster;
    EffectFixture()
    {
        PartyMember m;
        m.id = 30;
        party.members.push_back(m);
        roster.insertMember(4, m);
    }
    std::vector<PartyEffectEntry>& effects() { return party.members[0].effects; }
    void apply(const WorldPacket& p, std::int32_t duel = 0) { ApplyPartyEffectPacket(party, roster, p, tables, duel); }
};

TEST(PartyEffects, AddReplacesALevelOrAppendsTheNpcForm)
{
    EffectFixture f;
    f.apply(EffectFrame(0x0C04, 30, 12, 2));
    EXPECT_EQ(f.effects(), (std::vector<PartyEffectEntry>{{12, 2, 20000}}));
    // A value that no table gives, so a restarted duration would show up as 20000.
    f.effects()[0].durationMs = 1234;
    f.apply(EffectFrame(0x0C04, 30, 12, 2)); // the same skill and level: nothing, not even the time
    EXPECT_EQ(f.effects(), (std::vector<PartyEffectEntry>{{12, 2, 1234}}));
    f.apply(EffectFrame(0x0C04, 30, 12, 3));
    EXPECT_EQ(f.effects(), (std::vector<PartyEffectEntry>{{12, 3, 30000}}));
    // Level 100 does not replace level 3: it adds a second entry with the NPC record's 5000 ms.
    f.apply(EffectFrame(0x0C04, 30, 12, 100));
    EXPECT_EQ(f.effects().size(), 2u);
    EXPECT_EQ(f.effects()[1], (PartyEffectEntry{12, 100, 5000}));
    f.apply(EffectFrame(0x0C04, 99, 12, 3)); // no such member
    f.apply(EffectFrame(0x0C04, 30, 999, 1)); // no such skill
    EXPECT_EQ(f.effects().size(), 2u);
    f.apply(EffectFrame(0x0C05, 30, 12, 7)); // not carried: nothing
    EXPECT_EQ(f.effects().size(), 2u);
    f.apply(EffectFrame(0x0C05, 30, 12, 3));
    EXPECT_EQ(f.effects(), (std::vector<PartyEffectEntry>{{12, 100, 5000}}));
    // The union party's frames reach the roster's member only.
    f.apply(EffectFrame(0x0C0E, 30, 5, 1));
    // One entry in the roster also proves that the earlier party frames did not touch it.
    EXPECT_EQ(f.roster.roster.at(4).effects, (std::vector<PartyEffectEntry>{{5, 1, 10000}}));
    EXPECT_EQ(f.effects().size(), 1u);
}

TEST(PartyEffects, PruneKeepsHoursUnknownSkillsAndDuelEffects)
{
    for (const std::int32_t duel : {1, 2})
    {
        EffectFixture f;
        // One entry for each branch of the prune: a skill above 200, one counted in hours, one
        // without a record, and skill 12, which goes in both phases. Skill 250 survives in phase 2
        // alone.
        f.effects() = {{250, 1, 1}, {7, 1, 1}, {999, 1, 1}, {12, 2, 1}};
        f.apply(EffectFrame(0x0C06, 30), duel);
        std::vector<PartyEffectEntry> kept{{7, 1, 1}, {999, 1, 1}};
        if (duel == 2)
            kept.insert(kept.begin(), {250, 1, 1});
        EXPECT_EQ(f.effects(), kept) << "duel phase " << duel;
    }
}

TEST(PartyEffects, ForeignOpcodesFail)
{
    EffectFixture f;
    // The values lie just above the party's opcodes, just below the union's and in the gap between
    // 0x0C0E and 0x0C10, so accepting a plain range would fail here.
    for (const std::uint16_t opcode : {0x0C07, 0x0C0D, 0x0C0F})
        EXPECT_THROW(f.apply(EffectFrame(opcode, 30)), std::runtime_error);
}

} // namespace
} // namespace native
