/*
 * Plays interface, music, ambient and positioned sounds on one platform audio device and rebuilds
 * them when that device fails. What should be heard (sounds, levels, remaining fade times) is
 * stored apart from the voices, so stop() can drop the device and start() can recreate the loops
 * from what is left. Device results pass through check(), which stores a failure in errorWord_;
 * restartIfNeeded() reads it and does the rebuild. Short sounds use pools of ready voices, while
 * loops own one voice per role or emitter. Fades advance only through advanceFades(), so both it
 * and restartIfNeeded() have to be called regularly.
 */
#include "client/audio/audio_engine.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace native
{
namespace
{

// Levels are hundredths of a decibel, from -10000 (silence) to 0 (full volume); anything else
// throws.
void CheckAttenuationRange(std::int32_t attenuation)
{
    if (attenuation < -10000 || attenuation > 0)
    {
        throw std::runtime_error("Audio attenuation is outside the original DirectSound range");
    }
}

void CheckWorldSoundGain(float gain)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(gain >= 0.0f && gain <= 1.0f))
    {
        throw std::runtime_error("World sound gain is outside 0..1");
    }
}

std::shared_ptr<const std::vector<std::uint8_t>> SampleBytesOf(const std::shared_ptr<const DecodedSound>& sound)
{
    // The aliasing constructor of shared_ptr: the result points at the samples but shares
    // ownership of the whole DecodedSound. The bytes are not copied, and they stay alive for as
    // long as a holder of this pointer needs them.
    return {sound, &sound->samples};
}

} // namespace

float AttenuationToGain(std::int32_t attenuation)
{
    CheckAttenuationRange(attenuation);
    // The bottom of the scale is exact silence; the formula below would still give 0.00001.
    if (attenuation == -10000)
    {
        return 0.0f;
    }
    // Dividing by 2000 turns hundredths of a decibel into an amplitude exponent: -2000 gives 10^-1
    // = 0.1, and -600 gives about 0.5.
    return std::pow(10.0f, static_cast<float>(attenuation) / 2000.0f);
}

std::int32_t ClampAttenuation(std::int32_t attenuation)
{
    CheckAttenuationRange(attenuation);
    // The lower half of the range counts as silence: -4999 stays as it is, -5000 becomes -10000.
    return attenuation <= -5000 ? -10000 : attenuation;
}

// The level of a fade-out with remainingMs still to go. The full fade takes off 10000 in a
// straight line: from -1000 with 1500 ms left it is -1000 - 0.5 * 10000 = -6000. At 3000 ms the
// clamped level is unchanged, and at 0 the result is -10000 whatever the start.
std::int32_t FadeAttenuation(std::int32_t attenuation, std::uint32_t remainingMs)
{
    if (remainingMs > kMusicFadeMs)
    {
        throw std::runtime_error("Original music fade time is outside its three-second range");
    }
    CheckAttenuationRange(attenuation);
    const float part = static_cast<float>(remainingMs) / 3000.0f;
    const double value = static_cast<double>(ClampAttenuation(attenuation)) - (1.0 - static_cast<double>(part)) * 10000.0;
    const auto truncated = static_cast<std::int32_t>(value);
    // A quiet start plus the fade's share can pass the bottom of the scale, which
    // AttenuationToGain would refuse with a throw.
    return std::max(truncated, -10000);
}

// The wait doubles with each failed start after the first: 0 or 1 failures give the base interval,
// 3 give four times that, up to the longest wait. The loop ends once the cap is reached, so a
// large failure count cannot overflow the value.
std::uint64_t AudioRestartWaitMs(std::uint32_t failedStarts)
{
    std::uint64_t wait = kAudioRestartIntervalMs;
    for (std::uint32_t i = 1; i < failedStarts && wait < kAudioRestartLongestWaitMs; ++i)
        wait *= 2;
    return std::min(wait, kAudioRestartLongestWaitMs);
}

// Full gain up to a distance of 5, then falling as 5 / distance: 0.5 at 10 and about 0.17 at 30.
// Beyond 30 it falls no further, so this function alone never silences a sound.
float SoundDistanceGain(float distance)
{
    return 5.0f / std::clamp(distance, 5.0f, 30.0f);
}

