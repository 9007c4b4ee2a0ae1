#include "platform/audio.h"

#include "platform/sdl_library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include <dlfcn.h>

namespace platform
{

// One source voice: its format, the buffer it plays and where it is in it.
class AudioVoice
{
  public:
    AudioWaveFormat format;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool looping = false;
    bool started = false;
    bool queued = false;
    float volume = 1.0f;
    double position = 0.0; // source frames
    std::uint64_t played = 0;
    std::uint64_t totalFrames = 0;
    // MS-ADPCM: the one decoded block, and the last frame of the block before it (the
    // interpolation's left neighbour at a block's first frame).
    std::int64_t cachedBlock = -1;
    std::uint64_t cachedStart = 0; // the block's first frame
    std::vector<std::int16_t> blockSamples;
    std::int16_t previousLast[2] = {0, 0};
};

struct AudioDevice::Impl
{
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<AudioVoice>> voices;
    std::function<void(std::uint32_t)> onError;
    std::uint64_t started = 0;
    bool lost = false;
    // Device output.
    SDL_AudioDeviceID sdlDevice = 0;
    bool sdlAudioInitialised = false;
    // Null sink: the clock it plays by.
    bool clockTaken = false;
    std::chrono::steady_clock::time_point lastPump;
    double pendingFrames = 0.0;
};

namespace
{

constexpr std::uint32_t kAudioOutputRate = 48000;
constexpr std::uint32_t kAudioOutputChannels = 2;

constexpr std::int32_t kAdpcmAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                                768, 614, 512, 409, 307, 230, 230, 230};
constexpr std::int32_t kAdpcmMaxDelta = 0x7FFFFFFF / 768;
constexpr std::int32_t kAdpcmCoefficient1[7] = {256, 512, 0, 192, 240, 460, 392};
constexpr std::int32_t kAdpcmCoefficient2[7] = {0, -256, 0, 64, 0, -208, -232};

std::int16_t ReadAudioI16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

bool AudioFormatSupported(const AudioWaveFormat& f)
{
    if (f.channels < 1 || f.channels > 2 || f.samplesPerSecond < 1000 || f.samplesPerSecond > 200000)
    {
        return false;
    }
    if (f.formatTag == kWaveFormatPcm)
    {
        return (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32) &&
               f.blockAlign == f.bitsPerSample / 8 * f.channels;
    }
    if (f.formatTag == kWaveFormatAdpcm)
    {
        return f.bitsPerSample == 4 && f.samplesPerBlock >= 2 &&
               f.blockAlign == f.channels * ((f.samplesPerBlock - 2) / 2 + 7);
    }
    return false;
}

// One sample of a PCM frame as a float in -1..1.
float PcmSampleAt(const std::uint8_t* p, std::uint16_t bits)
{
    switch (bits)
    {
    case 8:
        return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
        return static_cast<float>(ReadAudioI16(p)) / 32768.0f;
    case 24:
    {
        const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                         static_cast<std::uint32_t>(p[1]) << 16 |
                                                         static_cast<std::uint32_t>(p[2]) << 24);
        return static_cast<float>(v) / 2147483648.0f;
    }
    default:
    {
        const std::int32_t v = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                                         static_cast<std::uint32_t>(p[3]) << 24);
        return static_cast<float>(v) / 2147483648.0f;
    }
    }
}

