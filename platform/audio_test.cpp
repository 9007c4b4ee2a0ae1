#include "platform/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace platform
{
namespace
{

AudioWaveFormat Pcm16Format(std::uint16_t channels, std::uint32_t rate)
{
    AudioWaveFormat f;
    f.channels = channels;
    f.samplesPerSecond = rate;
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<std::uint16_t>(2 * channels);
    f.averageBytesPerSecond = rate * f.blockAlign;
    return f;
}

std::shared_ptr<const std::vector<std::uint8_t>> Pcm16Bytes(const std::vector<std::int16_t>& samples)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(samples.size() * 2);
    std::memcpy(bytes->data(), samples.data(), bytes->size());
    return bytes;
}

TEST(AudioMixer, VoicesAreResampledScaledSummedAndClipped)
{
    std::unique_ptr<AudioDevice> device;
    ASSERT_EQ(AudioDevice::Create(AudioSink::Null, device), kAudioOk);
    EXPECT_EQ(device->name(), "null sink");
    // 24 kHz mono into 48 kHz: every second output frame lies halfway between two samples.
    AudioVoice* slow = nullptr;
    ASSERT_EQ(device->createSourceVoice(Pcm16Format(1, 24000), slow), kAudioOk);
    ASSERT_EQ(device->submitBuffer(slow, Pcm16Bytes({0, 16384, 0, -16384}), false), kAudioOk);
    ASSERT_EQ(device->setVolume(slow, 0.5f), kAudioOk);
    ASSERT_EQ(device->start(slow), kAudioOk);
    std::vector<float> mix(2 * 10);
    device->render(mix.data(), 10);
    const float expected[] = {0.0f, 0.125f, 0.25f, 0.125f, 0.0f, -0.125f, -0.25f, -0.125f, 0.0f, 0.0f};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ(mix[2 * i], expected[i]) << i;
        EXPECT_FLOAT_EQ(mix[2 * i + 1], expected[i]) << i;
    }
    EXPECT_EQ(device->state(slow).buffersQueued, 0u); // a one-shot ends with its buffer

    // Two loud looping stereo voices clip at full scale.
    for (int i = 0; i < 2; ++i)
    {
        AudioVoice* loud = nullptr;
        ASSERT_EQ(device->createSourceVoice(Pcm16Format(2, 48000), loud), kAudioOk);
        ASSERT_EQ(device->submitBuffer(loud, Pcm16Bytes({30000, -30000}), true), kAudioOk);
        ASSERT_EQ(device->start(loud), kAudioOk);
    }
    device->render(mix.data(), 10);
    EXPECT_EQ(mix[0], 1.0f);
    EXPECT_EQ(mix[1], -1.0f);
    EXPECT_EQ(mix[19], -1.0f);
    EXPECT_EQ(device->voicesStarted(), 3u);

    AudioVoice* refused = nullptr;
    AudioWaveFormat threeChannels = Pcm16Format(3, 48000);
    threeChannels.blockAlign = 6;
    EXPECT_EQ(device->createSourceVoice(threeChannels, refused), kAudioInvalidCall);
}

