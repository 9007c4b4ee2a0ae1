// Fuzz target for the world frames that ask for effects on owners: appearances (0x0201),
// revenge-mark levels (0x0229) and server effects (0x3402), fed through the receive worker's
// hook with a small nearby-player table that the frames themselves fill.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/world/entity_effect_events.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <cstdlib>

namespace fuzz
{

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input).
void FuzzEntityEffectFrames(std::span<const std::uint8_t> input)
{
    native::WorldState state(101, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        TryReader(
            [&]
            {
                (void)native::CollectEntityEffectEvents(state, packet,
                                                        [&] { return state.nearbyCharacters.applyPacket(packet); });
            });
        for (const auto& [id, level] : state.revengeMarkLevels)
            if (level == 0)
                std::abort(); // level 0 is never stored
        if (state.effectEvents.size() > native::kPeerRecordQueueBound)
            std::abort();
    }
}

// Seeds from the test realm's writers: its actor scene (the players come into sight) and its
// effect scene (their revenge levels, the server effects).
std::vector<Bytes> EntityEffectSeeds(std::string_view target)
{
    if (target != "entity_effect_frames")
        return {};
    Bytes frames;
    const auto put = [&](const native::WorldPacket& p)
    {
        frames.push_back(static_cast<std::uint8_t>(p.opcode));
        frames.push_back(static_cast<std::uint8_t>(p.opcode >> 8));
        frames.push_back(static_cast<std::uint8_t>(p.payload.size()));
        frames.push_back(static_cast<std::uint8_t>(p.payload.size() >> 8));
        frames.insert(frames.end(), p.payload.begin(), p.payload.end());
    };
    for (const native::WorldPacket& p : realm::ActorWorldScene(101, 4, false, 0.0f, 0.0f, 0.0f, 1))
        if (p.opcode == 0x0201 || p.opcode == 0x0202)
            put(p);
    for (const native::WorldPacket& p : realm::EffectWorldScene(101))
        put(p);
    return {frames};
}

} // namespace fuzz