void DecodeVoiceBlock(AudioVoice& v, std::int64_t block)
{
    const AudioWaveFormat& f = v.format;
    const std::size_t frames = f.samplesPerBlock;
    if (v.cachedBlock >= 0 && block == v.cachedBlock + 1)
    {
        for (std::uint16_t c = 0; c < f.channels; ++c)
        {
            v.previousLast[c] = v.blockSamples[(frames - 1) * f.channels + c];
        }
    }
    else
    {
        v.previousLast[0] = v.previousLast[1] = 0;
        if (block > 0)
        {
            // Jumped (a loop's end, a restart): the left neighbour from the block before.
            std::vector<std::int16_t> before(frames * f.channels);
            DecodeAdpcmBlock(v.bytes->data() + static_cast<std::size_t>(block - 1) * f.blockAlign, f.blockAlign,
                             f.channels, f.samplesPerBlock, before.data());
            for (std::uint16_t c = 0; c < f.channels; ++c)
            {
                v.previousLast[c] = before[(frames - 1) * f.channels + c];
            }
        }
    }
    v.blockSamples.resize(frames * f.channels);
    DecodeAdpcmBlock(v.bytes->data() + static_cast<std::size_t>(block) * f.blockAlign, f.blockAlign, f.channels,
                     f.samplesPerBlock, v.blockSamples.data());
    v.cachedBlock = block;
    v.cachedStart = static_cast<std::uint64_t>(block) * f.samplesPerBlock;
}

// Frame i of the voice's buffer as left and right (mono on both).
void VoiceFrameAt(AudioVoice& v, std::uint64_t i, float& left, float& right)
{
    const AudioWaveFormat& f = v.format;
    if (f.formatTag == kWaveFormatPcm)
    {
        const std::uint8_t* p = v.bytes->data() + i * f.blockAlign;
        left = PcmSampleAt(p, f.bitsPerSample);
        right = f.channels == 2 ? PcmSampleAt(p + f.bitsPerSample / 8, f.bitsPerSample) : left;
        return;
    }
    const std::int16_t* frame = nullptr;
    if (v.cachedBlock >= 0 && i >= v.cachedStart && i - v.cachedStart < f.samplesPerBlock)
    {
        // The common case, without a division.
        frame = v.blockSamples.data() + (i - v.cachedStart) * f.channels;
    }
    else if (v.cachedBlock > 0 && i + 1 == v.cachedStart)
    {
        frame = v.previousLast;
    }
    else
    {
        const std::int64_t block = static_cast<std::int64_t>(i / f.samplesPerBlock);
        DecodeVoiceBlock(v, block);
        frame = v.blockSamples.data() + (i - v.cachedStart) * f.channels;
    }
    left = static_cast<float>(frame[0]) / 32768.0f;
    right = f.channels == 2 ? static_cast<float>(frame[1]) / 32768.0f : left;
}

// A step took a voice's place to its end or past it: a looping voice wraps round and goes on
// (false); any other ends there, `played` frames further on (true).
inline bool VoiceReachedEnd(AudioVoice& v, double& position, double end, std::size_t played)
{
    if (!v.looping)
    {
        v.played += played;
        v.queued = false;
        v.bytes.reset();
        v.position = position;
        return true;
    }
    while (position >= end)
    {
        position -= end;
    }
    return false;
}

// A PCM voice, its sample reads fixed at compile time: the mixer's hot loop.
template <std::uint16_t Bits, std::uint16_t Channels>
void MixPcmVoice(AudioVoice& v, float* out, std::size_t frames, double step)
{
    constexpr std::size_t kFrameBytes = Bits / 8 * Channels;
    const std::uint8_t* data = v.bytes->data();
    const std::uint64_t total = v.totalFrames;
    const double end = static_cast<double>(total);
    const float volume = v.volume;
    double position = v.position;
    for (std::size_t n = 0; n < frames; ++n)
    {
        const auto i = static_cast<std::uint64_t>(position);
        const float t = static_cast<float>(position - static_cast<double>(i));
        const std::uint8_t* a = data + i * kFrameBytes;
        const std::uint64_t j = i + 1 < total ? i + 1 : 0;
        const bool silentAfter = i + 1 >= total && !v.looping;
        const std::uint8_t* b = data + j * kFrameBytes;
        const float al = PcmSampleAt(a, Bits);
        const float ar = Channels == 2 ? PcmSampleAt(a + Bits / 8, Bits) : al;
        const float bl = silentAfter ? 0.0f : PcmSampleAt(b, Bits);
        const float br = silentAfter ? 0.0f : (Channels == 2 ? PcmSampleAt(b + Bits / 8, Bits) : bl);
        out[2 * n] += (al + (bl - al) * t) * volume;
        out[2 * n + 1] += (ar + (br - ar) * t) * volume;
        position += step;
        if (position >= end && VoiceReachedEnd(v, position, end, n + 1))
            return;
    }
    v.played += frames;
    v.position = position;
}

