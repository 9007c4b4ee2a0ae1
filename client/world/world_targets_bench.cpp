// One world frame's target and drop work with full lists: the refresh of 512 target candidates,
// a tab pick over them and the draw list of 300 landed drops with the loot aids on, next to a
// std::stable_sort of the same 512 records by distance measured in the same run. The ratio
// counter is the frame's work over the sort's time.

#include "client/world/ground_drops.h"
#include "client/world/world_targets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace
{

// The fixed seed gives the same crowd on every run of one build, so timings can be compared.
std::vector<native::TargetCandidate> TargetBenchCandidates()
{
    std::mt19937 random(512);
    std::uniform_real_distribution<float> place(-60.0f, 60.0f);
    std::vector<native::TargetCandidate> list(512);
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        // The kind falls back to 0 at every third entry, which makes 171 runs; orderByKey
        // therefore takes its full sort, not the merge.
        list[i].kind = static_cast<std::int32_t>(i % 3);
        list[i].id = static_cast<std::uint32_t>(1000 + i);
        list[i].instanceTag = i + 1;
        list[i].position = {place(random), 0.0f, place(random)};
        list[i].name = u"Candidate";
    }
    return list;
}

// Feeds the drops through the packet parser, so the table is filled from payload bytes instead of
// by hand.
native::GroundDropTable TargetBenchDrops()
{
    std::mt19937 random(300);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    native::GroundDropTable table;
    for (std::uint32_t id = 1; id <= 300; ++id)
    {
        native::WorldPacket packet{native::kOpcodeDropAppeared, std::vector<std::uint8_t>(20, 0)};
        // The id goes in low byte first: 300 becomes 44 and 1.
        packet.payload[0] = static_cast<std::uint8_t>(id);
        packet.payload[1] = static_cast<std::uint8_t>(id >> 8);
        packet.payload[5] = static_cast<std::uint8_t>(id % 40);
        packet.payload[6] = static_cast<std::uint8_t>(id % 7);
        const float x = place(random), z = place(random);
        // The two floats fill bytes 8 to 11 and 16 to 19, the last ending exactly at the 20-byte
        // payload's end.
        std::memcpy(packet.payload.data() + 8, &x, 4);
        std::memcpy(packet.payload.data() + 16, &z, 4);
        table.add(native::ParseDropAppeared(packet), {});
    }
    return table;
}

void BM_TargetsAndDropsOfOneFrame(benchmark::State& bench)
{
    const std::vector<native::TargetCandidate> candidates = TargetBenchCandidates();
    const native::GroundDropTable drops = TargetBenchDrops();
    const native::DropItemLookup items = [](std::uint16_t key) -> std::optional<native::DropItemFacts>
    { return native::DropItemFacts{static_cast<std::uint8_t>(key % 11), u"Item", 1}; };
    // Lives across iterations, so from the second one on the remembered order already fits the
    // unmoved candidates and the insertion pass has nothing to shift.
    native::WorldTargetState state;
    std::vector<native::TargetCandidate> monsters;
    for (const native::TargetCandidate& c : candidates)
        if (c.kind == native::kTargetMonster)
            monsters.push_back(c);
    double frameSeconds = 0.0, sortSeconds = 0.0;
    for (auto _ : bench)
    {
        const auto start = std::chrono::steady_clock::now();
        // The list is passed by value, so copying 512 records counts as frame time; the sort below
        // pays for a copy too.
        state.refresh(candidates, {0.0f, 0.0f, 0.0f});
        const native::TabTargetPick pick = native::NextTabTarget({0.0f, 0.0f, 0.0f}, state.current, monsters, {});
        // Selecting the pick moves the reference outward, so successive iterations step through
        // the monsters and wrap.
        if (pick.monster)
            state.select(*pick.monster);
        const std::vector<native::DropDrawRecord> list = native::BuildDropDrawList(drops, {}, items, {}, 0.0f, 0.0f);
        benchmark::DoNotOptimize(list.data());
        const auto middle = std::chrono::steady_clock::now();
        std::vector<native::TargetCandidate> copy = candidates;
        // Squared distances sort the same way as their roots, so no root is needed.
        std::stable_sort(copy.begin(), copy.end(), [](const native::TargetCandidate& a, const native::TargetCandidate& b)
                         { return a.position[0] * a.position[0] + a.position[2] * a.position[2] <
                                  b.position[0] * b.position[0] + b.position[2] * b.position[2]; });
        benchmark::DoNotOptimize(copy.data());
        const auto end = std::chrono::steady_clock::now();
        // The benchmark's own time covers both halves; these sums keep them apart.
        frameSeconds += std::chrono::duration<double>(middle - start).count();
        sortSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // A frame total of 30 against a sort total of 15 reports 2, and the check avoids dividing by
    // zero.
    bench.counters["ratio"] = sortSeconds > 0.0 ? frameSeconds / sortSeconds : 0.0;
}
BENCHMARK(BM_TargetsAndDropsOfOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
