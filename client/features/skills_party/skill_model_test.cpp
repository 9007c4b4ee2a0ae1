/*
 * Checks the rules of the skill model with plain numbers for times and server answers: learned
 * skills and their cooldowns, active effects and the bonuses they carry, the movement lock, quick
 * slots, use decisions and tooltips. Several tests share the small tables built by ModelTables and
 * look records up by id and level. Steps within a test build on the state earlier steps left, so
 * moving or dropping one changes what the later lines expect.
 */
#include "client/features/skills_party/learned_skills.h"
#include "client/features/skills_party/quick_slot_table.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_use.h"

#include "client/data/tables/skill_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace native
{
namespace
{

// Skills 1-4, levels 1-15. 1: a 12 s attack; 2: a passive of abilities (15, 19, 15, 15) with
// (2, 3, 4, 5); 3: a toggle-mode-2 effect; 4: an hour effect of 2 hours; level 100 of skill 1
// pushes (kind 76).
SkillTables ModelTables()
{
    SkillTables tables;
    tables.playerSkills.resize(4);
    for (std::uint16_t id = 1; id <= 4; ++id)
    {
        SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
        {
            SkillLevel& s = d.levels[l];
            s.skillId = id;
            s.level = static_cast<std::uint8_t>(l + 1);
            s.name = "Skill " + std::to_string(id);
            s.byte0 = 1;
            s.word7 = static_cast<std::uint16_t>(id * 10);
            s.byte20 = 1;
            s.jobFlags = {1, 1, 1, 1, 1, 1};
            s.word9 = 7; // any faction
        }
    }
    for (SkillLevel& s : tables.playerSkills[0].levels)
    {
        s.hitType = 1;
        s.effectKind = 22;
        s.word46 = 12;
        s.byte19 = 2;
    }
    for (SkillLevel& s : tables.playerSkills[1].levels)
    {
        // Type 15 stands in the first, third and fourth places: adding a bonus reads three places
        // and gets 2 + 4 = 6, while removing one reads further and gets 2 + 4 + 5 = 11.
        s.abilityTypes = {15, 19, 15, 15};
        s.abilityValues = {2, 3, 4, 5};
    }
    for (SkillLevel& s : tables.playerSkills[2].levels)
    {
        s.hitType = 2;
        s.effectKind = 94;
        s.buffFlag = 2;
        s.word51 = 30;
    }
    for (SkillLevel& s : tables.playerSkills[3].levels)
    {
        s.hitType = 3;
        s.effectKind = 74;
        s.word51 = 2;
        s.byte130 = 1;
    }
    tables.npcSkills.resize(1);
    tables.npcSkills[0].skillId = 1;
    // A lookup at level 100 is answered from this table, so skill 1 at level 1 and at level 100
    // are different records with different effect kinds.
    for (SkillLevel& s : tables.npcSkills[0].levels)
    {
        s.skillId = 1;
        s.level = 100;
        s.effectKind = 76;
    }
    return tables;
}

// The lookup result is used without a null check, so the id and level passed must be ones the
// tables hold.
const SkillLevel& Record(const SkillTables& t, std::uint16_t id, std::uint8_t level = 1)
{
    return *FindSkillDefinition(t, id, level);
}

TEST(SkillModel, LearnedSkillsRebuildLearnCooldownAndTick)
{
    const SkillTables t = ModelTables();
    LearnedSkills list;
    // Each record gives skill, level, slot and remaining seconds. {1, 1, 4, 3} becomes slot 4 with
    // 3 * 1000 = 3000 ms left of a 12000 ms cooldown, and {2, 1, 6, 0} is the other one kept.
    list.rebuild({{1, 1, 4, 3}, {2, 1, 4, 0}, {9, 1, 5, 0}, {2, 1, 255, 0}, {2, 1, 6, 0}}, t);
    ASSERT_EQ(list.size(), 2u); // the second slot 4, an unknown skill and slot 255 are skipped
    EXPECT_EQ(list[0], (LearnedSkill{4, 1, 1, 12000, 3000}));

    // A learn result keeps the slot's remaining time; a new slot starts ready.
    EXPECT_EQ(list.applyLearnResult({0, 4, 1, 2}, t).cost, 2u);
    EXPECT_EQ(list[0], (LearnedSkill{4, 1, 2, 12000, 3000}));
    EXPECT_EQ(list.applyLearnResult({0, 8, 1, 1}, t).messageId, 59u);
    EXPECT_EQ(list.back(), (LearnedSkill{8, 1, 1, 12000, 0}));
    // A nonzero result reports message 318 and slot 255 costs nothing; neither adds an entry, so
    // the size stays at the two rebuilt slots plus slot 8.
    EXPECT_EQ(list.applyLearnResult({1, 9, 1, 1}, t).messageId, 318u);
    EXPECT_EQ(list.applyLearnResult({0, 255, 1, 1}, t).cost, 0u);
    EXPECT_EQ(list.size(), 3u);

    // The cooldown less the bonus; a bonus as long as the cooldown changes nothing.
    EXPECT_TRUE(list.startCooldown({0, 77, 0, 1, 1, {}, 0}, 77, t, 5));
    EXPECT_EQ(list.findBySlot(8)->remaining, 7000u);
    EXPECT_FALSE(list.startCooldown({0, 77, 0, 1, 1, {}, 0}, 77, t, 12));
    EXPECT_FALSE(list.startCooldown({5, 77, 0, 1, 1, {}, 0}, 77, t, 0));
    EXPECT_FALSE(list.startCooldown({0, 78, 0, 1, 1, {}, 0}, 77, t, 0));

    // A tick returns the skills that became ready in it. 250 ms leaves 750, the next 1000 ms ends
    // the wait and reports the skill once, and a further tick finds it already at zero and reports
    // nothing.
    LearnedSkills one{{1, 1, 1, 1000, 1000}};
    EXPECT_TRUE(one.tick(250).empty());
    EXPECT_EQ(one[0].remaining, 750u);
    EXPECT_EQ(one.tick(1000).size(), 1u);
    EXPECT_TRUE(one.tick(1000).empty());
    EXPECT_TRUE(one.restartCooldown(1, 1, t));
    // The restart takes its length from the table, not the 1000 ms this entry was built with.
    EXPECT_EQ(one[0].remaining, 12000u);
}

TEST(SkillModel, SkillListOffersTheNextLevelByJobLevelFactionAndMode)
{
    SkillTables t = ModelTables();
    t.playerSkills[1].levels[0].word9 = 5; // faction 2 or 3 only
    const LearnedSkills learned{{0, 1, 15, 12000, 0}};
    // Level 25 meets the 10 and 20 of the first two skills but not the 30 of the third, and
    // faction 2 is one that skill 2's changed record admits.
    const std::vector<SkillListRow> rows = BuildSkillList(t, learned, 0, 0, 25, 10, 2, 0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].skillId, 1); // sorted by required level
    EXPECT_TRUE(rows[0].learned);
    EXPECT_EQ(rows[0].shownLevel, 0); // level 15 has no next
    EXPECT_FALSE(rows[0].canLearn);
    EXPECT_TRUE(rows[1].canLearn); // skill 2 needs level 20
    EXPECT_FALSE(rows[2].canLearn);
    EXPECT_TRUE(rows[2].levelTooLow); // skill 3 needs 30
    for (const std::uint32_t faction : {0u, 1u, 2u, 3u})
    {
        const auto listed = BuildSkillList(t, {}, 0, 0, 1, 0, faction, 0);
        const bool hasTwo = std::any_of(listed.begin(), listed.end(), [](const SkillListRow& r) { return r.skillId == 2; });
        EXPECT_EQ(hasTwo, faction >= 2) << faction;
    }
    EXPECT_TRUE(BuildSkillList(t, {}, 4, 0, 1, 0, 0, 0).empty());
    // Of 12 rows shown 9 at a time, a view starting at row 9 has 12 - 9 = 3 left, and one starting
    // at 12 has none.
    EXPECT_EQ(VisibleRowCount(9, 12, 9), 3u);
    EXPECT_EQ(VisibleRowCount(9, 12, 12), 0u);
}

// Skill 2 is counted in hours and keeps its effect through a reset, skill 3 is of first ability
// 46, skill 201 lies above the ids an effect of 46 protects, and skill 999 has no record. A
// duel's end takes only the effects of target kind 3 not counted in hours, 46 or not.
TEST(SkillModel, APurgeKeepsMarkedEffectsAndHighSkillsUnderAbility46)
{
    SkillTables tables;
    tables.playerSkills.resize(201);
    for (std::uint16_t id = 1; id <= 201; ++id)
    {
        tables.playerSkills[id - 1].skillId = id;
        for (std::size_t l = 0; l < 15; ++l)
        {
            tables.playerSkills[id - 1].levels[l].skillId = id;
            tables.playerSkills[id - 1].levels[l].level = static_cast<std::uint8_t>(l + 1);
        }
    }
    tables.playerSkills[1].levels[0].byte130 = 1;
    tables.playerSkills[2].levels[0].abilityTypes[0] = 46;
    const auto effectsOf = [](std::initializer_list<std::uint16_t> ids)
    {
        ActiveEffects effects;
        for (const std::uint16_t id : ids)
            effects[id] = ActiveEffect{id, 1};
        return effects;
    };
    // The purge returns record pointers while the effects iterate as key and value pairs. The
    // compile-time branch lets one helper read both, as each body would fail to compile for the
    // other's type.
    const auto idsOf = [](const auto& list)
    {
        std::vector<std::uint16_t> ids;
        for (const auto& entry : list)
        {
            if constexpr (std::is_pointer_v<std::decay_t<decltype(entry)>>)
                ids.push_back(entry->skillId);
            else
                ids.push_back(entry.second.skillId);
        }
        return ids;
    };
    ActiveEffects effects = effectsOf({1, 2, 201, 999});
    EXPECT_EQ(idsOf(PurgeActiveEffects(effects, tables)), (std::vector<std::uint16_t>{1, 201}));
    EXPECT_EQ(idsOf(effects), (std::vector<std::uint16_t>{2, 999}));
    // The effect of 46 goes itself, but the skill above 200 stays with it.
    effects = effectsOf({1, 3, 201});
    EXPECT_EQ(idsOf(PurgeActiveEffects(effects, tables)), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(idsOf(effects), (std::vector<std::uint16_t>{201}));
    // Skill 2 gets the target kind as well, which shows that counting in hours still keeps it.
    // Skill 1 stays because its kind is unchanged, and 999 because it has no record to judge by.
    for (const std::uint16_t id : {2, 3, 201})
        tables.playerSkills[id - 1].levels[0].hitType = 3;
    effects = effectsOf({1, 2, 3, 201, 999});
    EXPECT_EQ(idsOf(PurgeActiveEffects(effects, tables, EffectPurge::duelBound)),
              (std::vector<std::uint16_t>{3, 201}));
    EXPECT_EQ(idsOf(effects), (std::vector<std::uint16_t>{1, 2, 999}));
}

TEST(SkillModel, EffectsShareTheToggleEntryAndCountDownByTheirClock)
{
    const SkillTables t = ModelTables();
    ActiveEffects effects;
    // A toggle effect is stored under kPersistentEffectKey, not under the key it came with. The
    // second one, sent with key 11, therefore lands on the same entry and the size stays 1.
    EXPECT_EQ(effects.addOrRefresh(10, Record(t, 3), 0), (std::pair<std::uint32_t, bool>{kPersistentEffectKey, true}));
    EXPECT_EQ(effects.addOrRefresh(11, Record(t, 3), 0).first, kPersistentEffectKey);
    EXPECT_EQ(effects.size(), 1u);
    effects.remove(10, nullptr);
    effects.remove(kPersistentEffectKey, &Record(t, 3));
    EXPECT_EQ(effects.size(), 1u);

    // An hour effect: 2 hours, counted by whole seconds only.
    EXPECT_TRUE(effects.addLoginDebuff(20, Record(t, 4), 5000, 0));
    EXPECT_FALSE(effects.addLoginDebuff(20, Record(t, 4), 1, 0));
    EXPECT_EQ(effects[20].duration, 7200u);
    // Hour effects ignore the millisecond clock: 900 ms with no whole second changes nothing, and
    // 3 whole seconds take 5000 to 4997.
    effects[20].countDown(true, 0, 900);
    EXPECT_EQ(effects[20].remaining, 5000u);
    effects[20].countDown(true, 3, 3000);
    EXPECT_EQ(effects[20].remaining, 4997u);
    EXPECT_TRUE(effects.hasHoldEffect(t));

    ActiveEffect timed{1, 1, 5000, 0xFFFFFF00u, 5000, 0};
    timed.countDown(false, 0, 0x100u); // across the clock's wrap: 512 ms
    // 5000 - 512 = 4488. The difference is taken in unsigned 32-bit arithmetic, so the jump from
    // 0xFFFFFF00 to 0x100 is 0x200 and not a huge step.
    EXPECT_EQ(timed.remaining, 4488u);

    WholeSecondClock clock;
    // The part below a second is carried over: 2500 ms gives 2 and keeps 500, and 200 ms more
    // makes 700, still short of a whole second. Without the carry, frequent calls would lose time.
    EXPECT_EQ(TakeWholeSeconds(clock, 2500), 2u);
    EXPECT_EQ(clock.pending, 500u);
    EXPECT_EQ(TakeWholeSeconds(clock, 2700), 0u);
}

TEST(SkillModel, BonusesAddThreeAbilitiesRemoveTenAndStopAtZero)
{
    const SkillTables t = ModelTables();
    std::uint16_t range = 0, cooldown = 0;
    AddRangeBonus(range, Record(t, 2), true);
    AddCooldownBonus(cooldown, Record(t, 2), true);
    EXPECT_EQ(range, 6);
    EXPECT_EQ(cooldown, 3);
    RemoveRangeBonus(range, Record(t, 2), true);
    EXPECT_EQ(range, 0); // 11 taken from 6 stops at 0
    AddRangeBonus(range, Record(t, 1), true); // not a passive
    EXPECT_EQ(range, 0);

    // The count stops at the first unknown skill: 4 is known, 99 is not, and skill 1 after it no
    // longer counts. It is thus the length of a leading run, whose records can be indexed without
    // a further check.
    EXPECT_EQ(CountKnownLoginDebuffs({{1, 4, 1, 9}, {2, 99, 1, 9}, {3, 1, 1, 9}}, t), 1u);
}

TEST(SkillModel, MovementLockFollowsHitsAndEffects)
{
    const SkillTables t = ModelTables();
    MovementLock lock;
    EXPECT_TRUE(lock.applySkill(Record(t, 4), 9, 0, 0, 1, 1));
    EXPECT_EQ(lock.held, 1);
    EXPECT_EQ(lock.holderId, 9u);
    // The push points from the caster at (0, 0) toward (3, 4), scaled to length 1: 3 / 5 and 4 /
    // 5. It also frees the hold set just before.
    EXPECT_TRUE(lock.applySkill(*FindSkillDefinition(t, 1, 100), 9, 0, 0, 3, 4)); // a push
    EXPECT_EQ(lock.held, 0);
    EXPECT_FLOAT_EQ(lock.pushX, 0.6f);
    EXPECT_FLOAT_EQ(lock.pushZ, 0.8f);
    EXPECT_FALSE(lock.applySkill(Record(t, 1), 9, 0, 0, 3, 4));

    ActiveEffects effects;
    effects.addLoginDebuff(1, Record(t, 4), 5000, 0);
    lock.fromEffects(effects, t);
    EXPECT_EQ(lock.held, 1);
    effects.clear();
    effects[2] = ActiveEffect{1, 100, 5000, 0, 5000, 0}; // the NPC table's push
    lock.fromEffects(effects, t);
    EXPECT_EQ(lock.held, 0);
    EXPECT_EQ(lock.kind76, 1);
    effects[2].remaining = 1000; // about to end: no longer counted
    lock.fromEffects(effects, t);
    EXPECT_EQ(lock.kind76, 0);
    EXPECT_EQ(lock.holderId, 0u);
}

TEST(SkillModel, QuickSlotTableEntriesAndEdits)
{
    QuickSlotTable table = QuickSlotTable::fromEntries({{0, 0, 100, 1}, {0, 0, 100, 2}, {30, 0, 255, 0}, {12, 5, 100, 3}});
    EXPECT_EQ(table.cell(0, 0).id, 2); // the second entry wins
    EXPECT_EQ(table.barPages[0], 0);    // page 9 is reset
    // An entry at position 5 makes that revolver page 5 + 1 = 6 long, while page 0, given no such
    // entry, shrinks from 4 to 3 below.
    EXPECT_EQ(table.revolverSizes[2], 6);
    EXPECT_EQ(QuickSlotTable{}.toEntries(), (std::vector<QuickSlotEntry>{{21, 1, 255, 0}}));

    EXPECT_FALSE(table.setRevolver(7, 0, 3, 1)); // kind 3: nothing, even out of range
    EXPECT_THROW(table.setRevolver(4, 0, 100, 1), std::out_of_range);
    EXPECT_THROW(table.setCell(10, 0, 100, 1), std::out_of_range);
    EXPECT_THROW(table.clearPotion(2), std::out_of_range);
    std::int32_t selected = 5;
    EXPECT_EQ(table.shrinkRevolverPage(2, selected), 5);
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(table.shrinkRevolverPage(0, selected), 3);

    // The moved cell is of kind 100 and may go on to the revolver, while a cell of kind 3 is
    // refused there. Clearing the skills then empties the first and leaves the second.
    table.moveCell(0, 0, 1, 4);
    EXPECT_FALSE(table.cell(0, 0).used);
    EXPECT_TRUE(table.cellToRevolver(1, 4, 0, 1));
    table.setCell(2, 2, 3, 7);
    EXPECT_FALSE(table.cellToRevolver(2, 2, 0, 2));
    table.clearSkills();
    EXPECT_FALSE(table.revolver[1].used);
    EXPECT_TRUE(table.cell(2, 2).used);

    InventorySnapshot inventory{};
    inventory[2][7] = InventoryItem{};
    inventory[2][7].occupied = true;
    inventory[2][7].type = 25;
    inventory[2][7].typeId = 1;
    table.setPotion(0, 1, 3, 25, 1); // its potion was sold
    table.setPotion(1, 1, 4, 25, 1);
    WantedPotion none;
    table.refreshPotions(inventory, none);
    WantedPotion wanted{25, 1, true};
    // inventory[1][3] holds no such potion, but a search for type 25, id 1 is on, so the refresh
    // points the cell at inventory[2][7] and ends the search.
    table.setPotion(0, 1, 3, 25, 1);
    table.refreshPotions(inventory, wanted);
    EXPECT_EQ(table.potions[0], (QuickSlotCell{1, 2, 7, 25, 1}));
    EXPECT_FALSE(wanted.search);
    EXPECT_EQ(NextBarPage(4), 4);
    EXPECT_EQ(WrapPrevious(0, 6), 5);
}

TEST(SkillModel, UseGatesPendingTargetsReachAndZones)
{
    PendingTarget pending;
    // The fourth argument is the time. After the attack at 1000 the next needs more than 250 ms:
    // at 1250 it is held back and at 1251 it goes out.
    pending.set(5);
    EXPECT_EQ(pending.decide(true, true, true, 1000, false), PendingDecision::Attack);
    EXPECT_EQ(pending.decide(true, true, false, 1100, false), PendingDecision::Walk);
    EXPECT_EQ(pending.decide(true, true, true, 1250, false), PendingDecision::Nothing); // 250 ms
    pending.decide(true, true, false, 1251, false);
    EXPECT_EQ(pending.decide(true, true, true, 1251, false), PendingDecision::Attack);
    pending.setSkill(5, 3);
    EXPECT_EQ(pending.decide(true, true, true, 2000, false), PendingDecision::UseSkill);
    // A vanished target clears the pending one, so the next call finds nothing to do even though
    // its arguments say the target is back.
    EXPECT_EQ(pending.decide(false, true, true, 2000, false), PendingDecision::Gone);
    EXPECT_EQ(pending.decide(true, true, true, 2000, false), PendingDecision::Nothing);

    EXPECT_FLOAT_EQ(ActionRange(2.0f, std::nullopt, true, 3), 5.5f);
    EXPECT_FLOAT_EQ(ActionRange(2.0f, std::nullopt, false, 3), 1.5f);
    EXPECT_FLOAT_EQ(ActionRange(2.0f, 10.0f, true, 3), 13.0f);

    std::uint16_t pendingSkill = 7;
    // A failed result keeps the pending skill; a successful one consumes it and sets it to zero,
    // so it cannot match a second time.
    EXPECT_FALSE(ConsumePendingSkill(pendingSkill, 0x0511, 5, 1, 1, 7));
    EXPECT_TRUE(ConsumePendingSkill(pendingSkill, 0x0518, 0, 1, 1, 7));
    EXPECT_EQ(pendingSkill, 0);

    TacticsZone zone;
    zone.mapId = 3;
    zone.byte1 = 1;
    zone.low = 0;
    zone.high = 10;
    zone.corners = {{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}};
    // The same square is tried with its corners in both orders, since a side-of-edge test could
    // otherwise pass for one winding only.
    TacticsZone clockwise = zone;
    std::reverse(clockwise.corners.begin(), clockwise.corners.end());
    for (const TacticsZone& z : {zone, clockwise})
    {
        // Height plays no part: y = 99 lies above the zone's high of 10 and the point is still
        // inside.
        const SkillZone inside = FindSkillZone({z}, 3, {5, 99, 5});
        EXPECT_TRUE(inside.isRestricted());
        EXPECT_TRUE(inside.refusesTargetType(1));
        EXPECT_FALSE(inside.refusesTargetType(2));
        EXPECT_FALSE(FindSkillZone({z}, 3, {15, 0, 5}).found);
        EXPECT_TRUE(FindSkillZone({z}, 3, {15, 0, 5}, std::array<float, 3>{1, 0, 1}).found);
        EXPECT_FALSE(FindSkillZone({z}, 4, {5, 0, 5}).found);
    }
    zone.high = zone.low;
    EXPECT_FALSE(FindSkillZone({zone}, 3, {5, 0, 5}).found);

    DuelChallenge challenge;
    DuelState duel;
    EXPECT_TRUE(IsHostileTarget(1, 2, 9, challenge, duel));
    EXPECT_FALSE(IsHostileTarget(1, 1, 9, challenge, duel));
    challenge.otherId = 9;
    // A target of the same faction turns hostile once the challenge names it and stands at phase
    // 2.
    challenge.phase = 2;
    EXPECT_TRUE(IsHostileTarget(1, 1, 9, challenge, duel));
    EXPECT_EQ(CastStateChange(0, true), (std::array<std::uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(CastStateChange(2, false), (std::array<std::uint8_t, 3>{0, 1, 1}));
    EXPECT_EQ(CastStateChange(5, false), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(SkillModel, TooltipBlockFormatsAndGeometry)
{
    const MessageSource messages = [](std::uint32_t id) { return "m" + std::to_string(id); };
    // Cast time is counted in quarter seconds: 6 / 4 = 1.5, 5 / 4 = 1.25 and 8 / 4 = 2 with no
    // trailing zeros.
    EXPECT_EQ(CastTimeLine(6, messages), "m5324: 1.5m5330");
    EXPECT_EQ(CastTimeLine(5, messages), "m5324: 1.25m5330");
    EXPECT_EQ(CastTimeLine(8, messages), "m5324: 2m5330");

    SkillLevel active;
    active.name = "Strike";
    active.effectKind = 22;
    active.hitType = 1;
    active.word41 = 1;
    active.word43 = 30;
    active.word46 = 12;
    active.byte48 = 4;
    active.byte49 = 20;
    const TooltipLines block = SkillStatBlock(active, 100, 50, messages);
    ASSERT_EQ(block.lines.size(), 6u);
    EXPECT_EQ(block.lines[0], (TooltipBlockLine{110, 60, 0xFFFFFF00u, "Strike"}));
    EXPECT_EQ(block.lines[1].text, "m5320: m5322");
    EXPECT_EQ(block.lines[2].text, "m5321: 30");
    EXPECT_EQ(block.lines[3].text, "m5223: 12m5330");
    EXPECT_EQ(block.lines[4].text, "m5224: 4m");
    EXPECT_EQ(block.lines[5].text, "m5323: (null)");
    EXPECT_EQ(block.endY, 80 + 5 * 15 + 5);
    EXPECT_EQ(SkillTooltipHeight(active, 1), (1 + 2 + 6) * 15);

    SkillLevel passive;
    passive.abilityTypes = {15, 35, 19};
    passive.abilityValues = {2, 9, 3};
    EXPECT_EQ(SkillStatBlock(passive, 0, 0, messages).lines.size(), 3u); // type 35 has no line

    EXPECT_EQ(PlaceSkillTooltip(150, 10, 100, 1024, 768)[0], 166);
    // Near the right edge the box goes to the left of the given point, 900 - 200 = 700, and it is
    // moved up until its height of 100 ends at the screen's 768.
    EXPECT_EQ(PlaceSkillTooltip(900, 700, 100, 1024, 768), (std::array<std::int32_t, 2>{700, 668}));
    // 90061 = 86400 + 3600 + 60 + 1, one of each unit. Under a day the day part is dropped.
    EXPECT_EQ(FormatDuration(90061), u"01 - 01:01:01");
    EXPECT_EQ(FormatDuration(59), u"00:00:59");
    EXPECT_EQ(EffectCategory(62, {}, {16, 32}, {1, 1}), -1);
    EXPECT_EQ(EffectCategory(62, {}, {16, 0, 0, 0, 0, 0, 0, 0, 0, 32}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 2);
    EXPECT_EQ(EffectCategory(61, {0, 4, 0}, {}, {}), 5);
    EXPECT_EQ(QuickSlotPagesCellAt(0, 0, 159 + 32, 58 + 44), 3);
    EXPECT_EQ(SkillGridSize(11, 1), (std::array<std::int32_t, 2>{365, 142}));
}

} // namespace
} // namespace native
