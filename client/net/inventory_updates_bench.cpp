// The receive worker's step for a move reply: the reply applied to the mirror and the marks
// following it, next to the least such a step can cost, two copies of the 144 slot records.

#include "client/net/inventory_marks.h"
#include "client/net/inventory_updates.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{

// Builds a reply in which both slots lie in bag 1 and both items have id 1 and count 1. The count
// must not be 0, or applying the reply would empty the slot.
native::WorldPacket MoveReplyForBench(std::uint8_t from, std::uint8_t to, std::uint8_t firstType, std::uint8_t secondType)
{
    // 68 bytes are read; the last four stand for the trailing u32.
    native::WorldPacket packet{0x0204, std::vector<std::uint8_t>(72, 0)};
    packet.payload[0] = 1;
    packet.payload[1] = from;
    packet.payload[2] = firstType;
    packet.payload[3] = 1;
    packet.payload[4] = 1;
    packet.payload[34] = 1;
    packet.payload[35] = to;
    packet.payload[36] = secondType;
    packet.payload[37] = 1;
    packet.payload[38] = 1;
    return packet;
}

void BM_InventoryMoveWithMarks(benchmark::State& state)
{
    native::AuthoritativeInventory inventory;
    native::WorldPacket complete{0x0106, {0}};
    for (std::uint8_t slot = 0; slot < 24; ++slot)
    {
        std::vector<std::uint8_t> entry(34, 0);
        entry[0] = 1;
        entry[1] = slot;
        // Types run from 16 to 20 and repeat, so slot 0 starts with 16 and slot 1 with 17, as the
        // replies below expect.
        entry[2] = static_cast<std::uint8_t>(16 + slot % 5);
        entry[3] = 1;
        entry[12] = 1;
        complete.payload.insert(complete.payload.end(), entry.begin(), entry.end());
        ++complete.payload[0];
    }
    native::ApplyInventoryUpdate(inventory, complete);
    native::InventoryMarks marks;
    // Takes in the first snapshot outside the timed loop, so that the steps measure moves alone.
    marks.followInventory(inventory);
    // Two items trade places back and forth.
    const native::WorldPacket there = MoveReplyForBench(0, 1, 17, 16);
    // The first reply puts 17 into slot 0 and 16 into slot 1; this one restores them. Alternating
    // makes each step a real change, where repeating one reply would leave the records equal.
    const native::WorldPacket back = MoveReplyForBench(0, 1, 16, 17);
    bool flip = false;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        native::ApplyInventoryUpdate(inventory, flip ? back : there);
        marks.followInventory(inventory);
        flip = !flip;
        benchmark::DoNotOptimize(marks.favorite.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read after the loop, so the copy loop below runs exactly as many steps.
    const std::int64_t steps = state.iterations();

    // Two whole copies of the records per step, in the same run.
    native::AuthoritativeInventory copy;
    auto copyStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < steps; ++i)
    {
        std::memcpy(&copy.groups, &inventory.groups, sizeof inventory.groups);
        benchmark::DoNotOptimize(&copy);
        std::memcpy(&inventory.groups, &copy.groups, sizeof inventory.groups);
        benchmark::DoNotOptimize(&inventory);
    }
    const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
    state.SetItemsProcessed(steps);
    state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(steps) / seconds);
    // The floor of 1e-9 keeps the division defined when the copy loop measures no time.
    state.counters["ratio_to_two_copies"] = benchmark::Counter(seconds / (copySeconds > 0 ? copySeconds : 1e-9));
}
BENCHMARK(BM_InventoryMoveWithMarks);

} // namespace
