#pragma once
// The combat lines a skill result writes into the chat (kind 20): who used which skill on
// whom, and the values it took or gave, told from the own character's side. Pure choices of
// message ids over a skill record and the five relation flags; the frame fills the names.

#include "client/data/cooked/table_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

// Who a result concerns, seen from the own character. The affected one is the target when its
// place is known, else the caster.
struct SkillRelation
{
    bool casterOwn = false;
    bool affectedOwn = false;
    bool casterIsAffected = false;
    bool casterInParty = false;
    bool affectedInParty = false;
};

// The lines naming a skill's use. A level-100 record (the monsters' and NPCs' table) speaks in
// the NPC form: the use, then whether it took; a player skill names the use (left out for a
// non-counting toggle while `channelFlag` is set) and, for statuses 2 and 3, that it failed.
std::vector<std::uint32_t> SkillRelationMessages(const SkillLevel& skill, std::uint8_t status,
                                                 const SkillRelation& relation, bool channelFlag);
// The line of one value: `base` 1 for a critical (status 1), else 0; the own-pair form tells
// the own character's use on itself apart.
std::optional<std::uint32_t> SkillValueMessageId(const SkillRelation& relation, std::uint32_t base, bool ownPair);
// The line of one healed value.
std::optional<std::uint32_t> SkillHealMessageId(const SkillRelation& relation);

// The values a skill result changed, as the lines that tell them: nothing valid for a failed
// use (status above 1) or skill 415; a skill aimed at characters (target kind 2) heals. The
// message is chosen by who used it on whom (none: the values are shown without lines); each
// non-zero value i is one entry naming gauge i, or 3 + i when healing.
struct SkillValueEntry
{
    std::uint32_t value = 0;
    std::uint8_t gauge = 0;
    bool operator==(const SkillValueEntry&) const = default;
};
struct SkillValueResult
{
    bool valid = false;
    bool healing = false;
    std::optional<std::uint32_t> messageId;
    std::vector<SkillValueEntry> entries;
};
SkillValueResult SkillValueEntries(const SkillLevel& skill, std::uint8_t status,
                                   const std::array<std::uint32_t, 3>& values, const SkillRelation& relation,
                                   bool ownPair);

// One line to write: its message and, for a value line, which of the three values it names
// ("<v>", with "<hp>" the value's name).
struct SkillResultMessage
{
    std::uint32_t id = 0;
    std::int8_t value = -1;
    bool operator==(const SkillResultMessage&) const = default;
};

// The lines of a result on a character (0x0511). `hasKindOneEffect`: the kind-1 effect table
// has an entry for the skill (such skills show their blows themselves).
std::vector<SkillResultMessage> CharacterSkillResultMessages(const SkillLevel& skill, std::uint8_t status,
                                                             std::uint8_t extra,
                                                             const std::array<std::uint32_t, 3>& values,
                                                             const SkillRelation& relation, bool hasKindOneEffect);
// The lines of a result on a monster (0x0517): the monster is never own or in the party.
std::vector<SkillResultMessage> MonsterSkillResultMessages(const SkillLevel& skill, std::uint8_t status,
                                                           const std::array<std::uint32_t, 3>& values,
                                                           bool casterOwn, bool casterInParty,
                                                           bool hasKindOneEffect);

} // namespace native