AudioEngine::AudioEngine(platform::AudioSink sink) : sink_(sink) {}

void AudioEngine::create(std::unique_ptr<AudioEngine>& handle, platform::AudioSink sink)
{
    handle.reset(new AudioEngine(sink));
    // CoInitializeEx: there is no COM here; the flag only keeps the life cycle's shape.
    handle->comInitialised_ = true;
    // The result is not passed on: the handle holds a usable engine even when no device could be
    // opened, and restartIfNeeded() tries again later.
    handle->start();
}

void AudioEngine::destroy(std::unique_ptr<AudioEngine>& handle)
{
    handle.reset();
}

AudioEngine::~AudioEngine()
{
    stop();
}

// Turns a device result into a bool and keeps a failure in errorWord_, the same word the device's
// error callback writes. A later success does not clear it; start() does.
bool AudioEngine::check(std::uint32_t result)
{
    if (result == platform::kAudioOk)
    {
        return true;
    }
    errorWord_.exchange(result);
    return false;
}

// Takes the pointer by reference and leaves it null, so a second call on the same voice does
// nothing.
void AudioEngine::destroyVoice(platform::AudioVoice*& voice)
{
    if (voice != nullptr && device_)
    {
        device_->destroyVoice(voice);
    }
    voice = nullptr;
}

bool AudioEngine::voicePlaying(const platform::AudioVoice* voice) const
{
    // A voice counts as playing while it has a buffer queued, so one that was created but given no
    // samples does not.
    return voice != nullptr && device_ && device_->state(voice).buffersQueued >= 1;
}

std::uint64_t AudioEngine::voicesStarted() const
{
    // The running device counts only its own voices; stop() adds the counts of earlier ones, so
    // the total survives restarts.
    return voicesOfEarlierDevices_ + (device_ ? device_->voicesStarted() : 0);
}

bool AudioEngine::start()
{
    // Taken before the attempt, so restartIfNeeded() measures its wait from here even when the
    // start fails.
    lastStart_ = platform::TickCount64();
    ++startAttempts_;
    errorWord_.exchange(0);
    if (device_)
    {
        stop();
    }
    std::unique_ptr<platform::AudioDevice> device;
    if (!check(platform::AudioDevice::Create(sink_, device)))
    {
        stop();
        ++failedStarts_;
        return false;
    }
    failedStarts_ = 0;
    device_ = std::move(device);
    deviceName_ = device_->name();
    device_->registerErrorCallback([this](std::uint32_t result) { errorWord_.exchange(result); });
    for (VoicePool& pool : slots_)
    {
        // stop() empties the pool's voice pointers but keeps their number, which tells
        // createPoolVoices how many to make again.
        if (!pool.voices.empty())
        {
            createPoolVoices(pool);
        }
    }
    for (auto& [key, pool] : groups_)
    {
        if (!pool.voices.empty())
        {
            createPoolVoices(pool);
        }
    }
    if (musicSound_)
    {
        // A fade in progress goes on from its remaining time; musicGain_ would make the music jump
        // back to full level.
        const float gain =
            musicFade_ != 0 ? AttenuationToGain(FadeAttenuation(musicAttenuation_, musicFade_)) : musicGain_;
        restartVoice(musicVoice_, musicSound_, gain, true, nullptr);
    }
    if (ambientSound_)
    {
        restartVoice(ambientVoice_, ambientSound_, ambientGain_, true, nullptr);
    }
    if (battleSound_)
    {
        restartVoice(battleVoice_, battleSound_, musicGain_, true, nullptr);
    }
    // A fade-out cut by the restart is not resumed.
    queuedFadeSound_.reset();
    queuedFade_ = 0;
    if (queuedSound_)
    {
        // Comes back at the level its ramp had reached, not at the starting level.
        restartVoice(queuedVoice_, queuedSound_, AttenuationToGain(queuedAttenuation_), true, nullptr);
    }
    for (auto it = emitters_.begin(); it != emitters_.end();)
    {
        // A one-shot sound would be heard again from its beginning, so its emitter is dropped and
        // its id is no longer known afterwards.
        if (!it->second.looping)
        {
            it = emitters_.erase(it);
            continue;
        }
        restartVoice(it->second.voice, it->second.sound, it->second.gain, true, nullptr);
        ++it;
    }
    // Covers the creation of the voices above as well: one failed call there takes the new device
    // down again.
    if (errorWord_.load() != 0)
    {
        stop();
        return false;
    }
    return true;
}

