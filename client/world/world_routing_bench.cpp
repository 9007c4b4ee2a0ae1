// Routing throughput: a burst of mixed world frames, enciphered as the world service sends
// them, cut back into frames by the reassembler in 4 KiB reads (the game's worker asks for one
// frame at a time), then routed into the world state's queues through the payload readers. By
// turns with it, in the same run, the framing-only figure of the network benchmark: the same
// stream through the reassembler alone.

#include "client/net/frames.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

constexpr std::uint32_t kWorldRoutingOwnId = 77;
constexpr std::size_t kReadSize = 4096;

std::vector<std::uint8_t> RoutingSecret()
{
    std::vector<std::uint8_t> secret(32);
    for (std::size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return secret;
}

// The burst as one enciphered byte stream.
std::vector<std::uint8_t> Stream(std::uint32_t frames)
{
    native::LoginCipherHandle send = native::MakeLoginCipher(RoutingSecret());
    std::vector<std::uint8_t> stream;
    for (const native::WorldPacket& packet : realm::MixedWorldBurst(kWorldRoutingOwnId, frames))
    {
        std::vector<std::uint8_t> frame = native::SendFrame(packet, send.get());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Frames per second through reassembly alone, and with routing when `route` is set.
double Rate(const std::vector<std::uint8_t>& stream, std::uint32_t frames, int repeats, bool route)
{
    native::testing::ScriptedWorldSession session;
    session.ownId = kWorldRoutingOwnId;
    auto state = native::MakeWorldState(kWorldRoutingOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::SocialRequestSettings social;
    native::WorldRoutingContext context{session, *state, social, kWorldRoutingOwnId, 0};
    std::uint64_t routed = 0;
    // The main thread takes what the receive worker queued every frame, while the worker routes
    // what each read brought: the queues are drained after every read, so they hold one read's
    // records at most, as in the game.
    const auto drain = [&state]
    {
        std::lock_guard lock(state->mutex);
        state->chatMessages.clear();
        state->groundDropsRemoved.clear();
        state->levelChanges.clear();
        state->weatherChanges.clear();
        state->skillPackets.clear();
        state->npcServicePackets.clear();
        state->auctionPackets.clear();
        state->hudNoticePackets.clear();
        state->teleportResults.clear();
        state->positionSets.clear();
        state->noticePromptPackets.clear();
        state->raraVivPackets.clear();
        state->outgoingPackets.clear(); // the raid-check answers the worker would send
    };
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r)
    {
        // A fresh receive stream for each pass over the same enciphered bytes.
        native::LoginCipherHandle receive = native::MakeLoginCipher(RoutingSecret());
        native::FrameReassembler reassembler(receive.get());
        for (std::size_t at = 0; at < stream.size(); at += kReadSize)
        {
            std::size_t count = std::min(kReadSize, stream.size() - at);
            std::vector<native::WorldPacket> packets = reassembler.feed(stream.data() + at, count);
            for (native::WorldPacket& packet : packets)
            {
                if (route)
                    native::RouteWorldPacket(std::move(packet), context);
                native::WipeBytes(std::span<std::uint8_t>(packet.payload));
                ++routed;
            }
            if (route)
                drain();
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(routed);
    return static_cast<double>(frames) * repeats / seconds;
}

void BM_WorldRoutingBurst(benchmark::State& state)
{
    const std::uint32_t frames = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> stream = Stream(frames);
    // Routing and framing alone by turns, each pass timed on its own, and the medians compared:
    // on a shared machine a burst of load then falls on both sides alike, where one framing
    // figure taken after all the routing passes caught whatever load that moment had.
    std::vector<double> routing;
    std::vector<double> framing;
    for (auto _ : state)
    {
        routing.push_back(Rate(stream, frames, 1, true));
        framing.push_back(Rate(stream, frames, 1, false));
    }
    const auto median = [](std::vector<double>& values)
    {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const double routingRate = median(routing);
    const double framingRate = median(framing);
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["routing_frames_per_s"] = benchmark::Counter(routingRate);
    state.counters["framing_frames_per_s"] = benchmark::Counter(framingRate);
    state.counters["routing_to_framing"] = benchmark::Counter(routingRate / framingRate);
}
BENCHMARK(BM_WorldRoutingBurst)->Arg(1000)->Arg(10000);

} // namespace
