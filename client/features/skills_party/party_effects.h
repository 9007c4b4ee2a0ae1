#pragma once
// The effects every party and union party member carries, as the party displays show them:
// the server adds, removes and prunes them by frame. The receive worker only queues the
// frames; the main thread applies them to the party and the roster under the world state's
// mutex.

#include "client/net/frames.h"
#include "client/world/party_model.h"
#include "client/world/raid_roster.h"

#include <cstdint>

namespace native
{

struct SkillTables;

// 0x0C04-0x0C06 for the party, 0x0C0E, 0x0C10, 0x0C11 for the union party.
bool IsPartyEffectPacket(std::uint16_t opcode);

// Removes the first entry with that skill and level; true when one went.
bool RemoveMemberEffect(PartyMember& member, std::uint16_t skillId, std::uint8_t level);

// Throws "Unexpected party effect packet opcode" for any other frame. Missing members and
// skills are ignored. duelPhase 2 (fighting) keeps the duel's own effects (skills above 200)
// through a prune.
void ApplyPartyEffectPacket(Party& party, RaidRoster& roster, const WorldPacket& packet, const SkillTables& skills,
                            std::int32_t duelPhase);

} // namespace native
