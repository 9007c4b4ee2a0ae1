/*
 * Steps the monsters and NPCs near the player, the player's death dialog and the hit point losses,
 * and turns them into poses, floating numbers and cues. `tick` holds the world state's lock
 * throughout: it settles resurrections, steps the death dialog, notes the player's own loss, then
 * walks the entities in key order and hands each to `stepActor`. Hits given to `addCombatHits`
 * between ticks are remembered in `presentedTargets_`, so the next tick does not show the same
 * loss twice. Cues pile up until `takeAnimationCues` collects them. The queries read the actors
 * without that lock, which guards the world state and not this class.
 */
#include "client/world/world_actors.h"

#include "client/foundation/session_log.h"
#include "client/world/character_placement.h"
#include "client/world/name_heights.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <mutex>

namespace native
{
namespace
{

// A hit point loss floats up from a little above the actor's feet.
constexpr float kNumberHeight = 1.8f;

// These three clips alone can count a strike in `stepActor`; other one-off clips play without
// landing a blow.
bool IsAttackClip(std::int32_t motion)
{
    return motion == kMonsterMotionActionA || motion == kMonsterMotionActionB || motion == kMonsterMotionActionC;
}

// The height of a shown monster's figure (its name's height above its feet); a stand-in's is not
// known.
std::optional<float> MonsterFigureHeight(const EntityMotionFacts* model, const MonsterRecord& record)
{
    if (model == nullptr)
        return std::nullopt;
    try
    {
        return MonsterNameHeight(model->nameHeight, record.sizeClass);
    }
    catch (const std::runtime_error&)
    {
        // A size class the name height rule refuses counts as an unknown figure, so the monster is
        // still placed, just without the depth limit.
        return std::nullopt;
    }
}

// Where a walking monster stands: on the ground, but no deeper than half its figure below zero,
// and on field navigation on the bridge or floor it walks on.
float MonsterHeightAt(const TerrainHeight& ground, const GroundBelow& surface,
                      const std::array<float, 3>& before, const std::array<float, 3>& position,
                      std::optional<float> figure)
{
    // Without a figure height there is no limit and the height passes through unchanged.
    const auto held = [&figure](float y) { return figure ? ClampToHalfWidth(y, *figure) : y; };
    float y = held(ground(position[0], position[2]));
    // Settling starts from the limited ground height but may return another one, so the limit is
    // applied again to its result.
    if (surface)
        y = held(SettleOnSurface(y, before, position, surface));
    return y;
}

// MonsterHeightAt, the answer kept in `found` and taken from it while the question is the same
// on the same ground (serial 0: always asked). The height depends on nothing else: not on the
// height the step put at `position`, which it replaces.
float KeptMonsterHeightAt(ActorView::GroundFound& found, std::uint64_t serial, const TerrainHeight& ground,
                          const GroundBelow& surface, const std::array<float, 3>& before,
                          const std::array<float, 3>& position, std::optional<float> figure)
{
    // Only the presence of a surface lookup is compared, not what it would answer. Whoever changes
    // the ground or its surfaces must therefore pass a new serial, or monsters keep the old
    // height.
    const bool withSurface = static_cast<bool>(surface);
    // The floats are compared exactly. A monster at rest repeats its question once `before` holds
    // the settled height, and then costs no lookup; a walking one changes x or z and asks again.
    if (serial != 0 && found.ground == serial && found.surface == withSurface && found.before == before &&
        found.x == position[0] && found.z == position[2] && found.figure == figure)
        return found.y;
    // Marks the entry empty first, so that a lookup that throws leaves no answer behind that could
    // be taken for a current one.
    found.ground = 0;
    const float y = MonsterHeightAt(ground, surface, before, position, figure);
    found = {serial, withSurface, before, position[0], position[2], figure, y};
    return y;
}

} // namespace

// The angle about the vertical axis, 0 when facing +z and a quarter turn when facing +x. It is
// worked out again only when x or z of the facing changes. The kept angle is written from a const
// method, so two threads must not ask the same view at once.
float ActorView::facingAngle() const
{
    const std::array<float, 3>& facing = kind == kEntityMonster ? monster.facing : npc.facing;
    // Bits are compared instead of floats because 0 and -0 are equal as floats yet give different
    // angles, and a NaN would never match itself.
    const std::array<std::uint32_t, 2> bits{std::bit_cast<std::uint32_t>(facing[0]),
                                            std::bit_cast<std::uint32_t>(facing[2])};
    if (!angleKnown || bits != angleOf)
    {
        angleKnown = true;
        angleOf = bits;
        angle = std::atan2(facing[0], facing[2]);
    }
    return angle;
}

// Frames per second for a monster's clip. A run follows the move speed: 2 gives 2 x 10 + 10 = 30.
// Every other motion, walking included, follows the action speed: 0 gives 15, 3 gives 30, 6 gives
// 45, and from 7 on it is 30 again.
float MonsterClipRate(std::uint8_t actionSpeed, std::uint8_t moveSpeed, std::int32_t motion)
{
    if (motion == kMonsterMotionRun)
    {
        return static_cast<float>(moveSpeed) * 10.0f + 10.0f;
    }
    return actionSpeed <= 6 ? 15.0f + 5.0f * static_cast<float>(actionSpeed) : 30.0f;
}

WorldActors::WorldActors(std::uint32_t seed) : random_(seed) {}

// All actors draw from this one generator, so a seed repeats its results only while the draws are
// asked for in the same order. Adding a draw anywhere shifts all that follow.
int WorldActors::nextRandom()
{
    return NextWorldTickRandom(random_);
}

// `templateOf` hands out pointers into this list, so none of them should be kept across a call.
void WorldActors::setMonsterDefinitions(std::shared_ptr<const std::vector<MonsterRecord>> definitions)
{
    definitions_ = std::move(definitions);
}

// The model must belong to this very instance: a record made for an earlier entity with the same
// kind and id has another serial and is ignored. `tick` makes the same test within its walk.
const EntityMotionFacts* WorldActors::modelOf(const ActorView& view) const
{
    if (models_ == nullptr)
    {
        return nullptr;
    }
    const auto found = models_->find({view.kind, view.id});
    if (found == models_->end() || !found->second.shown || found->second.modelKey != view.serial)
    {
        return nullptr;
    }
    return found->second.motion.get();
}

// The model's own record comes first; the definitions, indexed by entity type, let a monster walk
// before its model has arrived. Null when neither has it.
const MonsterRecord* WorldActors::templateOf(const NearbyEntity& entity, const EntityMotionFacts* model) const
{
    if (model != nullptr && model->monster)
    {
        return &*model->monster;
    }
    if (definitions_ && entity.type < definitions_->size())
    {
        return &(*definitions_)[entity.type];
    }
    return nullptr;
}

// The lock is held to the end and is not recursive, so the ground and surface lookups and the
// resurrection callbacks must not lock the world state themselves.
void WorldActors::tick(WorldState& s, float dt, std::uint32_t nowMs, const TerrainHeight& ground,
                       std::optional<std::array<float, 3>> ownPosition, const GroundBelow& surface,
                       std::uint64_t groundSerial)
{
    std::lock_guard<std::mutex> lock(s.mutex);

    while (!s.resurrectionRequests.empty())
    {
        const ResurrectionRecord record = s.resurrectionRequests.front();
        s.resurrectionRequests.pop_front();
        const bool own = record.characterId == s.ownCharacterId;
        // The death state is dropped before the place is checked, so the player's own resurrection
        // ends it even when its place turns out unusable.
        if (own)
        {
            death_.reset();
        }
        if (!IsValidResurrectionPlace(record))
        {
            continue;
        }
        // Kinds 3 and 4 stand on the ground; kind 5 comes with its own height.
        const float y = record.kind == 5 || !ground ? record.y : ground(record.x, record.z) + 0.9f;
        // The height is now 0.9 above the ground, say 2.9 over ground at 2.0, or the record's own
        // for kind 5 and when there is no ground lookup.
        if (own)
        {
            // A plain position set: the world tick moves the character and confirms it.
            QueueFromPeer(s.positionSets,
                          PositionSet{0x020B, record.characterId, s.serverMapId, record.x, y, record.z},
                          kPeerRecordQueueBound, "positionSets");
        }
        else
        {
            s.nearbyCharacters.place(record.characterId, record.x, y, record.z);
        }
    }
    // The facts are gathered by a callback, so the walk through the bags happens only if the death
    // step asks for them.
    const bool deathDialogOpened = death_.step(
        s.ownStatus.dead, dt, nowMs,
        [&]
        {
            ResurrectionFacts facts;
            facts.identity = s.ownStatus.identity;
            facts.mapId = s.serverMapId;
            // Someone else leads the party or the union party: the leader's resurrection may
            // be waited for.
            facts.inParty = IsNotGroupLeader(s.party, s.raidRoster, s.ownCharacterId);
            facts.blocked = resurrectionBlocked_ && resurrectionBlocked_();
            // The first resurrection item of the bags (an empty stack counts as none).
            if (resurrectionItems_ && s.inventory.initialized)
            {
                std::vector<BagSlotItem> slots;
                slots.reserve(AuthoritativeInventory::kGroupCount * AuthoritativeInventory::kSlotsPerGroup);
                for (std::size_t group = 0; group < AuthoritativeInventory::kGroupCount; ++group)
                    for (std::size_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
                    {
                        const InventoryItem& item = s.inventory.at(group, slot);
                        // Empty slots go in too, marked as unoccupied, so the entry at group x
                        // slots per group + slot is that very bag slot and the search runs in bag
                        // order.
                        slots.push_back({item.occupied && item.count != 0, item.type, item.typeId});
                    }
                facts.hasItem = FindResurrectionItem(slots, resurrectionItems_);
            }
            return facts;
        });
    if (deathDialogOpened)
        SessionLogPrintf("world: death dialog %u (message %u) opened, resurrection item %u",
                         static_cast<unsigned>(death_.dialog.kind), death_.dialog.message,
                         static_cast<unsigned>(death_.itemKind));

    // Own hit point losses.
    ownId_ = s.ownCharacterId;
    if (ownPosition && ownHitPoints_ && s.ownStatus.hp < *ownHitPoints_)
    {
        const std::uint32_t lost = *ownHitPoints_ - s.ownStatus.hp;
        // With combat texts on, a loss is left out when `addCombatHits` has already shown a hit on
        // this target since the last tick, so one blow does not give two numbers.
        if (!combatTextSettings_.enabled)
            numbers_.add(*ownPosition, kNumberHeight, lost, 0, 0);
        else if (!presented(0, ownId_))
        {
            CombatTextEvent e = *MakeCombatTextEvent(lost, 0, 0, {});
            e.targetId = ownId_;
            e.incoming = 1;
            e.x = (*ownPosition)[0];
            e.y = (*ownPosition)[1];
            e.z = (*ownPosition)[2];
            e.height = kNumberHeight;
            AddCombatText(combatText_, e, combatTextSettings_);
        }
    }
    // Kept even when no position was given or nothing was lost. Otherwise a loss met without a
    // position would be added to a later one, and a heal would hide the next loss.
    ownHitPoints_ = s.ownStatus.hp;

    // Actors: new ones are set up, gone ones dropped, every one stepped. The actors, the entities
    // and the model records are all kept by the entity's key: one walk in key order goes through
    // the three together.
    auto actor = actors_.begin();
    // Given a position only when there are model records, so each use below tests `models_` first.
    EntityModelRecords::const_iterator modelAt{};
    if (models_ != nullptr)
        modelAt = models_->begin();
    for (const auto& [key, entity] : s.nearbyEntities.entities)
    {
        // The actors passed over are gone: dropped together, the rest moving up once.
        auto gone = actor;
        // Keys below the current entity's have no entity any more. With actors 2, 5, 9 and
        // entities 5, 9, actor 2 is passed over at entity 5 and dropped.
        while (gone != actors_.end() && gone->first < key)
            ++gone;
        // Erasing invalidates the old position, so the walk goes on from the one returned.
        if (gone != actor)
            actor = actors_.erase(actor, gone);
        // The same key with another serial is a new instance. It gets a fresh view, so the old
        // one's hit points, strike count and motion do not carry over.
        if (actor == actors_.end() || actor->first != key || actor->second.serial != entity.serial)
        {
            ActorView view;
            view.kind = entity.kind;
            view.id = entity.id;
            view.serial = entity.serial;
            // An entity whose pose cannot be set up still gets a view, marked as not placed and
            // holding the reason. It is not tried again until its serial changes, but its motion
            // and hit points are stepped all the same.
            try
            {
                // A monster's facing is used as given below 360 degrees; 360 and above, or none at
                // all, is replaced by a random 0 to 359. The random draw is made only in that
                // case.
                if (entity.kind == kEntityNpc)
                    view.npc = InitNpcPose(entity);
                else
                    view.monster = InitMonsterPose(
                        entity,
                        static_cast<std::uint16_t>(entity.facing && *entity.facing < 360
                                                       ? *entity.facing
                                                       : static_cast<std::uint16_t>(nextRandom() % 360)));
            }
            catch (const std::exception& failure)
            {
                view.placed = false;
                view.failure = failure.what();
            }
            view.motion = InitFidgetState(nowMs, nextRandom());
            // Starts at the entity's present count, so motions requested before this view existed
            // are not played late.
            view.seenMotionRequests = entity.motionRequests;
            // Already dead on arrival: put into the dead mode here, it reaches `stepActor` without
            // a change to notice and so sounds no death cue.
            if (entity.dead)
                view.motion.die();
            // A view left from an earlier instance is overwritten in place; otherwise the new one
            // goes in before `actor`, which is its place in key order.
            if (actor != actors_.end() && actor->first == key)
                actor->second = std::move(view);
            else
                actor = actors_.insert(actor, key, std::move(view));
        }
        // The motion facts of the model shown for this instance; none for a stand-in.
        const EntityMotionFacts* model = nullptr;
        if (models_ != nullptr)
        {
            // Moves forward only, as both lists run in key order. A record stays current for its
            // key and is passed over at the next higher one.
            while (modelAt != models_->end() && modelAt->first < key)
                ++modelAt;
            if (modelAt != models_->end() && modelAt->first == key && modelAt->second.shown &&
                modelAt->second.modelKey == actor->second.serial)
                model = modelAt->second.motion.get();
        }
        // The step works on a reference into `actors_`, so it must not insert or erase actors.
        stepActor(entity, actor->second, model, dt, nowMs, ground, surface, groundSerial);
        ++actor;
    }
    // Whatever lies behind the last entity has no entity either.
    actors_.erase(actor, actors_.end());
    // Cleared only now, since the player's own loss and every actor's step above look into it. A
    // hit therefore holds back a loss for one tick at most.
    presentedTargets_.clear();
    if (combatText_.used != 0)
    {
        // Moves the texts along with their targets. Kind 0 is a character and only the player has
        // a position to give; kind 2 is an NPC and any other kind a monster. A target that is gone
        // or not placed answers with no position.
        FollowCombatTextTargets(combatText_,
                                [&](std::uint32_t id, std::uint8_t kind) -> std::optional<std::array<float, 3>>
                                {
                                    if (kind == 0)
                                        return id == ownId_ ? ownPosition : std::nullopt;
                                    const auto found =
                                        actors_.find(EntityKey{kind == 2 ? kEntityNpc : kEntityMonster, id});
                                    if (found == actors_.end() || !found->second.placed)
                                        return std::nullopt;
                                    return found->second.position();
                                });
    }
}

// Ages both stores whatever the setting, so plain numbers begun before combat texts were switched
// on still run out.
void WorldActors::ageNumbers(float dt)
{
    numbers_.age(dt);
    AgeCombatTexts(combatText_, dt);
}

void WorldActors::setCombatTextSettings(const CombatTextSettings& settings)
{
    // Switching either way empties the combat texts; changing other settings leaves the texts
    // already floating.
    if (settings.enabled != combatTextSettings_.enabled)
        ClearCombatTextStore(combatText_);
    combatTextSettings_ = SanitizeCombatTextSettings(settings);
}

// The kind is part of the match because ids are counted per kind: monster 7 and NPC 7 are
// different targets.
bool WorldActors::presented(std::uint8_t targetKind, std::uint32_t id) const
{
    return std::find(presentedTargets_.begin(), presentedTargets_.end(), std::make_pair(targetKind, id)) !=
           presentedTargets_.end();
}

void WorldActors::addCombatHits(const std::vector<PlacedHitNumber>& hits)
{
    if (!combatTextSettings_.enabled)
        return;
    for (const PlacedHitNumber& hit : hits)
    {
        CombatTextContext context;
        context.sourceKind = hit.context.ownerKind == 1 ? 1 : 0;
        context.sourceId = hit.context.ownerId;
        // The context takes variants 0 to 2 and turns a higher one, say 5, into 0, while the event
        // maker below still receives the number as it came.
        context.variant = hit.variant <= 2 ? hit.variant : 0;
        std::optional<CombatTextEvent> e = MakeCombatTextEvent(hit.number, hit.kind, hit.variant, context);
        // A hit that makes no event is not noted as shown either, so the hit point loss it caused
        // can still get a number in the next tick.
        if (!e)
            continue;
        e->targetId = hit.entityId;
        e->targetKind = hit.isMonster ? 1 : 0;
        e->incoming = hit.own ? 1 : 0;
        e->x = hit.position[0];
        e->y = hit.position[1];
        e->z = hit.position[2];
        // Heights above -1 are kept, 0 and -0.5 included; -1, anything lower and NaN become 1.2.
        e->height = hit.height > -1.0f ? hit.height : 1.2f;
        AddCombatText(combatText_, *e, combatTextSettings_);
        // Keeps the list bounded when no tick clears it. A target beyond the bound is not noted,
        // so its loss may get a number of its own.
        if (presentedTargets_.size() < kCombatTextCapacity)
            presentedTargets_.emplace_back(e->targetKind, e->targetId);
    }
}

// Requests and deaths come before the movement, so a monster that dies in this step no longer
// walks in it. The clip is stepped after the movement, because it needs to know whether the actor
// moved, and the hit points come last.
void WorldActors::stepActor(const NearbyEntity& entity, ActorView& view, const EntityMotionFacts* model,
                            float dt, std::uint32_t nowMs, const TerrainHeight& ground,
                            const GroundBelow& surface, std::uint64_t groundSerial)
{
    // Once placed with its model, a monster sounds the model's appearance (a model that arrives
    // after the placement sounds it as it is first drawn).
    if (entity.kind == kEntityMonster && model != nullptr && !view.appearanceSounded)
    {
        // Set even when the model has no appearance sound, so the question is settled once per
        // view.
        view.appearanceSounded = true;
        // The upper half of the key carries the entity type plus 255: type 3 gives 258, which is
        // 0x01020000 before the cue flag is added.
        if (!model->appearSound.empty())
            cues_.sounds.push_back({kActorAppearanceCue | ((std::uint32_t{entity.type} + 255u) << 16),
                                    model->appearSound, view.position()});
    }
    // A model plays the clips it has at their lengths; a stand-in has none to show, so an
    // action it is asked for ends at once (its hit still lands).
    // A plain lambda: the step's own questions call it directly, the motion rules through the
    // two wrappers below.
    const auto clipLength = [model](std::int32_t motion) -> std::optional<std::uint32_t>
    {
        if (model == nullptr)
            return 0u;
        // The range is tested before the index is used, as the motion number can come straight
        // from a request.
        if (motion < 0 || motion >= static_cast<std::int32_t>(model->clipFrames.size()) ||
            !model->clipFrames[static_cast<std::size_t>(motion)])
            return std::nullopt;
        return static_cast<std::uint32_t>(*model->clipFrames[static_cast<std::size_t>(motion)]);
    };
    // What the step plays: a motion the model lacks lasts no time, so that an action it is
    // asked for still ends and a death still holds and sinks; only the fidget is left out.
    const ClipLengthLookup stepLength = [&clipLength](std::int32_t motion) -> std::optional<std::uint32_t>
    {
        const std::optional<std::uint32_t> frames = clipLength(motion);
        if (frames || motion == kMonsterMotionFidget)
            return frames;
        return 0u;
    };
    // The counter tells that something was requested, not how often. Several requests between two
    // steps end in one motion, the latest.
    if (entity.motionRequests != view.seenMotionRequests)
    {
        // Asks `clipLength` and not `stepLength`: the latter answers 0 for a missing clip, so
        // nearly every motion would seem present.
        const ClipPresence hasClip = [&clipLength](std::int32_t motion)
        { return clipLength(motion).has_value(); };
        view.seenMotionRequests = entity.motionRequests;
        const auto [kind, motion] = MapMonsterMotionRequest(static_cast<std::int32_t>(entity.requestedMotion), hasClip);
        // Read before the request is applied, since that may change the mode. A second death
        // request then sounds no second cue.
        const bool wasDead = view.motion.mode == kMotionModeDead;
        if (ApplyMonsterMotionRequest(view.motion, static_cast<std::int32_t>(entity.requestedMotion), hasClip))
        {
            // An attack (actions 2..4) sounds its attack cue, a death its death cue.
            if (kind == MonsterMotionKind::Die && !wasDead)
                queueActorCue(entity, view, model, 3);
            else if (kind == MonsterMotionKind::PlayOnce && motion >= 2 && motion <= 4)
            {
                // Motions 2, 3 and 4 use cues 0, 1 and 2; cue 3 is the death's.
                queueActorCue(entity, view, model, motion - 2);
                if (entity.kind == kEntityMonster)
                    SessionLogPrintf("world: monster %u plays attack clip %d", entity.id, motion);
            }
        }
    }
    // Covers a death flagged on the entity without a motion request. If the request above already
    // put the actor into the dead mode, this is skipped and the cue sounds once.
    if (entity.dead && view.motion.mode != kMotionModeDead)
    {
        view.motion.die();
        queueActorCue(entity, view, model, 3);
    }
    view.moving = false;
    if (view.placed)
    {
        // Cleared at each step of a placed actor, so a failure for want of ground or template goes
        // away once they are there. An actor that never got placed keeps its reason.
        view.failure.clear();
        try
        {
            if (entity.kind == kEntityNpc)
            {
                const bool moves = entity.hasDestination;
                // A walking NPC needs its model's walk and run clips and its table's rates;
                // until its model is there it stands where the server placed it.
                const bool canWalk = model != nullptr && model->npcActor && model->clipFrames[kMonsterMotionMove] &&
                                     model->clipFrames[kMonsterMotionRun];
                if (!ground)
                {
                    // Thrown only to reach the handler below, which keeps the text as the actor's
                    // failure; its clips are still stepped. An NPC that stands still needs no
                    // ground and raises nothing.
                    if (moves || entity.spawnFlags == 8)
                        throw std::runtime_error("NPC movement/terrain placement requires original navigation");
                }
                else if (!moves || canWalk)
                {
                    // A standing NPC is stepped as well, at speed 0. The rates are read only when
                    // it moves, and a moving one gets here only with a model that has them.
                    const float speed = moves ? NpcLocomotionRate(*model->npcActor, entity.running != 0) : 0.0f;
                    view.moving = StepNpcLocomotion(entity, view.npc, speed, dt, ground);
                }
            }
            else if (view.motion.mode != kMotionModeDead)
            {
                // A dead monster never gets here and keeps its last position.
                const MonsterRecord* gaits = templateOf(entity, model);
                if (!ground || gaits == nullptr)
                    throw std::runtime_error("Monster placement requires original terrain and template");
                // Copied because the step changes the position in place, while settling on a
                // bridge or floor needs to know where the monster came from.
                const std::array<float, 3> before = view.monster.position;
                view.moving = StepMonsterLocomotion(entity, view.monster, MonsterGaitSpeed(*gaits, 0, entity.moveSpeed),
                                                    MonsterGaitSpeed(*gaits, 1, entity.moveSpeed), dt);
                view.monster.position[1] =
                    KeptMonsterHeightAt(view.groundFound, groundSerial, ground, surface, before,
                                        view.monster.position, MonsterFigureHeight(model, *gaits));
            }
        }
        catch (const std::exception& failure)
        {
            // The height lookup can throw after the step has already reported movement, so the
            // flag is taken back here too.
            view.failure = failure.what();
            view.moving = false;
        }
    }
    // Motion 6 is the pose's standing motion, the one `npcModelPlacement` reports as not walking;
    // it is passed on as 0, meaning no moving motion.
    const std::int32_t movingMotion =
        static_cast<std::int32_t>(entity.kind == kEntityNpc ? view.npc.motion : view.monster.motion);
    QueueMotionChange(view.motion, view.moving, movingMotion == 6 ? 0 : movingMotion);
    // Mode and motion are noted before the clip is stepped, because the step may end the clip and
    // change both.
    const bool playingOnce = view.motion.mode == kMotionModeOneOff;
    const std::int32_t motionBefore = view.motion.motion;
    const float rate = entity.kind == kEntityNpc
                           ? static_cast<float>(kMotionFramesPerSecond)
                           : MonsterClipRate(entity.actionSpeed, entity.moveSpeed, view.motion.motion);
    const MonsterMotionStep step =
        StepMonsterMotion(view.motion, stepLength, rate, dt, nowMs, [this] { return nextRandom(); });
    // The step reports only what was added this time; the view keeps the running depth of a
    // sinking body.
    view.sunk += step.sink;
    view.attacking = view.motion.mode == kMotionModeOneOff;
    // A blow lands when its attack clip passes its midpoint, however far the step jumps.
    if (model != nullptr && playingOnce && IsAttackClip(motionBefore) && view.motion.motion == motionBefore)
    {
        if (const std::optional<std::uint32_t> frames = clipLength(motionBefore))
        {
            // For a clip of 30 frames the midpoint is 15: a step from 14 to 17 counts the strike,
            // and the next one, starting at 17, does not count it again.
            const float half = static_cast<float>(*frames) * 0.5f;
            if (step.clipTimeBefore < half && half < view.motion.clipTime)
                ++view.strikeCount;
        }
    }
    // Counts only one-off motions that run out into idle; one cut short by a death leaves the dead
    // mode behind and is not counted.
    if (playingOnce && view.motion.mode == kMotionModeIdle)
    {
        ++view.motionEnds;
    }

    if (entity.hitPointsKnown)
    {
        // The first known value only sets the starting point. After that a fall from 500 to 380
        // shows 120, while a rise shows nothing.
        if (view.lastHitPoints && entity.hitPoints < *view.lastHitPoints)
        {
            const std::uint32_t lost = *view.lastHitPoints - entity.hitPoints;
            const std::uint8_t targetKind = entity.kind == kEntityNpc ? 2 : 1;
            if (!combatTextSettings_.enabled)
                numbers_.add(view.position(), kNumberHeight, lost, 0, 0);
            else if (!presented(targetKind, entity.id))
            {
                // A damage report names its attacker: the player's own hits show as such.
                CombatTextContext context;
                // Attacker 0 means nobody is named. It is tested apart so that it cannot match the
                // player's id while that is still 0.
                context.sourceKind = entity.lastAttacker != 0 && entity.lastAttacker == ownId_ ? 1 : 0;
                context.sourceId = entity.lastAttacker;
                CombatTextEvent e = *MakeCombatTextEvent(lost, 0, 0, context);
                e.targetId = entity.id;
                e.targetKind = targetKind;
                const std::array<float, 3> at = view.position();
                e.x = at[0];
                e.y = at[1];
                e.z = at[2];
                e.height = kNumberHeight;
                AddCombatText(combatText_, e, combatTextSettings_);
            }
        }
        // Updated after every known report, shown or not, so each loss is measured from the latest
        // value and a heal raises the starting point.
        view.lastHitPoints = entity.hitPoints;
    }
}

// Goes to the plain numbers whatever the combat text setting. The default style is turned into 0,
// the style hit point losses use.
void WorldActors::addHitNumbers(const std::array<float, 3>& position, const std::vector<HitNumber>& numbers)
{
    for (const HitNumber& n : numbers)
    {
        numbers_.add(position, kNumberHeight, n.value, 0, n.style == kHitNumberDefaultStyle ? 0 : n.style);
    }
}

// Starts a motion at once, outside the server's request counter, and queues no cue for it. False
// when the actor is unknown or the motion rules refuse. Without a model any motion passes the
// presence test; it lasts no time and ends when the actor is next stepped.
bool WorldActors::playAttackMotion(std::int32_t kind, std::uint32_t id, std::int32_t motion)
{
    auto found = actors_.find({kind, id});
    if (found == actors_.end())
    {
        return false;
    }
    const EntityMotionFacts* model = modelOf(found->second);
    return ApplyMonsterMotionRequest(found->second.motion, motion,
                                     [model](std::int32_t m)
                                     {
                                         return model == nullptr ||
                                                (m >= 0 && m < static_cast<std::int32_t>(model->clipFrames.size()) &&
                                                 model->clipFrames[static_cast<std::size_t>(m)].has_value());
                                     });
}

// A running count, not an event: the caller keeps its last reading and a higher one means a blow
// has landed since. A new instance under the same id starts over, so the count can also fall.
std::optional<std::uint64_t> WorldActors::strikeCount(std::int32_t kind, std::uint32_t id) const
{
    auto found = actors_.find({kind, id});
    if (found == actors_.end())
    {
        return std::nullopt;
    }
    return found->second.strikeCount;
}

bool WorldActors::isMonsterActing(std::uint32_t id) const
{
    const auto found = actors_.find({kEntityMonster, id});
    return found != actors_.end() && found->second.motion.mode == kMotionModeOneOff;
}

// An actor that was never placed has no usable pose, so it answers none just like an unknown id.
std::optional<EntityModelPose> WorldActors::monsterModelPose(std::uint32_t id) const
{
    const auto found = actors_.find({kEntityMonster, id});
    if (found == actors_.end() || !found->second.placed)
        return std::nullopt;
    return EntityModelPose{found->second.monster.position, found->second.monster.facing};
}

// The direction the monster is turning to, which may differ from the facing in its model pose
// until the turn is done.
std::optional<std::array<float, 3>> WorldActors::monsterTurnDirection(std::uint32_t id) const
{
    const auto found = actors_.find({kEntityMonster, id});
    if (found == actors_.end() || !found->second.placed)
        return std::nullopt;
    return found->second.monster.targetDirection;
}

// The third value says whether the NPC is walking, that is, whether its motion is anything but 6.
std::optional<NpcModelPlacement> WorldActors::npcModelPlacement(std::uint32_t id) const
{
    const auto found = actors_.find({kEntityNpc, id});
    if (found == actors_.end() || !found->second.placed)
        return std::nullopt;
    const NpcPose& pose = found->second.npc;
    return NpcModelPlacement{pose.position, pose.facing, pose.motion != 6};
}

namespace
{

// The unit direction on the ground from `from` to `point`; none at the point itself.
std::optional<std::array<float, 3>> GroundDirectionToward(const std::array<float, 3>& from,
                                                          const std::array<float, 3>& point)
{
    if (point[0] == from[0] && point[2] == from[2])
        return std::nullopt;
    // Height plays no part. An offset of 3 in x and 4 in z has length 5 and gives (0.6, 0, 0.8).
    const float dx = point[0] - from[0], dz = point[2] - from[2];
    const float d = std::hypot(dx, dz);
    // Coordinates that are infinite or NaN give no finite length and so no direction, which keeps
    // NaN out of the poses.
    if (d == 0.0f || !std::isfinite(d))
        return std::nullopt;
    return std::array<float, 3>{dx / d, 0.0f, dz / d};
}

} // namespace

bool WorldActors::turnMonsterToward(std::uint32_t id, const std::array<float, 3>& point)
{
    const auto found = actors_.find({kEntityMonster, id});
    // A walking monster keeps facing its way.
    return found != actors_.end() && found->second.placed && FaceMonsterToward(found->second.monster, point);
}

// Only a standing NPC (motion 6) is turned; a walking one is refused. This sets the direction to
// turn to and leaves the facing itself alone.
bool WorldActors::turnNpcToward(std::uint32_t id, const std::array<float, 3>& point)
{
    const auto found = actors_.find({kEntityNpc, id});
    if (found == actors_.end() || !found->second.placed || found->second.npc.motion != 6)
        return false;
    NpcPose& pose = found->second.npc;
    const std::optional<std::array<float, 3>> direction = GroundDirectionToward(pose.position, point);
    if (!direction)
        return false;
    pose.targetDirection = *direction;
    return true;
}

// A running count like `strikeCount`: a higher reading means that a one-off motion has run out
// since the last one.
std::optional<std::uint64_t> WorldActors::motionEnds(std::int32_t kind, std::uint32_t id) const
{
    auto found = actors_.find({kind, id});
    if (found == actors_.end())
    {
        return std::nullopt;
    }
    return found->second.motionEnds;
}

// Takes the world state's lock itself, so the caller must not hold it. A press that yields no
// request sends nothing.
void WorldActors::pressDeathDialog(WorldState& s, std::uint32_t button, std::uint32_t nowMs)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::optional<WorldPacket> request =
            death_.press(button, s.ownStatus.identity, death_.itemKind, nowMs))
    {
        s.outgoingPackets.push_back(std::move(*request));
    }
}

