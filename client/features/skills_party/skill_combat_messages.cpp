/*
 * Chooses the message ids and value slots that tell the player about a skill result. The choice
 * rests on how the own character and the party relate to caster and affected, checked in that
 * order so the own character's wording wins over the party's. The character and monster entry
 * points both gather relation lines first and value lines after them, through the same helpers. An
 * unrelated pair mostly yields an empty id, which drops the line.
 */
#include "client/features/skills_party/skill_combat_messages.h"

#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_hit_presentation.h"

namespace native
{
namespace
{

constexpr std::uint16_t kHealingEffectKind = 23;
constexpr std::uint8_t kNpcSkillLevel = 100;

// A party member used it on someone else, or someone used it on a party member.
bool PartyCase(const SkillRelation& r) { return !r.casterIsAffected && (r.casterInParty || r.affectedInParty); }

// Narrower than PartyCase: a party member who is only the affected one gets no use line, while a
// member casting on someone else does.
std::optional<std::uint32_t> UseMessage(const SkillRelation& r)
{
    if (r.casterOwn)
        return 1100;
    if (r.affectedOwn || (!r.casterIsAffected && r.casterInParty))
        return 1300;
    return std::nullopt;
}

// Each line carries the index of its value, not the value itself. Zero values are skipped but keep
// their place: {0, 50, 0} with a count of 3 gives one line with index 1, and with a count of 1
// gives none.
void AddValueLines(std::vector<SkillResultMessage>& out, std::optional<std::uint32_t> id,
                   const std::array<std::uint32_t, 3>& values, std::size_t count)
{
    if (!id)
        return;
    for (std::size_t i = 0; i < count; ++i)
        if (values[i] != 0)
            out.push_back({*id, static_cast<std::int8_t>(i)});
}

// The value lines of a player skill: value 0 alone for a healing kind (the own pair told
// apart), else all three when its blows are told by numbers (the knock class).
void AddSkillValueLines(std::vector<SkillResultMessage>& out, const SkillLevel& skill, std::uint8_t status,
                        const std::array<std::uint32_t, 3>& values, const SkillRelation& relation,
                        bool hasKindOneEffect)
{
    // Only status 1 shifts to the neighbouring id; an own cast gives 1102 for status 1 and 1101
    // for the others.
    const std::uint32_t base = status == 1 ? 1 : 0;
    if (SkillEffectKindOf(skill) == kHealingEffectKind)
        AddValueLines(out, SkillValueMessageId(relation, base, true), values, 1);
    else if (NeedsTargetRefresh(skill, status, hasKindOneEffect))
        AddValueLines(out, SkillValueMessageId(relation, base, false), values, 3);
}

} // namespace

std::vector<std::uint32_t> SkillRelationMessages(const SkillLevel& skill, std::uint8_t status,
                                                 const SkillRelation& r, bool channelFlag)
{
    std::vector<std::uint32_t> ids;
    const std::optional<std::uint32_t> use = UseMessage(r);
    // Skills at this level take a separate path that ignores the channel flag and the target kind,
    // and gives a second line for every status, not just 2 and 3.
    if (skill.level == kNpcSkillLevel)
    {
        if (use)
            ids.push_back(*use);
        const std::uint32_t b = status < 2 ? 1106 : 1108;
        if (r.casterOwn)
            ids.push_back(b);
        else if (r.affectedOwn)
            ids.push_back(b + 199);
        else if (PartyCase(r))
            ids.push_back(status <= 1 ? 1207 : 1208);
        return ids;
    }
    // The use line is left out only when the caller sets the flag and the persistence kind is 1;
    // the status line below can still follow.
    if (use && !(channelFlag && SkillPersistenceKind(skill) == 1))
        ids.push_back(*use);
    if (status != 2 && status != 3)
        return ids;
    const std::uint8_t target = SkillTargetKind(skill);
    // Target kinds 2 to 4 pick the other wording: 1307 instead of 1306 for the own character as
    // the affected one, 1208 instead of 1203 for a party caster.
    const std::uint32_t h = target >= 2 && target <= 4 ? 1 : 0;
    if (r.casterOwn)
        ids.push_back(1108);
    else if (r.affectedOwn)
        ids.push_back(1306 + h);
    else if (!r.casterIsAffected && r.casterInParty)
        ids.push_back(h != 0 ? 1208 : 1203);
    return ids;
}

// The base is 0 or 1 and selects within a pair of ids. With ownPair set, an own cast on oneself
// moves from 1101 and 1102 to 1308 and 1309.
std::optional<std::uint32_t> SkillValueMessageId(const SkillRelation& r, std::uint32_t base, bool ownPair)
{
    if (r.casterOwn)
        return base + (ownPair && r.affectedOwn ? 1308 : 1101);
    if (r.affectedOwn)
        return base + 1301;
    if (PartyCase(r))
        return base + 1200;
    return std::nullopt;
}

std::optional<std::uint32_t> SkillHealMessageId(const SkillRelation& r)
{
    if (r.casterOwn)
        return r.affectedOwn ? 1103 : 1104;
    if (r.affectedOwn)
        return 1303;
    if (PartyCase(r))
        return 1205;
    return std::nullopt;
}

SkillValueResult SkillValueEntries(const SkillLevel& skill, std::uint8_t status,
                                   const std::array<std::uint32_t, 3>& values, const SkillRelation& relation,
                                   bool ownPair)
{
    SkillValueResult result;
    // The result stays invalid here, which differs from a valid result whose entries are empty
    // because all values were zero.
    if (status > 1 || skill.skillId == 415)
        return result;
    result.valid = true;
    result.healing = SkillTargetKind(skill) == 2;
    result.messageId = result.healing ? SkillHealMessageId(relation)
                                      : SkillValueMessageId(relation, status == 1 ? 1 : 0, ownPair);
    // Healing entries use kinds 3 to 5 and the rest 0 to 2, so {120, 0, 30} gives kinds 0 and 2,
    // or 3 and 5 when healing. Entries are filled even when no message id applies.
    for (std::uint8_t i = 0; i < 3; ++i)
        if (values[i] != 0)
            result.entries.push_back({values[i], static_cast<std::uint8_t>(result.healing ? 3 + i : i)});
    return result;
}

std::vector<SkillResultMessage> CharacterSkillResultMessages(const SkillLevel& skill, std::uint8_t status,
                                                             std::uint8_t extra,
                                                             const std::array<std::uint32_t, 3>& values,
                                                             const SkillRelation& relation, bool hasKindOneEffect)
{
    std::vector<SkillResultMessage> out;
    if (status > 4)
        return out;
    for (const std::uint32_t id : SkillRelationMessages(skill, status, relation, true))
        out.push_back({id, -1});
    if (skill.level == kNpcSkillLevel)
        return out;
    AddSkillValueLines(out, skill, status, values, relation, hasKindOneEffect);
    // Heal lines are added after the value lines, not in place of them, so one result can carry
    // both.
    if (SkillHitKindByResult(skill, status, extra != 0, hasKindOneEffect) == 3)
        AddValueLines(out, SkillHealMessageId(relation), values, 3);
    return out;
}

std::vector<SkillResultMessage> MonsterSkillResultMessages(const SkillLevel& skill, std::uint8_t status,
                                                           const std::array<std::uint32_t, 3>& values,
                                                           bool casterOwn, bool casterInParty,
                                                           bool hasKindOneEffect)
{
    std::vector<SkillResultMessage> out;
    if (status > 4)
        return out;
    // Only the caster's side is filled in; the affected fields keep their defaults.
    SkillRelation relation;
    relation.casterOwn = casterOwn;
    relation.casterInParty = casterInParty;
    for (const std::uint32_t id : SkillRelationMessages(skill, status, relation, false))
        out.push_back({id, -1});
    if (skill.level == kNpcSkillLevel)
        return out;
    AddSkillValueLines(out, skill, status, values, relation, hasKindOneEffect);
    return out;
}

} // namespace native
