// CPU cost of the per-figure work of a busy world frame that needs no GPU.
//
// BM_ProjectedShadowExtent: measuring one large shadow caster's extent through its projector, a
// figure of 4 parts with 600 skinned points each on a 40-bone pose (each point on up to three
// bones), as the projected shadow pass does for every shown caster each frame.
//
// BM_EntityPoses/N: the poses of 30 entities of one model on N distinct clip frames (N 30: no two
// alike) through the entity pass's pose memo; BM_EntityPosesEach: the same 30 posed one by one
// from the clip, as the pass did before it shared them.

#include "client/render/actor_passes.h"
#include "client/render/ground_patch.h"
#include "client/render/projected_shadows.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

using namespace native;

struct Random
{
    std::uint32_t seed = 2024;
    float next()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }
    Matrix4 matrix()
    {
        Matrix4 m{};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row][column] = (row == column ? 1.0f : 0.0f) + 0.1f * next();
        m[3] = {next(), next(), next(), 1.0f};
        return m;
    }
};

void BM_ProjectedShadowExtent(benchmark::State& state)
{
    Random random;
    constexpr int kBones = 40;
    CharacterModel model;
    Pose pose;
    for (int bone = 0; bone < kBones; ++bone)
        pose.push_back(random.matrix());
    for (int part = 0; part < 4; ++part)
    {
        CharacterMesh mesh;
        for (int bone = 0; bone < kBones; ++bone)
            mesh.bones.bindMatrices.push_back(random.matrix());
        auto points = std::make_shared<std::vector<ShadowSkinPoint>>();
        for (int i = 0; i < 600; ++i)
        {
            ShadowSkinPoint point;
            point.position = {random.next(), random.next() + 1.0f, random.next()};
            for (int k = 0; k < 3; ++k)
            {
                point.bones[k] = static_cast<std::uint8_t>((random.seed >> 5) % kBones);
                point.weights[k] = k == 2 && i % 2 == 0 ? 0.0f : 0.5f + 0.25f * random.next();
            }
            points->push_back(point);
        }
        mesh.shadowPoints = std::move(points);
        model.meshes.push_back(std::move(mesh));
    }
    model.visibleWithHelmet.assign(4, true);
    model.visibleWithoutHelmet.assign(4, true);
    const Matrix4 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {40, 0, 40, 1}}};
    const Matrix4 projector = ProjectorFrame({40, 0, 40}, 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureProjectedExtent(model, pose, world, projector));
}
BENCHMARK(BM_ProjectedShadowExtent)->Unit(benchmark::kMicrosecond);

// A 40-bone idle clip with keys every 5 frames on every bone.
std::shared_ptr<CharacterActionTable> IdleTable()
{
    Random random;
    auto clip = std::make_shared<CharacterAnimation>();
    clip->lastFrame = 60;
    clip->keyLead = 1;
    for (int bone = 0; bone < 40; ++bone)
    {
        AnimationBone b;
        b.parent = bone - 1;
        const Matrix4 bind = random.matrix();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                b.localBindMatrix.m[row * 4 + column] = bind[row][column];
        for (std::int32_t frame = 0; frame <= 60; frame += 5)
        {
            b.rotationKeys.push_back({frame, 0.1f * random.next(), 0.1f * random.next(), 0.0f, 1.0f});
            b.positionKeys.push_back({frame, {random.next(), random.next(), random.next()}});
        }
        clip->bones.push_back(std::move(b));
    }
    auto table = std::make_shared<CharacterActionTable>();
    CharacterActionEntry entry;
    table->add(6, entry, clip);
    return table;
}

std::vector<RenderedEntity> Entities(const std::shared_ptr<CharacterActionTable>& table, int distinct)
{
    std::vector<RenderedEntity> out(30);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        out[i].model = std::make_shared<UploadedCharacterModel>();
        out[i].model->actions = table;
        out[i].motion.current = 6;
        out[i].motionTime = 1.5f + static_cast<float>(i % static_cast<std::size_t>(distinct)) * 0.7f;
    }
    return out;
}

// A pass of entities whose clips all moved on since the last (a pass keeps the last one's poses).
void BM_EntityPoses(benchmark::State& state)
{
    auto entities = Entities(IdleTable(), static_cast<int>(state.range(0)));
    NearbyActorHooks hooks;
    EntityPoseMemo memo;
    for (auto _ : state)
    {
        memo.clear();
        for (RenderedEntity& e : entities)
        {
            e.motionTime = e.motionTime < 50.0f ? e.motionTime + 0.5f : 1.5f;
            benchmark::DoNotOptimize(memo.poseOf(e, hooks).data());
        }
    }
}
BENCHMARK(BM_EntityPoses)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_EntityPosesEach(benchmark::State& state)
{
    const auto entities = Entities(IdleTable(), 30);
    NearbyActorHooks hooks;
    for (auto _ : state)
        for (const RenderedEntity& e : entities)
            benchmark::DoNotOptimize(hooks.findEntityMotionClip(e).data());
}
BENCHMARK(BM_EntityPosesEach)->Unit(benchmark::kMicrosecond);

} // namespace
