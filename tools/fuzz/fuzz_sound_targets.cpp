// Fuzz targets for the sound decoders: whole RIFF WAVE files (PCM and MS-ADPCM), the .nsound
// container, the Ogg page reader, Ogg Opus decoding, and the mixer's MS-ADPCM block decoder
// that plays the blocks of a wave as they come from the game data.
#include "tools/fuzz/fuzz_targets.h"

#include "client/audio/sound_decoders.h"
#include "platform/audio.h"
#include "tools/fixtures/sound_writers.h"

namespace fuzz
{

void FuzzWaveSound(std::span<const std::uint8_t> input)
{
    (void)native::DecodeAudioAsset(input);
}

void FuzzNSoundFile(std::span<const std::uint8_t> input)
{
    (void)native::ReadNSoundHeader(input);
    (void)native::DecodeAudioAsset(input);
}

void FuzzOggPages(std::span<const std::uint8_t> input)
{
    (void)native::ReadOggPages(input);
}

void FuzzOggOpus(std::span<const std::uint8_t> input)
{
    (void)native::DecodeOggOpus(input);
}

// The first two bytes choose the channel count and the samples per block, as a wave's format
// chunk would; the rest is one block.
void FuzzAdpcmBlock(std::span<const std::uint8_t> input)
{
    if (input.size() < 2)
    {
        return;
    }
    const std::uint16_t channels = static_cast<std::uint16_t>(1 + (input[0] & 1));
    const std::uint16_t samplesPerBlock = static_cast<std::uint16_t>(32 * (1 + input[1] % 16));
    std::vector<std::int16_t> out(static_cast<std::size_t>(channels) * samplesPerBlock);
    platform::DecodeAdpcmBlock(input.data() + 2, input.size() - 2, channels, samplesPerBlock, out.data());
}

std::vector<Bytes> SoundSeeds(std::string_view target)
{
    using fixtures::ToneSamples;
    const Bytes pcm = fixtures::WritePcmWave16(2, 22050, ToneSamples(64, 22050, 2, 440.0));
    const Bytes adpcm = fixtures::WriteAdpcmWave(1, 22050, 64, ToneSamples(100, 22050, 1, 440.0));
    const Bytes opus = fixtures::WriteOggOpus(1, ToneSamples(1920, 48000, 1, 440.0));
    if (target == "wave_sound")
    {
        return {pcm, adpcm, fixtures::WriteAdpcmWave(2, 44100, 32, ToneSamples(40, 44100, 2, 300.0)),
                fixtures::WritePcmWave(1, 8000, 8, Bytes(16, 0x80)), fixtures::WritePcmWave(1, 48000, 24, Bytes(12, 1)),
                fixtures::WritePcmWave(2, 96000, 32, Bytes(16, 2))};
    }
    if (target == "nsound_file")
    {
        return {fixtures::WriteNSound(pcm), fixtures::WriteNSound(opus), fixtures::WriteNSound(fixtures::WriteNSound(pcm))};
    }
    if (target == "ogg_pages" || target == "ogg_opus")
    {
        return {opus, fixtures::WriteOggOpus(2, ToneSamples(960, 48000, 2, 220.0))};
    }
    if (target == "adpcm_block")
    {
        const std::vector<std::int16_t> tone = ToneSamples(64, 22050, 2, 440.0);
        Bytes seed{1, 1};
        const Bytes block = fixtures::EncodeAdpcmBlock(tone.data(), 2, 64);
        seed.insert(seed.end(), block.begin(), block.end());
        return {seed};
    }
    return {};
}

} // namespace fuzz
