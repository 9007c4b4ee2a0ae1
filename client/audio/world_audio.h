#pragma once
// The map's own sound while a character is in the world: the ambient loop of the map, the
// battle music decision (enemies close to the player bring in a battle track when danger
// detection is on), the world sounds (looping sounds at fixed points and a random sound of
// the area the camera is in, renewed every five seconds) and the zone music (entering a music
// zone fades the running track out and starts the zone's, decoded on a worker thread). Every
// step only makes requests to the audio engine. Main thread only, but for the decode tasks.

#include "client/audio/audio_engine.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace native
{

class AssetSource;
class SoundCache;

using SoundVec3 = std::array<float, 3>;

struct WorldMusicZoneBox
{
    SoundVec3 minimum{};
    SoundVec3 maximum{};
    float rotation = 0.0f; // radians about the vertical axis, around the minimum corner
    std::int32_t track = 0; // index into the music assets
};

struct WorldSoundPoint
{
    std::int32_t sound = 0; // index into the sound assets
    SoundVec3 position{};
    float radius = 0.0f;
};

struct WorldSoundArea
{
    SoundVec3 minimum{};
    SoundVec3 maximum{};
    std::vector<std::int32_t> sounds;
};

// What a map brings to the sound, copied from its world description.
struct WorldAudioMap
{
    std::uint16_t mapId = 0;
    std::vector<std::string> musicAssets;
    std::vector<WorldMusicZoneBox> musicZones;
    std::vector<std::string> soundAssets;
    std::vector<WorldSoundPoint> soundPoints;
    std::vector<WorldSoundArea> soundAreas;
};

// One nearby character as the battle decision sees it.
struct BattleCandidate
{
    std::uint32_t id = 0;
    bool present = false;
    std::array<bool, 3> excluded{};
    std::uint8_t faction = 0;
    SoundVec3 position{};
};

// What one frame of the world gives the world sound.
struct WorldAudioFrame
{
    bool inWorld = false;
    bool gamblingHouseOpen = false;
    bool transferLoading = false;
    SoundVec3 camera{};
    SoundVec3 player{};
    std::uint16_t mapId = 0;
    std::int32_t musicLevel = 6;
    std::int32_t effectLevel = 6;
    std::int32_t worldLevel = 6;
    bool dangerDetect = true;
    // The battle decision's facts, copied under the world state's lock; without them (no world
    // state, or a world session that does not know the characters' factions) it is skipped.
    bool battleFactsKnown = false;
    bool combatBlocked = false;
    std::uint32_t ownId = 0;
    std::uint8_t ownFaction = 0;
    std::vector<BattleCandidate> characters;
};

const char* BattleTrackName(std::uint32_t n);
// Enemies on the map near the position: another present, not excluded character of another
// faction closer than 80 units. Maps 40 and 42 never have enemies near.
bool IsEnemyNearby(std::uint16_t mapId, std::uint32_t ownId, std::uint8_t ownFaction, const SoundVec3& position,
                   const std::vector<BattleCandidate>& characters);
// 0 nothing, 1 fade the world music out, 2 start a battle track, 3 fade the battle track out.
int ChooseBattleMusicAction(bool blocked, bool dangerDetect, bool enemyNear, bool musicSteady, bool musicFading,
                            bool battleSteady, bool battleFading);
// The zone the position has just entered: nothing while the current zone (any zone) still
// holds it; clears the current zone when no zone holds the position.
std::optional<std::size_t> FindMusicZone(std::optional<std::size_t>& current,
                                         const std::vector<WorldMusicZoneBox>& zones, const SoundVec3& position);
// r/d beyond the radius, full within it.
float WorldSoundDistanceGain(float radius, float distance);

class WorldAudio
{
  public:
    WorldAudio(SoundCache& sounds, std::vector<std::string>& diagnostics);
    ~WorldAudio();
    WorldAudio(const WorldAudio&) = delete;
    WorldAudio& operator=(const WorldAudio&) = delete;

    // StartWorldAudio: the map's zones and sounds replace the previous map's; the ambient loop
    // starts at once. Gives the name of the ambient loop that started, or "".
    std::string start(AudioEngine* engine, const AssetSource* source, WorldAudioMap map);
    // UpdateWorldMusic: the battle decision, the world sounds, then the zone music.
    void update(AudioEngine* engine, const AssetSource* source, const WorldAudioFrame& frame);

    // What the tests and the run report read.
    std::optional<std::size_t> currentZone() const { return currentZone_; }
    std::int32_t pointEmitter(std::size_t point) const { return pointEmitters_.at(point); }
    std::int32_t randomEmitter() const { return randomEmitter_; }
    bool decodePending(std::int32_t track) const { return pending_.count(track) != 0; }
    // The test seam of the world-sound clock: nanoseconds of a steady clock.
    void setClockForTesting(std::int64_t (*now)()) { now_ = now; }
    std::mt19937& random() { return random_; }

  private:
    std::optional<bool> enemyNear_; // what the battle decision saw last, for the session log
    void updateBattleMusic(AudioEngine& engine, const AssetSource* source, const WorldAudioFrame& frame);
    void updateWorldSounds(AudioEngine* engine, const AssetSource* source, const WorldAudioFrame& frame);
    void updateZoneMusic(AudioEngine& engine, const AssetSource* source, const WorldAudioFrame& frame);
    void stopWorldSounds(AudioEngine* engine);
    const DecodedSound* loadWorldSound(const AssetSource* source, std::int32_t index);
    std::uint32_t draw15() { return static_cast<std::uint32_t>(random_() & 0x7FFF); }

    SoundCache& sounds_;
    std::vector<std::string>& diagnostics_;
    WorldAudioMap map_;
    std::map<std::int32_t, DecodedSound> decoded_;
    std::map<std::int32_t, std::future<std::optional<DecodedSound>>> pending_;
    std::optional<std::size_t> currentZone_;
    std::vector<std::int32_t> pointEmitters_;
    std::int32_t randomEmitter_ = 0;
    SoundVec3 randomOffset_{};
    SoundVec3 randomAnchor_{};
    std::int32_t randomAttenuation_ = 0;
    std::int32_t accumulatedMs_ = 0;
    std::int64_t lastStep_ = 0;
    bool stepTaken_ = false;
    std::mt19937 random_;
    std::int64_t (*now_)() = nullptr;
};

} // namespace native
