// Posing one 60-bone clip the way the renderer does for each drawn model every frame, next to a
// raw loop of the same 60 parent-composing 4 x 4 products over ready-made local poses: the
// ratio shows what the key search, the spherical interpolation and the result cost on top.

#include "client/world/character_animation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{

constexpr std::size_t kBenchBones = 60;
constexpr std::int32_t kClipFrames = 30;

// A tree of 60 bones keyed on every frame (an older clip, lead 2), each turning about its own
// axis and moving a little.
native::CharacterAnimation SixtyBoneClip()
{
    native::CharacterAnimation clip;
    clip.lastFrame = kClipFrames;
    clip.keyLead = 2;
    for (std::size_t i = 0; i < kBenchBones; ++i)
    {
        native::AnimationBone bone;
        bone.parent = i == 0 ? -1 : static_cast<std::int32_t>((i - 1) / 2);
        bone.localBindMatrix.m = native::FlattenMatrix4(native::kIdentityMatrix4);
        bone.localBindMatrix.m[13] = 0.1f;
        for (std::int32_t f = 0; f <= kClipFrames; ++f)
        {
            const float half = 0.02f * static_cast<float>(f) + 0.01f * static_cast<float>(i);
            const float axis = std::sqrt(1.0f / 3.0f);
            bone.rotationKeys.push_back(
                {f, axis * std::sin(half), axis * std::sin(half), axis * std::sin(half), std::cos(half)});
            bone.positionKeys.push_back({f, {0.01f * static_cast<float>(f), 0.1f, 0.0f}});
        }
        clip.bones.push_back(std::move(bone));
    }
    return clip;
}

// Seconds for `rounds` passes of the products alone: each local pose times its parent's result.
double RawProductSeconds(const native::CharacterAnimation& clip, std::int64_t rounds)
{
    std::vector<native::Matrix4> locals;
    for (const native::AnimationBone& bone : clip.bones)
        locals.push_back(native::ToMatrix4(bone.localBindMatrix.m));
    std::vector<native::Matrix4> poses(locals.size());
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t r = 0; r < rounds; ++r)
    {
        for (std::size_t i = 0; i < locals.size(); ++i)
        {
            const std::int32_t parent = clip.bones[i].parent;
            poses[i] = parent < 0
                           ? locals[i]
                           : native::MultiplyMatrices(locals[i], poses[static_cast<std::size_t>(parent)]);
        }
        benchmark::DoNotOptimize(poses.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SampleSixtyBoneClip(benchmark::State& state)
{
    const native::CharacterAnimation clip = SixtyBoneClip();
    float time = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::vector<native::Matrix4> poses = clip.sample(time);
        benchmark::DoNotOptimize(poses.data());
        time += 0.37f;
        if (time > static_cast<float>(kClipFrames))
            time -= static_cast<float>(kClipFrames);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double bones = static_cast<double>(state.iterations()) * kBenchBones;
    const double rawSeconds = RawProductSeconds(clip, state.iterations());
    const double sampleRate = bones / seconds;
    const double rawRate = bones / rawSeconds;
    state.counters["bones_per_s"] = benchmark::Counter(sampleRate);
    state.counters["raw_products_per_s"] = benchmark::Counter(rawRate);
    state.counters["ratio"] = benchmark::Counter(sampleRate / rawRate);
}
BENCHMARK(BM_SampleSixtyBoneClip);

} // namespace
