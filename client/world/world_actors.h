#pragma once
// The main thread's share of the actors and events of the world: every frame it drains the
// resurrection queue of the WorldState, steps the death dialog,
// walks and animates the monsters and NPCs of the nearby entity table, turns their hit point
// losses into floating numbers and ages those.
//
// The drawing side reads the actor views (pose and motion of each drawn monster and NPC), the
// floating numbers and the weather; the HUD reads the death dialog.
// The world simulation update drains the weather queue and hands it here.

#include "client/world/actor_motion.h"
#include "client/world/attack_presentation.h"
#include "client/world/combat_text.h"
#include "client/world/floating_numbers.h"
#include "client/world/key_ordered_table.h"
#include "client/world/locomotion.h"
#include "client/world/model_jobs.h"
#include "client/world/nearby_entities.h"
#include "client/world/resurrection.h"
#include "client/world/weather.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
    // The facing as an angle about the vertical (radians, 0 facing +z): worked out anew only
    // when the facing changed since it was last asked for (the figures ask every frame).
    float facingAngle() const;
    // The facing it last worked on (its x and z, bit for bit) and its angle.
    mutable bool angleKnown = false;
    mutable std::array<std::uint32_t, 2> angleOf{};
    mutable float angle = 0.0f;
    float sunk = 0.0f; // how far a corpse has sunk into the ground
    // How many one-off actions (attacks and the like) have played to their end; a pending
    // attack's hit lands once this moves past the count taken when the attack began.
    std::uint64_t motionEnds = 0;
    std::uint64_t seenMotionRequests = 0;
    // How many attack clips (2, 3 and 4) of its model passed their midpoint: the moment a
    // blow lands. Stand-ins, whose clips are not known, count none.
    std::uint64_t strikeCount = 0;
    bool attacking = false; // playing a one-off action
    std::optional<std::uint32_t> lastHitPoints;
    bool placed = true;  // false when its pose could not be set up: it is not walked
    // A monster sounds its model's appearance once each time the server places it anew.
    bool appearanceSounded = false;
    std::string failure; // why this frame's step failed; it stands still for the frame
    // The height a monster's last step found under it and what that answer was asked with: the
    // ground's serial, where the monster stood before the step and where it then stood, and its
    // figure. A step that would ask the same again takes it, so one that stands casts no ray.
    struct GroundFound
    {
        std::uint64_t ground = 0; // 0: nothing kept
        bool surface = false;
        std::array<float, 3> before{};
        float x = 0.0f, z = 0.0f;
        std::optional<float> figure;
        float y = 0.0f;
    };
    GroundFound groundFound;

    // Where it is drawn: a corpse sinks below its monster's place.
    std::array<float, 3> position() const
    {
        if (kind == kEntityNpc)
            return npc.position;
        return {monster.position[0], monster.position[1] - sunk, monster.position[2]};
    }
};

// The drawn monsters and NPCs by entity key, walked by most of the world's steps each frame.
using ActorViews = KeyOrderedTable<EntityKey, ActorView>;

// Frames per second at which a monster plays its clips: while it runs (motion 1) by its move
// speed (x 10 + 10), otherwise by its action speed (15 to 45 for speeds 0 to 6, 30 above).
float MonsterClipRate(std::uint8_t actionSpeed, std::uint8_t moveSpeed, std::int32_t motion);

// Where a drawn monster's model stands and faces, and where an NPC's does.
struct EntityModelPose
{
    std::array<float, 3> position{};
    std::array<float, 3> facing{};
};
struct NpcModelPlacement
{
    std::array<float, 3> position{};
    std::array<float, 3> facing{};
    bool moving = false;
};

// What an animated monster asks for as it acts: a positioned sound (its attacks and death),
// and an effect file played on it for the same event.
// The event of a monster's appearance sound (its attacks are 0..2, its death 3).
inline constexpr std::uint32_t kActorAppearanceCue = 4;
struct ActorSoundCue
{
    std::uint32_t key = 0; // the event | (the monster's template + 255) << 16
    std::string name;
    std::array<float, 3> position{};
};
struct ActorEffectCue
{
    std::uint32_t monster = 0;
    std::int32_t key = 0; // the event
    std::string name;     // an effect file
};
struct ActorCues
{
    std::vector<ActorSoundCue> sounds;
    std::vector<ActorEffectCue> effects;
};

