#pragma once
// Whole-file sound decoding: RIFF WAVE (PCM or MS-ADPCM, the older game's own sounds), the
// .nsound container (a 16-byte header before a RIFF WAVE or Ogg Opus payload) and Ogg Opus.
// The Ogg pages are read here; only the Opus packets go to libopus. Pure functions: they may
// run on any thread, and every defect throws a runtime error with a fixed text.

#include "platform/audio.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace native
{

struct DecodedSound
{
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0; // 8, 16, 24, 32 (PCM), 4 (MS-ADPCM), 16 (Opus)
    std::uint32_t sampleRate = 0;
    std::vector<std::uint8_t> samples; // PCM frames or whole MS-ADPCM blocks
    std::uint16_t samplesPerBlock = 0; // 0 for PCM
    // The file the sound was read from ("" for one decoded from bytes alone): what a recording
    // of the plays names.
    std::string name;

    bool operator==(const DecodedSound&) const = default;
};

struct OggPacketStream
{
    std::vector<std::vector<std::uint8_t>> packets;
    std::int64_t lastGranule = 0;
};

inline constexpr std::size_t kMaxSoundFileBytes = 67108864; // 64 MiB
inline constexpr std::size_t kMaxOpusOutputBytes = 1073741824; // 1 GiB

DecodedSound DecodeAudioAsset(std::span<const std::uint8_t> bytes);
// The output format of a sound; throws when the sound is not one the mixer is to be given.
platform::AudioWaveFormat BuildWaveFormat(const DecodedSound& sound);
std::vector<std::uint8_t> ReadNSoundHeader(std::span<const std::uint8_t> bytes);
OggPacketStream ReadOggPages(std::span<const std::uint8_t> bytes);
DecodedSound DecodeOggOpus(std::span<const std::uint8_t> bytes);

// The Ogg page checksum: polynomial 0x04C11DB7, not reflected, initial 0, no final XOR.
std::uint32_t OggCrc(std::span<const std::uint8_t> bytes);

} // namespace native
