/*
 * Turns what happens in the world into visible effects: queued events, skill, motion and monster
 * cues, missile flights, ground showers, weather and map effects. The first reset loads the files
 * and builds the subsystems, and until then the entry points that play effects do nothing. Each
 * frame, update drains the event queue, steps the subsystems, and turns owner ids into places
 * through ResolveEffectAnchor, leaving a sorted anchor list that buildDrawList later searches.
 * ResolveEffectAnchor locks the world state's mutex itself, so the code here copies what it needs
 * under the lock, lets go, and then resolves or applies.
 */
#include "client/render/world_effects.h"

#include "client/data/asset_source.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/render/effects/character_auras.h"
#include "client/render/model_part_effects.h"
#include "client/world/entity_effect_events.h"
#include "client/world/name_heights.h"
#include "client/world/skill_effects.h"
#include "client/world/texture_decode.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"
#include "client/world/texture_operations.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <mutex>

namespace native
{

// A texture that cannot be read or decoded comes back as nullopt instead of an exception, so one
// bad file costs one texture and not the frame that asked for it.
std::optional<TextureImage> LoadEffectTexture(const AssetSource& data, const std::string& name)
{
    try
    {
        const std::vector<std::uint8_t> bytes = data.read(u"Effect\\DDS\\" + GameTextToWide(name));
        // The format is told from the first four bytes, not from the name. The size test comes
        // first so that a shorter file is not indexed past its end.
        const bool dds = bytes.size() >= 4 && bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S' && bytes[3] == ' ';
        return BuildMipChain(DecodeLoginTexture(bytes, dds));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

// Stores the loaders and reads nothing. Loading waits for the first reset, and system_ stays null
// until then, which is what the other methods test.
WorldEffects::WorldEffects(std::shared_ptr<const AssetSource> data, EftEffectLoader loader, EffectSetLoader setLoader)
    : data_(std::move(data)), loader_(std::move(loader)), setLoader_(std::move(setLoader))
{
}

namespace
{

// Counts the slots a set really fills, for the log line in reset. A null set counts as 0.
std::size_t PresentEffectGroups(const std::shared_ptr<const EffectGroupSet>& set)
{
    if (!set)
        return 0;
    return static_cast<std::size_t>(std::count_if(set->slots.begin(), set->slots.end(),
                                                  [](const EffectGroupSlot& slot) { return slot.present; }));
}

} // namespace

// Does two jobs. The first call loads the files and builds the subsystems; later calls empty them
// for a new world and keep the cache, the group sets and the item effects.
void WorldEffects::reset()
{
    // These hold ids from the world being left. Kept over, they would make the next world's owners
    // look as if they already carried an aura, a quest marker or a revenge mark.
    anchors_.clear();
    revengeRange_.clear();
    runicBearers_.clear();
    questMarkers_.clear();
    ownArmorTier_ = 0;
    // A set system_ means the loading below has been done. missiles_ and ground_ are built in that
    // same first call, so they are used here without a test of their own.
    if (system_)
    {
        system_->clear();
        missiles_->clear();
        ground_->clear();
        return;
    }
    // The item effect files are part of the scene data: loaded once, and a world without them
    // simply draws no item effects.
    try
    {
        itemEffects_ = LoadItemEffectFiles(*data_, loader_);
    }
    catch (const std::exception& error)
    {
        SessionLogPrintf("effects: item effect files not loaded: %s", error.what());
    }
    // The scene's effect group sets, likewise once; a damaged one is left empty rather than
    // keeping the character out of the world.
    if (setLoader_)
    {
        // A failed load yields an empty set rather than a null pointer, so the sets can be
        // dereferenced below without a check.
        const auto loadSet = [this](std::u16string_view name) -> std::shared_ptr<const EffectGroupSet>
        {
            try
            {
                return std::make_shared<const EffectGroupSet>(setLoader_(name));
            }
            catch (const std::exception& error)
            {
                SessionLogPrintf("effects: effect set %s not loaded: %s", WideToGameText(name).c_str(), error.what());
                return std::make_shared<const EffectGroupSet>();
            }
        };
        sceneSets_.weapon = loadSet(u"Weapon.Keff");
        sceneSets_.weather = loadSet(u"Weather.Keff");
        sceneSets_.event = loadSet(u"EventEffect.Keff");
        // updateEntityParticles later indexes these groups by monster type, so their order must
        // stay that of the set.
        entityGroups_ = EntityEmitterGroupsFromSet(*sceneSets_.event);
        weaponGroups_ = EntityEmitterGroupsFromSet(*sceneSets_.weapon);
        weather_.build(EntityEmitterGroupsFromSet(*sceneSets_.weather));
        SessionLogPrintf("effects: effect sets weapon %zu, weather %zu, event %zu groups",
                         PresentEffectGroups(sceneSets_.weapon), PresentEffectGroups(sceneSets_.weather),
                         PresentEffectGroups(sceneSets_.event));
    }
    // The cache and the random source come first because the three systems below are constructed
    // from them.
    cache_ = std::make_unique<EffectFileCache>(data_, loader_);
    random_ = MakeCrtRandomSource();
    system_ = std::make_unique<EffectSystem>(*cache_, random_);
    cache_->get(12);
    missiles_ = std::make_unique<MissileSystem>(*cache_, random_);
    ground_ = std::make_unique<GroundEffects>(*cache_, random_);
}

// Replaces the map's effects. The old ones are cleared before the new file is looked at, so a null
// environment, an empty file name or a failed load leaves the map with none. It needs an earlier
// reset.
void WorldEffects::spawnMapEffects(const WorldEnvironment* environment)
{
    mapEffectsPlaced_ = 0;
    if (!system_)
        return;
    system_->clearMapEffects();
    mapEffectFile_ = environment ? environment->maniText : std::string();
    if (mapEffectFile_.empty())
        return;
    cache_->loadMapEffects(mapEffectFile_);
    // The load reports nothing here, so asking the cache for the map effect id is how a failure is
    // noticed. No row is placed without the file.
    if (!cache_->get(kMapEffectId))
    {
        SessionLogPrintf("effects: map effect file %s not loaded: %s", mapEffectFile_.c_str(),
                         cache_->lastError().c_str());
        return;
    }
    // environment cannot be null at this point: without one the file name above is empty and the
    // method has returned.
    for (const WorldEffectRow& row : environment->effects)
    {
        const auto v = [](const CookedVec3& c) { return EffectVec3{c.x, c.y, c.z}; };
        mapEffectsPlaced_ += system_->spawnMapEffect(row.value, v(row.vectors[0]), v(row.vectors[1]), v(row.vectors[2]));
    }
    SessionLogPrintf("effects: map effects %zu from %s", mapEffectsPlaced_, mapEffectFile_.c_str());
}

// The force flag lets the quad scale and mesh height through for a record without a pet size. It
// does not touch the overall scale, which follows its own rule.
EffectScale EffectScaleOf(const MonsterRecord& record, bool force)
{
    // A size of 0 is a cell the sheet left empty (or a monster it does not list): it would draw
    // the effect at no size at all, so it counts as not given.
    const auto given = [](float size) { return size > 0.0f ? std::optional<float>(size) : std::nullopt; };
    EffectScale scale;
    // With a pet size and effectSize3d 1.5 the scale is 1.5. With effectSize3d 0, or with no pet
    // size at all, it comes from the size class instead, force or not.
    scale.scale = record.hasPetSize && given(record.effectSize3d) ? record.effectSize3d
                                                                   : ModelSizeScale(record.sizeClass);
    if (record.hasPetSize || force)
    {
        scale.quadScale = given(record.particleEffectSize);
        scale.meshHeight = given(record.effectHeight3d);
    }
    return scale;
}

namespace
{

// Where a monster's effects face: where the monster faces once placed, unless that is straight
// up or down; ahead along z otherwise.
EffectVec3 MonsterEffectHeading(const ActorView& monster)
{
    if (monster.placed)
    {
        const std::array<float, 3>& facing = monster.monster.facing;
        if (facing[0] != 0.0f || facing[2] != 0.0f)
            return facing;
    }
    return EffectAnchor{}.direction;
}

} // namespace

// Tells where an owner stands now, which way it faces and how large its effects are. The owner's
// high bits choose between monster, NPC and character. An empty result means it has no place in
// the world, and update drops its effects on that answer. Do not call it with the state mutex
// held, because it locks that mutex itself.
std::optional<EffectAnchor> ResolveEffectAnchor(const EffectAnchorSources& sources, std::uint32_t owner)
{
    if (sources.state == nullptr || owner == kFixedAnchorOwner)
        return std::nullopt;
    EffectAnchor anchor;
    if ((owner & kMonsterOwnerBit) != 0 || (owner & kNpcOwnerBit) != 0)
    {
        const bool monster = (owner & kMonsterOwnerBit) != 0;
        anchor.lowered = false;
        if (monster)
            anchor.allowLoop = false;
        if (sources.actors == nullptr)
            return std::nullopt;
        // The kind bit alone is masked off to get back the table id: monster 25 travels as 25 with
        // bit 31 set and is looked up as 25.
        const EntityKey key{monster ? kEntityMonster : kEntityNpc, owner & (monster ? ~kMonsterOwnerBit : ~kNpcOwnerBit)};
        const auto found = sources.actors->actors().find(key);
        if (found == sources.actors->actors().end())
            return std::nullopt;
        anchor.position = found->second.position();
        if (!monster)
        {
            // An NPC drawn with its own model carries its effects half a unit over its head,
            // facing where the model faces.
            const EntityModelRecords* models = sources.actors->models();
            const EntityModelRecord* model = nullptr;
            if (models != nullptr)
                if (const auto record = models->find(key); record != models->end())
                    model = &record->second;
            // All three conditions are needed, because the height comes from the motion data. With
            // a nameHeight of 1.8 the effects sit 2.3 above the NPC's position; without a shown
            // model they stay at the position itself.
            if (model != nullptr && model->shown && model->motion)
            {
                anchor.position[1] += model->motion->nameHeight + 0.5f;
                const std::array<float, 3>& facing = found->second.npc.facing;
                if (facing[0] != 0.0f || facing[2] != 0.0f)
                    anchor.direction = facing;
            }
            // An NPC the scene does not draw keeps its effects, undrawn with it.
            if (sources.npcDrawn)
                if (const std::optional<bool> drawn = sources.npcDrawn(key.second); drawn && !*drawn)
                    anchor.visible = false;
            return anchor;
        }
        anchor.direction = MonsterEffectHeading(found->second);
        const std::shared_ptr<const std::vector<MonsterRecord>>& definitions = sources.actors->monsterDefinitions();
        // Without the definitions the monster still gets its place and heading, and its effects
        // keep the anchor's default sizes.
        if (!definitions)
            return anchor;
        std::lock_guard lock(sources.state->mutex);
        const auto entity = sources.state->nearbyEntities.entities.find(key);
        // The type is used as an index, so it is checked against the list first. A monster missing
        // from the table, or of a type beyond the list, keeps the default sizes.
        if (entity != sources.state->nearbyEntities.entities.end() && entity->second.type < definitions->size())
        {
            const EffectScale scale = EffectScaleOf((*definitions)[entity->second.type], true);
            anchor.scale = scale.scale;
            anchor.quadScale = scale.quadScale;
            anchor.meshHeight = scale.meshHeight;
        }
        return anchor;
    }
    // Held until the function returns, since both the own id and the character table belong to the
    // state.
    std::lock_guard lock(sources.state->mutex);
    if (owner == sources.state->ownCharacterId)
    {
        // The own character's place and heading come from the caller and not from the nearby
        // table. A heading of 0 faces (0, 0, 1), and a quarter turn faces (1, 0, 0).
        anchor.position = sources.ownPosition;
        anchor.direction = {std::sin(sources.ownHeading), 0.0f, std::cos(sources.ownHeading)};
        anchor.markClass = sources.ownClass.value_or(0);
        return anchor;
    }
    const auto found = sources.state->nearbyCharacters.characters.find(owner);
    if (found == sources.state->nearbyCharacters.characters.end())
        return std::nullopt;
    anchor.position = {found->second.x, found->second.y, found->second.z};
    // Its class, appearance byte 12, once an appearance frame named it.
    if (found->second.appearanceKnown)
        anchor.markClass = found->second.appearance[8];
    const PlayerVec& facing = found->second.facing;
    // A facing with no horizontal part gives no usable heading, so the anchor's default direction
    // stays.
    if (facing.x != 0.0f || facing.z != 0.0f)
        anchor.direction = {facing.x, facing.y, facing.z};
    return anchor;
}

// Applies one event in a fixed order: stop, attach, follow up. When the owner has no anchor the
// attach is skipped, but the stops and the follow-up still go through.
void WorldEffects::applyEvent(const EntityEffectEvent& event, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    ++eventsApplied_;
    // Stops run before the attach, so an event that stops and starts the same effect id ends with
    // it running. The other way round it would remove what it had just added.
    for (const std::int32_t id : event.stopEffects)
        system_->removeEffect(event.owner, id);
    if (const auto anchor = ResolveEffectAnchor(sources, event.owner))
    {
        // Some effects take their variant from the character they stand on (its class).
        const std::int32_t group = event.groupFromAnchor ? anchor->markClass : event.group;
        const std::size_t added =
            system_->attachEffect(event.owner, event.effect, group, event.start, *anchor);
        // A negative effect is still handed to attachEffect above and merely goes unlogged.
        if (event.effect >= 0)
            SessionLogPrintf("effects: owner %u effect %d attached %zu", event.owner, event.effect, added);
    }
    if (event.hasFollowUp)
        system_->setFollowUp(event.owner, event.effect, event.followUp);
}

namespace
{

// The horizontal unit direction from one place to another; none when they share x and z.
std::optional<EffectVec3> WorldEffectHorizontalDirection(const EffectVec3& from, const EffectVec3& to)
{
    // Height is left out. From (1, 5, 2) to (4, 9, 6) gives dx 3, dz 4 and length 5, so the result
    // is (0.6, 0, 0.8). The test for two zeros keeps the division below from dividing by zero.
    const float dx = to[0] - from[0], dz = to[2] - from[2];
    if (dx == 0.0f && dz == 0.0f)
        return std::nullopt;
    const float r = std::sqrt(dx * dx + dz * dz);
    return EffectVec3{dx / r, 0.0f, dz / r};
}

// The owner a missile's far end stands for: a monster's id carries bit 31 when the target flag
// is 0.
std::uint32_t MissileTargetOwner(const MissileLaunch& launch)
{
    // Kind 3 ends at its attacker, so the attacker's id is used and target is ignored. There a
    // targetFlag of 2 marks the attacker as a monster, while for the other kinds a flag of 0 marks
    // the target as one.
    if (launch.kind == 3)
        return launch.targetFlag == 2 ? (launch.attacker | kMonsterOwnerBit) : launch.attacker;
    return launch.targetFlag == 0 ? (launch.target | kMonsterOwnerBit) : launch.target;
}

} // namespace

// The class is 5 when either speed is unknown and also when both are equal. Otherwise the
// difference is added and cut to a byte: 7 against 5 gives 7, and 2 against 9 gives -2, which
// wraps to 254.
std::int32_t MissileSpeedClass(std::optional<std::uint8_t> attackSpeed,
                               std::optional<std::uint8_t> weaponSpeed)
{
    if (!attackSpeed || !weaponSpeed)
        return 5;
    return static_cast<std::uint8_t>(*attackSpeed - *weaponSpeed + 5);
}

// Builds a launch from a skill cue and returns whether a missile really left. It uses missiles_
// untested, so it must be called after reset; playSkillEffects checks system_ before it gets here.
bool WorldEffects::launchSkillMissile(const StartedSkillEffect& cue, const EffectAnchorSources& sources)
{
    // A thrown weapon flies as the caster's own weapon model; without that weapon nothing flies.
    std::optional<std::int32_t> weaponModel;
    if (cue.missileKind == 1)
    {
        weaponModel = sources.weaponMissileModel ? sources.weaponMissileModel(cue.caster) : std::nullopt;
        if (!weaponModel)
            return false;
        // The wanted model id is one above the visual number, so visual 41 asks for model 42.
        // BasicMissileLookOf uses the same step. The request goes in before the start anchor is
        // known, so it stands even if the launch then fails.
        wantedMissileModels_.push_back(static_cast<std::uint32_t>(*weaponModel) + 1);
    }
    const std::optional<EffectAnchor> from = ResolveEffectAnchor(sources, cue.startAtTarget ? cue.target : cue.caster);
    if (!from)
        return false;
    MissileLaunch launch;
    launch.kind = cue.missileKind;
    // Kinds 2 and 4 fly an effect and so take the caster's skill skin. For kind 1 the weapon model
    // found above is the visual, and the remaining kinds use the cue's own missile effect.
    launch.effect = cue.missileKind == 2 || cue.missileKind == 4
                        ? selectTitleAuraEffect(cue.caster, cue.missileEffect, sources)
                        : weaponModel.value_or(cue.missileEffect);
    launch.impactEffect = cue.effect;
    launch.impactDetail = cue.skillId;
    launch.group = static_cast<std::uint8_t>(cue.group);
    launch.start = from->position;
    // skillMissileArrived reads this back as the hit radius: above 0 the hit covers an area, and 0
    // or less means the target alone. The cast drops fractions, so 4.7 becomes 4.
    launch.impactMode = static_cast<std::int32_t>(cue.param);
    // A launch carries bare ids without the monster or NPC bit. MissileTargetOwner puts the
    // monster bit back from targetFlag, so the flag and the ids must be set together.
    launch.attacker = cue.caster & ~(kMonsterOwnerBit | kNpcOwnerBit);
    launch.targetFlag = cue.missileMode;
    launch.target = cue.target & ~(kMonsterOwnerBit | kNpcOwnerBit);
    launch.hitValues = cue.values;
    launch.hitResult = cue.result;
    if (!missiles_->launch(launch))
        return false;
    ++missilesLaunched_;
    SessionLogPrintf("effects: missile launched kind %d effect %d from %u to %u", launch.kind, launch.effect,
                     launch.attacker, MissileTargetOwner(launch));
    return true;
}

// Picks how an ordinary shot looks. An empty result comes from a thrown weapon whose item cannot
// be found; other weapons get the default look, lowered at the start for character kind 1.
std::optional<BasicMissileLook> BasicMissileLookOf(std::uint8_t weaponKind, std::uint8_t weaponType,
                                                   std::uint8_t weaponIndex, std::uint8_t characterKind,
                                                   const ItemDefinitionMap* items)
{
    constexpr std::uint8_t kThrownWeaponKind = 11;
    BasicMissileLook look;
    if (weaponKind == kThrownWeaponKind)
    {
        if (items == nullptr)
            return std::nullopt;
        // The item key packs the type into the high byte and the index into the low one: type 2,
        // index 5 gives 2 * 256 + 5 = 517.
        const auto found = items->find(static_cast<std::uint16_t>(weaponType << 8 | weaponIndex));
        if (found == items->end())
            return std::nullopt;
        look.kind = 1;
        look.visual = found->second.modelNumber;
        look.modelId = static_cast<std::uint32_t>(found->second.modelNumber) + 1;
        return look;
    }
    if (characterKind == 1)
        look.startDrop = 0.3f;
    return look;
}

// Launches an ordinary shot with the look BasicMissileLookOf chose. It returns false, with nothing
// counted or logged, when an end cannot be placed or the missile system refuses.
bool WorldEffects::launchBasicMissile(const MissileShot& shot, const BasicMissileLook& look,
                                      const EffectAnchorSources& sources)
{
    if (!missiles_)
        return false;
    const std::uint32_t targetOwner = shot.targetIsMonster ? (shot.target | kMonsterOwnerBit) : shot.target;
    const std::optional<EffectAnchor> from = ResolveEffectAnchor(sources, shot.attacker);
    // Both ends have to exist before the shot leaves. The target's anchor is just tested here,
    // since update resolves it again while the missile flies.
    if (!from || !ResolveEffectAnchor(sources, targetOwner))
        return false;
    MissileLaunch launch;
    launch.kind = look.kind;
    launch.effect = look.visual;
    launch.start = from->position;
    launch.start[1] -= look.startDrop;
    launch.attacker = shot.attacker;
    // The flag and the bare id together stand for targetOwner: 0 makes MissileTargetOwner add the
    // monster bit again, and 1 leaves the id as a character's.
    launch.targetFlag = shot.targetIsMonster ? 0 : 1;
    launch.target = shot.target;
    launch.hitValues = {static_cast<std::int32_t>(shot.values[0]), static_cast<std::int32_t>(shot.values[1]),
                        static_cast<std::int32_t>(shot.values[2])};
    launch.hitResult = shot.result;
    if (!missiles_->launch(launch))
        return false;
    ++missilesLaunched_;
    SessionLogPrintf("effects: missile launched kind %d effect %d from %u to %u", launch.kind, launch.effect,
                     launch.attacker, targetOwner);
    return true;
}

// Sends each cue down one path by its type. Type 3 removes an effect and type 4 launches a
// missile. Type 0 attaches to the owner, type 5 goes to the ground system, type 2 covers an area,
// and the rest spawn once at the owner's place.
void WorldEffects::playSkillEffects(const std::vector<StartedSkillEffect>& cues, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    for (const StartedSkillEffect& cue : cues)
    {
        if (cue.type == 3)
        {
            // The effect may be running under its own id or under a recoloured key, depending on
            // the skin chosen when it started. Both are removed, or a tinted one would stay
            // behind.
            system_->removeEffect(cue.owner, cue.effect);
            removeSkillSkinVariants(cue.effect, cue.owner);
            continue;
        }
        // Missiles are handled before the test for a negative effect, because for them cue.effect
        // is the hit effect and a missile may fly without one.
        if (cue.type == 4)
        {
            if (launchSkillMissile(cue, sources))
                ++skillEffectsPlayed_;
            continue;
        }
        if (cue.effect < 0)
            continue;
        // The caster's skill skin recolours what it casts.
        const std::int32_t effect = selectTitleAuraEffect(cue.caster, cue.effect, sources);
        // The owner's anchor says where the effect plays, and without it the cue is skipped. The
        // caster and target anchors further down serve the heading, and if either is gone the
        // default (0, 0, 1) is kept.
        const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, cue.owner);
        if (!anchor)
            continue;
        // Where the cue faces: from the caster towards the target, the caster's facing when it
        // aims at itself, (0, 0, 1) when both stand on one point.
        EffectVec3 facing{0.0f, 0.0f, 1.0f};
        const std::optional<EffectAnchor> caster = ResolveEffectAnchor(sources, cue.caster);
        if (caster && cue.target == cue.caster)
            facing = caster->direction;
        else if (const std::optional<EffectAnchor> target = ResolveEffectAnchor(sources, cue.target); caster && target)
            facing = WorldEffectHorizontalDirection(caster->position, target->position).value_or(facing);
        std::size_t added = 0;
        // The one branch that binds the effect to its owner, so that it moves along and can be
        // removed later by owner and id. The other branches leave it at a position.
        if (cue.type == 0)
            added = system_->attachEffect(cue.owner, effect, cue.group, cue.start, *anchor);
        else if (cue.type == 5)
        {
            // The parts rain around the target's place, raised by the cue's height.
            EffectVec3 at = anchor->position;
            at[1] = static_cast<float>(at[1] + cue.height);
            added = ground_->spawn({effect, at, facing, static_cast<std::int32_t>(cue.param)}) ? 1 : 0;
        }
        else if (cue.type == 2)
        {
            // The area is centred on the target. If the target has no anchor any more, the cue
            // owner's place is used so that the cue still plays.
            const std::optional<EffectAnchor> centre = ResolveEffectAnchor(sources, cue.target);
            added = spawnAreaEffect(cue, effect, centre ? centre->position : anchor->position, cue.param, sources);
        }
        else
        {
            EffectVec3 at = anchor->position;
            if (cue.type == 1)
                at[1] = static_cast<float>(at[1] + cue.height);
            // Type 1 is raised by the cue's height and faces the target. The types left over play
            // at the anchor's own height and keep the owner's direction.
            added = SpawnEffectById(*system_, effect, cue.group, at, cue.type == 1 ? facing : anchor->direction,
                                    {0.0f, 1.0f, 0.0f}, cue.speedClass);
        }
        // Counts cues that showed something, not instances, so an area effect on six owners adds
        // one.
        if (added != 0)
            ++skillEffectsPlayed_;
    }
}

// Plays the effect once on each monster and each character of another faction inside the radius,
// and returns how many owners showed it. Ids are gathered first and resolved after the lock is
// released.
std::size_t WorldEffects::spawnAreaEffect(const StartedSkillEffect& cue, std::int32_t effect, const EffectVec3& centre,
                                          float radius, const EffectAnchorSources& sources)
{
    if (sources.state == nullptr)
        return 0;
    const auto inside = [&centre, radius](const EffectVec3& at)
    {
        const float dx = at[0] - centre[0], dy = at[1] - centre[1], dz = at[2] - centre[2];
        // Height counts here, and the edge is inside. Monsters are tested after their 0.9 lift, so
        // one standing exactly at the centre already measures 0.9. showAreaHit measures
        // differently.
        return std::sqrt(dx * dx + dy * dy + dz * dz) <= radius;
    };
    std::vector<std::uint32_t> owners;
    if (sources.actors != nullptr)
        for (const auto& [key, actor] : sources.actors->actors())
            if (key.first == kEntityMonster)
                owners.push_back(key.second | kMonsterOwnerBit);
    {
        // The caster's faction: its own, a player's from its appearance; a monster has none,
        // so every character is another's.
        std::lock_guard lock(sources.state->mutex);
        const WorldState& state = *sources.state;
        std::optional<std::uint8_t> casterFaction;
        if (cue.caster == state.ownCharacterId)
            casterFaction = sources.ownFaction;
        else if (const auto found = state.nearbyCharacters.characters.find(cue.caster);
                 found != state.nearbyCharacters.characters.end())
            casterFaction = found->second.faction;
        // An unknown faction on either side counts as another's. With a caster of faction 1, a
        // character of faction 1 is left out, while one of faction 0 or with none known is
        // included.
        const auto other = [&casterFaction](std::optional<std::uint8_t> faction)
        { return !casterFaction || !faction || *faction != *casterFaction; };
        if (other(sources.ownFaction))
            owners.push_back(state.ownCharacterId);
        // The own character was judged just above with the caller's faction, so its id is skipped
        // here and cannot be listed twice.
        for (const auto& [id, character] : state.nearbyCharacters.characters)
            if (id != state.ownCharacterId && other(character.faction))
                owners.push_back(id);
    }
    // Each one plays once where it stands (it does not follow), a monster's from 0.9 over its
    // anchor, at the ordinary speed step.
    constexpr std::uint8_t kAreaEffectSpeedStep = 5;
    std::size_t added = 0;
    for (const std::uint32_t owner : owners)
    {
        std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner);
        if (!anchor)
            continue;
        if ((owner & kMonsterOwnerBit) != 0)
            anchor->position[1] += 0.9f;
        if (inside(anchor->position))
            added += SpawnEffectById(*system_, effect, cue.group, anchor->position, anchor->direction,
                                     anchor->up, kAreaEffectSpeedStep) != 0
                         ? 1
                         : 0;
    }
    return added;
}

// Handles the arrival of an effect missile: works out the attacker's side, shows the hit on the
// target or over an area, and queues the sound. The result goes back through the impact callback
// to the missile system. It is false when the attacker or the target can no longer be found.
bool WorldEffects::skillMissileArrived(const Missile& missile, const MissileVec3& at,
                                       const EffectAnchorSources& sources)
{
    const MissileLaunch& launch = missile.launch;
    const std::uint32_t owner = MissileTargetOwner(launch);
    const bool monsterAttacker = launch.targetFlag == 2;
    // The side the attacker fights for: a monster's is its own; a character's its faction.
    std::optional<std::uint8_t> side;
    // Monsters get side 2 and a character without a known faction gets 0. showAreaHit compares
    // this value with the factions to decide who is spared.
    if (monsterAttacker)
        side = 2;
    else if (sources.state != nullptr)
    {
        std::lock_guard lock(sources.state->mutex);
        if (launch.attacker == sources.state->ownCharacterId)
            side = sources.ownFaction.value_or(0);
        else if (const auto found = sources.state->nearbyCharacters.characters.find(launch.attacker);
                 found != sources.state->nearbyCharacters.characters.end())
            side = found->second.faction.value_or(0);
        else
            return false; // the attacker left: its missile brings nothing
    }
    // Resolved after the block above has released the mutex, which ResolveEffectAnchor takes
    // again.
    const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner);
    if (!anchor)
        return false;
    const std::int32_t radius = launch.impactMode;
    // An impact effect of 0 means nothing is drawn, though the sound below may still play. An area
    // hit ignores the hit result, while a single target shows the effect unless a character's
    // missile carries result 100.
    if (launch.impactEffect != 0)
    {
        if (radius > 0)
            showAreaHit(launch.impactEffect, launch.group, static_cast<float>(radius), anchor->position, side,
                        sources);
        else if (monsterAttacker || launch.hitResult != 100)
            system_->attachEffect(owner, launch.impactEffect, launch.group, 0.0f, *anchor);
    }
    // A blow that lands is heard near the listener.
    if (launch.hitResult >= 0 && launch.hitResult < 2)
    {
        const float dx = at[0] - sources.ownPosition[0], dy = at[1] - sources.ownPosition[1],
                    dz = at[2] - sources.ownPosition[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (const std::optional<std::string_view> name = EffectCueSoundName(48);
            name && IsWithinSoundRange(distance))
            arrowHitSounds_.push_back({std::string(*name), distance});
    }
    SessionLogPrintf("effects: missile hit %u effect %d%s", owner, launch.impactEffect,
                     radius > 0 ? " over an area" : "");
    return true;
}

// Shows a missile's hit on monsters and on characters of another side around the centre, and
// returns how many owners showed it. It follows the steps of spawnAreaEffect with other rules for
// distance and for unknown factions.
std::size_t WorldEffects::showAreaHit(std::int32_t effect, std::int32_t level, float radius,
                                      const EffectVec3& centre, std::optional<std::uint8_t> attackerSide,
                                      const EffectAnchorSources& sources)
{
    if (sources.state == nullptr)
        return 0;
    const auto inside = [&centre, radius](const EffectVec3& at)
    {
        const float dx = at[0] - centre[0], dz = at[2] - centre[2];
        // Distance is taken over the ground, leaving height out, and the edge is inside: with
        // radius 5, an owner 3 along x and 4 along z is exactly 5 away and is hit.
        return std::sqrt(dx * dx + dz * dz) <= radius;
    };
    std::vector<std::uint32_t> monsters;
    if (sources.actors != nullptr)
        for (const auto& [key, actor] : sources.actors->actors())
            if (key.first == kEntityMonster)
                monsters.push_back(key.second | kMonsterOwnerBit);
    std::vector<std::uint32_t> characters;
    {
        std::lock_guard lock(sources.state->mutex);
        const WorldState& state = *sources.state;
        // A missing faction is read as 0 here, so an attacker of side 0 spares a character whose
        // faction is unknown. With no attacker side at all, nobody is spared.
        const auto other = [&attackerSide](std::optional<std::uint8_t> faction)
        { return !attackerSide || faction.value_or(0) != *attackerSide; };
        if (other(sources.ownFaction))
            characters.push_back(state.ownCharacterId);
        for (const auto& [id, character] : state.nearbyCharacters.characters)
            if (id != state.ownCharacterId && other(character.faction))
                characters.push_back(id);
    }
    std::size_t shown = 0;
    // Runs after the lock has closed, because it resolves anchors. The range test uses the
    // anchor's own place, and the lift is added afterwards, so it moves the drawing and not the
    // decision.
    const auto show = [&](std::uint32_t owner, float lift)
    {
        const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner);
        if (!anchor || !inside(anchor->position))
            return;
        EffectVec3 at = anchor->position;
        at[1] += lift;
        shown += SpawnEffectById(*system_, effect, level, at, anchor->direction, {0.0f, 1.0f, 0.0f}, 5) != 0
                     ? 1
                     : 0;
    };
    for (const std::uint32_t owner : monsters)
        show(owner, 0.9f);
    for (const std::uint32_t owner : characters)
        show(owner, 0.0f);
    return shown;
}

