#pragma once
// The world's effect runtime of the running game: created at the first world entry and only
// cleared at later entries and map transfers (so the cached effect files and the random sequence
// carry over from map to map), the map's fixed effects placed from its map effect file, the
// per-frame update in its fixed order, and the frame's batch list for the effect pass.

#include "client/data/cooked/definition_records.h"
#include "client/render/weather_particles.h"
#include "client/data/cooked/effect_asset_records.h"
#include "client/render/bone_palette.h"
#include "client/render/eft_renderer.h"
#include "client/render/effects/effect_system.h"
#include "client/render/effects/entity_visuals.h"
#include "client/render/effects/ground_effects.h"
#include "client/render/effects/missile_system.h"
#include "client/world/attack_presentation.h"
#include "client/world/entity_effect_events.h"
#include "client/world/motion_cues.h"
#include "client/world/world_actors.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

class AssetSource;
struct StartedHandEffect;
struct StartedSkillEffect;
struct WorldEnvironment;
struct WorldState;

// Where the world's owners stand this frame, for their effects.
struct EffectAnchorSources
{
    WorldState* state = nullptr;          // the mutex is taken here, never held by the caller
    const WorldActors* actors = nullptr;  // monsters and NPCs where they are drawn
    std::array<float, 3> ownPosition{};
    float ownHeading = 0.0f; // radians
    std::optional<std::uint8_t> ownFaction; // the account's faction, for area effects
    std::optional<std::uint8_t> ownClass;   // the entered character's class index, once known
    std::function<float(float x, float z)> groundHeight; // empty: the ground stands at 0
    // The characters' hand transforms as last drawn (RecordHandTransforms); null or without the
    // owner: its hand effects stand one unit over its anchor.
    const std::map<std::uint32_t, EntityAnchors>* hands = nullptr;
    // How fast a shooter's missiles leave (its attack speed against its weapon's); empty: 5.
    std::function<std::int32_t(std::uint32_t attacker)> missileSpeedClass;
    // The missile model number of a caster's weapon, with that model loaded; none without a
    // weapon or its definition (a thrown-weapon skill then flies nothing).
    std::function<std::optional<std::int32_t>(std::uint32_t caster)> weaponMissileModel;
    // Whether the scene drew the NPC in its last frame (false while it is culled, faded out or
    // hidden); none or empty: the NPC counts as drawn.
    std::function<std::optional<bool>(std::uint32_t npc)> npcDrawn;
};

// The speed class a shooter's missiles leave at: its attack speed less its weapon's speed plus
// 5, in 8-bit arithmetic; 5 while either is unknown.
std::int32_t MissileSpeedClass(std::optional<std::uint8_t> attackSpeed,
                               std::optional<std::uint8_t> weaponSpeed);

// The size a model's effects are drawn at. A monster definition that the pet size sheet gave
// sizes of its own takes its 3D effect size, and with it (or with `force`) its particle effect
// size as the quad scale and its 3D effect height as the mesh height; any other takes the
// scale of its size class alone. A size of 0 counts as not given.
struct EffectScale
{
    float scale = 1.0f;
    std::optional<float> quadScale;
    std::optional<float> meshHeight;
};
EffectScale EffectScaleOf(const MonsterRecord& record, bool force);

// The anchor of an owner (a character, a monster with bit 31, an NPC with bit 30); none when it is
// not in the world.
// A monster's anchor carries the effect scale of its definition (the entity's type).
std::optional<EffectAnchor> ResolveEffectAnchor(const EffectAnchorSources& sources, std::uint32_t owner);

// The effect texture "Effect\DDS\<name>" with its mip chain; none for any failure.
std::optional<TextureImage> LoadEffectTexture(const AssetSource& data, const std::string& name);

// The scene-wide effect group sets, loaded once with the runtime: weapon glows, weather and
// event effects. A missing file is an empty set.
struct SceneEffectSets
{
    std::shared_ptr<const EffectGroupSet> weapon;
    std::shared_ptr<const EffectGroupSet> weather;
    std::shared_ptr<const EffectGroupSet> event;
};
// Reads one set by its file name ("Weapon.Keff"...).
using EffectSetLoader = std::function<EffectGroupSet(std::u16string_view name)>;