class WorldActors
{
  public:
    // `seed` starts the tick's random draws (facings, fidgets), so a run can be replayed.
    explicit WorldActors(std::uint32_t seed = 1);

    // The monster definitions (indexed by the entity's type): their gaits pace the monsters
    // that have no model of their own yet. Without them such a monster stands.
    void setMonsterDefinitions(std::shared_ptr<const std::vector<MonsterRecord>> definitions);
    const std::shared_ptr<const std::vector<MonsterRecord>>& monsterDefinitions() const { return definitions_; }
    // The model jobs' records: a shown model's clips, template and NPC rates drive its entity.
    // The records must outlive this object or be replaced first.
    void useModels(const EntityModelRecords* models) { models_ = models; }
    const EntityModelRecords* models() const { return models_; }
    // Whether an own effect bars resurrection items; asked (under the state's mutex) when the
    // death dialog opens. Without it nothing bars them.
    void setResurrectionBlock(std::function<bool()> blocked) { resurrectionBlocked_ = std::move(blocked); }
    // What an item of the bags is to the death dialog (its use kind, whether it is of the second
    // form); asked for bag groups 1 to 5 when the dialog opens. Without it no item is offered.
    void setResurrectionItems(ResurrectionItemClassifier classify)
    {
        resurrectionItems_ = std::move(classify);
    }

    // One world frame. Takes the state's mutex itself. `ground` gives the navigation height;
    // without it (no map navigation) monsters and walking NPCs are not placed and say why in
    // their failure. `ownPosition` places the own character's numbers. `surface` (field
    // navigation only) lets a walking monster keep to the bridges and floors it walks on.
    // `groundSerial` names the ground the two give (Navigation::serial): while it stays the
    // same, a monster asked the same question as last frame keeps last frame's answer; 0 keeps
    // nothing.
    void tick(WorldState& state, float dt, std::uint32_t nowMs, const TerrainHeight& ground = {},
              std::optional<std::array<float, 3>> ownPosition = std::nullopt, const GroundBelow& surface = {},
              std::uint64_t groundSerial = 0);

    // Ages the floating numbers and the combat texts by the frame's time. Called once a frame
    // before the frame adds its own (`addCombatHits`, `tick`), so that a number stands for at
    // least one frame however long that frame took.
    void ageNumbers(float dt);

    // Combat text in place of the older floating numbers while its settings have it on; off
    // until the settings are given. Changing `enabled` empties the store.
    void setCombatTextSettings(const CombatTextSettings& settings);
    const CombatTextSettings& combatTextSettings() const { return combatTextSettings_; }
    // The attack presentation's numbers of this frame as combat text; the hit point losses the
    // next tick sees on those targets are not shown a second time.
    void addCombatHits(const std::vector<PlacedHitNumber>& hits);
    const CombatTextStore& combatTexts() const { return combatText_; }
    // Drops every floating combat text (the gambling house starts without the world's).
    void clearCombatTexts() { ClearCombatTextStore(combatText_); }

    // Hit numbers from a combat result over a position.
    void addHitNumbers(const std::array<float, 3>& position, const std::vector<HitNumber>& numbers);
    // The numbers of the attack presentation: plays an action on a drawn monster or NPC; false
    // when it is not drawn.
    bool playAttackMotion(std::int32_t kind, std::uint32_t id, std::int32_t motion);
    // The motion-end counter of a drawn monster or NPC; none when it is not drawn.
    std::optional<std::uint64_t> motionEnds(std::int32_t kind, std::uint32_t id) const;
    // The strike count of a drawn monster or NPC; none when it is not drawn.
    std::optional<std::uint64_t> strikeCount(std::int32_t kind, std::uint32_t id) const;
    // Whether a drawn monster is playing a one-off action (an attack, a hit).
    bool isMonsterActing(std::uint32_t id) const;
    // A placed monster's position with its facing, and the direction it turns toward; a placed
    // NPC's position, facing and whether it walks. None when it is not drawn or not placed.
    std::optional<EntityModelPose> monsterModelPose(std::uint32_t id) const;
    std::optional<std::array<float, 3>> monsterTurnDirection(std::uint32_t id) const;
    std::optional<NpcModelPlacement> npcModelPlacement(std::uint32_t id) const;
    // Turns a placed monster or NPC that stands toward a point on the ground; false when it is
    // not drawn, not placed, walking or already at the point.
    bool turnMonsterToward(std::uint32_t id, const std::array<float, 3>& point);
    bool turnNpcToward(std::uint32_t id, const std::array<float, 3>& point);