void MixAudioVoice(AudioVoice& v, float* out, std::size_t frames, std::uint32_t outputRate)
{
    const double step = static_cast<double>(v.format.samplesPerSecond) / outputRate;
    if (v.format.formatTag == kWaveFormatPcm)
    {
        const bool stereo = v.format.channels == 2;
        switch (v.format.bitsPerSample)
        {
        case 8:
            return stereo ? MixPcmVoice<8, 2>(v, out, frames, step) : MixPcmVoice<8, 1>(v, out, frames, step);
        case 16:
            return stereo ? MixPcmVoice<16, 2>(v, out, frames, step) : MixPcmVoice<16, 1>(v, out, frames, step);
        case 24:
            return stereo ? MixPcmVoice<24, 2>(v, out, frames, step) : MixPcmVoice<24, 1>(v, out, frames, step);
        default:
            return stereo ? MixPcmVoice<32, 2>(v, out, frames, step) : MixPcmVoice<32, 1>(v, out, frames, step);
        }
    }
    const std::uint64_t total = v.totalFrames;
    for (std::size_t n = 0; n < frames; ++n)
    {
        const auto i = static_cast<std::uint64_t>(v.position);
        const float t = static_cast<float>(v.position - static_cast<double>(i));
        float al = 0, ar = 0, bl = 0, br = 0;
        // The right neighbour first: for MS-ADPCM it may decode the next block, after which
        // the left one is still at hand as the previous block's last frame.
        const std::uint64_t j = i + 1;
        if (j < total)
        {
            VoiceFrameAt(v, j, bl, br);
        }
        else if (v.looping)
        {
            VoiceFrameAt(v, 0, bl, br);
        }
        VoiceFrameAt(v, i, al, ar);
        out[2 * n] += (al + (bl - al) * t) * v.volume;
        out[2 * n + 1] += (ar + (br - ar) * t) * v.volume;
        ++v.played;
        v.position += step;
        if (v.position >= static_cast<double>(total))
        {
            if (!v.looping)
            {
                v.queued = false;
                v.bytes.reset();
                return;
            }
            while (v.position >= static_cast<double>(total))
            {
                v.position -= static_cast<double>(total);
            }
        }
    }
}

// The number of the next steps, at most `limit`, that each add exactly `added` to the place: in
// one binade every sum of a place and the step rounds to the same multiple of the binade's
// spacing (unless the step lies halfway between two, when the place's last bit decides), so a
// run of steps that stays in the binade and below `below` is one exact product and sum.
std::size_t ExactStepRun(double position, double step, double below, std::size_t limit, double& added)
{
    if (!(position > 0.0) || limit == 0)
        return 0;
    int exponent = 0;
    std::frexp(position, &exponent); // position in [2^(exponent-1), 2^exponent)
    const double top = std::ldexp(1.0, exponent);
    const double spacing = std::ldexp(1.0, exponent - 53);
    const double units = step / spacing;
    if (units - std::floor(units) == 0.5)
        return 0;
    added = (position + step) - position;
    if (!(added > 0.0) || added != std::nearbyint(units) * spacing)
        return 0;
    // Two steps short of the binade's top or of `below`, so that neither the rounding of the
    // division nor the last sum's can reach either.
    const double room = std::floor((std::min(top, below) - position) / added) - 2.0;
    if (!(room > 0.0))
        return 0;
    return static_cast<std::size_t>(std::min(room, static_cast<double>(limit)));
}

// ALSA's library writes every failed lookup of a missing card to stderr (eight lines each time
// SDL probes it), so a machine without a sound device filled the console at every retry. The
// failure itself reaches the caller as kAudioNotFound and the game says so once in its log; the
// library's own lines are dropped. Our handle keeps the library loaded past SDL's dlclose, so the
// handler set here stays for every later probe.
void AlsaErrorDropped(const char*, int, const char*, int, const char*, ...) {}

