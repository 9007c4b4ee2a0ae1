/*
 * Keeps the visual effects of the world scene running: effects worn by characters, monsters and
 * NPCs, effects placed by the map, projectiles, and effects thrown at the ground. Until reset has
 * built the systems, the calls that place, advance or draw effects return without doing their
 * work. Each update drains the events queued in the world state, advances the systems and stores
 * where every remaining owner stands; the draw list is then built from those stored anchors, so it
 * belongs after the update of the same frame. Owner ids are turned into places by one resolver,
 * which may lock the world state's mutex, so callers must not already hold it.
 */
#include "client/app/world_effects.h"

#include "client/data/asset_source.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/entity_effect_events.h"
#include "client/world/skill_effects.h"
#include "client/world/texture_decode.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"
#include "client/world/texture_operations.h"

#include <cmath>
#include <deque>
#include <exception>
#include <mutex>

namespace native
{

// Gives an empty result instead of throwing when the file cannot be read or decoded, so one bad
// texture does not break the renderer that asked for it.
std::optional<TextureImage> LoadEffectTexture(const AssetSource& data, const std::string& name)
{
    try
    {
        const std::vector<std::uint8_t> bytes = data.read(u"Effect\\DDS\\" + GameTextToWide(name));
        // The size is tested first so that a file shorter than four bytes is not indexed past its
        // end. The fourth byte of the mark is a space, not a zero.
        const bool dds = bytes.size() >= 4 && bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S' && bytes[3] == ' ';
        return BuildMipChain(DecodeLoginTexture(bytes, dds));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

WorldEffects::WorldEffects(std::shared_ptr<const AssetSource> data, EftEffectLoader loader)
    : data_(std::move(data)), loader_(std::move(loader))
{
}

// The first call builds the cache and the systems; later calls only empty them, so effect files
// already in the cache are kept. The item effect files are also tried just once, even if that load
// failed. A set system_ is what the other methods test to know the runtime exists.
void WorldEffects::reset()
{
    anchors_.clear();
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
    // The cache and the random source come first because the three systems below are constructed
    // from them and share them.
    cache_ = std::make_unique<EffectFileCache>(data_, loader_);
    random_ = MakeCrtRandomSource();
    system_ = std::make_unique<EffectSystem>(*cache_, random_);
    // The result is dropped on purpose: the call makes the cache load this effect's file now and
    // not in the middle of play.
    cache_->get(12);
    missiles_ = std::make_unique<MissileSystem>(*cache_, random_);
    ground_ = std::make_unique<GroundEffects>(*cache_, random_);
}

// Replaces the previous map's effects. They are cleared before anything can fail, so a null
// environment, an empty file name or a file that does not load leaves the world with no map
// effects and a count of 0.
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
    // The map's file is looked up under one fixed id whatever its name, so nothing under that id
    // after the load means the file is not usable and no row may be placed.
    if (!cache_->get(kMapEffectId))
    {
        SessionLogPrintf("effects: map effect file %s not loaded: %s", mapEffectFile_.c_str(),
                         cache_->lastError().c_str());
        return;
    }
    for (const WorldEffectRow& row : environment->effects)
    {
        const auto v = [](const CookedVec3& c) { return EffectVec3{c.x, c.y, c.z}; };
        // Adds what the spawn reports, not one per row, so a row that places nothing does not
        // raise the count.
        mapEffectsPlaced_ += system_->spawnMapEffect(row.value, v(row.vectors[0]), v(row.vectors[1]), v(row.vectors[2]));
    }
    SessionLogPrintf("effects: map effects %zu from %s", mapEffectsPlaced_, mapEffectFile_.c_str());
}

// Finds where an owner stands now. The id itself tells the kind: a monster or NPC bit selects the
// actor table, and anything else is a character id. An empty result means the owner has no place
// in the world, which update takes as the sign to drop its effects. Only the character branch
// locks the state's mutex.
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
        // The table is keyed by kind and bare id, so the kind's bit is masked off. With both bits
        // set the monster kind wins and the NPC bit stays in the id.
        const EntityKey key{monster ? kEntityMonster : kEntityNpc, owner & (monster ? ~kMonsterOwnerBit : ~kNpcOwnerBit)};
        const auto found = sources.actors->actors().find(key);
        if (found == sources.actors->actors().end())
            return std::nullopt;
        anchor.position = found->second.position();
        return anchor;
    }
    std::lock_guard lock(sources.state->mutex);
    if (owner == sources.state->ownCharacterId)
    {
        anchor.position = sources.ownPosition;
        // The heading is in radians and gives a unit vector on the ground plane: 0 gives (0, 0, 1)
        // and a quarter turn gives (1, 0, 0).
        anchor.direction = {std::sin(sources.ownHeading), 0.0f, std::cos(sources.ownHeading)};
        return anchor;
    }
    const auto found = sources.state->nearbyCharacters.characters.find(owner);
    if (found == sources.state->nearbyCharacters.characters.end())
        return std::nullopt;
    anchor.position = {found->second.x, found->second.y, found->second.z};
    const PlayerVec& facing = found->second.facing;
    // A facing with no ground component keeps the anchor's default direction, so a zero vector is
    // not passed on as a direction.
    if (facing.x != 0.0f || facing.z != 0.0f)
        anchor.direction = {facing.x, facing.y, facing.z};
    return anchor;
}