// A kind above 2 is refused and the present weather stays. False also means accepted but with kind
// and level unchanged; the frame is stored even then, but the change counter stands still.
bool WorldActors::applyWeather(const WeatherFrame& frame)
{
    if (frame.kind > 2)
    {
        return false;
    }
    const bool changed = frame.kind != weather_.kind || frame.level != weather_.level;
    weatherChanges_ += changed ? 1 : 0;
    weather_ = frame;
    return changed;
}

// Events 0 to 2 are the attacks and 3 is the death. A model's cue names hold four sounds followed
// by four effects, so event 2 uses names 2 and 6. The sound keeps the position of this moment,
// while the effect keeps the monster's id.
void WorldActors::queueActorCue(const NearbyEntity& entity, const ActorView& view, const EntityMotionFacts* model,
                                std::int32_t event)
{
    if (model == nullptr || entity.kind != kEntityMonster || event < 0 || event > 3)
        return;
    const std::size_t e = static_cast<std::size_t>(event);
    if (!model->cueNames[e].empty())
        cues_.sounds.push_back({static_cast<std::uint32_t>(event) | ((std::uint32_t{entity.type} + 255u) << 16),
                                model->cueNames[e], view.position()});
    if (!model->cueNames[e + 4].empty())
        cues_.effects.push_back({entity.id, event, model->cueNames[e + 4]});
}