// Attaches an effect file, found by name, to each cued monster. A monster without an anchor is
// passed over.
void WorldEffects::playMonsterEffectCues(const std::vector<ActorEffectCue>& cues, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    // A monster's cue plays at its action speed step, which the entity frames keep on its
    // record; one that is no longer in the table plays at the middle step.
    constexpr std::uint8_t kMiddleSpeedStep = 3;
    for (const ActorEffectCue& cue : cues)
    {
        const std::uint32_t owner = cue.monster | kMonsterOwnerBit;
        const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner);
        if (!anchor)
            continue;
        std::uint8_t speedStep = kMiddleSpeedStep;
        if (sources.state != nullptr)
        {
            // The lock covers just the read of the speed step. The attach below runs without it.
            std::lock_guard lock(sources.state->mutex);
            if (const NearbyEntity* monster = sources.state->nearbyEntities.find(kEntityMonster, cue.monster))
                speedStep = monster->actionSpeed;
        }
        // The shift keeps cue keys apart from low effect ids on the same owner: cue key 3 is
        // attached as 65539 and does not meet effect 2 or 3.
        if (system_->attachEffectFile(owner, cue.key + 0x10000, cache_->getByName(cue.name), speedStep,
                                      *anchor) != 0)
        {
            ++monsterEffectCues_;
            SessionLogPrintf("effects: monster %u cue %d played %s", cue.monster, cue.key, cue.name.c_str());
        }
    }
}