// Stops, attaches and then chains, in that order. An owner without an anchor gets nothing
// attached, but its stops and follow-up are still handed to the system.
void WorldEffects::applyEvent(const EntityEffectEvent& event, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    ++eventsApplied_;
    // Stopping comes before attaching, so an event that lists its own effect among the stops
    // starts it afresh and does not lose it.
    for (const std::int32_t id : event.stopEffects)
        system_->removeEffect(event.owner, id);
    if (const auto anchor = ResolveEffectAnchor(sources, event.owner))
    {
        const std::size_t added = system_->attachEffect(event.owner, event.effect, event.group, event.start, *anchor);
        if (event.effect >= 0)
            SessionLogPrintf("effects: owner %u effect %d attached %zu", event.owner, event.effect, added);
    }
    if (event.hasFollowUp)
        system_->setFollowUp(event.owner, event.effect, event.followUp);
}

// Type 3 takes an effect off its owner, type 0 attaches one, type 5 goes to the ground effects,
// and other types spawn the effect at the owner's current position. The counter rises by one for a
// cue that added something, however many pieces it added.
void WorldEffects::playSkillEffects(const std::vector<StartedSkillEffect>& cues, const EffectAnchorSources& sources)
{
    if (!system_)
        return;
    for (const StartedSkillEffect& cue : cues)
    {
        // Handled before the anchor is looked up, so an effect can still be removed from an owner
        // that is no longer in the world.
        if (cue.type == 3)
        {
            system_->removeEffect(cue.owner, cue.effect);
            continue;
        }
        if (cue.effect < 0)
            continue;
        const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, cue.owner);
        if (!anchor)
            continue;
        std::size_t added = 0;
        if (cue.type == 0)
            added = system_->attachEffect(cue.owner, cue.effect, cue.group, 0.0f, *anchor);
        else if (cue.type == 5)
            // The cue names no spread; three units around the target is the area skills' usual one.
            added = ground_->spawn({cue.effect, anchor->position, anchor->direction, 3}) ? 1 : 0;
        else
            added = SpawnEffectById(*system_, cue.effect, cue.group, anchor->position, anchor->direction,
                                    {0.0f, 1.0f, 0.0f}, 5);
        if (added != 0)
            ++skillEffectsPlayed_;
    }
}

