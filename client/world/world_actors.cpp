#include "client/world/world_actors.h"

#include "client/world/world_state.h"

#include <exception>
#include <mutex>

namespace native
{
namespace
{

// A hit point loss floats up from a little above the actor's feet.
constexpr float kNumberHeight = 1.8f;

} // namespace

std::array<float, 3> ActorView::position() const
{
    if (kind == kEntityNpc)
    {
        return npc.position;
    }
    return {monster.position[0], monster.position[1] - sunk, monster.position[2]};
}

WorldActors::WorldActors(ActorSpeeds speeds) : speeds_(speeds) {}

int WorldActors::nextRandom()
{
    // A small xorshift: the fidgets and starting angles need variety, not quality.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return static_cast<int>(random_ & 0x7FFFFFFF);
}

void WorldActors::tick(WorldState& s, float dt, std::uint32_t nowMs, const TerrainHeight& ground,
                       std::optional<std::array<float, 3>> ownPosition)
{
    const TerrainHeight flat = [](float, float) { return 0.0f; };
    const TerrainHeight& height = ground ? ground : flat;
    std::lock_guard<std::mutex> lock(s.mutex);

    while (!s.weatherChanges.empty())
    {
        const WeatherFrame frame = s.weatherChanges.front();
        s.weatherChanges.pop_front();
        if (frame.kind <= 2 && (frame.kind != weather_.kind || frame.level != weather_.level))
        {
            ++weatherChanges_;
        }
        if (frame.kind <= 2)
        {
            weather_ = frame;
        }
    }
    while (!s.levelChanges.empty())
    {
        const LevelChange change = s.levelChanges.front();
        s.levelChanges.pop_front();
        if (change.value == s.ownCharacterId)
        {
            levelUps_.push_back(change.level);
        }
    }
    while (!s.resurrectionRequests.empty())
    {
        const ResurrectionRecord record = s.resurrectionRequests.front();
        s.resurrectionRequests.pop_front();
        const bool own = record.characterId == s.ownCharacterId;
        if (own)
        {
            death_.reset();
        }
        if (!IsValidResurrectionPlace(record))
        {
            continue;
        }
        // Kinds 3 and 4 stand on the ground; kind 5 comes with its own height.
        const float y = record.kind == 5 ? record.y : height(record.x, record.z) + 0.9f;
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
    death_.step(s.ownStatus.dead, dt, nowMs,
                [&]
                {
                    ResurrectionFacts facts;
                    facts.identity = s.ownStatus.identity;
                    facts.mapId = s.serverMapId;
                    return facts;
                });

    // Own hit point losses.
    if (ownPosition && ownHitPoints_ && s.ownStatus.hp < *ownHitPoints_)
    {
        numbers_.add(*ownPosition, kNumberHeight, *ownHitPoints_ - s.ownStatus.hp, 0, 0);
    }
    ownHitPoints_ = s.ownStatus.hp;

    // Actors: new ones are set up, gone ones dropped, every one stepped.
    for (auto it = actors_.begin(); it != actors_.end();)
    {
        it = s.nearbyEntities.entities.count(it->first) == 0 ? actors_.erase(it) : std::next(it);
    }
    for (const auto& [key, entity] : s.nearbyEntities.entities)
    {
        auto found = actors_.find(key);
        if (found == actors_.end() || found->second.serial != entity.serial)
        {
            ActorView view;
            view.kind = entity.kind;
            view.id = entity.id;
            view.serial = entity.serial;
            try
            {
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
            view.seenMotionRequests = entity.motionRequests;
            if (entity.dead)
                view.motion.die();
            found = actors_.insert_or_assign(key, std::move(view)).first;
        }
        stepActor(entity, found->second, dt, nowMs, height);
    }
    numbers_.age(dt);
}

void WorldActors::stepActor(const NearbyEntity& entity, ActorView& view, float dt, std::uint32_t nowMs,
                            const TerrainHeight& ground)
{
    const ClipPresence hasClip = [](std::int32_t) { return true; };
    if (entity.motionRequests != view.seenMotionRequests)
    {
        view.seenMotionRequests = entity.motionRequests;
        ApplyMonsterMotionRequest(view.motion, static_cast<std::int32_t>(entity.requestedMotion), hasClip);
    }
    if (entity.dead && view.motion.mode != kMotionModeDead)
    {
        view.motion.die();
    }
    if (view.placed)
    {
        view.failure.clear();
        try
        {
            if (entity.kind == kEntityNpc)
            {
                const float speed =
                    entity.hasDestination ? speeds_.npcWalk * (entity.running ? 4.0f : 1.0f) : 0.0f;
                view.moving = StepNpcLocomotion(entity, view.npc, speed, dt, ground);
            }
            else if (!entity.dead)
            {
                view.moving =
                    StepMonsterLocomotion(entity, view.monster, speeds_.monsterWalk, speeds_.monsterRun, dt);
                view.monster.position[1] = ground(view.monster.position[0], view.monster.position[2]);
            }
            else
            {
                view.moving = false;
            }
        }
        catch (const std::exception& failure)
        {
            view.failure = failure.what();
            view.moving = false;
        }
    }
    const std::int32_t movingMotion =
        static_cast<std::int32_t>(entity.kind == kEntityNpc ? view.npc.motion : view.monster.motion);
    QueueMotionChange(view.motion, view.moving, movingMotion == 6 ? 0 : movingMotion);
    const bool playingOnce = view.motion.mode == kMotionModeOneOff;
    const std::uint32_t frames = speeds_.clipFrames;
    const MonsterMotionStep step = StepMonsterMotion(
        view.motion, [frames](std::int32_t) { return std::optional<std::uint32_t>(frames); },
        speeds_.playbackRate, dt, nowMs, [this] { return nextRandom(); });
    view.sunk += step.sink;
    if (playingOnce && view.motion.mode == kMotionModeIdle)
    {
        ++view.motionEnds;
    }

    if (entity.hitPointsKnown)
    {
        if (view.lastHitPoints && entity.hitPoints < *view.lastHitPoints)
        {
            numbers_.add(view.position(), kNumberHeight, *view.lastHitPoints - entity.hitPoints, 0, 0);
        }
        view.lastHitPoints = entity.hitPoints;
    }
}

void WorldActors::addHitNumbers(const std::array<float, 3>& position, const std::vector<HitNumber>& numbers)
{
    for (const HitNumber& n : numbers)
    {
        numbers_.add(position, kNumberHeight, n.value, 0, n.style == kHitNumberDefaultStyle ? 0 : n.style);
    }
}

bool WorldActors::playAttackMotion(std::int32_t kind, std::uint32_t id, std::int32_t motion)
{
    auto found = actors_.find({kind, id});
    if (found == actors_.end())
    {
        return false;
    }
    return ApplyMonsterMotionRequest(found->second.motion, motion, [](std::int32_t) { return true; });
}

std::optional<std::uint64_t> WorldActors::motionEnds(std::int32_t kind, std::uint32_t id) const
{
    auto found = actors_.find({kind, id});
    if (found == actors_.end())
    {
        return std::nullopt;
    }
    return found->second.motionEnds;
}

void WorldActors::pressDeathDialog(WorldState& s, std::uint32_t button, std::uint32_t nowMs)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::optional<WorldPacket> request = death_.press(button, s.ownStatus.identity, 0, nowMs))
    {
        s.outgoingPackets.push_back(std::move(*request));
    }
}

std::vector<std::uint16_t> WorldActors::takeLevelUps()
{
    std::vector<std::uint16_t> out;
    out.swap(levelUps_);
    return out;
}

} // namespace native
