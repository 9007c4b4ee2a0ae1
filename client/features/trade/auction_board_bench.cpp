// One frame of the auction house's search tab: a 255-row page reply applied to the lists and
// the board's record built with its seven rows (names looked up, the highlighted row marked),
// next to copying the page's rows and building as many plain row records.

#include "client/features/trade/auction_house.h"
#include "client/features/trade/npc_window_test_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

native::WorldPacket BenchPage()
{
    std::vector<std::uint8_t> p{0, 1, 255};
    for (std::uint32_t row = 0; row < 255; ++row)
    {
        for (const std::uint32_t value : {1000 + row, 2000 + row, 4000 + row, 0u})
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        p.insert(p.end(), {1, static_cast<std::uint8_t>(1 + row % 4), 100, 0, 0, 0, 0, 0, 0, 0, 1});
        p.insert(p.end(), 21, 0);
    }
    return {0x1C01, std::move(p)};
}

void BM_AuctionSearchFrame(benchmark::State& state)
{
    native::NpcWindowTestHost host;
    for (std::uint8_t id = 1; id <= 4; ++id)
        host.defineItem(1, id);
    native::AuctionHouse board(host);
    board.open(1024, 768);
    const native::WorldPacket page = BenchPage();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::uint8_t pending = 0;
        const native::AuctionReplyOutcome outcome =
            native::ApplyAuctionReply(board.lists(), page, true, 0, pending, 5000);
        benchmark::DoNotOptimize(outcome);
        board.select(native::kAuctionSearchResults, 3);
        benchmark::DoNotOptimize(board.view(400, 300));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t frames = state.iterations();

    // The plain work: the page's rows copied and seven row records built.
    std::vector<native::AuctionRowView> copied(255);
    const auto plainStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < frames; ++i)
    {
        std::vector<std::uint8_t> rows(page.payload.begin() + 3, page.payload.end());
        benchmark::DoNotOptimize(rows.data());
        std::vector<native::AuctionRowView> shown(copied.begin(), copied.begin() + 7);
        benchmark::DoNotOptimize(shown.data());
    }
    const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count();
    state.SetItemsProcessed(frames);
    state.counters["ratio_to_plain_copy"] = benchmark::Counter(seconds / (plain > 0 ? plain : 1e-9));
}
BENCHMARK(BM_AuctionSearchFrame);

} // namespace