// Releases the voices and the device but leaves sounds, levels, fade times and emitters in place
// for the next start(). Voices go before the device, because destroyVoice can only hand them back
// while device_ is set.
void AudioEngine::stop()
{
    if (device_)
    {
        device_->unregisterErrorCallback();
    }
    for (platform::AudioVoice** voice :
         {&musicVoice_, &ambientVoice_, &battleVoice_, &queuedVoice_, &queuedFadeVoice_})
    {
        destroyVoice(*voice);
    }
    for (auto& [id, emitter] : emitters_)
    {
        destroyVoice(emitter.voice);
    }
    for (VoicePool& pool : slots_)
    {
        destroyPoolVoices(pool);
    }
    for (auto& [key, pool] : groups_)
    {
        destroyPoolVoices(pool);
    }
    if (device_)
    {
        // Must be read before the reset, since the count goes away with the device.
        voicesOfEarlierDevices_ += device_->voicesStarted();
        device_.reset();
    }
}

// With a device, pumps it first so that an error raised by the pump is seen in the same call, then
// rebuilds at once if there was one. Without a device, a new start is tried only after the growing
// wait has passed.
void AudioEngine::restartIfNeeded()
{
    if (device_)
    {
        device_->pump();
        if (errorWord_.load() == 0)
        {
            return;
        }
        stop();
        start();
        return;
    }
    if (platform::TickCount64() - lastStart_ >= AudioRestartWaitMs(std::max<std::uint32_t>(failedStarts_, 1)))
    {
        start();
    }
}

// Forgetting the sound as well as the voice matters: start() would otherwise bring the role back
// on a new device.
void AudioEngine::stopRole(platform::AudioVoice*& voice, SoundRef& sound, std::uint32_t& fade)
{
    destroyVoice(voice);
    sound.reset();
    fade = 0;
}

void AudioEngine::advanceFades(std::uint32_t elapsedMs)
{
    // At least 1 ms, so a running fade still comes to its end when calls arrive with no time
    // elapsed.
    const std::uint32_t step = std::max<std::uint32_t>(elapsedMs, 1);
    struct Fade
    {
        platform::AudioVoice*& voice;
        SoundRef& sound;
        std::uint32_t& remaining;
        std::int32_t level;
    };
    // The queued ambient loop fades from the ambient level it was playing at; the two music
    // roles from the music level.
    Fade fades[] = {{queuedFadeVoice_, queuedFadeSound_, queuedFade_, ambientAttenuation_},
                    {battleVoice_, battleSound_, battleFade_, musicAttenuation_},
                    {musicVoice_, musicSound_, musicFade_, musicAttenuation_}};
    // A remaining time of 0 means no fade. With 3000 ms left, a level of 0 and a step of 16, 2984
    // ms remain and the volume goes to -53. The countdown also runs without a device, and the last
    // step drops the sound for good.
    for (Fade& fade : fades)
    {
        if (fade.remaining == 0)
        {
            continue;
        }
        if (step >= fade.remaining)
        {
            stopRole(fade.voice, fade.sound, fade.remaining);
            continue;
        }
        fade.remaining -= step;
        if (fade.voice != nullptr && device_)
        {
            check(device_->setVolume(fade.voice, AttenuationToGain(FadeAttenuation(fade.level, fade.remaining))));
        }
    }
}

// Keeps the gain even without a device, since createPoolVoices and the play calls read it later.
// Group pools are not walked here; they take the new level at their next play.
void AudioEngine::setUiAttenuation(std::int32_t attenuation)
{
    uiGain_ = AttenuationToGain(ClampAttenuation(attenuation));
    if (!device_)
    {
        return;
    }
    for (VoicePool& pool : slots_)
    {
        for (platform::AudioVoice* voice : pool.voices)
        {
            if (voice != nullptr && !check(device_->setVolume(voice, uiGain_)))
            {
                return;
            }
        }
    }
}

