#pragma once
// The game's sound as the world plays it (world_sound_steps.cpp): the engine made on first use,
// the map's music and ambient sounds with each map, the duels' marker, music and sounds, the zone
// and battle music after each world tick, and the engine's figures in the run report. The sound
// and the effects stay the application's; the steps reach them, the window system, the world
// session, the game data, the saved sound levels and the report through their links.

#include "client/audio/world_audio.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class GameAudio;
class GameData;
class WorldEffects;
class WorldEntryFlow;
struct RunReport;
struct SoundOptions;
struct WorldEnvironment;
enum class TransferAudioCue : std::uint8_t;

struct WorldSoundLinks
{
    std::unique_ptr<GameAudio>& audio;
    const std::unique_ptr<platform::WindowSystem>& windows;
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<WorldEffects>& effects;
    const std::shared_ptr<const GameData>& gameData;
    // The [SOUND] levels read at the last selection-audio start.
    const SoundOptions& soundLevels;
    RunReport& report;
};

class WorldSoundSteps
{
  public:
    explicit WorldSoundSteps(WorldSoundLinks links);
    WorldSoundSteps(const WorldSoundSteps&) = delete;
    WorldSoundSteps& operator=(const WorldSoundSteps&) = delete;

    // The application's sound, made on first use.
    GameAudio& audio();
    void startWorldAudio(std::uint16_t map, const WorldEnvironment* environment);
    // The music and ambient loops at a turn of a change of map.
    void playTransferAudio(TransferAudioCue cue);
    // The duels' marker, music and sounds the world frame asked for in this tick.
    void presentPvp();
    void updateWorldMusic();
    void updateAudioReport();
    void updateAudio();

  private:
    std::unique_ptr<GameAudio>& audio_;
    const std::unique_ptr<platform::WindowSystem>& windows_;
    const std::unique_ptr<WorldEntryFlow>& world_;
    const std::unique_ptr<WorldEffects>& effects_;
    const std::shared_ptr<const GameData>& gameData_;
    const SoundOptions& soundLevels_;
    RunReport& report_;
    // The battle decision's characters of the last frame, their room kept for the next.
    std::vector<BattleCandidate> battleCandidates_;
};

} // namespace native
