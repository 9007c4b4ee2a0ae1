// Frames through the whole path of one connection: SendFrame with the send stream, then the
// reassembler deciphering with the receive stream, next to OpenSSL's bulk AES-128-CTR over
// the same bytes (enciphered at one end and deciphered at the other, like the frames).

#include "client/net/frames.h"
#include "platform/aes_ctr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

std::vector<std::uint8_t> Secret()
{
    std::vector<std::uint8_t> secret(32);
    for (std::size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return secret;
}

// Seconds for OpenSSL to encipher and decipher `frames` buffers of `size` bytes.
double RawAesCtrSeconds(std::size_t size, std::int64_t frames)
{
    std::vector<std::uint8_t> secret = Secret();
    std::span<const std::uint8_t> key(secret.data(), 16);
    std::span<const std::uint8_t> counter(secret.data() + 16, 16);
    platform::AesCtrStream sender(key, counter);
    platform::AesCtrStream receiver(key, counter);
    std::vector<std::uint8_t> bytes(size, 0x5A);
    auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < frames; ++i)
    {
        sender.apply(bytes.data(), bytes.size());
        receiver.apply(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FrameCipherPipeline(benchmark::State& state)
{
    const std::size_t payload = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> secret = Secret();
    native::LoginCipherHandle send = native::MakeLoginCipher(secret);
    native::LoginCipherHandle receive = native::MakeLoginCipher(secret);
    native::FrameReassembler reassembler(receive.get());
    native::WorldPacket packet{0x0105, std::vector<std::uint8_t>(payload, 0x5A)};

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::vector<std::uint8_t> frame = native::SendFrame(packet, send.get());
        std::vector<native::WorldPacket> done = reassembler.feed(frame.data(), frame.size());
        benchmark::DoNotOptimize(done.data());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t frames = state.iterations();
    const double frameBytes = static_cast<double>(payload + 4);
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(frames * static_cast<std::int64_t>(payload + 4));

    // The library on the same bytes, measured in the same run.
    double rawSeconds = RawAesCtrSeconds(payload + 4, frames);
    double pipelineRate = frameBytes * frames / seconds;
    double rawRate = frameBytes * frames / rawSeconds;
    state.counters["frames_per_s"] = benchmark::Counter(frames / seconds);
    state.counters["pipeline_MBps"] = benchmark::Counter(pipelineRate / 1e6);
    state.counters["openssl_ctr_MBps"] = benchmark::Counter(rawRate / 1e6);
    state.counters["ratio"] = benchmark::Counter(pipelineRate / rawRate);
}
BENCHMARK(BM_FrameCipherPipeline)->Arg(64)->Arg(1024)->Arg(16380);

} // namespace