// Swaps the gathered cues for an empty set, so each is handed out once. They pile up while nobody
// calls this.
ActorCues WorldActors::takeAnimationCues()
{
    ActorCues out;
    std::swap(out, cues_);
    return out;
}

std::optional<std::uint64_t> ActorDrawnModels::entityMotionEnd(std::int32_t kind, std::uint32_t id) const
{
    return actors_.motionEnds(kind, id);
}

// Any kind other than a monster is looked up as an NPC. An unknown or unplaced actor gives none,
// while a missing model only leaves the height unset.
std::optional<DrawnPlacement> ActorDrawnModels::entityPlacement(std::int32_t kind, std::uint32_t id) const
{
    DrawnPlacement placed;
    if (kind == kEntityMonster)
    {
        const std::optional<EntityModelPose> pose = actors_.monsterModelPose(id);
        if (!pose)
            return std::nullopt;
        placed.position = pose->position;
        placed.facing = pose->facing;
    }
    else
    {
        const std::optional<NpcModelPlacement> pose = actors_.npcModelPlacement(id);
        if (!pose)
            return std::nullopt;
        placed.position = pose->position;
        placed.facing = pose->facing;
    }
    // The model's height, once its model is shown.
    if (const auto* models = actors_.models())
        if (const auto found = models->find({kind, id}); found != models->end() && found->second.motion)
            placed.height = found->second.motion->nameHeight;
    return placed;
}

} // namespace native
