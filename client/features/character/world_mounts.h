#pragma once
// The world's mounts in the running game: the roster that follows the transformation state
// changes, the renderer's mount instances kept equal to the mounts ridden (through the
// application's scenes), the mount set's ground for its tilt, the own character shown riding
// in the frame's snapshot and the transformation cues handed to the sound and the effects.

#include "client/world/mount_roster.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace native
{

class AudioEngine;
class GameData;
class Navigation;
class WorldEffectSounds;
struct UiFrameSnapshot;
struct WorldState;

// The transformation cue's sound where the character stands: "ef_dmg_transf01.wav" through the
// world's effect sounds, at the gain of its distance from the camera. True when it started.
bool PlayTransformationCueSound(WorldEffectSounds& sounds, AudioEngine* engine, const std::array<float, 3>& at,
                                const std::array<float, 3>& camera);

class WorldMounts
{
  public:
    explicit WorldMounts(std::shared_ptr<const GameData> data);

    // Once a frame in the world, after the world's figures are shown. `playCue` plays the
    // transformation cue of a character (its sound and effect where it stands).
    void update(WorldState& state, MountInstanceSink& renderer, const Navigation* navigation, bool ownPresent,
                UiFrameSnapshot& snapshot, const std::function<void(const TransformationCue&)>& playCue);

    const MountRoster& roster() const { return roster_; }

    // The entered world's item definitions: the records that item mounts are read from and the
    // mount model table built from them (again only when the definitions are new ones).
    void useItemDefinitions(std::shared_ptr<const ItemDefinitionMap> definitions);

  private:
    std::shared_ptr<const ItemDefinitionMap> definitions_;
    MountRoster roster_;
    std::set<std::uint32_t> shownRiders_; // for the session log: riders whose mount is shown
};

} // namespace native
