// One busy combat frame: 64 combat texts on 20 targets are added, aged, moved with their
// targets and turned into the draw list, and 144 cooldown cells get their sweep triangles;
// next to it a raw loop that touches the same records (sums their fields) in the same run.
// The ratio counter is the frame's time over the raw loop's.
#include "client/ui/modern/cooldown_sweep.h"
#include "client/world/combat_text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

constexpr std::uint32_t kCombatBenchTargets = 20;
// With 64 texts on 20 targets, the first four targets get four texts each and the other sixteen
// get three.
constexpr std::uint32_t kCombatBenchTexts = 64;
constexpr std::uint32_t kCombatBenchCells = 144;

struct CombatBenchCell
{
    std::uint32_t total = 0, remaining = 0;
};

// Builds the same events on every run, so results can be compared. Amounts rise from 100 to 2431
// and each seventh event, starting with the first, is critical, which makes ten of them.
std::vector<native::CombatTextEvent> CombatBenchEvents()
{
    std::vector<native::CombatTextEvent> events;
    for (std::uint32_t i = 0; i < kCombatBenchTexts; ++i)
    {
        native::CombatTextEvent e;
        e.amount = 100 + i * 37;
        e.critical = i % 7 == 0 ? 1 : 0;
        e.sourceKind = 1;
        e.sourceId = 9;
        e.targetId = 7000 + i % kCombatBenchTargets;
        e.targetKind = 1;
        e.x = static_cast<float>(i);
        events.push_back(e);
    }
    return events;
}

std::vector<CombatBenchCell> CombatBenchCells()
{
    std::vector<CombatBenchCell> cells;
    // The remainder by 2001 spreads the remaining time over 0 to 2000, so it never exceeds the
    // total: cell 38 gets 2014 % 2001 = 13. Cell 0 gets 0, which is the finished cooldown that
    // produces no triangles.
    for (std::uint32_t i = 0; i < kCombatBenchCells; ++i)
        cells.push_back({2000, (i * 53) % 2001});
    return cells;
}

double CombatBenchFrame(const std::vector<native::CombatTextEvent>& events, const std::vector<CombatBenchCell>& cells,
                        native::CombatTextStore& store, std::vector<native::CombatTextDrawItem>& list)
{
    const native::CombatTextSettings settings;
    // Emptying the store first gives every frame the same work; otherwise texts from earlier
    // frames would still be in it.
    native::ClearCombatTextStore(store);
    for (const native::CombatTextEvent& e : events)
        native::AddCombatText(store, e, settings);
    native::AgeCombatTexts(store, 0.016f);
    // Every target is found, at a position made from its id. The return type is spelled out
    // because the lambda returns an array that has to become an optional.
    native::FollowCombatTextTargets(store,
                                    [](std::uint32_t id, std::uint8_t) -> std::optional<std::array<float, 3>>
                                    { return std::array<float, 3>{static_cast<float>(id), 0.0f, 1.0f}; });
    native::BuildCombatTextDrawList(store, list, settings);
    std::size_t triangles = 0;
    // Lays the 144 cells out as a 12 by 12 grid with a step of 40 pixels, so cell 13 starts at
    // (40, 40).
    for (std::uint32_t i = 0; i < cells.size(); ++i)
        triangles += native::CooldownSweepTriangles(static_cast<float>(i % 12) * 40.0f,
                                                    static_cast<float>(i / 12) * 40.0f, cells[i].total,
                                                    cells[i].remaining)
                         .size();
    // Returns a number that depends on both results, so the caller can keep the compiler from
    // dropping the work.
    return static_cast<double>(list.size() + triangles);
}

double CombatBenchRaw(const std::vector<native::CombatTextEvent>& events, const std::vector<CombatBenchCell>& cells)
{
    double sum = 0.0;
    for (const native::CombatTextEvent& e : events)
        sum += static_cast<double>(e.amount) + e.x;
    // The division relies on a total other than zero, which the cell builder sets to 2000
    // throughout.
    for (const CombatBenchCell& c : cells)
        sum += static_cast<double>(c.remaining) / c.total;
    return sum;
}

void BM_CombatTextAndCooldownFrame(benchmark::State& state)
{
    const std::vector<native::CombatTextEvent> events = CombatBenchEvents();
    const std::vector<CombatBenchCell> cells = CombatBenchCells();
    native::CombatTextStore store;
    std::vector<native::CombatTextDrawItem> list;
    // Reserved before the clock starts, so that growing the list up to that capacity is not part
    // of the measured time.
    list.reserve(native::kCombatTextCapacity);
    std::int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CombatBenchFrame(events, cells, store, list));
        ++frames;
    }
    const double frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto rawStart = std::chrono::steady_clock::now();
    // Runs as many rounds as the frame loop did, so the two total times can be divided directly.
    for (std::int64_t i = 0; i < frames; ++i)
    {
        benchmark::DoNotOptimize(CombatBenchRaw(events, cells));
        // Acts as a compiler barrier, against merging the repeated sums over unchanged data into
        // one.
        benchmark::ClobberMemory();
    }
    const double rawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rawStart).count();
    // A raw time of zero would make the division meaningless, so the counter is 0 in that case.
    state.counters["ratio"] = rawSeconds > 0.0 ? frameSeconds / rawSeconds : 0.0;
}
BENCHMARK(BM_CombatTextAndCooldownFrame);

} // namespace