    // A death dialog button; the request goes out through the world state's packet queue.
    void pressDeathDialog(WorldState& state, std::uint32_t button, std::uint32_t nowMs);

    const ActorViews& actors() const { return actors_; }
    const FloatingNumberList& numbers() const { return numbers_; }
    const DeathDialog& deathDialog() const { return death_; }
    // The server placed the own character anew: the death dialog closes and its wait restarts.
    void resetDeathDialog() { death_.reset(); }
    // A weather frame for the visuals: kinds above 2 are ignored. True when it changed them.
    bool applyWeather(const WeatherFrame& frame);
    // The weather last applied, and how often it changed.
    const WeatherFrame& weather() const { return weather_; }
    std::uint64_t weatherChanges() const { return weatherChanges_; }
    // The cues the monsters' actions queued since the last call.
    ActorCues takeAnimationCues();

  private:
    bool presented(std::uint8_t targetKind, std::uint32_t id) const;
    // `model`: the motion facts of the model shown for the view's instance (modelOf), or none.
    void stepActor(const NearbyEntity& entity, ActorView& view, const EntityMotionFacts* model, float dt,
                   std::uint32_t nowMs, const TerrainHeight& ground, const GroundBelow& surface,
                   std::uint64_t groundSerial);
    int nextRandom();
    // Event 0..2 an attack, 3 the death.
    void queueActorCue(const NearbyEntity& entity, const ActorView& view, const EntityMotionFacts* model,
                       std::int32_t event);
    // The motion facts of the model shown for this instance of the entity; none for a stand-in.
    const EntityMotionFacts* modelOf(const ActorView& view) const;
    const MonsterRecord* templateOf(const NearbyEntity& entity, const EntityMotionFacts* model) const;

    std::shared_ptr<const std::vector<MonsterRecord>> definitions_;
    const EntityModelRecords* models_ = nullptr;
    ActorViews actors_;
    ActorCues cues_;
    FloatingNumberList numbers_;
    CombatTextStore combatText_;
    CombatTextSettings combatTextSettings_ = [] { CombatTextSettings off; off.enabled = false; return off; }();
    std::vector<std::pair<std::uint8_t, std::uint32_t>> presentedTargets_; // (target kind, id) shown this frame
    std::uint32_t ownId_ = 0;
    DeathDialog death_;
    std::function<bool()> resurrectionBlocked_;
    ResurrectionItemClassifier resurrectionItems_;
    WeatherFrame weather_;
    std::uint64_t weatherChanges_ = 0;
    std::optional<std::uint32_t> ownHitPoints_;
    std::uint32_t random_;
};

// The drawn monsters and NPCs as the combat asks about them: how many one-off motions each has
// played to their end, and where each stands and faces; and the own character's count from its
// drawn model. Other characters' models keep no such count here, so their attacks land with
// their next ones.
class ActorDrawnModels final : public DrawnModels
{
  public:
    ActorDrawnModels(const WorldActors& actors, std::function<std::optional<std::uint64_t>()> ownMotionEnds,
                     std::uint32_t ownId)
        : actors_(actors), ownMotionEnds_(std::move(ownMotionEnds)), ownId_(ownId)
    {
    }
    std::optional<std::uint64_t> playerMotionEnd(std::uint32_t id) const override
    {
        return id == ownId_ && ownMotionEnds_ ? ownMotionEnds_() : std::nullopt;
    }
    std::optional<std::uint64_t> entityMotionEnd(std::int32_t kind, std::uint32_t id) const override;
    std::optional<DrawnPlacement> entityPlacement(std::int32_t kind, std::uint32_t id) const override;

  private:
    const WorldActors& actors_;
    std::function<std::optional<std::uint64_t>()> ownMotionEnds_;
    std::uint32_t ownId_ = 0;
};

} // namespace native
