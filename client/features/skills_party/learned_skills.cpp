/*
 * Turns server records and results into a list of learned skills with millisecond cooldowns, and
 * that list plus the skill tables into sorted window rows. Rebuilding and learn results find an
 * entry by its slot, while the two cooldown starters find it by skill id and level. An entry is
 * added or given a cooldown length only after FindSkillDefinition has returned a record for it.
 * The tick then lowers the remaining times the other methods have set. BuildSkillList reads the
 * list through HighestLearnedById, so a skill held in several slots gives one row, that of its
 * highest level.
 */
#include "client/features/skills_party/learned_skills.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_effect_model.h"

#include <algorithm>

namespace native
{
namespace
{

// The skill record counts in seconds, the list in milliseconds: a record of 12 gives 12000.
std::uint32_t CooldownMs(const SkillLevel& skill) { return SkillCooldownSeconds(skill) * 1000u; }

// The cast keeps the low byte of word9, so the rule is compared as a number from 0 to 255.
std::uint8_t FactionRule(const SkillLevel& skill) { return static_cast<std::uint8_t>(skill.word9); }
std::uint8_t ModeRule(const SkillLevel& skill) { return skill.byte18; }
std::uint8_t SkillTab(const SkillLevel& skill) { return skill.byte20; }

// Rules 0, 1, 3 and 4 admit one faction each, rules 2 and 5 a pair (0 and 1, or 2 and 3). Rules 3
// and 4 are crossed: 3 admits faction 3, but 4 admits faction 2. Any rule above 5 admits everyone.
bool FactionPasses(std::uint8_t rule, std::uint32_t f)
{
    switch (rule)
    {
    case 0:
        return f == 0;
    case 1:
        return f == 1;
    case 2:
        return f <= 1;
    case 3:
        return f == 3;
    case 4:
        return f == 2;
    case 5:
        return f == 2 || f == 3;
    default:
        return true;
    }
}

// The switch is on the character's mode, not on the rule. Rule 2, for example, fails in modes 0
// and 1 and passes in mode 2; rule 3 fails in modes 0 to 2. From mode 3 up every rule passes.
bool ModePasses(std::uint8_t rule, std::uint32_t m)
{
    switch (m)
    {
    case 0:
        return rule == 0;
    case 1:
        return rule <= 1;
    case 2:
        return rule != 3;
    default:
        return true;
    }
}

} // namespace

// The duplicate check looks at the list built so far, so a record that was skipped does not occupy
// its slot: a later record with the same slot can still enter.
void LearnedSkills::rebuild(const std::vector<LearnedSkillRecord>& records, const SkillTables& tables)
{
    clear();
    for (const LearnedSkillRecord& r : records)
    {
        const SkillLevel* skill = FindSkillDefinition(tables, r.skillId, r.level);
        if (skill == nullptr || r.slot == 255 || findBySlot(r.slot) != nullptr)
            continue;
        // The limit is 4294967 seconds, the largest count whose milliseconds fit in 32 bits. One
        // second more becomes 0xFFFFFFFF instead of wrapping round to a short time.
        const std::uint32_t remaining =
            r.remainingSeconds > 0xFFFFFFFFu / 1000u ? 0xFFFFFFFFu : r.remainingSeconds * 1000u;
        push_back({r.slot, r.skillId, r.level, CooldownMs(*skill), remaining});
    }
}

// The message id is set for every result. The cost stays 0 when the result is not 0, the skill has
// no record or the slot is 255, and in those cases the list is unchanged.
LearnResultEffect LearnedSkills::applyLearnResult(const SkillLearnResult& result, const SkillTables& tables)
{
    LearnResultEffect effect{SkillLearnMessageId(result.result), 0};
    if (result.result != 0)
        return effect;
    const SkillLevel* skill = FindSkillDefinition(tables, result.skillId, result.level);
    if (skill == nullptr || result.slot == 255)
        return effect;
    effect.cost = SkillPointCost(*skill);
    auto found = std::find_if(begin(), end(), [&](const LearnedSkill& s) { return s.slot == result.slot; });
    if (found != end())
    {
        // The id is written as well as the level, so a slot can change to another skill. Remaining
        // is left out on purpose of the rule that learning does not make a running skill ready.
        found->skillId = result.skillId;
        found->level = result.level;
        found->cooldown = CooldownMs(*skill);
    }
    else
    {
        push_back({result.slot, result.skillId, result.level, CooldownMs(*skill), 0});
    }
    return effect;
}

// The pointer refers into the vector itself, so it holds only until the list is rebuilt or grows.
// Null means that no entry has the slot.
const LearnedSkill* LearnedSkills::findBySlot(std::uint8_t slot) const
{
    for (const LearnedSkill& skill : *this)
    {
        if (skill.slot == slot)
            return &skill;
    }
    return nullptr;
}

// Starts the full cooldown of the record, with no bonus, on the first entry with this skill and
// level. False means there was no record or no such entry, and nothing changed.
bool LearnedSkills::restartCooldown(std::uint16_t skillId, std::uint8_t level, const SkillTables& tables)
{
    const SkillLevel* skill = FindSkillDefinition(tables, skillId, level);
    auto found = std::find_if(begin(), end(), [&](const LearnedSkill& s) { return s.skillId == skillId && s.level == level; });
    if (skill == nullptr || found == end())
        return false;
    found->cooldown = found->remaining = CooldownMs(*skill);
    return true;
}

bool LearnedSkills::startCooldown(const SkillResult& result, std::uint32_t ownId, const SkillTables& tables,
                                  std::uint16_t cooldownBonus)
{
    if (result.kind > 4 || result.casterId != ownId)
        return false;
    const SkillLevel* skill = FindSkillDefinition(tables, result.skillId, result.level);
    // This test also guards the unsigned subtraction below. A cooldown of 5 s with a bonus of 5 s
    // ends here and leaves a time that is already running untouched.
    if (skill == nullptr || SkillCooldownSeconds(*skill) <= cooldownBonus)
        return false;
    auto found = std::find_if(begin(), end(), [&](const LearnedSkill& s) {
        return s.skillId == result.skillId && s.level == result.level;
    });
    if (found == end())
        return false;
    // With a cooldown of 30 s and a bonus of 5 s both fields become 25000. The total is shortened
    // too, so remaining starts equal to it.
    found->cooldown = found->remaining = (SkillCooldownSeconds(*skill) - cooldownBonus) * 1000u;
    return true;
}

// An entry already at 0 is passed over, so each cooldown is reported once, in the call that ends
// it.
std::vector<LearnedSkill> LearnedSkills::tick(std::uint32_t elapsedMs)
{
    std::vector<LearnedSkill> ready;
    for (LearnedSkill& skill : *this)
    {
        if (skill.remaining == 0)
            continue;
        // Comparing first keeps the unsigned subtraction from wrapping. With 500 ms left, an
        // elapsed time of 500 or more makes the skill ready.
        if (skill.remaining > elapsedMs)
        {
            skill.remaining -= elapsedMs;
            continue;
        }
        skill.remaining = 0;
        ready.push_back(skill);
    }
    return ready;
}

// The result is as long as the highest learned id plus one, with empty places for ids that are not
// in the list. Callers must check the size before they index it.
std::vector<std::optional<LearnedSkill>> HighestLearnedById(const std::vector<LearnedSkill>& list)
{
    std::vector<std::optional<LearnedSkill>> byId;
    for (const LearnedSkill& skill : list)
    {
        if (byId.size() <= skill.skillId)
            byId.resize(skill.skillId + 1u);
        if (!byId[skill.skillId] || byId[skill.skillId]->level < skill.level)
            byId[skill.skillId] = skill;
    }
    return byId;
}

// Walks the player skills in table order, filters them and describes each by two records: the one
// in use and the next one to learn. A learned skill skips the faction, job and mode filters, which
// apply to unlearned skills, but must still belong to the tab.
std::vector<SkillListRow> BuildSkillList(const SkillTables& tables, const std::vector<LearnedSkill>& learned,
                                         std::uint32_t tab, std::uint32_t job, std::uint32_t level,
                                         std::uint32_t skillPoints, std::uint32_t faction, std::uint32_t mode)
{
    struct Sorted
    {
        std::uint32_t key;
        SkillListRow row;
    };
    std::vector<Sorted> rows;
    if (tab > 3)
        return {};
    const std::vector<std::optional<LearnedSkill>> highest = HighestLearnedById(learned);
    for (const SkillDefinition& definition : tables.playerSkills)
    {
        const std::uint16_t id = definition.skillId;
        const SkillLevel* first = FindSkillDefinition(tables, id, 1);
        // The pointer refers into highest, which stays unchanged for the whole loop. Null stands
        // for not learned from here on.
        const std::optional<LearnedSkill>* entry = id < highest.size() && highest[id] ? &highest[id] : nullptr;
        std::uint8_t useLevel = 1;
        if (entry != nullptr)
        {
            useLevel = (*entry)->level;
        }
        else
        {
            if (first == nullptr || SkillRequiredLevel(*first) == 0 || !FactionPasses(FactionRule(*first), faction))
                continue;
            if (job > 5 || first->jobFlags[job] == 0 || !ModePasses(ModeRule(*first), mode))
                continue;
        }
        const SkillLevel* record = FindSkillDefinition(tables, id, useLevel);
        // Records number the tabs from 1, so tab 0 matches a stored 1.
        if (record == nullptr || record->byte0 == 0 || SkillTab(*record) != tab + 1)
            continue;
        SkillListRow row;
        row.skillId = id;
        row.level = useLevel;
        row.learned = entry != nullptr;
        if (entry != nullptr)
        {
            row.slot = (*entry)->slot;
            row.cooldown = (*entry)->cooldown;
            row.remaining = (*entry)->remaining;
        }
        // For an unlearned skill the next step is level 1 itself. A skill learned at level 3 shows
        // the level 4 record, and one at level 15 has no next, so shownLevel stays 0 and canLearn
        // false.
        const SkillLevel* next = nullptr;
        if (entry == nullptr)
            next = first;
        else if (useLevel < 15)
            next = FindSkillDefinition(tables, id, static_cast<std::uint8_t>(useLevel + 1));
        if (next != nullptr)
        {
            row.shownLevel = next->level;
            if (SkillRequiredLevel(*next) != 0)
            {
                row.hasNext = true;
                row.nextRequiredLevel = SkillRequiredLevel(*next);
                row.nextCost = SkillPointCost(*next);
            }
            // The job is tested again before it indexes jobFlags, because a learned skill did not
            // pass through the job filter above. A required level of 0 marks a record that cannot
            // be learned.
            row.canLearn = next->byte0 != 0 && SkillRequiredLevel(*next) != 0 && job <= 5 &&
                           next->jobFlags[job] != 0 && level >= SkillRequiredLevel(*next) &&
                           skillPoints >= SkillPointCost(*next);
        }
        row.levelTooLow = entry == nullptr && first != nullptr && level < SkillRequiredLevel(*first);
        row.name = record->name;
        row.icon = SkillIconNumber(*record);
        // A learned skill without a level-1 record sorts last.
        rows.push_back({first != nullptr ? SkillRequiredLevel(*first) : 0x10000u, std::move(row)});
    }
    // Skills with the same required level stay in table order, which a plain sort would not
    // promise.
    std::stable_sort(rows.begin(), rows.end(), [](const Sorted& a, const Sorted& b) { return a.key < b.key; });
    std::vector<SkillListRow> out;
    out.reserve(rows.size());
    for (Sorted& s : rows)
        out.push_back(std::move(s.row));
    return out;
}

// Testing first against total keeps the subtraction from wrapping. With 25 rows and pages of 10,
// starting at 20 gives 5 and starting at 25 gives 0.
std::size_t VisibleRowCount(std::size_t pageRows, std::size_t total, std::size_t first)
{
    return first >= total ? 0 : std::min(total - first, pageRows);
}

} // namespace native