// Works out the glow tier from the own character's worn armour and applies it on each call. A
// change of tier affects the log line alone, so the anchor passed on is fresh each time.
void WorldEffects::updateArmorEnchantGlow(const EffectAnchorSources& sources, bool faction)
{
    if (!system_ || sources.state == nullptr)
        return;
    // Done once for the object's life. reset leaves both this flag and the cache in place, so the
    // registered files stay valid across worlds.
    if (!armorEnchantsRegistered_)
    {
        armorEnchantsRegistered_ = true;
        // The flat file list maps onto rows of three effect ids: file 7 goes to row 7 / 3 = 2,
        // column 7 % 3 = 1. The list and the table must keep matching orders.
        for (std::size_t i = 0; i < kArmorEnchantFiles.size(); ++i)
            cache_->loadAs(kArmorEnchantFiles[i], kArmorEnchantEffects[i / 3][i % 3]);
    }
    // Starts at zero, so an empty slot counts as grade 0 when the tier is worked out.
    std::array<std::uint32_t, 5> grades{};
    std::uint32_t own = 0;
    {
        std::lock_guard lock(sources.state->mutex);
        own = sources.state->ownCharacterId;
        const auto& equipment = sources.state->inventory.groups[0];
        for (std::size_t i = 0; i < grades.size(); ++i)
            if (equipment[i].occupied)
                grades[i] = ArmorGradeOfOptionText(equipment[i].craftCode);
    }
    const std::uint8_t tier = ArmorEnchantTier(grades);
    if (tier != ownArmorTier_)
        SessionLogPrintf("effects: own armour glow tier %u", static_cast<unsigned>(tier));
    ownArmorTier_ = tier;
    EffectAnchor anchor;
    anchor.position = sources.ownPosition;
    anchor.direction = {std::sin(sources.ownHeading), 0.0f, std::cos(sources.ownHeading)};
    ApplyArmorEnchantTier(*system_, own, tier, faction, anchor);
}

