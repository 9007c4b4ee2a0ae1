/*
 * Applies effect frames to one member of the party or of the union roster. The opcode chooses both
 * the container and the action: add, remove or prune. Adding and pruning look each skill up in the
 * tables, while removal compares just id and level. Nothing here counts the durations down; they
 * are set when an effect is added or changes level.
 */
#include "client/features/skills_party/party_effects.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_state.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// An effect with the same skill and level ends the call without restarting its time. A different
// level takes over the entry, except level 100, which is appended as an entry of its own beside
// the skill's other level.
void AddPartyEffect(PartyMember& member, std::uint16_t skillId, std::uint8_t level, const SkillTables& skills)
{
    const SkillLevel* skill = FindSkillDefinition(skills, skillId, level);
    if (!skill)
        return;
    // The hour flag stays out of the party's timers: they run in seconds.
    const std::uint32_t duration = static_cast<std::uint32_t>(SkillDurationValue(*skill)) * 1000u;
    for (PartyEffectEntry& entry : member.effects)
    {
        if (entry.skillId != skillId)
            continue;
        if (entry.skillLevel == level)
            return;
        if (level != 100)
        {
            entry.skillLevel = level;
            entry.durationMs = duration;
            return;
        }
    }
    member.effects.push_back({skillId, level, duration});
}

void PrunePartyEffects(PartyMember& member, const SkillTables& skills, std::int32_t duelPhase)
{
    // The predicate returns true for entries to drop: those with a known record whose duration is
    // not in hours. An unknown skill stays, since there is no record to judge it by.
    std::erase_if(member.effects,
                  [&](const PartyEffectEntry& entry)
                  {
                      if (duelPhase == 2 && entry.skillId > 200)
                          return false;
                      const SkillLevel* skill = FindSkillDefinition(skills, entry.skillId, entry.skillLevel);
                      return skill && !SkillDurationInHours(*skill);
                  });
}

} // namespace

bool IsPartyEffectPacket(std::uint16_t op)
{
    return op == 0x0C04 || op == 0x0C05 || op == 0x0C06 || op == 0x0C0E || op == 0x0C10 || op == 0x0C11;
}

bool RemoveMemberEffect(PartyMember& member, std::uint16_t skillId, std::uint8_t level)
{
    const auto found = std::find_if(member.effects.begin(), member.effects.end(), [&](const PartyEffectEntry& e)
                                    { return e.skillId == skillId && e.skillLevel == level; });
    if (found == member.effects.end())
        return false;
    member.effects.erase(found);
    return true;
}

// The caller must hold the lock that guards the party and the roster, as none is taken here. The
// opcode is checked before the payload is read.
void ApplyPartyEffectPacket(Party& party, RaidRoster& roster, const WorldPacket& packet, const SkillTables& skills,
                            std::int32_t duelPhase)
{
    if (!IsPartyEffectPacket(packet.opcode))
        throw std::runtime_error("Unexpected party effect packet opcode");
    const Payload& p = packet.payload;
    const std::uint32_t id = PayloadU32At(p, 0);
    const std::uint16_t skillId = PayloadU16At(p, 4);
    const std::uint8_t level = PayloadByteAt(p, 6);
    // The comparison is enough because the check above has let through just six opcodes, and the
    // union's three are the highest of them.
    const bool unionForm = packet.opcode >= 0x0C0E;
    PartyMember* member = unionForm ? roster.findMember(id) : party.findMember(static_cast<std::int32_t>(id));
    switch (packet.opcode)
    {
    case 0x0C04:
    case 0x0C0E:
        if (member)
            AddPartyEffect(*member, skillId, level, skills);
        break;
    // This case searches the party itself instead of using member, so a second entry with the same
    // id is tried when the first does not carry the effect. The inner break leaves the loop, the
    // outer one the switch.
    case 0x0C05:
        // Every party entry with the id in list order, until the first removal.
        for (PartyMember& m : party.members)
            if (static_cast<std::uint32_t>(m.id) == id && RemoveMemberEffect(m, skillId, level))
                break;
        break;
    case 0x0C10:
        if (member)
            RemoveMemberEffect(*member, skillId, level);
        break;
    // Opcodes 0x0C06 and 0x0C11 arrive here. A prune uses the member id alone, not the skill or
    // level.
    default:
        if (member)
            PrunePartyEffects(*member, skills, duelPhase);
        break;
    }
}

} // namespace native
