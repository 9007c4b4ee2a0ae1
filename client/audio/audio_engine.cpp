#include "client/audio/audio_engine.h"

#include <algorithm>

namespace native
{

float SoundDistanceGain(float distance)
{
    return 5.0f / std::clamp(distance, 5.0f, 30.0f);
}

void RecordingAudioEngine::playUiSound(std::int32_t slot, float gain)
{
    calls.push_back({"ui", slot, gain, {}, 0});
}

bool RecordingAudioEngine::hasGroupSound(std::uint32_t key) const
{
    return pools.count(key) != 0;
}

bool RecordingAudioEngine::loadGroupSoundPool(std::uint32_t key, const std::string& file, std::uint32_t voices)
{
    if (missingFiles.count(file) != 0)
    {
        return false;
    }
    pools.insert(key);
    calls.push_back({"pool", key, 0, file, voices});
    return true;
}

void RecordingAudioEngine::playGroupSound(std::uint32_t key, float gain)
{
    if (pools.count(key) != 0)
    {
        calls.push_back({"group", key, gain, {}, 0});
    }
}

} // namespace native