void WorldEffects::startHandEffects(const std::vector<StartedHandEffect>& effects, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    for (const StartedHandEffect& effect : effects)
        if (system_->startHandEffects(effect.owner, selectTitleAuraEffect(effect.owner, effect.effect, sources),
                                      effect.group) != 0)
        {
            ++handEffectsStarted_;
            SessionLogPrintf("effects: hand effect %d on %u", effect.effect, effect.owner);
        }
}

// Keeps the ground auras in step with the chosen bearers: gathers candidates under the lock, lets
// SelectRunicAuraBearers pick, then removes and adds the difference, so a bearer that stays keeps
// its running effect.
void WorldEffects::updateRunicGroundAura(const EffectAnchorSources& sources)
{
    if (!system_ || sources.state == nullptr || !data_)
        return;
    if (!runicAuraTried_)
    {
        // Set before the attempt, so a file that fails to load is tried and logged once rather
        // than on each call.
        runicAuraTried_ = true;
        try
        {
            runicAura_ = std::make_shared<const EffectLibrary>(loader_(*data_, kRunicAuraFile));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("effects: runic aura not loaded: %s", error.what());
        }
    }
    if (!runicAura_)
        return;
    std::vector<RunicAuraCandidate> candidates;
    {
        std::lock_guard lock(sources.state->mutex);
        const WorldState& state = *sources.state;
        // The own aura goes while the character is dead or seated (the server's last sit answer);
        // an emote leaves it, for the emote answer is never taken back.
        candidates.push_back({state.ownCharacterId, state.ownGroundAura,
                              state.ownStatus.dead || state.ownSitState != 0, 0.0f});
        for (const auto& [id, character] : state.nearbyCharacters.characters)
        {
            // The own character is already in the list with distance 0. Taking it again from the
            // nearby table would make it a candidate twice.
            if (id == state.ownCharacterId)
                continue;
            // The distance is over the ground and left squared: 3 along x and 4 along z is passed
            // on as 25, not 5.
            const float dx = character.x - sources.ownPosition[0], dz = character.z - sources.ownPosition[2];
            candidates.push_back({id, character.groundAura, character.dead || character.lyingDead, dx * dx + dz * dz});
        }
    }
    const std::set<std::uint32_t> selected = SelectRunicAuraBearers(std::move(candidates));
    for (auto it = runicBearers_.begin(); it != runicBearers_.end();)
    {
        if (selected.contains(*it))
        {
            ++it;
            continue;
        }
        system_->removeEffect(*it, kRunicAuraKey);
        // erase returns the next valid position. Stepping the old iterator after the erase would
        // use one that no longer exists.
        it = runicBearers_.erase(it);
    }
    for (const std::uint32_t owner : selected)
    {
        if (runicBearers_.contains(owner))
            continue;
        const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner);
        // An owner is recorded as a bearer after a successful attach, so one that could not be
        // placed this time is tried again on the next call.
        if (anchor && system_->attachLibrary(owner, kRunicAuraKey, runicAura_, 0, 0.0f, *anchor) != 0)
        {
            runicBearers_.insert(owner);
            SessionLogPrintf("effects: runic aura under %u", owner);
        }
    }
}

