// Fuzz target for the union party frames, the party effect frames and the relayed map markers,
// fed a stream of frames the way the receive worker and the main thread apply them; seeded with
// the test realm's union party scene.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/data/cooked/table_records.h"
#include "client/features/skills_party/party_effects.h"
#include "client/world/map_markers.h"
#include "client/world/raid_roster.h"
#include "tools/realm/realm_party_scene.h"

#include <cmath>
#include <cstdlib>

namespace fuzz
{

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input).
void FuzzWorldRaidFrames(std::span<const std::uint8_t> input)
{
    native::Party party;
    native::RaidRoster roster;
    native::MapMarkerTable markers;
    native::SkillTables skills;
    skills.playerSkills.resize(2);
    for (std::uint16_t id = 1; id <= 2; ++id)
        skills.playerSkills[id - 1].skillId = id;
    const native::RaidIdentity identity{101, std::string("FALSE")};
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::IsPartyPacket(packet))
            native::DispatchPartyPacket(party, packet, 101, "Aria", nullptr);
        const native::RaidUpdate update = native::ApplyRaidPacket(roster, party, packet, identity);
        // Thirty places at most; the own group is one of five or none.
        if (roster.roster.size() > native::kRaidSlots || roster.ownGroup < -1 || roster.ownGroup > 4 ||
            update.notices.size() > 2)
            std::abort();
        if (update.visibility && (roster.active != 0 || !roster.roster.empty()))
            std::abort();
        if (native::IsPartyEffectPacket(packet.opcode))
        {
            native::ApplyPartyEffectPacket(party, roster, packet, skills, 0);
            for (const native::PartyMember& m : party.members)
                if (m.effects.size() > 256 + 1)
                    std::abort();
        }
        if (const std::optional<native::MapMarkerNotice> notice = native::ParseMapMarkerNotice(packet))
        {
            native::ApplyMapMarker(markers, notice->placerId, notice->update);
            for (const native::MapMarker& m : markers.markers)
                if (m.active && m.anchor == 0 && !(std::abs(m.x) <= native::kMapMarkerCoordinateLimit))
                    std::abort();
        }
    }
}

std::vector<Bytes> WorldRaidSeeds(std::string_view target)
{
    if (target != "world_raid_frames")
        return {};
    std::vector<Bytes> seeds;
    for (const std::vector<native::WorldPacket>& frames : {realm::UnionPartyScene(), realm::UnionPartyEndScene()})
    {
        Bytes scene;
        for (const native::WorldPacket& frame : frames)
        {
            scene.push_back(static_cast<std::uint8_t>(frame.opcode));
            scene.push_back(static_cast<std::uint8_t>(frame.opcode >> 8));
            scene.push_back(static_cast<std::uint8_t>(frame.payload.size()));
            scene.push_back(static_cast<std::uint8_t>(frame.payload.size() >> 8));
            scene.insert(scene.end(), frame.payload.begin(), frame.payload.end());
        }
        seeds.push_back(std::move(scene));
    }
    return seeds;
}

} // namespace fuzz
