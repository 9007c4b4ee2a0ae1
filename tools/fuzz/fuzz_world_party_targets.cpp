// Fuzz target for the party frames and the social invitations, fed a stream of frames the way
// the receive worker applies them to the party record; seeded with the test realm's party frames.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/net/skill_social.h"
#include "client/world/party_model.h"
#include "tools/realm/realm_party_scene.h"

#include <cstdlib>

namespace fuzz
{

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input).
void FuzzWorldPartyFrames(std::span<const std::uint8_t> input)
{
    native::Party party;
    const native::PartyNameLookup nearby = [](std::uint32_t id) -> std::optional<std::string>
    {
        if (id == realm::kRealmPartyMemberId)
            return std::string("Brin");
        return std::nullopt;
    };
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (packet.opcode == native::kOpcodePartyRequest || packet.opcode == native::kOpcodeDuelRequest ||
            packet.opcode == native::kOpcodeTradeRequest)
            native::ParseSocialRequest(packet);
        const std::size_t before = party.members.size();
        const std::vector<native::PartyNotice> notices = native::DispatchPartyPacket(party, packet, 101, "Aria", nearby);
        // One frame adds at most its 255 listed members and the own character.
        if (party.members.size() > before + 256 || notices.size() > 1)
            std::abort();
        // Leaving or being expelled ends the party whole.
        if ((packet.opcode == 0x0B05 || packet.opcode == 0x0B06) && packet.payload.size() >= 4 &&
            packet.payload[0] == 101 && packet.payload[1] == 0 && packet.payload[2] == 0 && packet.payload[3] == 0 &&
            (party.inParty || !party.members.empty() || party.leaderId != 0))
            std::abort();
        for (const native::PartyNotice& notice : notices)
            if (notice.sound > native::kPartySoundLeave || (notice.name && notice.name->size() > 21))
                std::abort();
        for (const native::PartyMember& member : party.members)
            if (member.name.size() > 21 || member.effects.size() > 255)
                std::abort();
    }
}

std::vector<Bytes> WorldPartySeeds(std::string_view target)
{
    if (target != "world_party_frames")
        return {};
    std::vector<Bytes> seeds;
    for (const std::vector<native::WorldPacket>& frames :
         {realm::PartyFrameSamples(101), realm::PartyJoinScene(), realm::PartyInvitationScene(),
          std::vector<native::WorldPacket>{{native::kOpcodeDuelRequest, {1, 0, 0, 0, 101, 0, 0, 0}}}})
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
