#pragma once
// The application's sound: the engine (made at the first character-selection audio start),
// the per-run sound cache through which every subsystem gets a sound file by name, the 111
// interface slots with their files, the selection music, the per-frame audio tick and the
// map's ambient loop. Main thread only.

#include "client/audio/audio_engine.h"
#include "client/audio/world_audio.h"
#include "client/settings/character_options.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class AssetSource;

// The sound file of interface slot `slot` that the selection audio loads, or "" for the
// slots others load (the gambling house's cards, the effect sounds).
std::string SelectionSlotSoundName(std::int32_t slot);
// The slots the selection audio loads, in their loading order.
const std::vector<std::int32_t>& SelectionSlotLoadOrder();
// The ambient loop of a map.
const char* AmbientSoundName(std::uint16_t mapId);
// 5 voices per interface slot above 400 MiB of physical memory, otherwise 3; a total of 0
// throws "Cannot determine original UI sound pool memory tier".
std::uint32_t UiSoundPoolSize(std::uint64_t physicalMemoryBytes);

// Reads and decodes a sound file through the game data: the first asset that carries the
// name. Missing or unplayable: nothing, and the line "Original sound missing or unplayable: "
// with the name in `diagnostics`. A name the game data refuses as a lookup key throws its
// error.
std::optional<DecodedSound> LoadSoundFile(const AssetSource* source, std::string_view name,
                                          std::vector<std::string>& diagnostics);

// The per-run cache (LoadSoundAsset): each name is read and decoded once; a missing one is
// remembered and reported once. Pointers stay valid for the life of the cache.
class SoundCache
{
  public:
    const DecodedSound* load(const AssetSource* source, const std::string& name,
                             std::vector<std::string>& diagnostics);
    // Remembers the name as missing without reading it.
    void markMissing(const std::string& name);
    std::size_t size() const { return entries_.size(); }

  private:
    std::map<std::string, std::optional<DecodedSound>> entries_;
};

class GameAudio
{
  public:
    // The sink the engine plays into once it is made; `diagnostics` takes the lines of missing
    // sounds (the run report's world diagnostics).
    GameAudio(platform::AudioSink sink, std::vector<std::string>& diagnostics);

    AudioEngine* engine() { return engine_.get(); }
    // A run that writes down what it plays (the recording sink option): every sound the engine
    // starts from then on puts "audio: played <role> <file>" in the session log.
    void recordPlays();
    SoundCache& sounds() { return sounds_; }
    const DecodedSound* loadSound(const AssetSource* source, const std::string& name)
    {
        return sounds_.load(source, name, diagnostics_);
    }

    // StartSelectionAudio: faction 0 or 1 (else "Character music requires an admitted
    // faction"); the first start makes the engine and fills the slots, every start applies
    // the levels and switches to the faction's selection music at once. Gives the name of the
    // music that started, or "".
    std::string startSelectionAudio(const AssetSource* source, std::uint8_t faction, const SoundOptions& levels,
                                    std::uint64_t physicalMemoryBytes);
    // UpdateAudioEngine: the fades by the milliseconds since the last tick (at most 3000)
    // and the restart rule. The session log says once when the game goes silent for want of a
    // sound device and once when a device opens again.
    void update();
    // StartWorldAudio: the map's ambient loop replaces the previous one at once, and its music
    // zones and world sounds are installed. Gives the name of the loop that started, or "".
    std::string startWorldAudio(const AssetSource* source, WorldAudioMap map);
    // UpdateWorldMusic, once a frame after the world tick.
    void updateWorldMusic(const AssetSource* source, const WorldAudioFrame& frame);
    WorldAudio& world() { return world_; }
    void fadeOutMusic();
    // The duel music: bgm_vs.wav on the battle-music voice when that voice holds no track
    // (neither playing nor fading), so a call every frame starts it once; true when it started.
    bool playPvpMusic(const AssetSource* source);
    // A 3000 ms fade of the battle-music voice when it holds a track that is not fading.
    void fadeOutPvpMusic();
    void playUiSound(std::int32_t slot, float volume);
    // The queued ambient loop (the world's rain) from the named sound (read once through the
    // cache): false without an engine, without the sound, or while a loop is queued. Promoting
    // it (its three-second fade-out) and its ramp toward the ambient level do nothing without an
    // engine.
    bool queueAmbient(const AssetSource* source, const std::string& name);
    void promoteAmbient();
    void rampQueuedAmbient(float seconds);
    // An animated model's positioned sound under its group key: the key's pool is made on its
    // first cue (5 voices above 400 MiB of physical memory, else 3; a sound that does not load
    // makes none, and the next cue tries again), and the cue plays only within 30 units, at
    // the gain of its distance. True when a voice started.
    bool playGroupCue(const AssetSource* source, std::uint32_t key, const std::string& name, float distance,
                      std::uint64_t physicalMemoryBytes);

  private:
    platform::AudioSink sink_;
    std::vector<std::string>& diagnostics_;
    std::unique_ptr<AudioEngine> engine_;
    SoundCache sounds_;
    WorldAudio world_;
    std::chrono::steady_clock::time_point lastFrame_;
    bool silenceLogged_ = false;
    bool recordPlays_ = false;

    void logDeviceChange();
    void installRecorder();
};

} // namespace native