// The null sink's clock moves its voices as a mix of the same frames would (a one-shot ends
// where it would, loops wrap), mixing nothing; a buffer without a whole frame is refused (a
// loop of it would never end).
TEST(AudioMixer, TheNullSinksClockMovesItsVoicesAsAMixWould)
{
    struct Voices
    {
        std::unique_ptr<AudioDevice> device;
        std::vector<AudioVoice*> voices;
    };
    const auto make = []
    {
        Voices made;
        EXPECT_EQ(AudioDevice::Create(AudioSink::Null, made.device), kAudioOk);
        // A looping 44.1 kHz stereo voice, a short one-shot at 22.05 kHz, a looping one at 11025 Hz.
        const struct
        {
            std::uint16_t channels;
            std::uint32_t rate;
            std::size_t samples;
            bool looping;
        } kinds[] = {{2, 44100, 2 * 1000, true}, {1, 22050, 300, false}, {1, 11025, 77, true}};
        for (const auto& kind : kinds)
        {
            AudioVoice* voice = nullptr;
            EXPECT_EQ(made.device->createSourceVoice(Pcm16Format(kind.channels, kind.rate), voice), kAudioOk);
            EXPECT_EQ(made.device->submitBuffer(
                          voice, Pcm16Bytes(std::vector<std::int16_t>(kind.samples, 500)), kind.looping),
                      kAudioOk);
            EXPECT_EQ(made.device->start(voice), kAudioOk);
            made.voices.push_back(voice);
        }
        return made;
    };
    Voices clocked = make();
    // The clock is taken at the first pump; the first voice's frames then count the output frames.
    clocked.device->pump();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clocked.device->state(clocked.voices[0]).samplesPlayed < 2000 &&
           std::chrono::steady_clock::now() < end)
    {
        std::this_thread::yield();
        clocked.device->pump();
    }
    const std::uint64_t frames = clocked.device->state(clocked.voices[0]).samplesPlayed;
    ASSERT_GE(frames, 2000u);

    Voices mixed = make();
    std::vector<float> out(2 * frames);
    mixed.device->render(out.data(), frames);
    for (std::size_t v = 0; v < mixed.voices.size(); ++v)
    {
        const AudioVoiceState want = mixed.device->state(mixed.voices[v]);
        const AudioVoiceState got = clocked.device->state(clocked.voices[v]);
        EXPECT_EQ(got.samplesPlayed, want.samplesPlayed) << "voice " << v;
        EXPECT_EQ(got.buffersQueued, want.buffersQueued) << "voice " << v;
    }
    EXPECT_EQ(clocked.device->state(clocked.voices[1]).buffersQueued, 0u); // the one-shot ended

    AudioVoice* empty = nullptr;
    ASSERT_EQ(mixed.device->createSourceVoice(Pcm16Format(2, 48000), empty), kAudioOk);
    EXPECT_EQ(mixed.device->submitBuffer(empty, Pcm16Bytes({7}), true), kAudioInvalidCall);
    EXPECT_EQ(mixed.device->submitBuffer(empty, Pcm16Bytes({}), false), kAudioInvalidCall);
}

TEST(AudioMixer, AdpcmBlocksDecodeByTheStandardPredictorAndAdaptation)
{
    // Mono, predictor 0, delta 16, sample1 100, sample2 50, then nibbles +1: each step adds
    // the delta (which stays at its floor of 16).
    std::vector<std::uint8_t> block{0, 16, 0, 100, 0, 50, 0, 0x11, 0x11};
    std::vector<std::int16_t> out(6);
    DecodeAdpcmBlock(block.data(), block.size(), 1, 6, out.data());
    EXPECT_EQ(out, (std::vector<std::int16_t>{50, 100, 116, 132, 148, 164}));
    // A damaged block whose step keeps growing: the step is held where it still fits, so a
    // swing down after eight rising steps still reaches the floor instead of wrapping around.
    const std::vector<std::uint8_t> growing{0, 0xFF, 0x7F, 0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77, 0x88};
    std::vector<std::int16_t> swing(12);
    DecodeAdpcmBlock(growing.data(), growing.size(), 1, 12, swing.data());
    EXPECT_EQ(swing[9], 32767);
    EXPECT_EQ(swing[10], -32768);
    // A short block is silence rather than a read past its end.
    DecodeAdpcmBlock(block.data(), 3, 1, 6, out.data());
    EXPECT_EQ(out, std::vector<std::int16_t>(6, 0));
}

TEST(AudioMixer, ALostDeviceRaisesTheErrorWordThroughItsCallback)
{
    std::unique_ptr<AudioDevice> device;
    ASSERT_EQ(AudioDevice::Create(AudioSink::Null, device), kAudioOk);
    std::uint32_t word = 0;
    device->registerErrorCallback([&](std::uint32_t result) { word = result; });
    device->loseDevice();
    EXPECT_EQ(word, kAudioDeviceInvalidated);
    AudioVoice* voice = nullptr;
    EXPECT_EQ(device->createSourceVoice(Pcm16Format(1, 48000), voice), kAudioDeviceInvalidated);
}