void AudioEngine::setMusicAttenuation(std::int32_t attenuation)
{
    const std::int32_t clamped = ClampAttenuation(attenuation);
    const float gain = AttenuationToGain(clamped);
    // A fading voice is left alone: advanceFades works out its volume from musicAttenuation_, so
    // the new level reaches it at the next step.
    if (device_ && musicVoice_ != nullptr && musicFade_ == 0)
    {
        check(device_->setVolume(musicVoice_, gain));
    }
    if (device_ && battleVoice_ != nullptr && battleFade_ == 0)
    {
        check(device_->setVolume(battleVoice_, gain));
    }
    musicAttenuation_ = clamped;
    musicGain_ = gain;
}

void AudioEngine::setAmbientAttenuation(std::int32_t attenuation)
{
    const std::int32_t clamped = ClampAttenuation(attenuation);
    ambientAttenuation_ = clamped;
    ambientGain_ = AttenuationToGain(clamped);
    if (device_ && ambientVoice_ != nullptr)
    {
        check(device_->setVolume(ambientVoice_, ambientGain_));
    }
    // A queued loop is set straight to the new level too, which ends its ramp.
    if (queuedSound_)
    {
        queuedAttenuation_ = clamped;
        if (device_ && queuedVoice_ != nullptr)
        {
            check(device_->setVolume(queuedVoice_, ambientGain_));
        }
    }
}

void AudioEngine::destroyPoolVoices(VoicePool& pool)
{
    for (platform::AudioVoice*& voice : pool.voices)
    {
        destroyVoice(voice);
    }
    pool.freeQueue.clear();
    pool.busy.clear();
}

// Fills the pool's existing slots and queues each finished voice as free. On a failure it stops
// early; the remaining slots are not in freeQueue and so cannot be chosen. The slots must hold no
// live voice on entry, as they are overwritten.
void AudioEngine::createPoolVoices(VoicePool& pool)
{
    pool.freeQueue.clear();
    pool.busy.clear();
    if (!device_ || !pool.sound)
    {
        return;
    }
    const platform::AudioWaveFormat format = BuildWaveFormat(*pool.sound);
    for (std::size_t i = 0; i < pool.voices.size(); ++i)
    {
        if (!check(device_->createSourceVoice(format, pool.voices[i])) || !check(device_->setVolume(pool.voices[i], uiGain_)))
        {
            return;
        }
        pool.freeQueue.push_back(i);
    }
}

void AudioEngine::fillPool(VoicePool& pool, const DecodedSound& sound, std::uint32_t voices)
{
    // Has to come first: assign() would lose the pointers to voices the device still holds.
    destroyPoolVoices(pool);
    pool.voices.assign(voices, nullptr);
    pool.busy.reserve(voices);
    pool.sound = std::make_shared<const DecodedSound>(sound);
    createPoolVoices(pool);
}

// Takes back the voices that have finished, then plays on the one that has been free longest. With
// three voices still sounding, a fourth play is dropped and returns false; nothing is cut off to
// make room.
bool AudioEngine::playFromPool(VoicePool& pool, float volume)
{
    if (pool.voices.empty() || !device_)
    {
        return false;
    }
    for (auto it = pool.busy.begin(); it != pool.busy.end();)
    {
        platform::AudioVoice* voice = pool.voices[*it];
        if (voicePlaying(voice))
        {
            ++it;
            continue;
        }
        if (!check(device_->stop(voice)))
        {
            return false;
        }
        pool.freeQueue.push_back(*it);
        it = pool.busy.erase(it);
    }
    if (pool.freeQueue.empty())
    {
        return false;
    }
    const std::size_t index = pool.freeQueue.front();
    platform::AudioVoice* voice = pool.voices[index];
    if (voice == nullptr || !check(device_->setVolume(voice, volume)) ||
        !check(device_->submitBuffer(voice, SampleBytesOf(pool.sound), false)) || !check(device_->start(voice)))
    {
        return false;
    }
    // The voice moves from free to busy only after all device calls succeeded, so a failed play
    // leaves it at the front of the queue.
    pool.freeQueue.pop_front();
    pool.busy.push_back(index);
    recordPlay(pool.role, pool.sound);
    return true;
}

