#pragma once
// The game's only path to the speakers: the sound output device (platform/audio.h), five
// fixed voice roles (music, battle music, ambient loop, a queued ambient loop, which the world
// uses for its rain, and the fade-out of that queued loop), 111 interface sound slots, keyed
// group sound pools and positioned world sound emitters. Volumes are given as the older game's DirectSound
// attenuations in hundredths of a decibel (-10000..0) and turned into linear gains here; music changes fade
// over three seconds. Device failures are never thrown: they leave an HRESULT in the error
// word, and restartIfNeeded tears the device down and builds it again from the decoded
// sounds the engine keeps. While no device can be opened the start is retried 3000 ms after
// the first failure and then at doubling waits up to five minutes, so that a machine without a
// sound device is not probed (and its sound library's complaints printed) every few seconds.
// Main thread only; the device's own thread only writes the error word.

#include "client/audio/sound_decoders.h"
#include "platform/audio.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kUiSoundSlotCount = 111;
inline constexpr std::uint32_t kMusicFadeMs = 3000;
inline constexpr std::uint64_t kAudioRestartIntervalMs = 3000;
inline constexpr std::uint64_t kAudioRestartLongestWaitMs = 300000;

// The wait before the next start after `failedStarts` starts in a row found no device (at
// least 1): 3000 ms, then twice the last wait, at most kAudioRestartLongestWaitMs.
std::uint64_t AudioRestartWaitMs(std::uint32_t failedStarts);

float AttenuationToGain(std::int32_t attenuation);
std::int32_t ClampAttenuation(std::int32_t attenuation);
std::int32_t FadeAttenuation(std::int32_t attenuation, std::uint32_t remainingMs);

// Gain of a sound at a distance from the listener: full within 5 units, falling to 1/6 at 30.
float SoundDistanceGain(float distance);

class AudioEngine
{
  public:
    // Makes the engine into the handle and tries the device once; the engine exists even
    // when no device could be opened.
    static void create(std::unique_ptr<AudioEngine>& handle, platform::AudioSink sink);
    static void destroy(std::unique_ptr<AudioEngine>& handle);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    bool start();
    void stop();
    void restartIfNeeded();
    void advanceFades(std::uint32_t elapsedMs);

    void setUiAttenuation(std::int32_t attenuation);
    void setMusicAttenuation(std::int32_t attenuation);
    void setAmbientAttenuation(std::int32_t attenuation);

    void loadUiSoundPool(const DecodedSound& sound, std::int32_t slot, std::uint32_t voices);
    bool playUiSound(std::int32_t slot, float volume);
    void loadGroupSoundPool(std::uint32_t key, const DecodedSound& sound, std::uint32_t voices);
    bool hasGroupSound(std::uint32_t key) const;
    bool playGroupSound(std::uint32_t key, float volume);

    bool playMusic(const DecodedSound& sound);
    void replaceMusic(const DecodedSound& sound);
    void stopMusic();
    void fadeOutMusic();
    std::uint32_t musicFadeRemaining() const { return musicFade_; }
    bool hasMusic() const { return musicSound_ != nullptr; }
    void playBattleMusic(const DecodedSound& sound);
    void fadeOutBattleMusic();
    bool isBattleMusicPlaying() const { return battleSound_ != nullptr && battleFade_ == 0; }
    bool isBattleMusicFading() const { return battleSound_ != nullptr && battleFade_ != 0; }
    void playAmbient(const DecodedSound& sound);
    void stopAmbient();
    bool queueAmbient(const DecodedSound& sound);
    void rampQueuedAmbient(float seconds);
    bool promoteAmbient();

    std::int32_t startWorldSound(const DecodedSound& sound, bool looping, float gain);
    void setWorldSoundGain(std::int32_t id, float gain);
    void removeWorldSound(std::int32_t id);
    bool isWorldSoundPlaying(std::int32_t id) const;

    // A record of the sounds the engine starts, for a run that writes down what it played:
    // called once for each voice that starts, with its role ("interface <slot>", "group <key>",
    // "music", "battle music", "ambient", "queued ambient", "world") and the sound.
    using PlayRecorder = std::function<void(const std::string& role, const DecodedSound& sound)>;
    void recordPlays(PlayRecorder recorder) { recorder_ = std::move(recorder); }

