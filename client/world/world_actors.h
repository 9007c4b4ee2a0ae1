#pragma once
// The main thread's share of the actors and events of the world: every frame it drains the
// weather, level-change and resurrection queues of the WorldState, steps the death dialog,
// walks and animates the monsters and NPCs of the nearby entity table, turns their hit point
// losses into floating numbers and ages those.
//
// The drawing side reads the actor views (pose and motion of each drawn monster and NPC), the
// floating numbers and the weather; the HUD reads the death dialog and takes the level-up cues.

#include "client/world/actor_motion.h"
#include "client/world/floating_numbers.h"
#include "client/world/locomotion.h"
#include "client/world/nearby_entities.h"
#include "client/world/resurrection.h"
#include "client/world/weather.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

// One drawn monster or NPC.
struct ActorView
{
    std::int32_t kind = kEntityMonster;
    std::uint32_t id = 0;
    std::uint64_t serial = 0;
    MonsterPose monster; // kind 0
    NpcPose npc;         // kind 1
    MotionState motion;
    bool moving = false;
    float sunk = 0.0f; // how far a corpse has sunk into the ground
    // How many one-off actions (attacks and the like) have played to their end; a pending
    // attack's hit lands once this moves past the count taken when the attack began.
    std::uint64_t motionEnds = 0;
    std::uint64_t seenMotionRequests = 0;
    std::optional<std::uint32_t> lastHitPoints;
    bool placed = true;  // false when its pose could not be set up: it is not walked
    std::string failure; // why this frame's step failed; it stands still for the frame

    std::array<float, 3> position() const;
};

// Speeds until the models' gait values reach this pass.
struct ActorSpeeds
{
    float monsterWalk = 2.5f;
    float monsterRun = 6.0f;
    float npcWalk = 2.0f;
    std::uint32_t clipFrames = 30; // every motion clip's length
    float playbackRate = 30.0f;    // clip frames per second
};

class WorldActors
{
  public:
    explicit WorldActors(ActorSpeeds speeds = {});

    // One world frame. Takes the state's mutex itself. `ground` gives the navigation height
    // (empty: flat ground at 0); `ownPosition` places the own character's numbers.
    void tick(WorldState& state, float dt, std::uint32_t nowMs, const TerrainHeight& ground = {},
              std::optional<std::array<float, 3>> ownPosition = std::nullopt);

    // Hit numbers from a combat result over a position.
    void addHitNumbers(const std::array<float, 3>& position, const std::vector<HitNumber>& numbers);
    // The numbers of the attack presentation: plays an action on a drawn monster or NPC; false
    // when it is not drawn.
    bool playAttackMotion(std::int32_t kind, std::uint32_t id, std::int32_t motion);
    // The motion-end counter of a drawn monster or NPC; none when it is not drawn.
    std::optional<std::uint64_t> motionEnds(std::int32_t kind, std::uint32_t id) const;

    // A death dialog button; the request goes out through the world state's packet queue.
    void pressDeathDialog(WorldState& state, std::uint32_t button, std::uint32_t nowMs);

    const std::map<EntityKey, ActorView>& actors() const { return actors_; }
    const FloatingNumberList& numbers() const { return numbers_; }
    const DeathDialog& deathDialog() const { return death_; }
    // The weather last applied, and how often it changed.
    const WeatherFrame& weather() const { return weather_; }
    std::uint64_t weatherChanges() const { return weatherChanges_; }
    // The own character's new levels since the last call, for the level-up cue.
    std::vector<std::uint16_t> takeLevelUps();

  private:
    void stepActor(const NearbyEntity& entity, ActorView& view, float dt, std::uint32_t nowMs,
                   const TerrainHeight& ground);
    int nextRandom();

    ActorSpeeds speeds_;
    std::map<EntityKey, ActorView> actors_;
    FloatingNumberList numbers_;
    DeathDialog death_;
    WeatherFrame weather_;
    std::uint64_t weatherChanges_ = 0;
    std::vector<std::uint16_t> levelUps_;
    std::optional<std::uint32_t> ownHitPoints_;
    std::uint32_t random_ = 0x2545F491u;
};

} // namespace native