void AudioEngine::loadUiSoundPool(const DecodedSound& sound, std::int32_t slot, std::uint32_t voices)
{
    // Runs, like the two checks after it, before the pool is touched, so an exception here leaves
    // the slot's former sound playable.
    BuildWaveFormat(sound);
    if (voices != 3 && voices != 5)
    {
        throw std::runtime_error("Original UI sound pool must contain three or five voices");
    }
    if (slot < 0 || slot >= kUiSoundSlotCount)
    {
        throw std::out_of_range("Interface sound slot is outside 0..110");
    }
    VoicePool& pool = slots_[static_cast<std::size_t>(slot)];
    fillPool(pool, sound, voices);
    pool.role = "interface " + std::to_string(slot);
}

bool AudioEngine::playUiSound(std::int32_t slot, float volume)
{
    if (slot < 0 || slot >= kUiSoundSlotCount)
    {
        throw std::out_of_range("Interface sound slot is outside 0..110");
    }
    return playFromPool(slots_[static_cast<std::size_t>(slot)], volume * uiGain_);
}

void AudioEngine::loadGroupSoundPool(std::uint32_t key, const DecodedSound& sound, std::uint32_t voices)
{
    BuildWaveFormat(sound);
    if (voices != 3 && voices != 5)
    {
        throw std::runtime_error("Original group sound pool must contain three or five voices");
    }
    VoicePool& pool = groups_[key];
    fillPool(pool, sound, voices);
    char role[24];
    // The key as eight hex digits, so 0x1F is recorded as "group 0000001F"; that is 14 characters
    // and fits the buffer.
    std::snprintf(role, sizeof role, "group %08X", static_cast<unsigned>(key));
    pool.role = role;
}

bool AudioEngine::hasGroupSound(std::uint32_t key) const
{
    return groups_.count(key) != 0;
}

// An unknown key returns false, unlike an interface slot out of range, which throws.
bool AudioEngine::playGroupSound(std::uint32_t key, float volume)
{
    const auto found = groups_.find(key);
    return found != groups_.end() && playFromPool(found->second, volume * uiGain_);
}

void AudioEngine::recordPlay(const std::string& role, const SoundRef& sound) const
{
    if (recorder_ && sound)
        recorder_(role, *sound);
}

// Replaces the voice by a new one playing the sound, which must not be null. Without a device it
// returns false, but callers have stored their sound by then, so a loop is picked up by the next
// start(). A null role keeps the play out of the recorder.
bool AudioEngine::restartVoice(platform::AudioVoice*& voice, const SoundRef& sound, float gain, bool looping,
                               const char* role)
{
    const platform::AudioWaveFormat format = BuildWaveFormat(*sound);
    destroyVoice(voice);
    if (!device_)
    {
        return false;
    }
    const bool started = check(device_->createSourceVoice(format, voice)) && check(device_->setVolume(voice, gain)) &&
                         check(device_->submitBuffer(voice, SampleBytesOf(sound), looping)) &&
                         check(device_->start(voice));
    // A voice started again on a new device is no new play.
    if (started && role != nullptr)
        recordPlay(role, sound);
    return started;
}

// Returns true once the sound has been taken as the music. If music is already playing, it only
// starts that music's fade-out and returns false without keeping the new sound, so the caller must
// ask again until the fade has ended. A fade already running is not lengthened by repeated calls.
bool AudioEngine::playMusic(const DecodedSound& sound)
{
    BuildWaveFormat(sound);
    if (musicVoice_ != nullptr)
    {
        if (musicFade_ == 0)
        {
            musicFade_ = kMusicFadeMs;
        }
        return false;
    }
    musicSound_ = std::make_shared<const DecodedSound>(sound);
    musicFade_ = 0;
    restartVoice(musicVoice_, musicSound_, musicGain_, true, "music");
    return true;
}

// Cuts the current music without a fade, unlike playMusic.
void AudioEngine::replaceMusic(const DecodedSound& sound)
{
    BuildWaveFormat(sound);
    destroyVoice(musicVoice_);
    musicFade_ = 0;
    musicSound_ = std::make_shared<const DecodedSound>(sound);
    restartVoice(musicVoice_, musicSound_, musicGain_, true, "music");
}

