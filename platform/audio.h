#pragma once
// The sound output (XAudio2 2.9: the device, its mastering voice and source voices). Our own
// mixer: every source voice plays one submitted buffer (once or looping) of PCM (8, 16, 24 or
// 32 bits) or MS-ADPCM samples (decoded a block at a time as it plays) at its volume, resampled
// linearly to the output rate; the voices are summed in float and clipped. The mix goes to the
// machine's sound device through SDL2 audio (opened at run time; stereo float at 48 kHz is
// asked, SDL converts to what the device takes, and SDL's audio thread runs the mixer under
// the one lock every call takes), or to a null sink that keeps each voice's state and renders
// the mix only when asked (tests, runs without a display, and the setting that asks for it).
//
// Calls return HRESULT values as XAudio2's do. A device that goes away while it plays sets
// the registered error callback's word to kAudioDeviceInvalidated; a machine without a sound
// device fails the creation with kAudioNotFound.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

inline constexpr std::uint32_t kAudioOk = 0;
// XAUDIO2_E_DEVICE_INVALIDATED
inline constexpr std::uint32_t kAudioDeviceInvalidated = 0x88960004u;
// XAUDIO2_E_INVALID_CALL
inline constexpr std::uint32_t kAudioInvalidCall = 0x88960001u;
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): no audio endpoint
inline constexpr std::uint32_t kAudioNotFound = 0x80070490u;
// WAVE_FORMAT_PCM, WAVE_FORMAT_ADPCM
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatAdpcm = 2;

// WAVEFORMATEX, with the ADPCMWAVEFORMAT extension when the tag is kWaveFormatAdpcm.
struct AudioWaveFormat
{
    std::uint16_t formatTag = kWaveFormatPcm;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
    std::uint16_t samplesPerBlock = 0;
    std::uint16_t coefficientCount = 0;
    std::int16_t coefficients[7][2] = {};
};

enum class AudioSink
{
    Device, // SDL2 audio on the default output
    Null,   // no output; the mix is rendered on request
};

class AudioVoice; // a source voice; the device owns it

struct AudioVoiceState
{
    bool started = false;
    std::uint32_t buffersQueued = 0; // 0 or 1
    std::uint64_t samplesPlayed = 0; // frames played of the current buffer
    float volume = 1.0f;
};

class AudioDevice
{
  public:
    // XAudio2Create with its mastering voice: opens the output. kAudioNotFound when no sound
    // device can be opened (SDL2 missing, no driver, no endpoint).
    static std::uint32_t Create(AudioSink sink, std::unique_ptr<AudioDevice>& device);
    // Releases the device: closes the output first (no callback runs afterwards), then frees
    // every voice still there. Never throws.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // RegisterForCallbacks / UnregisterForCallbacks: the critical-error notification.
    void registerErrorCallback(std::function<void(std::uint32_t)> onCriticalError);
    void unregisterErrorCallback();

    // CreateSourceVoice: the format must be PCM 8/16/24/32 or MS-ADPCM, 1 or 2 channels,
    // 1000..200000 Hz; otherwise kAudioInvalidCall.
    std::uint32_t createSourceVoice(const AudioWaveFormat& format, AudioVoice*& voice);
    // DestroyVoice; null does nothing.
    void destroyVoice(AudioVoice* voice);
    std::uint32_t setVolume(AudioVoice* voice, float volume);
    // SubmitSourceBuffer over the whole bytes: looping (XAUDIO2_LOOP_INFINITE) or one-shot
    // (XAUDIO2_END_OF_STREAM). The voice keeps the bytes alive while it holds them. A voice
    // holds one buffer: a submit while one is queued, or of bytes without a whole frame (block
    // for MS-ADPCM), is kAudioInvalidCall.
    std::uint32_t submitBuffer(AudioVoice* voice, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                               bool looping);
    // Start and Stop (flags 0). Stop keeps the buffer and its position; a stopped voice whose
    // one-shot buffer ended has no buffer queued.
    std::uint32_t start(AudioVoice* voice);
    std::uint32_t stop(AudioVoice* voice);
    // GetState with XAUDIO2_VOICE_NOSAMPLESPLAYED (the frames played are given anyway).
    AudioVoiceState state(const AudioVoice* voice) const;

    // What the run report names: "SDL <driver>: <device>" or "null sink".
    const std::string& name() const { return name_; }
    AudioSink sink() const { return sink_; }
    std::uint32_t outputRate() const { return outputRate_; }
    std::uint32_t outputChannels() const { return outputChannels_; }
    // Voices started since the device was made (every Start of a stopped voice counts).
    std::uint64_t voicesStarted() const;
    std::size_t voiceCount() const;

    // Main thread, once a frame: the device output checks that the device is still there
    // (a lost one raises kAudioDeviceInvalidated through the callback); the null sink plays
    // on by the clock, so one-shot voices end as they would on a device: their places move as a
    // mix of those frames would move them, but nothing is mixed.
    void pump();
    // Mixes the next `frames` frames of every started voice into `out` (interleaved, output
    // channels), advancing the voices. The device output's thread calls it; on the null sink
    // tests call it.
    void render(float* out, std::size_t frames);
    // Null sink only: the device goes away as a disconnected device does.
    void loseDevice();

    struct Impl;

  private:
    AudioDevice(AudioSink sink, std::uint32_t rate, std::uint32_t channels);

    AudioSink sink_;
    std::uint32_t outputRate_;
    std::uint32_t outputChannels_;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

// What a mix of `frames` frames at the output rate does to a voice's place, without reading or
// summing a sample: a one-shot ends, a loop wraps, and the place is the one the mix reaches, to
// the last bit. The null sink's clock moves its voices on with it; the caller holds the device.
void AdvanceAudioVoice(AudioVoice& voice, std::size_t frames, std::uint32_t outputRate);

// The mixer's own decoding of one MS-ADPCM block (the standard seven coefficient pairs and
// adaptation table): `samplesPerBlock` frames of `channels` interleaved 16-bit samples. A
// block shorter than its header gives silence; a predictor index above 6 is taken as 0.
void DecodeAdpcmBlock(const std::uint8_t* block, std::size_t size, std::uint16_t channels,
                      std::uint16_t samplesPerBlock, std::int16_t* out);

} // namespace platform