// What a shooter's basic attack flies as: the arrow, or a thrown weapon's own model.
struct BasicMissileLook
{
    std::int32_t kind = 0;     // 0 the arrow, 1 the thrown weapon
    std::int32_t visual = -1;  // kind 1: the weapon's missile model number
    std::uint32_t modelId = 0; // the entity model it is drawn with: 0, or that number + 1
    float startDrop = 0.0f;    // how far below the shooter's anchor it leaves
};
// The look of a shooter's missile by its main-hand weapon (its item kind, type and index) and its
// character kind (the race byte). A thrown weapon (kind 11) flies as its item definition's model;
// without a definition nothing flies (none). Arrows of character kind 1 leave 0.3 lower.
std::optional<BasicMissileLook> BasicMissileLookOf(std::uint8_t weaponKind, std::uint8_t weaponType,
                                                   std::uint8_t weaponIndex, std::uint8_t characterKind,
                                                   const ItemDefinitionMap* items);

class WorldEffects
{
  public:
    WorldEffects(std::shared_ptr<const AssetSource> data, EftEffectLoader loader = LoadCookedEftEffect,
                 EffectSetLoader setLoader = {});

    // A world entry, a map transfer: the first call makes the runtime, later ones clear it.
    void reset();
    // Replaces the map's fixed effects with the placements of the environment's map effect file.
    void spawnMapEffects(const WorldEnvironment* environment);
    // One world tick: the queued effect events, the effects, the map effects around the
    // camera (visible: the frustum test; empty: everything), the owners that left.
    // Answers whether a ground effect landed (the camera shakes then).
    bool update(float dt, const EffectAnchorSources& sources,
                const std::function<bool(const EffectVec3&, float)>& visible);
    // Stops, attaches and chains the effects an event asks for.
    void applyEvent(const EntityEffectEvent& event, const EffectAnchorSources& sources);
    // The skill cues the world's skill frames started this tick: effects on their owner (type
    // 0), at the owner's place (1, 2), projectiles (4), parts raining around it (5) and
    // removals (3).
    void playSkillEffects(const std::vector<StartedSkillEffect>& cues, const EffectAnchorSources& sources);
    std::uint64_t skillEffectsPlayed() const { return skillEffectsPlayed_; }
    // The effect files the monsters' actions asked for: each plays on its monster under the
    // cue's key + 0x10000 (a monster that left is skipped).
    void playMonsterEffectCues(const std::vector<ActorEffectCue>& cues, const EffectAnchorSources& sources);
    std::uint64_t monsterEffectCues() const { return monsterEffectCues_; }
    // The hand effects the skill casts started this frame. Until the character passes record
    // their hand bones, both hands stand at the owner's anchor, one unit up.
    void startHandEffects(const std::vector<StartedHandEffect>& effects, const EffectAnchorSources& sources);
    std::uint64_t handEffectsStarted() const { return handEffectsStarted_; }
    // The dust and splashes the characters' motion raised this frame.
    void playMotionCues(const std::vector<RaisedMotionCue>& cues, const EffectAnchorSources& sources);
    std::uint64_t motionCueEffects() const { return motionCueEffects_; }
    // A marked player who comes into view within 30 units shows its mark again; `inView` is
    // the frame's frustum test of a point.
    void updateRevengeMarkRange(const std::function<bool(const EffectVec3&)>& inView,
                                const EffectAnchorSources& sources);
    // The quest markers over the NPCs in view (NPC id and marker kind, every NPC of the frame):
    // a changed kind takes the NPC's effects off and puts its marker on (a quest to hand in or a
    // new one, outside map 60, in the world); NPCs that left are forgotten.
    void updateNpcQuestMarkers(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& markers, bool faction,
                               std::uint16_t mapId, bool inWorld, const EffectAnchorSources& sources);
    const std::map<std::uint32_t, std::uint8_t>& questMarkers() const { return questMarkers_; }
    // The armour enchant glow: the own character carries the glow of its equipped armour's
    // grades, of its faction's set (the other characters' grades are not known to the world).
    void updateArmorEnchantGlow(const EffectAnchorSources& sources, bool faction);
    std::uint8_t ownArmorTier() const { return ownArmorTier_; }
    // The runic ground aura under the nearest 16 characters that wear it (the aura file is read
    // once; a file that fails leaves the aura off for good).
    void updateRunicGroundAura(const EffectAnchorSources& sources);
    const std::set<std::uint32_t>& runicAuraBearers() const { return runicBearers_; }
    // The player's skill-skin options: its own skins ("SKILL_SKINS") and other players' (0 never,
    // 1 within 30 units, 2 always).
    void setSkillSkinOptions(bool ownShown, std::int32_t others)
    {
        ownSkinsShown_ = ownShown;
        otherSkins_ = others;
    }
    // The "CROWD_HIDE" game option: its bit 3 hides the effects other characters wear.
    void setCrowdHide(std::int32_t crowdHide) { hideOthersEffects_ = (crowdHide & 8) != 0; }
    // The effect to start for the owner's skill effect e: the tinted variant of its skill skin,
    // or e itself.
    std::int32_t selectTitleAuraEffect(std::uint32_t owner, std::int32_t effect, const EffectAnchorSources& sources);
    // PreviewSkillSkin: a skill-skin cosmetic's preview (effect 37 in the skin's tint) on the own
    // character; false for another cosmetic or when the own character is not in the world.
    bool previewSkillSkin(std::uint16_t cosmetic, const EffectAnchorSources& sources);
    // An ended skill effect takes its tinted variants with it.
    void removeSkillSkinVariants(std::int32_t effect, std::uint32_t owner);
    std::uint64_t skinnedEffects() const { return skinnedEffects_; }
    // A shooter's basic attack flies its missile (the arrow or its thrown weapon) from the
    // attacker to its target; none when either is not in the world (the caller then lands the
    // blow at once).
    bool launchBasicMissile(const MissileShot& shot, const BasicMissileLook& look, const EffectAnchorSources& sources);
    // The arrival of a basic missile: the shooters whose blow lands now, and the hit sounds to
    // play (name and distance to the listener), taken by the caller each frame.
    struct ArrowHitSound
    {
        std::string name;
        float distance = 0.0f;
    };
    std::vector<std::uint32_t> takeLandedShots() { return std::exchange(landedShots_, {}); }
    std::vector<ArrowHitSound> takeArrowHitSounds() { return std::exchange(arrowHitSounds_, {}); }
    // The missile models (weapon model n as n + 1) the launches since the last call fly with;
    // the caller loads them.
    std::vector<std::uint32_t> takeWantedMissileModels() { return std::exchange(wantedMissileModels_, {}); }
    std::uint64_t missilesLaunched() const { return missilesLaunched_; }
    std::uint64_t missileImpacts() const { return missileImpacts_; }
    // The monsters whose type names a group of the event effect set carry that group's
    // particle emitters over them.
    const EntityParticleLists& entityParticles() const { return particles_; }
    // The weather frame the world holds: shown when it differs from the one shown last.
    void showWeather(const WeatherFrame& frame);
    // The weather's particles stand in front of the viewer and the shown ones spawn theirs.
    void stepWeather(float dt, const std::array<float, 3>& eye, const std::array<float, 3>& direction);
    const WeatherParticles& weather() const { return weather_; }
    // The frame's ordered batches; the entity particles move as their quads are made, which
    // needs the frame's camera.
    // Given the frame's view-projection, the entities' particles wholly outside its view
    // build no quads, unless the renderer lights the scene with the effects (each quad counts
    // toward the light).
    std::vector<EftBatch> buildDrawList(const EftBillboardFrames& frames, const EntityEffectMap& ownerBatches,
                                        const std::array<float, 16>* viewProjection = nullptr) const;

