#pragma once
// The world's effects in the running game (world_effect_steps.cpp): the effects made and reset
// with each map, the drop and missile models, the missiles in flight as the scene draws them, the
// frame's effect steps and the effect renderer's tables handed to the scene. They reach the world
// session, the scenes, the game data, the sound and the options through their links, never the
// application.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace native
{

class ApplicationScenes;
class FrontEnd;
class GameAudio;
class GameData;
class OptionsWindow;
class OptionsWiring;
class SceneRenderer;
class WorldEffects;
class WorldEntryFlow;
struct BasicMissileLook;
struct EffectAnchorSources;
struct GameOptionValues;
struct MissileDrawRecord;
struct SceneFrameTargets;
struct WorldEnvironment;
struct WorldState;

// What the world's effect steps reach of the client. The parts are owned by the application and
// outlive the steps; each held by a pointer may still be empty when the steps look. The effects
// themselves stay the application's, which the features' context and the shutdown reach too.
struct WorldEffectLinks
{
    std::unique_ptr<WorldEffects>& effects;
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<ApplicationScenes>& scenes;
    const std::shared_ptr<const GameData>& gameData;
    const std::unique_ptr<GameAudio>& audio;
    const bool& worldEntered;
    OptionsWiring& options;
    // Its character screen draws the roster character's effects too.
    const std::unique_ptr<FrontEnd>& frontEnd;
};

class WorldEffectSteps
{
  public:
    explicit WorldEffectSteps(WorldEffectLinks links);
    ~WorldEffectSteps();
    WorldEffectSteps(const WorldEffectSteps&) = delete;
    WorldEffectSteps& operator=(const WorldEffectSteps&) = delete;

    // A map entered: the effects made with the first one, then emptied and given the map's own.
    void resetWorldEffects(const WorldEnvironment* environment);
    void loadDropModels();
    std::vector<MissileDrawRecord> BuildMissileDrawList() const;
    void updateWorldEffects(float dt, WorldState& state);
    // The effect renderer and the frame's effect list for a world frame; on the character screen
    // the effect renderer and the tables the roster character's parts resolve their effects from
    // (the effects are made there once, as for the first world entry).
    void attachWorldEffects(SceneFrameTargets& targets);
    // The game options as last applied.
    const GameOptionValues& appliedGame() const;

  private:
    OptionsWindow* optionsWindow() const;
    // The effects made with the game data, the first time they are asked for.
    void makeEffects();
    // Loads a missile model into the scene's entity models once (0: the arrow); a model that
    // cannot be read or uploaded is not tried again.
    void ensureMissileModel(std::uint32_t id);
    std::optional<BasicMissileLook> basicMissileLook(WorldState& state, std::uint32_t attacker) const;
    void drainAnimationCues(const EffectAnchorSources& sources);
    // The blows that landed this frame show their hit effects (Attack.EFT, group by kind).
    void playBlowEffects();

    std::unique_ptr<WorldEffects>& effects_;
    const std::unique_ptr<WorldEntryFlow>& world_;
    const std::unique_ptr<ApplicationScenes>& scenes_;
    const std::shared_ptr<const GameData>& gameData_;
    const std::unique_ptr<GameAudio>& audio_;
    const bool& worldEntered_;
    OptionsWiring& optionsWiring_;
    const std::unique_ptr<FrontEnd>& frontEnd_;

    std::set<std::uint32_t> failedMissileModels_;
    std::uint64_t boneEffectSetsLogged_ = 0;
    std::array<std::uint64_t, 3> blowEffectsShown_{}; // by attacker: player, monster, NPC
    // The own sit or stand last written to the log, and whose renderer took it.
    std::uint64_t loggedPostureStamp_ = 0;
    const SceneRenderer* loggedPostureRenderer_ = nullptr;
};

} // namespace native
