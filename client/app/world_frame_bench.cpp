// The own character's world frame with 512 nearby monsters and NPCs and 100 other players
// moving about, the movement keys held, one frame per iteration on one thread: the combat
// step (a few attacks a frame, landing as the attackers' swings end), the model jobs' pass
// without a loader, the candidates' rebuild, the movement step, the record queueing (drained
// as the worker would) and the camera over flat ground.

#include "client/app/world_frame.h"
#include "client/foundation/run_report.h"
#include "client/world/navigation_test_support.h"
#include "client/world/world_state.h"

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>

namespace
{

using namespace native;

// Every drawn model ends its motion every frame, so each attack lands in the next.
class EveryFrameDrawn final : public DrawnModels
{
  public:
    std::optional<std::uint64_t> playerMotionEnd(std::uint32_t) const override { return frame; }
    std::optional<std::uint64_t> entityMotionEnd(std::int32_t, std::uint32_t) const override { return frame; }
    std::optional<DrawnPlacement> entityPlacement(std::int32_t, std::uint32_t id) const override
    {
        return DrawnPlacement{{static_cast<float>(id % 64), 0.0f, static_cast<float>(id / 64)}, {0, 0, 1}, 2.0f};
    }
    std::uint64_t frame = 0;
};

WorldPacket Attack(std::uint16_t opcode, std::uint32_t attacker, std::uint32_t target)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(21)};
    for (int i = 0; i < 4; ++i)
    {
        packet.payload[1 + i] = static_cast<std::uint8_t>(attacker >> (8 * i));
        packet.payload[5 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    }
    packet.payload[9] = 3;
    return packet;
}

void WorldFrameStep(benchmark::State& bench)
{
    const auto state = MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{});
    {
        std::lock_guard lock(state->mutex);
        for (std::uint32_t i = 0; i < 512; ++i)
        {
            NearbyEntity& e = state->nearbyEntities.entities[{i % 4 == 0 ? kEntityNpc : kEntityMonster, 1000 + i}];
            e.kind = i % 4 == 0 ? kEntityNpc : kEntityMonster;
            e.id = 1000 + i;
            e.serial = i + 1;
            e.hitPoints = 1'000'000;
            e.hitPointsKnown = true;
            e.spawnX = static_cast<float>(i % 32);
            e.spawnZ = static_cast<float>(i / 32);
        }
        state->ownStatus.initialised = true;
        state->ownStatus.hp = 1'000'000'000;
        for (std::uint32_t i = 0; i < 100; ++i)
        {
            NearbyPlayer& p = state->nearbyCharacters.characters[9000 + i];
            p.id = 9000 + i;
            p.health = 1'000'000'000;
        }
    }
    const auto navigation = FlatTestNavigation(0.0f, 256);
    RunReport report;
    Vec3 position{100.0f, 0.0f, 100.0f};
    float yaw = 0.0f;
    WorldFrame frame(position, yaw, report);
    EveryFrameDrawn drawn;
    frame.drawn = &drawn;
    std::int64_t clock = 1'000'000'000;
    frame.enter(clock);
    frame.setKey(kKeyW, true);
    frame.setKey(kKeyD, true);
    std::uint32_t turn = 0;
    for (auto _ : bench)
    {
        clock += 16'666'667;
        ++drawn.frame;
        {
            std::lock_guard lock(state->mutex);
            for (std::uint32_t i = 0; i < 100; ++i)
            {
                // The players walk on.
                NearbyPlayer& p = state->nearbyCharacters.characters[9000 + i];
                p.x = static_cast<float>((turn + i) % 100);
                p.z = static_cast<float>(i);
            }
            for (std::uint32_t i = 0; i < 4; ++i, ++turn)
            {
                state->attackResults.push_back(Attack(0x0503, 9000 + turn % 100, 1001 + (turn * 4) % 510));
                state->attackResults.push_back(Attack(0x0605, 1001 + (turn * 4) % 510, 9000 + turn % 100));
            }
        }
        frame.step(*state, navigation.get(), clock, 0.016666667f);
        std::lock_guard lock(state->mutex);
        state->movementQueue.clear();
    }
    benchmark::DoNotOptimize(position);
}
BENCHMARK(WorldFrameStep);

} // namespace