void AudioEngine::stopMusic()
{
    stopRole(musicVoice_, musicSound_, musicFade_);
}

void AudioEngine::fadeOutMusic()
{
    if (musicVoice_ != nullptr && musicFade_ == 0)
    {
        musicFade_ = kMusicFadeMs;
    }
}

// Has its own voice and leaves the normal music running, so a caller wanting only one of them must
// fade the other. A battle fade still running is cancelled.
void AudioEngine::playBattleMusic(const DecodedSound& sound)
{
    BuildWaveFormat(sound);
    battleFade_ = 0;
    battleSound_ = std::make_shared<const DecodedSound>(sound);
    restartVoice(battleVoice_, battleSound_, musicGain_, true, "battle music");
}

void AudioEngine::fadeOutBattleMusic()
{
    // Tests the sound, not the voice, so the fade also counts down while there is no device.
    if (battleSound_ && battleFade_ == 0)
    {
        battleFade_ = kMusicFadeMs;
    }
}

void AudioEngine::playAmbient(const DecodedSound& sound)
{
    BuildWaveFormat(sound);
    ambientSound_ = std::make_shared<const DecodedSound>(sound);
    restartVoice(ambientVoice_, ambientSound_, ambientGain_, true, "ambient");
}

// Ends the battle music and the fading former queued loop as well. A loop still held in
// queuedSound_ is kept.
void AudioEngine::stopAmbient()
{
    destroyVoice(ambientVoice_);
    ambientSound_.reset();
    stopRole(battleVoice_, battleSound_, battleFade_);
    stopRole(queuedFadeVoice_, queuedFadeSound_, queuedFade_);
}

// Starts a second ambient loop very quietly, for rampQueuedAmbient to raise. Only one can be held:
// until promoteAmbient() moves it on, further calls return false.
bool AudioEngine::queueAmbient(const DecodedSound& sound)
{
    if (queuedSound_)
    {
        return false;
    }
    BuildWaveFormat(sound);
    queuedSound_ = std::make_shared<const DecodedSound>(sound);
    queuedAttenuation_ = -5000;
    // AttenuationToGain does not apply the silence cut of ClampAttenuation, so -5000 gives a gain
    // of about 0.003, not 0.
    restartVoice(queuedVoice_, queuedSound_, AttenuationToGain(-5000), true, "queued ambient");
    return true;
}

void AudioEngine::rampQueuedAmbient(float seconds)
{
    if (!queuedSound_)
    {
        return;
    }
    std::int32_t a = queuedAttenuation_;
    const std::int32_t target = ambientAttenuation_;
    if (a < target)
    {
        // Rises by 1 per millisecond, which is 10 decibels a second: from -5000 to a target of 0
        // takes five seconds. The fraction is cut off, so a step shorter than a millisecond adds
        // nothing.
        a = std::min(a + static_cast<std::int32_t>(std::trunc(static_cast<double>(seconds) * 1000.0)), target);
    }
    else if (a > target)
    {
        // A target below the current level is taken at once, with no ramp down.
        a = target;
    }
    if (a < -10000)
    {
        return;
    }
    queuedAttenuation_ = a;
    if (device_ && queuedVoice_ != nullptr)
    {
        check(device_->setVolume(queuedVoice_, AttenuationToGain(a)));
    }
}

// Moves the queued loop into the fading role, where advanceFades takes it to silence in three
// seconds; it does not become the main ambient loop. Returns false while an earlier one is still
// fading, and true when the move is done or nothing was queued.
bool AudioEngine::promoteAmbient()
{
    if (!queuedSound_)
    {
        return true;
    }
    if (queuedFade_ != 0)
    {
        return false;
    }
    destroyVoice(queuedFadeVoice_);
    queuedFadeVoice_ = queuedVoice_;
    queuedFadeSound_ = std::move(queuedSound_);
    // The voice now belongs to the fading role; a pointer left here would have stop() destroy it
    // twice.
    queuedVoice_ = nullptr;
    queuedSound_.reset();
    queuedFade_ = kMusicFadeMs;
    return true;
}