// Everything written to stderr (fd 2, where ALSA's library prints) while `run` runs.
template <typename Run> std::string StderrDuring(Run run)
{
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
    {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(capture);
    return text;
}

TEST(AudioMixer, AdvancingAVoiceLeavesItWhereTheMixWouldToTheLastBit)
{
    // A voice moved on without a mix must sound, from there, exactly as one that was mixed: the
    // place's fraction is the interpolation weight, so the next mix compares sample for sample.
    // The rates cover steps that are exact (48 and 24 kHz), inexact (44.1, 22.05, 11.025 kHz),
    // above one frame (96, 200 kHz) and tiny (1 kHz); the lengths include loops of a frame or
    // two and one-shots that end inside, exactly at, or past the advance.
    const struct
    {
        std::uint32_t rate;
        std::size_t frames;
        bool looping;
        std::vector<std::size_t> advances; // taken one after another, as the clock does
    } cases[] = {
        {44100, 2000, true, {48000}},
        {44100, 2000, true, {801, 7, 9600, 1, 30000}},
        {22050, 300, false, {800, 800}},
        {22050, 147, false, {320}},
        {22050, 147, false, {319}},
        {11025, 77, true, {48000, 48000}},
        {48000, 4800, false, {4799}},
        {48000, 4800, true, {12345}},
        {24000, 3, true, {1000}},
        {96000, 1, true, {17}},
        {200000, 5000, true, {24000}},
        {1000, 50, true, {47999}},
        {44100, 1 << 20, true, {48000, 48000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.frames << " frames, looping " << c.looping);
        std::vector<std::int16_t> samples(c.frames);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
        const auto make = [&](std::unique_ptr<AudioDevice>& device, AudioVoice*& voice)
        {
            ASSERT_EQ(AudioDevice::Create(AudioSink::Null, device), kAudioOk);
            ASSERT_EQ(device->createSourceVoice(Pcm16Format(1, c.rate), voice), kAudioOk);
            ASSERT_EQ(device->submitBuffer(voice, Pcm16Bytes(samples), c.looping), kAudioOk);
            ASSERT_EQ(device->start(voice), kAudioOk);
        };
        std::unique_ptr<AudioDevice> advanced, mixed;
        AudioVoice* a = nullptr;
        AudioVoice* m = nullptr;
        make(advanced, a);
        make(mixed, m);
        for (const std::size_t frames : c.advances)
        {
            if (advanced->state(a).buffersQueued != 0)
                AdvanceAudioVoice(*a, frames, advanced->outputRate());
            std::vector<float> out(2 * frames);
            mixed->render(out.data(), frames);
            EXPECT_EQ(advanced->state(a).samplesPlayed, mixed->state(m).samplesPlayed);
            EXPECT_EQ(advanced->state(a).buffersQueued, mixed->state(m).buffersQueued);
        }
        std::vector<float> fromAdvanced(2 * 4096), fromMixed(2 * 4096);
        advanced->render(fromAdvanced.data(), 4096);
        mixed->render(fromMixed.data(), 4096);
        EXPECT_EQ(std::memcmp(fromAdvanced.data(), fromMixed.data(), fromMixed.size() * sizeof(float)), 0);
    }
}

TEST(AudioMixer, TheDeviceOutputOpensOrSaysThereIsNoDeviceWithoutWritingToTheConsole)
{
    // Machines without a sound device (CI) give kAudioNotFound; with one, SDL names it. Either
    // way nothing reaches the console, however often the game tries again.
    const std::string console = StderrDuring(
        []
        {
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                std::unique_ptr<AudioDevice> device;
                const std::uint32_t result = AudioDevice::Create(AudioSink::Device, device);
                if (result == kAudioOk)
                {
                    EXPECT_EQ(device->name().rfind("SDL ", 0), 0u) << device->name();
                    device->pump();
                }
                else
                {
                    EXPECT_EQ(result, kAudioNotFound);
                    EXPECT_FALSE(device);
                }
            }
        });
    EXPECT_EQ(console, "");
}

TEST(AudioMixer, SdlsThreadMixesTheVoicesThroughItsDummyDriver)
{
    // SDL's dummy driver takes the mix from SDL's own audio thread and drops it, so the device
    // path (the callback under the lock, the status check) runs on a machine without sound.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioDevice> device;
    const std::uint32_t result = AudioDevice::Create(AudioSink::Device, device);
    unsetenv("SDL_AUDIODRIVER");
    if (result == kAudioNotFound)
    {
        GTEST_SKIP() << "SDL2 is not installed";
    }
    ASSERT_EQ(result, kAudioOk);
    EXPECT_EQ(device->name().rfind("SDL dummy", 0), 0u) << device->name();
    AudioVoice* voice = nullptr;
    ASSERT_EQ(device->createSourceVoice(Pcm16Format(1, 22050), voice), kAudioOk);
    ASSERT_EQ(device->submitBuffer(voice, Pcm16Bytes(std::vector<std::int16_t>(2205, 1000)), true), kAudioOk);
    ASSERT_EQ(device->start(voice), kAudioOk);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device->state(voice).samplesPlayed < 4800 && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::yield();
    }
    EXPECT_GE(device->state(voice).samplesPlayed, 4800u);
    std::uint32_t word = 0;
    device->registerErrorCallback([&](std::uint32_t r) { word = r; });
    device->pump();
    EXPECT_EQ(word, 0u);
}

} // namespace
} // namespace platform