    // What the run report and the tests read.
    bool running() const { return device_ != nullptr; }
    std::uint32_t errorWord() const { return errorWord_.load(); }
    // The device's name, or the last one that was open ("" before any).
    const std::string& deviceName() const { return deviceName_; }
    std::uint64_t voicesStarted() const;
    std::uint64_t startAttempts() const { return startAttempts_; }
    // Starts in a row that opened no device (0 while one runs).
    std::uint32_t failedStarts() const { return failedStarts_; }
    // The device while it runs (tests render the null sink's mix through it).
    platform::AudioDevice* device() { return device_.get(); }
    bool hasAmbient() const { return ambientSound_ != nullptr; }
    bool hasQueuedAmbient() const { return queuedSound_ != nullptr; }
    std::uint32_t queuedAmbientFadeRemaining() const { return queuedFade_; }
    std::int32_t queuedAmbientAttenuation() const { return queuedAttenuation_; }
    // The state of a role's voice: 0 music, 1 battle music, 2 ambient, 3 queued ambient,
    // 4 queued ambient fade-out. Empty state when the role has no voice.
    platform::AudioVoiceState roleVoiceState(int role) const;
    // The pool size of an interface slot or group (0 when empty or unknown), and the volumes of
    // its voices that are playing (started and still holding their buffer), in start order.
    std::size_t uiSlotVoices(std::int32_t slot) const;
    std::vector<float> uiSlotPlayingVolumes(std::int32_t slot) const;
    std::size_t groupVoices(std::uint32_t key) const;
    std::vector<float> groupPlayingVolumes(std::uint32_t key) const;

  private:
    using SoundRef = std::shared_ptr<const DecodedSound>;

    struct VoicePool
    {
        std::vector<platform::AudioVoice*> voices;
        std::deque<std::size_t> freeQueue;
        std::vector<std::size_t> busy;
        SoundRef sound;
        std::string role;
    };

    struct WorldSoundEmitter
    {
        platform::AudioVoice* voice = nullptr;
        SoundRef sound;
        bool looping = false;
        float gain = 1.0f;
    };

    explicit AudioEngine(platform::AudioSink sink);

    bool check(std::uint32_t result);
    void destroyVoice(platform::AudioVoice*& voice);
    bool restartVoice(platform::AudioVoice*& voice, const SoundRef& sound, float gain, bool looping,
                      const char* role);
    void recordPlay(const std::string& role, const SoundRef& sound) const;
    void stopRole(platform::AudioVoice*& voice, SoundRef& sound, std::uint32_t& fade);
    void fillPool(VoicePool& pool, const DecodedSound& sound, std::uint32_t voices);
    void createPoolVoices(VoicePool& pool);
    bool playFromPool(VoicePool& pool, float volume);
    void destroyPoolVoices(VoicePool& pool);
    bool voicePlaying(const platform::AudioVoice* voice) const;
    std::vector<float> playingVolumes(const VoicePool& pool) const;

    platform::AudioSink sink_;
    std::unique_ptr<platform::AudioDevice> device_;
    platform::AudioVoice* musicVoice_ = nullptr;
    platform::AudioVoice* ambientVoice_ = nullptr;
    platform::AudioVoice* battleVoice_ = nullptr;
    platform::AudioVoice* queuedVoice_ = nullptr;
    platform::AudioVoice* queuedFadeVoice_ = nullptr;
    SoundRef queuedSound_;
    SoundRef queuedFadeSound_;
    std::int32_t queuedAttenuation_ = -5000;
    std::uint32_t queuedFade_ = 0;
    std::int32_t ambientAttenuation_ = 0;
    std::map<std::int32_t, WorldSoundEmitter> emitters_;
    std::int32_t nextEmitterId_ = 1;
    std::array<VoicePool, kUiSoundSlotCount> slots_;
    std::map<std::uint32_t, VoicePool> groups_;
    SoundRef musicSound_;
    SoundRef ambientSound_;
    SoundRef battleSound_;
    float ambientGain_ = 1.0f;
    std::uint32_t battleFade_ = 0;
    float musicGain_ = 1.0f;
    float uiGain_ = 1.0f;
    std::int32_t musicAttenuation_ = 0;
    std::uint32_t musicFade_ = 0;
    bool comInitialised_ = false;
    std::atomic<std::uint32_t> errorWord_{0};
    std::uint64_t lastStart_ = 0;
    std::string deviceName_;
    PlayRecorder recorder_;
    std::uint64_t voicesOfEarlierDevices_ = 0;
    std::uint64_t startAttempts_ = 0;
    std::uint32_t failedStarts_ = 0;
};

} // namespace native