void DropAlsaErrorLines()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
    {
        return; // SDL cannot use ALSA either
    }
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    {
        set(AlsaErrorDropped);
    }
}

void QuietAlsaErrors()
{
    static std::once_flag once;
    std::call_once(once, DropAlsaErrorLines);
}

void SdlAudioCallback(void* user, Uint8* stream, int length)
{
    auto* device = static_cast<AudioDevice*>(user);
    device->render(reinterpret_cast<float*>(stream),
                   static_cast<std::size_t>(length) / (sizeof(float) * device->outputChannels()));
}

} // namespace

void AdvanceAudioVoice(AudioVoice& v, std::size_t frames, std::uint32_t outputRate)
{
    const double step = static_cast<double>(v.format.samplesPerSecond) / outputRate;
    const double end = static_cast<double>(v.totalFrames);
    double position = v.position;
    std::size_t n = 0;
    while (n < frames)
    {
        // Runs of steps that cannot end, wrap or leave the binade at once; each other step as
        // the mix takes it.
        double added = 0.0;
        if (const std::size_t run = ExactStepRun(position, step, end, frames - n, added); run > 0)
        {
            position += static_cast<double>(run) * added;
            n += run;
            continue;
        }
        position += step;
        ++n;
        if (position >= end && VoiceReachedEnd(v, position, end, n))
            return;
    }
    v.played += frames;
    v.position = position;
}

void DecodeAdpcmBlock(const std::uint8_t* block, std::size_t size, std::uint16_t channels,
                      std::uint16_t samplesPerBlock, std::int16_t* out)
{
    const std::size_t count = static_cast<std::size_t>(samplesPerBlock) * channels;
    std::fill(out, out + count, std::int16_t{0});
    const std::size_t header = 7u * channels;
    if (channels < 1 || channels > 2 || samplesPerBlock < 2 || size < header)
    {
        return;
    }
    std::int32_t coefficient1[2], coefficient2[2], delta[2], sample1[2], sample2[2];
    for (std::uint16_t c = 0; c < channels; ++c)
    {
        const std::uint8_t predictor = block[c] <= 6 ? block[c] : 0;
        coefficient1[c] = kAdpcmCoefficient1[predictor];
        coefficient2[c] = kAdpcmCoefficient2[predictor];
        delta[c] = ReadAudioI16(block + channels + 2 * c);
        sample1[c] = ReadAudioI16(block + 3 * channels + 2 * c);
        sample2[c] = ReadAudioI16(block + 5 * channels + 2 * c);
        out[c] = static_cast<std::int16_t>(sample2[c]);
        out[channels + c] = static_cast<std::int16_t>(sample1[c]);
    }
    std::size_t written = 2u * channels;
    for (std::size_t byte = header; byte < size && written < count; ++byte)
    {
        for (int half = 0; half < 2 && written < count; ++half)
        {
            const std::uint16_t c = static_cast<std::uint16_t>(written % channels);
            const std::int32_t nibble = half == 0 ? block[byte] >> 4 : block[byte] & 15;
            const std::int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            const std::int32_t predicted = (sample1[c] * coefficient1[c] + sample2[c] * coefficient2[c]) / 256;
            const std::int32_t value = std::clamp(predicted + signedNibble * delta[c], -32768, 32767);
            out[written++] = static_cast<std::int16_t>(value);
            sample2[c] = sample1[c];
            sample1[c] = value;
            // A damaged block can make the step grow without end; held where the next product
            // still fits, as the sample is clamped anyway.
            delta[c] = std::clamp(kAdpcmAdaptation[nibble] * delta[c] / 256, 16, kAdpcmMaxDelta);
        }
    }
}

AudioDevice::AudioDevice(AudioSink sink, std::uint32_t rate, std::uint32_t channels)
    : sink_(sink), outputRate_(rate), outputChannels_(channels), impl_(std::make_unique<Impl>())
{
}

