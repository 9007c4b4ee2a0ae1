// Recording the world objects of a crowded field: 10,000 opaque props and buildings and 2,000
// blended props, with 2,000 static trees and 1,000 grass tufts drawn from their kind lists, both
// passes, against as many bare indexed draws on the same recording list.
// The ratio is the object passes' time over the bare draws' (culling, fades, frames, sorting and
// the state filters are the difference).

#include "client/render/pass_test_fakes.h"
#include "client/render/world_object_set.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

// A small prop of two frames of one triangle.
native::VaniModel WorldObjectBenchProp()
{
    native::VaniModel model;
    model.frameCount = 2;
    native::VaniMesh mesh;
    mesh.vertexCount = 3;
    mesh.indices = {0, 1, 2};
    mesh.textureIndex = 1;
    for (int frame = 0; frame < 2; ++frame)
        for (int v = 0; v < 3; ++v)
            mesh.frameVertices.push_back({{float(v), float(frame), 0}, 0xFFFFFFFFu, 0, 0});
    model.meshes = {mesh};
    return model;
}

void BM_WorldObjectPasses(benchmark::State& state)
{
    auto models = std::make_shared<native::AnimatedWorldModels>();
    models->vaniModels = {WorldObjectBenchProp()};
    native::StandaloneModel hall;
    native::ScenePart part;
    part.vertices = {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {1, 0, 0, 0xFFFFFFFFu, 1, 0}, {0, 1, 0, 0xFFFFFFFFu, 0, 1}};
    part.indices = {0, 1, 2};
    hall.parts = {part};
    hall.partTextures = {2};
    hall.sphereRadius = 1;
    models->buildingModels = {hall};
    models->maniAnimations.resize(1);
    std::vector<native::AnimatedObjectInstance> buildings;
    // Spread over 100 x 100 units ahead of the camera: most are inside the draw distance.
    for (int i = 0; i < 10000; ++i)
    {
        const float x = float(i % 100) - 50, z = float(i / 100) + 5;
        if (i % 5 == 0)
        {
            models->animatedBuildings.push_back({0, 0, {}});
            native::AnimatedObjectInstance placed;
            placed.valid = true;
            placed.transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, z, 1}}};
            placed.centre = {x, 0, z};
            buildings.push_back(placed);
        }
        else
            models->vaniInstances[0].push_back({0, {x, 0, z}, {0, 0, 1}, {0, 1, 0}});
    }
    for (int i = 0; i < 2000; ++i)
        models->vaniInstances[1].push_back({0, {float(i % 40) - 20, 0, float(i / 40) + 5}, {0, 0, 1}, {0, 1, 0}});
    // The static models: one scene part each, trees among the props, tufts among the blended ones.
    native::StaticSceneGeometry geometry;
    std::vector<native::ScenePlacement> placements;
    for (int i = 0; i < 3000; ++i)
    {
        native::ScenePlacement placement;
        const bool tree = i < 2000;
        placement.kind = tree ? native::SceneObjectKind::Tree : native::SceneObjectKind::Grass;
        const float x = tree ? float(i % 100) - 49.5f : float(i % 40) - 19.5f;
        const float z = tree ? float(i / 100) + 5.5f : float((i - 2000) / 40) + 5.5f;
        placement.position = {x, 0, z};
        placement.sphere = {x, 0.5f, z, 1};
        placement.firstPart = static_cast<std::uint32_t>(i);
        placement.partCount = 1;
        placements.push_back(placement);
        native::StaticPartDraw part;
        part.indexCount = 3;
        part.texture = 3;
        geometry.draws.push_back(part);
    }
    auto set = native::BuildWorldObjectSet(nullptr, models, 0, {placements, &geometry.draws});

    native::test::MainHeapFixture fixture;
    native::WorldObjectFrame frame;
    frame.buildings = &buildings;
    frame.geometry = &geometry;
    frame.viewDistanceLevel = 2;
    std::uint64_t clock = 0;
    double objectSeconds = 0, bareSeconds = 0;
    std::size_t objectDraws = 0;
    for (auto _ : state)
    {
        fixture.list.calls.clear();
        frame.clock = clock += 16'000'000;
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 2; ++pass)
            native::DrawWorldObjects(*set, fixture.descriptors, fixture.list, fixture.pipelines, pass, frame,
                                     native::kIdentityMatrix4, 16.0f / 9.0f, 0.5f, true);
        const auto middle = std::chrono::steady_clock::now();
        objectDraws = fixture.list.count("drawIndexed");
        fixture.list.calls.clear();
        for (int i = 0; i < 15000; ++i)
            fixture.list.drawIndexedInstanced(3, 1, 0, 0, 0);
        const auto end = std::chrono::steady_clock::now();
        objectSeconds += std::chrono::duration<double>(middle - start).count();
        bareSeconds += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(fixture.list.calls.data());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["objects_us_per_frame"] = benchmark::Counter(objectSeconds / frames * 1e6);
    state.counters["bare_us_per_frame"] = benchmark::Counter(bareSeconds / frames * 1e6);
    state.counters["object_draws"] = benchmark::Counter(static_cast<double>(objectDraws));
    state.counters["ratio"] = benchmark::Counter(bareSeconds > 0 ? objectSeconds / bareSeconds : 0);
}
BENCHMARK(BM_WorldObjectPasses)->Unit(benchmark::kMicrosecond);

} // namespace