// Returns the effect id to play in place of the given one: a recoloured variant if a skill skin
// applies to the owner, otherwise the id unchanged, so callers can pass the result straight on. It
// locks the state, so the mutex must be free.
std::int32_t WorldEffects::selectTitleAuraEffect(std::uint32_t owner, std::int32_t effect,
                                                 const EffectAnchorSources& sources)
{
    if (!cache_ || sources.state == nullptr || !IsTintableEffect(effect))
        return effect;
    SkillSkinChoice choice{.effect = effect, .ownSkinsShown = ownSkinsShown_, .otherSkins = otherSkins_};
    // An owner without an anchor leaves distanceSquared at its default, and the choice is still
    // made.
    if (const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner))
    {
        const float dx = anchor->position[0] - sources.ownPosition[0], dz = anchor->position[2] - sources.ownPosition[2];
        choice.distanceSquared = dx * dx + dz * dz;
    }
    {
        std::lock_guard lock(sources.state->mutex);
        const WorldState& state = *sources.state;
        choice.nearbyCharacters = state.nearbyCharacters.characters.size();
        choice.own = owner == state.ownCharacterId;
        if (choice.own)
            choice.cosmetic = state.ownSkillSkin;
        else if (const auto found = state.nearbyCharacters.characters.find(owner);
                 found != state.nearbyCharacters.characters.end())
            choice.cosmetic = found->second.skillSkin;
    }
    const std::optional<SkillSkin> skin = ChooseSkillSkin(choice);
    if (!skin)
        return effect;
    const std::int32_t key = cache_->tintedVariant(effect, SkillSkinVariantKey(effect, skin->variant), skin->tint);
    // skinnedEffects_ goes up when a variant key really replaces the effect, because the right
    // side is not evaluated otherwise. The old value is compared with 0, so the first such case
    // alone is logged.
    if (key != effect && skinnedEffects_++ == 0)
        SessionLogPrintf("effects: skill skin %u on effect %d of %u", static_cast<unsigned>(choice.cosmetic), effect, owner);
    return key;
}