std::uint32_t AudioDevice::Create(AudioSink sink, std::unique_ptr<AudioDevice>& device)
{
    device.reset();
    std::unique_ptr<AudioDevice> made(new AudioDevice(sink, kAudioOutputRate, kAudioOutputChannels));
    if (sink == AudioSink::Null)
    {
        made->name_ = "null sink";
        device = std::move(made);
        return kAudioOk;
    }
    if (!sdl::Load())
    {
        return kAudioNotFound;
    }
    const sdl::Library& sdlCalls = sdl::Sdl();
    QuietAlsaErrors();
    if (sdlCalls.InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        return kAudioNotFound;
    }
    made->impl_->sdlAudioInitialised = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kAudioOutputRate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(kAudioOutputChannels);
    want.samples = 1024;
    want.callback = SdlAudioCallback;
    want.userdata = made.get();
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our float stereo at 48 kHz to what the device takes.
    made->impl_->sdlDevice = sdlCalls.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (made->impl_->sdlDevice == 0)
    {
        return kAudioNotFound; // the destructor ends SDL's audio again
    }
    const char* driver = sdlCalls.GetCurrentAudioDriver();
    made->name_ = std::string("SDL ") + (driver != nullptr ? driver : "audio");
    char* deviceName = nullptr;
    SDL_AudioSpec defaultSpec{};
    if (sdlCalls.GetDefaultAudioInfo(&deviceName, &defaultSpec, 0) == 0 && deviceName != nullptr)
    {
        made->name_ += std::string(": ") + deviceName;
        sdlCalls.free(deviceName);
    }
    sdlCalls.PauseAudioDevice(made->impl_->sdlDevice, 0);
    device = std::move(made);
    return kAudioOk;
}

AudioDevice::~AudioDevice()
{
    if (impl_->sdlDevice != 0)
    {
        // Waits for a running callback; none runs afterwards.
        sdl::Sdl().CloseAudioDevice(impl_->sdlDevice);
    }
    if (impl_->sdlAudioInitialised)
    {
        sdl::Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::registerErrorCallback(std::function<void(std::uint32_t)> onCriticalError)
{
    std::lock_guard lock(impl_->mutex);
    impl_->onError = std::move(onCriticalError);
}

void AudioDevice::unregisterErrorCallback()
{
    std::lock_guard lock(impl_->mutex);
    impl_->onError = nullptr;
}

std::uint32_t AudioDevice::createSourceVoice(const AudioWaveFormat& format, AudioVoice*& voice)
{
    voice = nullptr;
    if (!AudioFormatSupported(format))
    {
        return kAudioInvalidCall;
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->lost)
    {
        return kAudioDeviceInvalidated;
    }
    auto made = std::make_unique<AudioVoice>();
    made->format = format;
    voice = made.get();
    impl_->voices.push_back(std::move(made));
    return kAudioOk;
}

void AudioDevice::destroyVoice(AudioVoice* voice)
{
    if (voice == nullptr)
    {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->voices, [voice](const std::unique_ptr<AudioVoice>& v) { return v.get() == voice; });
}

std::uint32_t AudioDevice::setVolume(AudioVoice* voice, float volume)
{
    if (voice == nullptr || !std::isfinite(volume))
    {
        return kAudioInvalidCall;
    }
    std::lock_guard lock(impl_->mutex);
    voice->volume = volume;
    return impl_->lost ? kAudioDeviceInvalidated : kAudioOk;
}

std::uint32_t AudioDevice::submitBuffer(AudioVoice* voice, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                        bool looping)
{
    if (voice == nullptr || !bytes || bytes->empty() || bytes->size() % voice->format.blockAlign != 0)
    {
        return kAudioInvalidCall;
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->lost)
    {
        return kAudioDeviceInvalidated;
    }
    if (voice->queued)
    {
        return kAudioInvalidCall;
    }
    const AudioWaveFormat& f = voice->format;
    const std::uint64_t units = bytes->size() / f.blockAlign;
    // A buffer without a whole frame has nothing to play, and a loop of it would never end.
    if (units == 0)
    {
        return kAudioInvalidCall;
    }
    voice->totalFrames = f.formatTag == kWaveFormatAdpcm ? units * f.samplesPerBlock : units;
    voice->bytes = std::move(bytes);
    voice->looping = looping;
    voice->queued = true;
    voice->position = 0.0;
    voice->played = 0;
    voice->cachedBlock = -1;
    return kAudioOk;
}

std::uint32_t AudioDevice::start(AudioVoice* voice)
{
    if (voice == nullptr)
    {
        return kAudioInvalidCall;
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->lost)
    {
        return kAudioDeviceInvalidated;
    }
    if (!voice->started)
    {
        voice->started = true;
        ++impl_->started;
    }
    return kAudioOk;
}

std::uint32_t AudioDevice::stop(AudioVoice* voice)
{
    if (voice == nullptr)
    {
        return kAudioInvalidCall;
    }
    std::lock_guard lock(impl_->mutex);
    voice->started = false;
    return impl_->lost ? kAudioDeviceInvalidated : kAudioOk;
}

AudioVoiceState AudioDevice::state(const AudioVoice* voice) const
{
    AudioVoiceState s;
    if (voice == nullptr)
    {
        return s;
    }
    std::lock_guard lock(impl_->mutex);
    s.started = voice->started;
    s.buffersQueued = voice->queued ? 1 : 0;
    s.samplesPlayed = voice->played;
    s.volume = voice->volume;
    return s;
}

std::uint64_t AudioDevice::voicesStarted() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->started;
}

std::size_t AudioDevice::voiceCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->voices.size();
}