// Returns the id for later gain changes and removal. A one-shot emitter stays in the map after its
// sound has ended, until removeWorldSound() or a device restart erases it.
std::int32_t AudioEngine::startWorldSound(const DecodedSound& sound, bool looping, float gain)
{
    BuildWaveFormat(sound);
    CheckWorldSoundGain(gain);
    const std::int32_t id = nextEmitterId_;
    // Counted unsigned so that the wrap is well defined: ids run on through the negative numbers,
    // and after -1 comes 1, because 0 is skipped.
    std::uint32_t next = static_cast<std::uint32_t>(nextEmitterId_) + 1;
    if (next == 0)
    {
        next = 1;
    }
    nextEmitterId_ = static_cast<std::int32_t>(next);
    WorldSoundEmitter& emitter = emitters_[id];
    // After a full wrap the id may still be in use; its old voice is then released and the emitter
    // reused.
    destroyVoice(emitter.voice);
    emitter.sound = std::make_shared<const DecodedSound>(sound);
    emitter.looping = looping;
    emitter.gain = gain;
    restartVoice(emitter.voice, emitter.sound, gain, looping, "world");
    return id;
}

void AudioEngine::setWorldSoundGain(std::int32_t id, float gain)
{
    CheckWorldSoundGain(gain);
    const auto found = emitters_.find(id);
    // An unknown id is ignored, since a restart may have erased a one-shot emitter whose id the
    // caller still holds.
    if (found == emitters_.end())
    {
        return;
    }
    WorldSoundEmitter& emitter = found->second;
    if (emitter.gain != gain)
    {
        // Stored even without a device, so a looping emitter restarts at this gain.
        emitter.gain = gain;
        if (device_ && emitter.voice != nullptr)
        {
            check(device_->setVolume(emitter.voice, gain));
        }
    }
}

void AudioEngine::removeWorldSound(std::int32_t id)
{
    const auto found = emitters_.find(id);
    if (found == emitters_.end())
    {
        return;
    }
    destroyVoice(found->second.voice);
    emitters_.erase(found);
}

bool AudioEngine::isWorldSoundPlaying(std::int32_t id) const
{
    const auto found = emitters_.find(id);
    if (found == emitters_.end())
    {
        return false;
    }
    // With no voice, as when the device is gone, a loop still counts as playing because start()
    // will resume it; a one-shot counts as finished.
    if (found->second.voice == nullptr)
    {
        return found->second.looping;
    }
    return voicePlaying(found->second.voice);
}

platform::AudioVoiceState AudioEngine::roleVoiceState(int role) const
{
    // The role numbers are the positions in this array: 0 music, 1 battle music, 2 ambient, 3
    // queued ambient, 4 the queued loop fading out. Another number, or a role without a voice,
    // gives a default state.
    const platform::AudioVoice* voices[] = {musicVoice_, battleVoice_, ambientVoice_, queuedVoice_,
                                            queuedFadeVoice_};
    if (role < 0 || role > 4 || !device_ || voices[role] == nullptr)
    {
        return {};
    }
    return device_->state(voices[role]);
}

std::vector<float> AudioEngine::playingVolumes(const VoicePool& pool) const
{
    std::vector<float> volumes;
    for (const std::size_t i : pool.busy)
    {
        // busy can still list voices that have finished, as they are only taken out at the pool's
        // next play.
        if (voicePlaying(pool.voices[i]))
        {
            volumes.push_back(device_->state(pool.voices[i]).volume);
        }
    }
    return volumes;
}

std::size_t AudioEngine::uiSlotVoices(std::int32_t slot) const
{
    // A negative slot becomes a huge index in the cast, so at() throws for it just as for one past
    // the end.
    return slots_.at(static_cast<std::size_t>(slot)).voices.size();
}

std::vector<float> AudioEngine::uiSlotPlayingVolumes(std::int32_t slot) const
{
    return playingVolumes(slots_.at(static_cast<std::size_t>(slot)));
}

std::size_t AudioEngine::groupVoices(std::uint32_t key) const
{
    const auto found = groups_.find(key);
    return found == groups_.end() ? 0 : found->second.voices.size();
}

std::vector<float> AudioEngine::groupPlayingVolumes(std::uint32_t key) const
{
    const auto found = groups_.find(key);
    return found == groups_.end() ? std::vector<float>{} : playingVolumes(found->second);
}

} // namespace native