// Plays a sample effect on the own character in the tint of the given cosmetic. The skin is looked
// up directly, so the display options and distance that ChooseSkillSkin receives play no part.
bool WorldEffects::previewSkillSkin(std::uint16_t cosmetic, const EffectAnchorSources& sources)
{
    constexpr std::int32_t kSkinPreviewEffect = 37;
    const std::optional<SkillSkin> skin = FindSkillSkin(cosmetic);
    if (!skin || !cache_ || !system_ || sources.state == nullptr)
        return false;
    std::uint32_t own = 0;
    {
        std::lock_guard lock(sources.state->mutex);
        own = sources.state->ownCharacterId;
    }
    // The own id was copied out so that the lock is gone before this call takes it.
    const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, own);
    if (!anchor)
        return false;
    const std::int32_t key =
        cache_->tintedVariant(kSkinPreviewEffect, SkillSkinVariantKey(kSkinPreviewEffect, skin->variant), skin->tint);
    return system_->attachEffect(own, key, 0, 0.0f, *anchor) != 0;
}

// Takes a recoloured effect off its owner. The choice of skin can have changed since it started,
// so the variants 1, 2 and 3 are removed by key instead of working out which one was used.
void WorldEffects::removeSkillSkinVariants(std::int32_t effect, std::uint32_t owner)
{
    if (!system_ || !IsTintableEffect(effect))
        return;
    for (const std::uint8_t variant : {1, 2, 3})
        system_->removeEffect(owner, SkillSkinVariantKey(effect, variant));
}

// One motion cue can raise several outputs at once, so the three are tested separately. The
// counter goes up once for each output or splash part that showed something.
void WorldEffects::playMotionCues(const std::vector<RaisedMotionCue>& cues, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    constexpr std::int32_t kRunDustEffect = 10;
    constexpr std::int32_t kSplashEffect = 9;
    const EffectVec3 up{0.0f, 1.0f, 0.0f};
    for (const RaisedMotionCue& cue : cues)
    {
        const MotionCueOutput& out = cue.output;
        // This dust is attached to the owner and so needs its anchor. The quick dust and the
        // splash below are left at places the cue itself brings, and they play even if the owner
        // cannot be resolved.
        if (out.dust)
            if (const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, cue.owner))
                motionCueEffects_ += system_->attachEffect(cue.owner, kRunDustEffect, *out.dust, 0.0f, *anchor) != 0;
        if (out.quickDust)
            motionCueEffects_ +=
                SpawnEffectById(*system_, kRunDustEffect, *out.quickDust, cue.position, cue.direction, up, 5) != 0;
        // The splash has two parts, definitions 0 and 1 of one effect, spawned at the same point
        // and counted separately.
        if (out.splash)
            for (const std::uint64_t definition : {0u, 1u})
                motionCueEffects_ +=
                    system_->spawnDefinition(kSplashEffect, definition, *out.splash, cue.direction, up) ? 1 : 0;
    }
}

// Tracks which characters are in range of the revenge mark and raises an event where that calls
// for one. revengeRange_ carries the answer from one call to the next.
void WorldEffects::updateRevengeMarkRange(const std::function<bool(const EffectVec3&)>& inView,
                                          const EffectAnchorSources& sources)
{
    if (!system_ || sources.state == nullptr || !inView)
        return;
    std::vector<EntityEffectEvent> events;
    {
        std::lock_guard lock(sources.state->mutex);
        const auto& characters = sources.state->nearbyCharacters.characters;
        // Characters that left are forgotten first, so one who comes back starts as outside and
        // can raise the event again.
        std::erase_if(revengeRange_, [&characters](std::uint32_t id) { return characters.count(id) == 0; });
        for (const auto& [id, character] : characters)
        {
            const EffectVec3 at{character.x, character.y + 0.1f, character.z};
            const float dx = character.x - sources.ownPosition[0], dy = character.y - sources.ownPosition[1],
                        dz = character.z - sources.ownPosition[2];
            // Goes in as the last call's answer and is read back afterwards to update the set.
            // Dropping the set would lose the difference between entering the range and staying in
            // it.
            bool inside = revengeRange_.count(id) != 0;
            if (auto event = MakeRevengeMarkRangeEvent(inside, sources.state->revengeMarkLevels, id, inView(at),
                                                       std::sqrt(dx * dx + dy * dy + dz * dz)))
                events.push_back(std::move(*event));
            if (inside)
                revengeRange_.insert(id);
            else
                revengeRange_.erase(id);
        }
    }
    // Applied after the lock is released, because applyEvent resolves the owner's anchor and that
    // locks the same mutex.
    for (const EntityEffectEvent& event : events)
        applyEvent(event, sources);
}

