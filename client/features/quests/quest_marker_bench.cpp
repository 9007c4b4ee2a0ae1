// One frame's quest markers: 100 NPCs of 5 quests each (offered and handed in), against a log
// of 40 quests under way and 100 finished, with a bag snapshot; next to a raw loop over the
// same id lists (each NPC's quests looked up in the two lists). The ratio shows what the
// quest rules cost on top of the look-ups a frame cannot avoid.

#include "client/features/quests/quest_rules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{

constexpr std::uint16_t kMarkerBenchNpcs = 100;
// Has to stay five times the NPC count, because the quests are shared out five to an NPC by
// number.
constexpr std::uint16_t kMarkerBenchQuests = 500;

struct MarkerBench
{
    native::NpcQuestData data;
    std::vector<native::NpcRecord> npcs;
    native::QuestLog log;
    // Level 30 and zero for the rest, which the records below admit by their upper level, sex and
    // job fields.
    native::QuestPlayerFacts facts{30, 0, 0, 0, 0, 0};
    native::AuthoritativeInventory bags;
};

MarkerBench MakeMarkerBench()
{
    MarkerBench bench;
    for (std::uint16_t q = 1; q <= kMarkerBenchQuests; ++q)
    {
        native::QuestRecord quest;
        quest.questId = q;
        quest.maxLevel = 99;
        // No case of AudienceRuleMet, so its default lets every player through.
        quest.audienceRule = 9;
        quest.sexAllowed0 = quest.sexAllowed1 = 1;
        quest.jobs.fill(1);
        quest.startKind = 1;
        quest.startNpcType = 5;
        // Quests 1 to 5 go to NPC 1, 6 to 10 to NPC 2 and 496 to 500 to NPC 100, matching the
        // lists built for the NPCs below.
        quest.startNpcNumber = static_cast<std::uint16_t>((q - 1) / 5 + 1);
        quest.endNpcType = 5;
        quest.endNpcNumber = quest.startNpcNumber;
        quest.completionKind = static_cast<std::uint8_t>(q % 4);
        quest.requiredItems[0] = {3, static_cast<std::uint8_t>(q % 7 + 1), 2};
        quest.killCount1 = 3;
        quest.killGoal = 3;
        // Every third quest from 6 on depends on the one five before it: 6 on 1, 9 on 4.
        quest.prerequisite1 = q > 5 && q % 3 == 0 ? static_cast<std::uint16_t>(q - 5) : 0;
        bench.data.quests.push_back(quest);
    }
    for (std::uint16_t n = 1; n <= kMarkerBenchNpcs; ++n)
    {
        native::NpcRecord npc;
        npc.type = 5;
        npc.number = n;
        for (std::uint16_t i = 0; i < 5; ++i)
        {
            npc.offeredQuests.push_back(static_cast<std::uint16_t>((n - 1) * 5 + i + 1));
            npc.finishedQuests.push_back(static_cast<std::uint16_t>((n - 1) * 5 + i + 1));
        }
        bench.npcs.push_back(npc);
    }
    // Quests 7, 19, 31 and so on to 475. Each leaves 3 when divided by 4, so all have completion
    // kind 3, and their first counter of 1 stays below the goal of 3: none is ready to hand in.
    for (std::uint16_t i = 0; i < 40; ++i)
        bench.log.active.push_back({static_cast<std::uint16_t>(i * 12 + 7), 0, {1, 0, 0}});
    // Quests 1, 6, 11 up to 496, the first of each NPC, all finished with success.
    for (std::uint16_t i = 0; i < 100; ++i)
        bench.log.finished.push_back({static_cast<std::uint16_t>(i * 5 + 1), 1});
    // Every other slot is filled. Each bag holds numbers 1 to 7 once or twice, so the five bags
    // hold at least 5 of each and the required 2 are met, after a scan of all the slots.
    for (std::uint8_t bag = 1; bag <= 5; ++bag)
        for (std::uint8_t slot = 0; slot < 24; slot += 2)
        {
            native::InventoryItem& item = bench.bags.groups[bag][slot];
            item.type = 3;
            item.typeId = static_cast<std::uint8_t>(slot % 7 + 1);
            item.count = 1;
            item.occupied = true;
        }
    return bench;
}

// The same id lists walked without the rules: each NPC's quests found in the two lists.
double RawMarkerSeconds(const MarkerBench& bench, std::int64_t frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0; frame < frames; ++frame)
        for (const native::NpcRecord& npc : bench.npcs)
        {
            std::uint32_t found = 0;
            for (const std::uint16_t q : npc.finishedQuests)
                found += std::any_of(bench.log.active.begin(), bench.log.active.end(),
                                     [q](const native::ActiveQuest& e) { return e.quest == q; });
            for (const std::uint16_t q : npc.offeredQuests)
                found += std::any_of(bench.log.finished.begin(), bench.log.finished.end(),
                                     [q](const native::FinishedQuest& e) { return e.quest == q; });
            // Keeps the optimizer from dropping the look-ups, whose sum is not used otherwise.
            benchmark::DoNotOptimize(found);
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_QuestMarkersOfOneFrame(benchmark::State& state)
{
    // Built once, before the clock starts, so that the setup is not part of the measured time.
    const MarkerBench bench = MakeMarkerBench();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const native::NpcRecord& npc : bench.npcs)
            benchmark::DoNotOptimize(native::NpcQuestMarker(bench.data, npc, bench.log, bench.facts, bench.bags));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(state.iterations());
    // Runs after the measured loop, so its time is not added to the benchmark's own, and over the
    // same number of frames, so that the two times can be divided.
    const double rawSeconds = RawMarkerSeconds(bench, state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames / seconds);
    state.counters["raw_frames_per_s"] = benchmark::Counter(frames / rawSeconds);
    // Raw time over rule time: 0.25 means that the rules take four times as long as the bare
    // look-ups.
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_QuestMarkersOfOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
