// The null sink's clock over a frame of the busy world (200 ms at 48 kHz): the voices that play
// meanwhile are moved on as a mix of those frames would move them: eight loops at the rates the
// game's sounds use.
#include "platform/audio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

void BM_AdvanceVoicesOneFrame(benchmark::State& state)
{
    std::unique_ptr<platform::AudioDevice> device;
    if (platform::AudioDevice::Create(platform::AudioSink::Null, device) != platform::kAudioOk)
    {
        state.SkipWithError("no null sink");
        return;
    }
    std::vector<platform::AudioVoice*> voices;
    const std::uint32_t rates[] = {22050, 44100, 11025, 22050, 44100, 48000, 22050, 16000};
    for (std::size_t i = 0; i < std::size(rates); ++i)
    {
        platform::AudioWaveFormat f;
        f.channels = 1;
        f.samplesPerSecond = rates[i];
        f.bitsPerSample = 16;
        f.blockAlign = 2;
        f.averageBytesPerSecond = rates[i] * 2;
        platform::AudioVoice* voice = nullptr;
        device->createSourceVoice(f, voice);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(2 * (3000 + 7919 * i));
        device->submitBuffer(voice, bytes, true);
        device->start(voice);
        voices.push_back(voice);
    }
    constexpr std::size_t kFrames = 9600;
    for (auto _ : state)
        for (platform::AudioVoice* voice : voices)
            platform::AdvanceAudioVoice(*voice, kFrames, device->outputRate());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * voices.size()));
}
BENCHMARK(BM_AdvanceVoicesOneFrame);

} // namespace