// Takes the full list of markers on each call and acts on NPCs whose kind is new or changed, so an
// unchanged marker runs on undisturbed.
void WorldEffects::updateNpcQuestMarkers(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& markers,
                                         bool faction, std::uint16_t mapId, bool inWorld,
                                         const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    // An NPC no longer listed is forgotten, so if it is listed again later, even with the same
    // kind, its marker is made anew.
    std::erase_if(questMarkers_,
                  [&markers](const auto& entry)
                  { return std::ranges::none_of(markers, [&](const auto& m) { return m.first == entry.first; }); });
    for (const auto& [npc, kind] : markers)
    {
        const auto known = questMarkers_.find(npc);
        if (known != questMarkers_.end() && known->second == kind)
            continue;
        // Recorded even when the kind gives no event, so the same kind is not worked through again
        // on the next call.
        questMarkers_[npc] = kind;
        const std::uint32_t owner = npc | kNpcOwnerBit;
        // Clears the NPC as an owner, not just the old marker, so the new marker starts on an
        // owner without effects.
        system_->removeOwner(owner);
        if (const std::optional<EntityEffectEvent> event = MakeQuestMarkerEffectEvent(owner, kind, faction, mapId, inWorld))
        {
            applyEvent(*event, sources);
            SessionLogPrintf("effects: quest marker %u over NPC %u", static_cast<unsigned>(kind), npc);
        }
    }
}

// Runs one frame. Events come first so that new effects are stepped at once, missiles and landings
// follow and may add more, and the anchors are gathered last to cover what was added. Returns true
// when a ground effect landed this frame.
bool WorldEffects::update(float dt, const EffectAnchorSources& sources,
                          const std::function<bool(const EffectVec3&, float)>& visible)
{
    if (!system_)
        return false;
    if (sources.state != nullptr)
    {
        // The queues trade places, so neither is made afresh each frame.
        {
            std::lock_guard lock(sources.state->mutex);
            // events_ was cleared after the previous drain, so the swap hands the state an empty
            // queue. The events are then applied without the lock, which their anchors need.
            if (!sources.state->effectEvents.empty())
                events_.swap(sources.state->effectEvents);
        }
        for (const EntityEffectEvent& event : events_)
            applyEvent(event, sources);
        events_.clear();
    }
    const EffectAnchorResolver resolve = [&sources](std::uint32_t owner) { return ResolveEffectAnchor(sources, owner); };
    system_->update(dt, resolve);
    system_->advanceDuelEffects(dt);
    // UpdateHandEffects: the hands follow the bones the character passes recorded (slot 1 the
    // first hand, slot 0 the second); a character drawn without them has its hands at its
    // anchor, one unit up; an owner that left stops emitting.
    system_->owners(owners_);
    for (const std::uint32_t owner : owners_)
    {
        if (system_->handEffectCount(owner) == 0)
            continue;
        const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, owner);
        if (anchor && sources.hands != nullptr)
            if (const auto found = sources.hands->find(owner); found != sources.hands->end())
            {
                // The recorded pair is passed on in reverse, second entry first, to match the slot
                // order the effect system expects.
                system_->advanceHandEffects(owner, dt, {ToEftMatrix(found->second.second), ToEftMatrix(found->second.first)},
                                            true);
                // Logs an owner once, and just for the first four owners, so a crowd does not fill
                // the log.
                if (handBoneOwners_.insert(owner).second && handBoneOwners_.size() <= 4)
                    SessionLogPrintf("effects: hand effects of %u follow its hand bones", owner);
                continue;
            }
        // Stays all zero when the owner has no anchor. That is harmless to emission because the
        // last argument below is then false.
        EftMatrix hand{};
        if (anchor)
            hand = MakeEffectInstanceTransform({anchor->position[0], anchor->position[1] + 1.0f, anchor->position[2]},
                                               anchor->direction, anchor->up, 1.0f);
        system_->advanceHandEffects(owner, dt, {hand, hand}, anchor.has_value());
    }
    // Projectiles leave at their attacker's speed class for their target's anchor, and effect
    // projectiles linger there.
    MissileCallbacks callbacks;
    callbacks.speedClass = sources.missileSpeedClass;
    // Resolved again as the missile flies, so it follows a moving target. An empty answer tells
    // the missile system that the target has no place any more.
    callbacks.targetPosition = [&sources](const Missile& missile) -> std::optional<MissileVec3>
    {
        if (const auto anchor = ResolveEffectAnchor(sources, MissileTargetOwner(missile.launch)))
            return MissileAimPoint(anchor->position, true);
        return std::nullopt;
    };
    // At the target the projectile brings its hit effect; effect projectiles linger there.
    callbacks.impact = [this, &sources](const Missile& missile, const MissileVec3& at)
    {
        const std::uint32_t owner = MissileTargetOwner(missile.launch);
        ++missileImpacts_;
        // Kinds 0 and 1 are finished here and return false. The other kinds go to
        // skillMissileArrived, which decides the answer itself.
        if (missile.launch.kind == 0 || missile.launch.kind == 1)
        {
            // An arrow or a thrown weapon: the shooter's blow lands now; a blow that hits shows
            // the hit spark (effect 2, its group the result) and its sound near the listener.
            landedShots_.push_back(missile.launch.attacker);
            const std::int32_t result = missile.launch.hitResult;
            // Results 0 and 1 get the spark and the sound. The attacker was queued in landedShots_
            // before this test, so a shot with any other result still counts as landed.
            if (result >= 0 && result < 2)
            {
                if (const auto anchor = ResolveEffectAnchor(sources, owner))
                    system_->attachEffect(owner, 2, static_cast<std::uint8_t>(result), 0.0f, *anchor);
                if (const auto name = ProjectileHitSoundName(missile.launch.kind, result, random_ ? random_() : 0))
                {
                    const float dx = at[0] - sources.ownPosition[0], dy = at[1] - sources.ownPosition[1],
                                dz = at[2] - sources.ownPosition[2];
                    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
                    if (IsWithinSoundRange(distance))
                        arrowHitSounds_.push_back({*name, distance});
                }
            }
            SessionLogPrintf("effects: missile hit %u result %d", owner, result);
            return false;
        }
        return skillMissileArrived(missile, at, sources);
    };
    missiles_->update(dt, callbacks);
    // Static, so the reference bound below stays valid and no function object is built each frame.
    // Without a height source the ground lies at 0.
    static const std::function<float(float, float)> flatGround = [](float, float) { return 0.0f; };
    const std::function<float(float, float)>& ground =
        sources.groundHeight ? sources.groundHeight : flatGround;
    const std::vector<GroundLanding> landings = ground_->update(dt, ground);
    for (const GroundLanding& landing : landings)
        SpawnEffectById(*system_, landing.effect, 1, landing.position, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, 5);
    static const std::function<bool(const EffectVec3&, float)> everywhere = [](const EffectVec3&, float)
    { return true; };
    system_->updateMapEffects(dt, sources.ownPosition[0], sources.ownPosition[2],
                              visible ? visible : everywhere);

    updateEntityParticles(dt, sources);

    // The frame's anchors, for the draw list; owners that left the world lose their effects.
    anchors_.clear();
    std::optional<std::uint32_t> own;
    // The own id is needed just for hiding others, so the mutex is not taken while the option is
    // off. If the id stays unknown, nothing is hidden.
    if (hideOthersEffects_ && sources.state != nullptr)
    {
        std::lock_guard lock(sources.state->mutex);
        own = sources.state->ownCharacterId;
    }
    // Asked again because the events, impacts and landings above may have changed the owners since
    // the hands were stepped.
    system_->owners(owners_);
    for (const std::uint32_t owner : owners_)
    {
        if (auto anchor = ResolveEffectAnchor(sources, owner))
        {
            // Other characters' effects stay alive but are not drawn while the option hides them.
            const bool character = owner != 0xFFFFFFFFu && owner < 0x40000000u;
            if (hideOthersEffects_ && character && own && owner != *own)
                anchor->visible = false;
            anchors_.emplace_back(owner, *anchor);
        }
        else
            system_->removeOwner(owner);
    }
    // buildDrawList finds owners in this list by binary search and would miss some if the order
    // were lost.
    std::sort(anchors_.begin(), anchors_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return !landings.empty();
}

