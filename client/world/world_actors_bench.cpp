// The actor pass of one world frame with the entity table full: 512 monsters and NPCs of the
// test realm's actor scene, walking, animating and losing hit points, each frame stepped the
// way the world tick steps it.

#include "client/world/navigation_test_support.h"
#include "client/world/world_actors.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr std::uint32_t kOwnId = 77;

// The realm's actor scene routed into a fresh world state: 256 monsters and 256 NPCs spawn, a
// third of the monsters and a quarter of the NPCs leave. The monsters walk at a gait of their
// definition.
struct ActorScene
{
    ActorScene()
    {
        session.ownId = kOwnId;
        native::WorldRoutingContext context{session, *state, social, kOwnId, 0};
        for (const native::WorldPacket& packet : realm::ActorWorldScene(kOwnId, 256, false))
            native::RouteWorldPacket(packet, context);
        native::MonsterRecord gaits;
        gaits.walkStride = gaits.runStride = 5;
        gaits.walkPeriod = gaits.runPeriod = 1000;
        actors.setMonsterDefinitions(std::make_shared<const std::vector<native::MonsterRecord>>(2, gaits));
    }

    native::testing::ScriptedWorldSession session;
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(kOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldActors actors;
};

void BM_ActorPassFullTable(benchmark::State& bench)
{
    ActorScene scene;
    // On flat ground.
    const native::TerrainHeight flat = [](float, float) { return 0.0f; };
    std::uint32_t now = 1000;
    for (auto _ : bench)
    {
        scene.actors.tick(*scene.state, 1.0f / 60.0f, now += 16, flat);
        benchmark::DoNotOptimize(scene.actors.actors().size());
    }
    bench.counters["actors"] = static_cast<double>(scene.actors.actors().size());
}
BENCHMARK(BM_ActorPassFullTable)->Unit(benchmark::kMicrosecond);

// The same pass over field navigation, each monster's height from the terrain and the surface
// straight below it as the world frame asks them; with argument 1 the navigation's serial names
// the ground, so the monsters that stand keep what they found.
void BM_ActorPassOnFieldNavigation(benchmark::State& bench)
{
    ActorScene scene;
    const std::unique_ptr<native::Navigation> field = native::FieldTestNavigation(
        256, [](float x, float z) { return std::sin(x * 0.1f) + std::cos(z * 0.07f); });
    const native::Navigation* ground = field.get();
    const native::TerrainHeight height = [ground](float x, float z) { return ground->groundHeight(x, z); };
    const native::GroundBelow surface = [ground](float x, float y, float z) -> std::optional<float>
    {
        native::Vec3 down{0.0f, -1.0f, 0.0f};
        const native::ObstructionResult hit = ground->castRay(native::Vec3{x, y, z}, down);
        return hit.hit != 0 ? std::optional<float>(hit.point[1]) : std::nullopt;
    };
    const std::uint64_t serial = bench.range(0) != 0 ? ground->serial() : 0;
    std::uint32_t now = 1000;
    for (auto _ : bench)
    {
        scene.actors.tick(*scene.state, 1.0f / 60.0f, now += 16, height, std::nullopt, surface, serial);
        benchmark::DoNotOptimize(scene.actors.actors().size());
    }
    bench.counters["actors"] = static_cast<double>(scene.actors.actors().size());
}
BENCHMARK(BM_ActorPassOnFieldNavigation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
