#pragma once
// The party frames the test realm writes: member records, the invitation the player is asked
// about, and what follows the player's answer.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace realm
{

// The realm's party member: Brin (id 9301), level 52, class 2, HP 100 of 100.
inline constexpr std::uint32_t kRealmPartyMemberId = 9301;

// One member record: id, 21-byte name, level, class, HP/SP/MP maxima and values, map,
// position, and each effect as {skill id, level, duration in ms}.
struct PartyEffectSeed
{
    std::uint16_t skill = 0;
    std::uint8_t level = 0;
    std::uint32_t durationMs = 0;
};
inline constexpr std::array<float, 3> kPartyMemberPlace{120.0f, 5.0f, 338.0f};
// 22 units behind the character at the spawn, out of the entry camera's view.
inline constexpr std::array<float, 3> kPartyMemberBehindSpawn{120.5f, 5.0f, 362.0f};
std::vector<std::uint8_t> PartyMemberRecordBytes(std::uint32_t id, const std::string& name,
                                                 std::uint16_t level, std::uint32_t hp, std::uint32_t maxHp,
                                                 const std::vector<PartyEffectSeed>& effects = {},
                                                 const std::array<float, 3>& place = kPartyMemberPlace,
                                                 std::uint16_t map = 1);

// Brin's party invitation by name (0x0B09), the prompt the player answers.
std::vector<native::WorldPacket> PartyInvitationScene();
// After an accepted invitation: the member list {Brin} with Brin leading (0x0B01) at the place
// on the map, Brin's HP
// down to 80 (0x0C01), Brin picking up item 1/1 (0x0B08), and Brin leaving (0x0B05).
std::vector<native::WorldPacket> PartyJoinScene(const std::array<float, 3>& place = kPartyMemberPlace,
                                                std::uint16_t map = 1);
// One frame of every party opcode, for readers' seeds: a list, a join, gauges, position,
// level, leader, invitation replies, an expel and the own leave.
std::vector<native::WorldPacket> PartyFrameSamples(std::uint32_t ownId);

// A union party of the player's party with Brin: the list, the formation (0x0B0E, Brin leading),
// the roster with a third member Cael in slot 6, a gauge update for Cael (0x0C0A), a slot
// exchange of Cael and the player (0x0B12), an effect on Brin (0x0C0E, skill 1 level 1), a
// ground marker Brin relays for group 0 (0xFE71) and a stranger's automatic refusal check: the
// stranger Tova (9401) comes into view at (x, z) and invites the player to a party (0x0B02).
// With `playerLeads` the player leads the union (Brin is the second) and no stranger invites.
inline constexpr std::uint32_t kRealmStrangerId = 9401;
inline constexpr const char* kRealmStrangerName = "Tova";
std::vector<native::WorldPacket> UnionPartyScene(bool playerLeads = false, float x = 0.0f, float z = 0.0f);
// The end of that union party: Cael leaves (0x0B0D) and the union party is disbanded (0x0B16).
std::vector<native::WorldPacket> UnionPartyEndScene();

} // namespace realm
