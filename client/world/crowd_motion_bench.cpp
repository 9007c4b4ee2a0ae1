// One world frame of a crowded scene: 512 nearby monsters stepped by the actor pass (gaits,
// clips, strikes) and posed by their clip with their bone palettes written, plus 256 players
// posed the same way; next to a raw loop of the same matrix products (each bone composed with
// its parent, then its palette entry). The ratio shows what the motion rules, the key search
// and the interpolation cost on top of the products the frame cannot avoid.

#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/foundation/matrix_math.h"
#include "client/world/entity_model_loading.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace
{

constexpr std::uint32_t kBenchEntities = 512;
constexpr std::uint32_t kBenchPlayers = 256;

struct CrowdBench
{
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(1, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::EntityModel wolf;
    native::EntityModelRecords models;
    native::WorldActors actors;
    std::vector<native::Matrix4> inverseBinds;
};

std::unique_ptr<CrowdBench> MakeCrowd()
{
    auto crowd = std::make_unique<CrowdBench>();
    std::map<std::u16string, std::vector<std::uint8_t>> files = fixtures::DemoTableFiles();
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    const std::shared_ptr<const native::GameData> data = native::test::MakeGameData(std::move(files));
    crowd->wolf = native::AssembleMonsterEntityModel(*data, 1);
    for (const native::CookedMat4& matrix : crowd->wolf.parts.at(0).mesh.inverseBind)
        crowd->inverseBinds.push_back(native::ToMatrix4(matrix.m));
    auto facts = std::make_shared<const native::EntityMotionFacts>(native::MotionFactsOf(crowd->wolf));
    crowd->actors.setMonsterDefinitions(native::SharedMonsterDefinitions(*data));
    crowd->actors.useModels(&crowd->models);
    std::lock_guard lock(crowd->state->mutex);
    for (std::uint32_t i = 0; i < kBenchEntities; ++i)
    {
        native::NearbyEntity entity;
        entity.id = 7000 + i;
        entity.serial = i + 1;
        entity.type = 1;
        entity.spawnX = static_cast<float>(i % 32) * 3.0f;
        entity.spawnZ = static_cast<float>(i / 32) * 3.0f;
        entity.destinationX = entity.spawnX + 1000.0f; // walking all the way
        entity.destinationZ = entity.spawnZ;
        entity.hasDestination = true;
        entity.moveCount = 1;
        crowd->state->nearbyEntities.entities[{native::kEntityMonster, entity.id}] = entity;
        crowd->models[{native::kEntityMonster, entity.id}] = {entity.serial, {}, {}, true, 0, facts};
    }
    return crowd;
}

// Poses a model by the clip at `time` and writes its palette: each bone's inverse bind times
// its posed matrix.
void PoseAndPalette(const native::CharacterAnimation& clip, float time, const std::vector<native::Matrix4>& binds,
                    std::vector<native::Matrix4>& palette)
{
    const std::vector<native::Matrix4> pose = clip.sample(time);
    palette.resize(binds.size());
    for (std::size_t i = 0; i < binds.size() && i < pose.size(); ++i)
        palette[i] = native::MultiplyMatrices(binds[i], pose[i]);
}

// Seconds for `frames` frames of the products alone over ready-made local matrices.
double RawCrowdSeconds(const CrowdBench& crowd, std::int64_t frames)
{
    const native::CharacterAnimation& clip = *crowd.wolf.clips[native::kEntityWalkClip];
    std::vector<native::Matrix4> locals;
    for (const native::AnimationBone& bone : clip.bones)
        locals.push_back(native::ToMatrix4(bone.localBindMatrix.m));
    std::vector<native::Matrix4> poses(locals.size());
    std::vector<native::Matrix4> palette(crowd.inverseBinds.size());
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t f = 0; f < frames; ++f)
    {
        for (std::uint32_t model = 0; model < kBenchEntities + kBenchPlayers; ++model)
        {
            for (std::size_t i = 0; i < locals.size(); ++i)
            {
                const std::int32_t parent = clip.bones[i].parent;
                poses[i] = parent < 0 ? locals[i]
                                      : native::MultiplyMatrices(locals[i], poses[static_cast<std::size_t>(parent)]);
            }
            for (std::size_t i = 0; i < palette.size() && i < poses.size(); ++i)
                palette[i] = native::MultiplyMatrices(crowd.inverseBinds[i], poses[i]);
            benchmark::DoNotOptimize(palette.data());
        }
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CrowdMotionFrame(benchmark::State& state)
{
    const std::unique_ptr<CrowdBench> crowd = MakeCrowd();
    const native::TerrainHeight flat = [](float, float) { return 0.0f; };
    const native::CharacterAnimation& walk = *crowd->wolf.clips[native::kEntityWalkClip];
    std::vector<native::Matrix4> palette;
    std::uint32_t now = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        crowd->actors.tick(*crowd->state, 1.0f / 60.0f, now += 16, flat);
        for (const auto& [key, view] : crowd->actors.actors())
        {
            const native::CharacterAnimation* clip =
                crowd->wolf.clips[static_cast<std::size_t>(view.motion.motion)] ? &*crowd->wolf.clips[static_cast<std::size_t>(view.motion.motion)] : &walk;
            PoseAndPalette(*clip, view.motion.clipTime, crowd->inverseBinds, palette);
            benchmark::DoNotOptimize(palette.data());
        }
        for (std::uint32_t player = 0; player < kBenchPlayers; ++player)
        {
            PoseAndPalette(walk, static_cast<float>(player % 30), crowd->inverseBinds, palette);
            benchmark::DoNotOptimize(palette.data());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(state.iterations());
    const double rawSeconds = RawCrowdSeconds(*crowd, state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames / seconds);
    state.counters["raw_frames_per_s"] = benchmark::Counter(frames / rawSeconds);
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_CrowdMotionFrame)->Unit(benchmark::kMillisecond);

} // namespace
