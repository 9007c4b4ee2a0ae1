// Fuzz target for transformation state changes: 0x051D frames read as the receive worker reads
// them, the mount each names (a mount item's state reading the input's tail as the item's
// record) and the roster's change of what the characters ride.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/world/mount_roster.h"
#include "client/world/nearby_entities.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <cstdlib>

namespace fuzz
{

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input); a
// frame of opcode 0xFFFF is the record of the item every mount item state looks up.
void FuzzMountStateFrames(std::span<const std::uint8_t> input)
{
    native::WorldState state(101, native::PlayerStatus{}, native::AuthoritativeInventory{});
    state.nearbyCharacters.characters[9002].appearanceKnown = true;
    std::vector<std::uint8_t> item;
    native::MountRoster roster([](std::uint8_t, std::uint8_t) { return native::EntityModelBuild{}; },
                               [&item](std::uint32_t) -> std::optional<std::span<const std::uint8_t>>
                               { return std::span<const std::uint8_t>(item); });
    roster.setOwnCharacter(101, true, 0);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (packet.opcode == 0xFFFF)
        {
            item = packet.payload;
            continue;
        }
        if (!native::IsCharacterStatePacket(packet))
            continue;
        TryReader(
            [&]
            {
                const native::CharacterStateRecord record = native::ParseCharacterState(packet);
                const native::MountStateChange change{record.characterId, record.state,
                                                      static_cast<std::int32_t>(record.a),
                                                      static_cast<std::int32_t>(record.b)};
                roster.applyStateChange(state, change, record.characterId == 101);
            });
        if (roster.ownMounted() != (roster.ownMount().family != 0))
            std::abort(); // the own flag follows the own mount
    }
}

// Seeds from the test realm's actor scene (its rider) and a mount item's state with its record.
std::vector<Bytes> MountStateSeeds(std::string_view target)
{
    if (target != "mount_state_frames")
        return {};
    Bytes frames;
    const auto put = [&](std::uint16_t opcode, const std::vector<std::uint8_t>& payload)
    {
        frames.push_back(static_cast<std::uint8_t>(opcode));
        frames.push_back(static_cast<std::uint8_t>(opcode >> 8));
        frames.push_back(static_cast<std::uint8_t>(payload.size()));
        frames.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        frames.insert(frames.end(), payload.begin(), payload.end());
    };
    for (const native::WorldPacket& p : realm::ActorWorldScene(101, 4, false, 0.0f, 0.0f, 0.0f, 1))
        if (p.opcode == 0x051D)
            put(p.opcode, p.payload);
    std::vector<std::uint8_t> item(134, 0);
    item[0] = '*';
    item[122] = 3;
    item[126] = 2;
    put(0xFFFF, item);
    put(0x051D, {101, 0, 0, 0, 222, 7, 0, 0, 0, 3, 0, 0, 0});
    put(0x051D, {101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return {frames};
}

} // namespace fuzz
