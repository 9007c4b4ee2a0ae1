#pragma once
// The part of the audio engine the world screen plays through: interface sounds by slot and
// pooled group sounds by key. The mixer behind it comes later; until then the world runs with
// no engine (nothing plays) or, in tests, with the recording engine below.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace native
{

class AudioEngine
{
  public:
    virtual ~AudioEngine() = default;
    virtual void playUiSound(std::int32_t slot, float gain) = 0;
    virtual bool hasGroupSound(std::uint32_t key) const = 0;
    // Loads the sound file and makes a pool of `voices` voices for the key; false when the
    // file cannot be loaded (the key stays without a pool).
    virtual bool loadGroupSoundPool(std::uint32_t key, const std::string& file, std::uint32_t voices) = 0;
    virtual void playGroupSound(std::uint32_t key, float gain) = 0;
};

// Gain of a sound at a distance from the listener: full within 5 units, falling to 1/6 at 30.
float SoundDistanceGain(float distance);

// Keeps every call, in order, for tests and for headless runs that want to see what played.
class RecordingAudioEngine final : public AudioEngine
{
  public:
    struct Call
    {
        std::string what; // "ui", "pool" or "group"
        std::int64_t value = 0; // slot, key
        float gain = 0;
        std::string file;
        std::uint32_t voices = 0;
    };

    void playUiSound(std::int32_t slot, float gain) override;
    bool hasGroupSound(std::uint32_t key) const override;
    bool loadGroupSoundPool(std::uint32_t key, const std::string& file, std::uint32_t voices) override;
    void playGroupSound(std::uint32_t key, float gain) override;

    std::vector<Call> calls;
    std::set<std::string> missingFiles; // files that fail to load
    std::set<std::uint32_t> pools;
};

} // namespace native