void AudioDevice::render(float* out, std::size_t frames)
{
    std::fill(out, out + frames * outputChannels_, 0.0f);
    std::lock_guard lock(impl_->mutex);
    if (impl_->lost)
    {
        return;
    }
    for (const std::unique_ptr<AudioVoice>& v : impl_->voices)
    {
        if (v->started && v->queued)
        {
            MixAudioVoice(*v, out, frames, outputRate_);
        }
    }
    for (std::size_t i = 0; i < frames * outputChannels_; ++i)
    {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void AudioDevice::pump()
{
    if (impl_->sdlDevice != 0)
    {
        if (sdl::Sdl().GetAudioDeviceStatus(impl_->sdlDevice) == SDL_AUDIO_STOPPED)
        {
            std::lock_guard lock(impl_->mutex);
            if (!impl_->lost)
            {
                impl_->lost = true;
                if (impl_->onError)
                {
                    impl_->onError(kAudioDeviceInvalidated);
                }
            }
        }
        return;
    }
    if (sink_ != AudioSink::Null)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!impl_->clockTaken)
    {
        impl_->clockTaken = true;
        impl_->lastPump = now;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - impl_->lastPump).count();
    impl_->lastPump = now;
    // At most a second at a time: a long stall does not make one frame mix for long.
    impl_->pendingFrames = std::min(impl_->pendingFrames + seconds * outputRate_, static_cast<double>(outputRate_));
    const auto frames = static_cast<std::size_t>(impl_->pendingFrames);
    impl_->pendingFrames -= static_cast<double>(frames);
    if (frames == 0)
    {
        return;
    }
    // Nobody hears the null sink: its voices move on by the clock and nothing is mixed (a
    // mix of every playing voice each frame cost the main thread as much as a scene pass).
    std::lock_guard lock(impl_->mutex);
    if (impl_->lost)
    {
        return;
    }
    for (const std::unique_ptr<AudioVoice>& v : impl_->voices)
    {
        if (v->started && v->queued)
        {
            AdvanceAudioVoice(*v, frames, outputRate_);
        }
    }
}

void AudioDevice::loseDevice()
{
    std::lock_guard lock(impl_->mutex);
    if (sink_ != AudioSink::Null || impl_->lost)
    {
        return;
    }
    impl_->lost = true;
    if (impl_->onError)
    {
        impl_->onError(kAudioDeviceInvalidated);
    }
}

} // namespace platform