// Keeps a particle list over each monster whose type has one: collects monsters under the lock,
// places and steps their lists, then drops the lists of monsters not seen this time.
void WorldEffects::updateEntityParticles(float dt, const EffectAnchorSources& sources)
{
    // Both clocks run before the early return, because the weather uses them too. The clock takes
    // whole milliseconds, so a dt of 0.0167 adds 16. particleDt_ gathers time until buildDrawList
    // spends it, and a negative dt counts as 0.
    particleClockMs_ += static_cast<std::uint32_t>(std::max(dt, 0.0f) * 1000.0f);
    particleDt_ += std::max(dt, 0.0f);
    if (sources.state == nullptr || sources.actors == nullptr)
        return;
    // A member buffer, cleared and refilled, so its memory is used again each frame.
    std::vector<std::pair<std::uint32_t, std::uint16_t>>& monsters = monsters_;
    monsters.clear();
    {
        std::lock_guard lock(sources.state->mutex);
        for (const auto& [key, entity] : sources.state->nearbyEntities.entities)
            if (entity.kind == kEntityMonster)
                monsters.emplace_back(entity.id | kMonsterOwnerBit, entity.type);
    }
    std::vector<std::uint32_t>& carried = carriedOwners_;
    carried.clear();
    for (const auto& [owner, type] : monsters)
    {
        // A type whose group gives no list carries nothing, wherever the monster stands.
        if (type >= entityGroups_.size() || entityGroups_[type].emitters.empty())
            continue;
        // The place and heading of the monster's anchor (ResolveEffectAnchor's), without the
        // effect sizes, which the particles do not take.
        if (owner == kFixedAnchorOwner)
            continue;
        const auto actor =
            sources.actors->actors().find(EntityKey{kEntityMonster, owner & ~kMonsterOwnerBit});
        if (actor == sources.actors->actors().end())
            continue;
        bool fresh = false;
        EntityVisualList* list = particles_.listFor(owner, entityGroups_, type, fresh);
        if (list == nullptr)
            continue;
        if (fresh)
            SessionLogPrintf("effects: particles over monster %u group %u", owner & ~kMonsterOwnerBit,
                             static_cast<unsigned>(type));
        // Listed after the monster's place and list are both known, so a monster that lost its
        // actor is missing here and has its particles dropped below.
        carried.push_back(owner);
        list->placeAt(actor->second.position(), MonsterEffectHeading(actor->second), EffectAnchor{}.up);
        list->stepMotions(dt, particleClockMs_, random_);
    }
    // binary_search in the retain call below needs this order.
    std::sort(carried.begin(), carried.end());
    particles_.retain([&carried](std::uint32_t owner)
                      { return std::binary_search(carried.begin(), carried.end(), owner); });
}

// Passes the weather on and writes the log line when show answers true, so frames that get false
// stay silent.
void WorldEffects::showWeather(const WeatherFrame& frame)
{
    if (!weather_.show(frame))
        return;
    SessionLogPrintf("effects: weather kind %u level %u shows %zu of %zu particle lists",
                     static_cast<unsigned>(frame.kind), static_cast<unsigned>(frame.level), weather_.shownCount(),
                     weather_.listCount());
}

// Uses the clock that updateEntityParticles moves on, so it belongs after update within a frame;
// before it, the weather would step on the previous frame's time.
void WorldEffects::stepWeather(float dt, const std::array<float, 3>& eye, const std::array<float, 3>& direction)
{
    if (!system_)
        return;
    weather_.step(std::max(dt, 0.0f), particleClockMs_, eye, direction, random_);
    const std::size_t live = weather_.liveParticles();
    // Logged when particles appear after a spell without any. The flag falls back once none are
    // left, so the next fall is noted again.
    if (live > 0 && !weatherDrawnNoted_)
        SessionLogPrintf("effects: weather particles falling (%zu)", live);
    weatherDrawnNoted_ = live > 0;
}

// Gathers the frame's batches from particles, weather, missiles, ground effects and attached
// effects. Though const, it spends the gathered particle time, so a second call before the next
// update emits with no time passed.
std::vector<EftBatch> WorldEffects::buildDrawList(const EftBillboardFrames& frames,
                                                  const EntityEffectMap& ownerBatches,
                                                  const std::array<float, 16>* viewProjection) const
{
    if (!system_)
        return {};
    // Looks in the anchors update left behind and not in the live state, so it takes no lock and
    // the whole list is drawn from one moment.
    const EffectAnchorResolver resolver = [this](std::uint32_t owner) -> std::optional<EffectAnchor>
    {
        const auto found = std::lower_bound(anchors_.begin(), anchors_.end(), owner,
                                            [](const auto& entry, std::uint32_t key) { return entry.first < key; });
        return found == anchors_.end() || found->first != owner ? std::nullopt
                                                                : std::optional<EffectAnchor>(found->second);
    };
    EffectBatchList extra;
    std::vector<EftBatch> particles;
    ParticleCameraAxes camera;
    // The first billboard frame gives the particles their camera axes: elements 0 to 2 are right
    // and 4 to 6 are up. If the first three are all zero, the camera's default axes are kept.
    const EftMatrix& facing = frames.frames[0];
    if (facing[0] != 0.0f || facing[1] != 0.0f || facing[2] != 0.0f)
    {
        camera.right = {facing[0], facing[1], facing[2]};
        camera.up = {facing[4], facing[5], facing[6]};
    }
    ParticleClipVolume clip;
    // Particles are clipped when a filled-in view matrix was given and no renderer that lights
    // effects is in use. camera.clip points at the local volume, so it must not be kept beyond
    // this call.
    if (viewProjection != nullptr && *viewProjection != std::array<float, 16>{} &&
        (renderer_ == nullptr || !renderer_->lightsEffects()))
    {
        clip = MakeParticleClipVolume(*viewProjection);
        camera.clip = &clip;
    }
    particles_.emit(particleDt_, particleClockMs_, camera, particles);
    weather_.emit(particleDt_, particleClockMs_, camera, particles);
    // The time has been handed to both emitters above, so it is cleared after the second. Clearing
    // it between them would stop the weather from emitting.
    particleDt_ = 0.0f;
    extra.appendBatches(std::move(particles));
    missiles_->appendBatches(extra, frames);
    ground_->appendBatches(extra, frames);
    // The small test passed along is true for owners that are not characters: 0xFFFFFFFF and ids
    // from 0x40000000 up. The clip pointer is the one the particles used.
    return system_
        ->buildDrawList(
            resolver, frames, extra.take(), ownerBatches,
            [](std::uint32_t owner) { return owner == 0xFFFFFFFFu || owner >= 0x40000000u; }, camera.clip)
        .take();
}

// Makes the renderer on first use and again when the device changes, since it is built for one
// device. A null device returns null and leaves an existing renderer as it is.
EftRenderer* WorldEffects::renderer(platform::gpu::Device* device)
{
    if (device == nullptr)
        return nullptr;
    if (!renderer_ || rendererDevice_ != device)
    {
        // The texture callback holds its own share of the asset source instead of this object, so
        // the source lives as long as the renderer may ask for textures.
        std::shared_ptr<const AssetSource> data = data_;
        renderer_ = std::make_unique<EftRenderer>(
            device, [data](const std::string& name) { return LoadEffectTexture(*data, name); },
            [](const std::string& line) { SessionLogPrintf("effects: %s", line.c_str()); });
        rendererDevice_ = device;
    }
    return renderer_.get();
}

} // namespace native
