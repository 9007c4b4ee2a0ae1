#pragma once
// Sounds and engines for the tests of the folders that play through the audio engine: a short
// tone, and an engine on the null sink with every interface slot filled with it.

#include "client/audio/audio_engine.h"

#include <cmath>
#include <memory>

namespace native::testing
{

// A 16-bit mono tone of `frames` frames at `rate` Hz, never silent.
inline DecodedSound TestToneSound(std::uint32_t frames = 4800, std::uint32_t rate = 48000)
{
    DecodedSound sound;
    sound.channels = 1;
    sound.bitsPerSample = 16;
    sound.sampleRate = rate;
    sound.samples.resize(static_cast<std::size_t>(frames) * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<std::int16_t>(8000.0 * std::sin(i * 0.05) + 1000.0);
        sound.samples[2 * i] = static_cast<std::uint8_t>(v);
        sound.samples[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    }
    return sound;
}

// An engine on the null sink whose 111 interface slots all hold the tone with 5 voices.
inline std::unique_ptr<AudioEngine> NullSinkEngineWithSlots()
{
    std::unique_ptr<AudioEngine> engine;
    AudioEngine::create(engine, platform::AudioSink::Null);
    const DecodedSound tone = TestToneSound();
    for (std::int32_t slot = 0; slot < kUiSoundSlotCount; ++slot)
    {
        engine->loadUiSoundPool(tone, slot, 5);
    }
    return engine;
}

} // namespace native::testing
