// The own character's world frame with 512 nearby monsters and NPCs known and the movement
// keys held, one frame per iteration on one thread: the candidates' rebuild, the movement
// step, the record queueing (drained as the worker would) and the camera over flat ground.

#include "client/app/world_frame.h"
#include "client/foundation/run_report.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_state.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace
{

void WorldFrameStep(benchmark::State& bench)
{
    using namespace native;
    const auto state = MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{});
    {
        std::lock_guard lock(state->mutex);
        for (std::uint32_t i = 0; i < 512; ++i)
        {
            state->nearbyMonsters.records[{static_cast<std::uint8_t>(i % 4 == 0 ? 1 : 0), 1000 + i}].serial = i;
        }
    }
    const Navigation navigation({});
    RunReport report;
    Vec3 position{100.0f, 0.0f, 100.0f};
    float yaw = 0.0f;
    WorldFrame frame(position, yaw, report);
    std::int64_t clock = 1'000'000'000;
    frame.enter(clock);
    frame.setKey(kKeyW, true);
    frame.setKey(kKeyD, true);
    for (auto _ : bench)
    {
        clock += 16'666'667;
        frame.step(*state, &navigation, clock, 0.016666667f);
        std::lock_guard lock(state->mutex);
        state->movementQueue.clear();
    }
    benchmark::DoNotOptimize(position);
}
BENCHMARK(WorldFrameStep);

} // namespace
