#pragma once
// The own character's learned skills: one entry per skill slot with its skill, level and
// cooldown; rebuilt at world entry, changed by learn results, counted down each frame. Also
// the rows of a skill window tab: what a character of a job, level, faction and mode sees.

#include "client/net/skill_packets.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct SkillTables;

struct LearnedSkill
{
    std::uint8_t slot = 255;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint32_t cooldown = 0;  // ms
    std::uint32_t remaining = 0; // ms; 0 ready
    bool operator==(const LearnedSkill&) const = default;
};

struct LearnResultEffect
{
    std::uint32_t messageId = 0;
    std::uint32_t cost = 0;
};

class LearnedSkills : public std::vector<LearnedSkill>
{
  public:
    using std::vector<LearnedSkill>::vector;
    LearnedSkills& operator=(std::initializer_list<LearnedSkill> list)
    {
        assign(list);
        return *this;
    }
    // The list becomes the records with a skill record, a slot other than 255, first per slot.
    void rebuild(const std::vector<LearnedSkillRecord>& records, const SkillTables& tables);
    // Result 0 with a known record and slot: the slot's entry takes the level (keeping its
    // remaining time) or a new entry is appended; the cost is the record's.
    LearnResultEffect applyLearnResult(const SkillLearnResult& result, const SkillTables& tables);
    const LearnedSkill* findBySlot(std::uint8_t slot) const;
    bool restartCooldown(std::uint16_t skillId, std::uint8_t level, const SkillTables& tables);
    // An own result of kind 4 or less starts the cooldown less the bonus (seconds) when the
    // record's cooldown is longer than the bonus.
    bool startCooldown(const SkillResult& result, std::uint32_t ownId, const SkillTables& tables,
                       std::uint16_t cooldownBonus);
    // Counts every entry down; returns copies of those that became ready in this call.
    std::vector<LearnedSkill> tick(std::uint32_t elapsedMs);
};

// Indexed by skill id: the learned entry of the highest level (the first of equal levels).
std::vector<std::optional<LearnedSkill>> HighestLearnedById(const std::vector<LearnedSkill>& list);

struct SkillListRow
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 1;
    std::uint8_t shownLevel = 0;
    std::uint8_t slot = 255;
    std::uint16_t icon = 0;
    std::uint32_t cooldown = 0;
    std::uint32_t remaining = 0;
    std::string name;
    bool learned = false;
    bool canLearn = false;
    bool levelTooLow = false;
    bool hasNext = false;
    std::uint16_t nextRequiredLevel = 0;
    std::uint8_t nextCost = 0;
};

// The rows of tab 0-3, sorted by the level-1 record's required level (stable).
std::vector<SkillListRow> BuildSkillList(const SkillTables& tables, const std::vector<LearnedSkill>& learned,
                                         std::uint32_t tab, std::uint32_t job, std::uint32_t level,
                                         std::uint32_t skillPoints, std::uint32_t faction, std::uint32_t mode);
std::size_t VisibleRowCount(std::size_t pageRows, std::size_t total, std::size_t first);

} // namespace native