    // The renderer, made at its first use on the device that draws the world.
    EftRenderer* renderer(platform::gpu::Device* device);

    EffectSystem* system() { return system_.get(); }
    // The projectiles (their launches come from the attack and skill handlers).
    MissileSystem* missiles() { return missiles_.get(); }
    GroundEffects* groundEffects() { return ground_.get(); }
    EffectFileCache* cache() { return cache_.get(); }
    const std::string& mapEffectFile() const { return mapEffectFile_; }
    std::size_t mapEffectsPlaced() const { return mapEffectsPlaced_; }
    std::uint64_t eventsApplied() const { return eventsApplied_; }
    const ItemEffectSlots& itemEffects() const { return itemEffects_; }
    // The item effect table of the model parts: the emitter groups of the weapon effect set.
    const EntityEmitterGroupTable& weaponGroups() const { return weaponGroups_; }
    // The effects' one random source.
    const EftRandomSource& randomSource() const { return random_; }
    const SceneEffectSets& sceneSets() const { return sceneSets_; }

  private:
    // SpawnAreaEffect: the effect played once at every monster in view and every character of
    // another faction than the caster whose anchor lies within `radius` of the centre.
    std::size_t spawnAreaEffect(const StartedSkillEffect& cue, std::int32_t effect, const EffectVec3& centre,
                                float radius, const EffectAnchorSources& sources);
    bool launchSkillMissile(const StartedSkillEffect& cue, const EffectAnchorSources& sources);
    // ShowAreaHit: the hit effect on every monster and every character of another side than the
    // attacker whose anchor stands within `radius` of the centre, measured across the ground.
    std::size_t showAreaHit(std::int32_t effect, std::int32_t level, float radius, const EffectVec3& centre,
                            std::optional<std::uint8_t> attackerSide, const EffectAnchorSources& sources);
    // MissileArrived for the skill missiles: the hit where it lands, its area, its sound.
    bool skillMissileArrived(const Missile& missile, const MissileVec3& at,
                             const EffectAnchorSources& sources);
    void updateEntityParticles(float dt, const EffectAnchorSources& sources);

