// The mixer with 64 voices (PCM and MS-ADPCM at 22.05 and 44.1 kHz, resampled to 48 kHz) next
// to a raw loop that only sums 64 float buffers already at the output rate; and the Ogg Opus
// decoder on a 60-second track next to libopus's opus_decode on the same packets. Each prints
// the ratio of the two.

#include "client/audio/sound_decoders.h"
#include "platform/audio.h"
#include "tools/fixtures/sound_writers.h"

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr std::size_t kBenchVoices = 64;
constexpr std::size_t kBenchFrames = 1024; // one SDL callback's worth

// Seconds for a plain loop to add 64 stereo float buffers into one and clip it, `rounds` times.
double RawFloatSumSeconds(std::int64_t rounds)
{
    std::vector<std::vector<float>> buffers(kBenchVoices, std::vector<float>(2 * kBenchFrames));
    for (std::size_t v = 0; v < kBenchVoices; ++v)
    {
        for (std::size_t i = 0; i < buffers[v].size(); ++i)
        {
            buffers[v][i] = static_cast<float>((i * 7 + v * 13) % 200) / 400.0f - 0.25f;
        }
    }
    std::vector<float> out(2 * kBenchFrames);
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t r = 0; r < rounds; ++r)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (const std::vector<float>& buffer : buffers)
        {
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                out[i] += buffer[i] * 0.5f;
            }
        }
        for (float& s : out)
        {
            s = std::clamp(s, -1.0f, 1.0f);
        }
        benchmark::DoNotOptimize(out.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The 64 looping voices, started on the device; the returned bytes are theirs.
std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>
StartSixtyFourVoices(platform::AudioDevice& target)
{
    platform::AudioDevice* device = &target;
    std::vector<native::DecodedSound> sounds;
    for (const std::uint32_t rate : {22050u, 44100u})
    {
        const std::vector<std::int16_t> tone = fixtures::ToneSamples(rate, rate, 2, 330.0);
        sounds.push_back(native::DecodeAudioAsset(fixtures::WritePcmWave16(2, rate, tone)));
        sounds.push_back(native::DecodeAudioAsset(fixtures::WriteAdpcmWave(2, rate, 512, tone)));
    }
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> bytes;
    for (std::size_t v = 0; v < kBenchVoices; ++v)
    {
        const native::DecodedSound& sound = sounds[v % sounds.size()];
        bytes.push_back(std::make_shared<const std::vector<std::uint8_t>>(sound.samples));
        platform::AudioVoice* voice = nullptr;
        device->createSourceVoice(native::BuildWaveFormat(sound), voice);
        device->setVolume(voice, 0.5f);
        device->submitBuffer(voice, bytes.back(), true);
        device->start(voice);
    }
    return bytes;
}

void BM_MixerSixtyFourVoices(benchmark::State& state)
{
    std::unique_ptr<platform::AudioDevice> device;
    platform::AudioDevice::Create(platform::AudioSink::Null, device);
    const auto bytes = StartSixtyFourVoices(*device);
    std::vector<float> out(2 * kBenchFrames);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        device->render(out.data(), kBenchFrames);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rawSeconds = RawFloatSumSeconds(state.iterations());
    const double audioSeconds = static_cast<double>(state.iterations()) * kBenchFrames / 48000.0;
    state.counters["realtime_x"] = benchmark::Counter(audioSeconds / seconds);
    state.counters["raw_sum_realtime_x"] = benchmark::Counter(audioSeconds / rawSeconds);
    state.counters["ratio"] = benchmark::Counter(seconds / rawSeconds);
}
BENCHMARK(BM_MixerSixtyFourVoices)->Unit(benchmark::kMicrosecond);

// What the main thread pays each frame for the null sink (a run without a sound device) with
// the 64 voices playing: its pump after a frame's worth (about 16 ms) of the clock has passed.
// The figure is the pump's own time per frame; the wait between frames is not counted.
void BM_NullSinkPumpSixtyFourVoices(benchmark::State& state)
{
    std::unique_ptr<platform::AudioDevice> device;
    platform::AudioDevice::Create(platform::AudioSink::Null, device);
    const auto bytes = StartSixtyFourVoices(*device);
    device->pump(); // takes the clock
    for (auto _ : state)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        const auto start = std::chrono::steady_clock::now();
        device->pump();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_NullSinkPumpSixtyFourVoices)->UseManualTime()->Iterations(120)->Unit(benchmark::kMicrosecond);

// Seconds for libopus alone to decode the packets (from the third on) of the stream.
double RawOpusSeconds(const std::vector<std::vector<std::uint8_t>>& packets, int channels)
{
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, channels, &error);
    std::vector<std::int16_t> scratch(5760 * static_cast<std::size_t>(channels));
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 2; i < packets.size(); ++i)
    {
        const int n = opus_decode(decoder, packets[i].data(), static_cast<opus_int32>(packets[i].size()),
                                  scratch.data(), 5760, 0);
        benchmark::DoNotOptimize(n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    opus_decoder_destroy(decoder);
    return seconds;
}

void BM_OggOpusSixtySecondTrack(benchmark::State& state)
{
    const std::vector<std::uint8_t> track =
        fixtures::WriteOggOpus(2, fixtures::ToneSamples(60 * 48000, 48000, 2, 220.0));
    const std::vector<std::vector<std::uint8_t>> packets = native::ReadOggPages(track).packets;
    double rawSeconds = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const native::DecodedSound sound = native::DecodeOggOpus(track);
        benchmark::DoNotOptimize(sound.samples.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::int64_t i = 0; i < state.iterations(); ++i)
    {
        rawSeconds += RawOpusSeconds(packets, 2);
    }
    state.counters["ratio"] = benchmark::Counter(seconds / rawSeconds);
}
BENCHMARK(BM_OggOpusSixtySecondTrack)->Unit(benchmark::kMillisecond);

} // namespace