// Returns true when at least one ground effect landed in this step. The queued events go first, so
// an effect attached by them already advances by dt in this same call.
bool WorldEffects::update(float dt, const EffectAnchorSources& sources,
                          const std::function<bool(const EffectVec3&, float)>& visible)
{
    if (!system_)
        return false;
    if (sources.state != nullptr)
    {
        std::deque<EntityEffectEvent> events;
        {
            std::lock_guard lock(sources.state->mutex);
            // The queue is swapped out under the lock and worked through after it is released:
            // applyEvent resolves anchors, which locks the same mutex, and would deadlock here.
            events.swap(sources.state->effectEvents);
        }
        for (const EntityEffectEvent& event : events)
            applyEvent(event, sources);
    }
    const EffectAnchorResolver resolve = [&sources](std::uint32_t owner) { return ResolveEffectAnchor(sources, owner); };
    system_->update(dt, resolve);
    system_->advanceDuelEffects(dt);
    // Projectiles fly at the attacker's speed class 5 (the attackers' weapons are not known
    // here) to their target's anchor, and effect projectiles linger there.
    MissileCallbacks callbacks;
    callbacks.targetPosition = [&sources](const Missile& missile) -> std::optional<MissileVec3>
    {
        // A launch of kind 3 heads for its attacker's anchor, the others for their target's.
        const std::uint32_t owner = missile.launch.kind == 3 ? missile.launch.attacker : missile.launch.target;
        if (const auto anchor = ResolveEffectAnchor(sources, owner))
            return MissileAimPoint(anchor->position, true);
        return std::nullopt;
    };
    callbacks.impact = [](const Missile&, const MissileVec3&) { return true; };
    missiles_->update(dt, callbacks);
    // Without a height source the ground counts as flat at height 0; an empty function would throw
    // when called.
    const std::function<float(float, float)> ground =
        sources.groundHeight ? sources.groundHeight : [](float, float) { return 0.0f; };
    const std::vector<GroundLanding> landings = ground_->update(dt, ground);
    for (const GroundLanding& landing : landings)
        SpawnEffectById(*system_, landing.effect, 1, landing.position, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, 5);
    system_->updateMapEffects(dt, sources.ownPosition[0], sources.ownPosition[2],
                              visible ? visible : [](const EffectVec3&, float) { return true; });

    // The frame's anchors, for the draw list; owners that left the world lose their effects.
    anchors_.clear();
    for (const std::uint32_t owner : system_->owners())
    {
        if (auto anchor = ResolveEffectAnchor(sources, owner))
            anchors_.emplace(owner, *anchor);
        else
            system_->removeOwner(owner);
    }
    return !landings.empty();
}

// Reads the anchors stored by the last update and not the live state, so it needs no lock. An
// owner dressed after that update has no anchor here until the next one.
std::vector<EftBatch> WorldEffects::buildDrawList(const EftBillboardFrames& frames,
                                                  const EntityEffectMap& ownerBatches) const
{
    if (!system_)
        return {};
    const EffectAnchorResolver resolver = [this](std::uint32_t owner) -> std::optional<EffectAnchor>
    {
        const auto found = anchors_.find(owner);
        return found == anchors_.end() ? std::nullopt : std::optional<EffectAnchor>(found->second);
    };
    EffectBatchList extra;
    missiles_->appendBatches(extra, frames);
    ground_->appendBatches(extra, frames);
    return system_
        ->buildDrawList(resolver, frames, extra.batches(), ownerBatches,
                        [](std::uint32_t owner) { return owner == 0xFFFFFFFFu || owner >= 0x40000000u; })
        .take();
}

// Made at the first call with a device and remade when the device changes, which destroys the old
// renderer and leaves earlier returned pointers dangling. The object keeps ownership. A null
// device returns null but leaves an existing renderer in place.
EftRenderer* WorldEffects::renderer(platform::gpu::Device* device)
{
    if (device == nullptr)
        return nullptr;
    if (!renderer_ || rendererDevice_ != device)
    {
        // The texture callback holds its own share of the data source and does not capture this
        // object.
        std::shared_ptr<const AssetSource> data = data_;
        renderer_ = std::make_unique<EftRenderer>(
            device, [data](const std::string& name) { return LoadEffectTexture(*data, name); },
            [](const std::string& line) { SessionLogPrintf("effects: %s", line.c_str()); });
        rendererDevice_ = device;
    }
    return renderer_.get();
}

} // namespace native
