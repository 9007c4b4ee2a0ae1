// Fuzz target for the routing of world frames: every frame the receive worker takes from the
// session goes through the payload readers into the world state's queues, the way a running
// world session hands them over.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

namespace fuzz
{

namespace
{
constexpr std::uint32_t kFuzzWorldRoutingTargetsOwnId = 77;
} // namespace

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input), all
// little-endian. A frame routing rejects ends the session, as it does in the worker.
void FuzzWorldRouting(std::span<const std::uint8_t> input)
{
    native::testing::ScriptedWorldSession session;
    session.ownId = kFuzzWorldRoutingTargetsOwnId;
    const std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(kFuzzWorldRoutingTargetsOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    const native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, kFuzzWorldRoutingTargetsOwnId, 0};
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        if (native::RouteWorldPacket(packet, context) == native::RouteOutcome::EndWorker)
        {
            return;
        }
    }
}

std::vector<Bytes> WorldRoutingSeeds()
{
    std::vector<Bytes> seeds;
    for (std::uint32_t count : {8u, 40u, 200u})
    {
        Bytes seed;
        for (const native::WorldPacket& packet : realm::MixedWorldBurst(kFuzzWorldRoutingTargetsOwnId, count))
        {
            seed.push_back(static_cast<std::uint8_t>(packet.opcode));
            seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
            seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
            seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
            seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
        }
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

} // namespace fuzz