    std::shared_ptr<const AssetSource> data_;
    EftEffectLoader loader_;
    EffectSetLoader setLoader_;
    SceneEffectSets sceneSets_;
    std::unique_ptr<EffectFileCache> cache_;
    EftRandomSource random_;
    std::unique_ptr<EffectSystem> system_;
    std::unique_ptr<MissileSystem> missiles_;
    std::vector<std::uint32_t> wantedMissileModels_;
    std::unique_ptr<GroundEffects> ground_;
    ItemEffectSlots itemEffects_{};
    std::unique_ptr<EftRenderer> renderer_;
    platform::gpu::Device* rendererDevice_ = nullptr;
    // The frame's anchors by owner, sorted (kept: rebuilt each frame without allocating).
    std::vector<std::pair<std::uint32_t, EffectAnchor>> anchors_;
    bool hideOthersEffects_ = false;
    std::vector<std::uint32_t> carriedOwners_; // monsters whose particles were stepped this frame
    // The tick's working lists, kept so their room stays from frame to frame: the effect events
    // taken from the state, the effect system's owners and the monsters in view with their type.
    std::deque<EntityEffectEvent> events_;
    std::vector<std::uint32_t> owners_;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> monsters_;
    std::string mapEffectFile_;
    std::size_t mapEffectsPlaced_ = 0;
    std::uint64_t eventsApplied_ = 0;
    std::uint64_t skillEffectsPlayed_ = 0;
    std::uint64_t motionCueEffects_ = 0;
    std::uint64_t monsterEffectCues_ = 0;
    std::uint64_t handEffectsStarted_ = 0;
    bool armorEnchantsRegistered_ = false;
    std::uint8_t ownArmorTier_ = 0;
    bool runicAuraTried_ = false;
    SharedEffectLibrary runicAura_;
    std::set<std::uint32_t> runicBearers_;
    bool ownSkinsShown_ = true;
    std::int32_t otherSkins_ = 2;
    std::uint64_t skinnedEffects_ = 0;
    std::set<std::uint32_t> handBoneOwners_; // owners whose hand effects were placed on bones (logged)
    std::uint64_t missilesLaunched_ = 0;
    std::uint64_t missileImpacts_ = 0;
    std::vector<std::uint32_t> landedShots_;
    std::vector<ArrowHitSound> arrowHitSounds_;
    EntityEmitterGroupTable entityGroups_;
    EntityEmitterGroupTable weaponGroups_;
    mutable EntityParticleLists particles_;
    mutable WeatherParticles weather_;
    bool weatherDrawnNoted_ = false;
    mutable float particleDt_ = 0.0f; // the time the particles still have to move
    std::uint32_t particleClockMs_ = 0;
    // The marker kind each NPC in view last showed.
    std::map<std::uint32_t, std::uint8_t> questMarkers_;
    // The nearby characters inside the revenge range (in view, within 30 units).
    std::set<std::uint32_t> revengeRange_;
};

} // namespace native
