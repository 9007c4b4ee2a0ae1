/*
 * Turns entity frames from the server into records and keeps a table of monsters and NPCs up to
 * date with them. The parsers read fields at fixed payload offsets, and applyPacket looks up the
 * record by kind and id, then changes it or counts the frame as ignored. Deaths are the subtle
 * part: a death frame, a damage report and a local hit can arrive in different orders, and the
 * flags dead, deathPending, deathClaimed and deathQueued together decide when showDeath runs.
 * Before worldReady a death is queued as it is found. Afterwards one found by a frame or a hit
 * waits for finishPendingDeath, while kill and applyDamage still queue at once. Queued deaths
 * leave through takeDeathEvents.
 */
#include "client/world/nearby_entities.h"

#include "client/net/world_packets.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Looks at the high byte alone: 0x0602 gives 0x06, a monster, and 0x0E02 gives 0x0E, an NPC. Every
// other high byte also counts as an NPC, so the caller must have checked the opcode first.
std::int32_t KindOf(std::uint16_t opcode)
{
    return (opcode >> 8) == 0x06 ? kEntityMonster : kEntityNpc;
}

// Types whose monsters never flinch when hit.
bool PlaysHitReaction(std::uint16_t type)
{
    return type != 2382 && type != 2383;
}

} // namespace

// Stops at zero instead of wrapping: 30 less 50 gives 0, where plain unsigned subtraction would
// give 4294967276 and leave a beaten monster with huge hit points.
std::uint32_t SaturatingSubtract(std::uint32_t value, std::uint32_t amount)
{
    return value > amount ? value - amount : 0;
}

std::uint32_t PayloadWordAt(const std::vector<std::uint8_t>& payload, std::size_t offset, bool wide)
{
    return wide ? PayloadU32At(payload, offset) : PayloadU16At(payload, offset);
}

// A missing height counts as 0 and so passes, which lets monster frames, which carry no y, share
// this check. Infinity and NaN fail, and the limit itself, plus or minus 1000000, is still
// accepted.
bool IsValidEntityPosition(float x, float z, std::optional<float> y)
{
    auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) <= kMaxEntityCoordinate; };
    return usable(x) && usable(z) && usable(y.value_or(0.0f));
}

NearbyEntity ParseEntitySpawn(const WorldPacket& packet)
{
    if (packet.opcode != 0x0601 && packet.opcode != 0x0E01)
    {
        throw std::runtime_error("Expected original 0601/0E01 entity spawn");
    }
    const Payload& p = packet.payload;
    NearbyEntity entity;
    entity.kind = KindOf(packet.opcode);
    entity.id = PayloadU32At(p, 0);
    entity.spawnFlags = PayloadByteAt(p, 4);
    entity.type = PayloadU16At(p, 5);
    entity.spawnX = PayloadFloatAt(p, 7);
    // The NPC layout puts y between x and z, so z moves from offset 11 to 15 and a facing follows
    // at 19. For a monster spawnY and facing stay empty, which is how readers can tell that no
    // height was sent.
    if (packet.opcode == 0x0E01)
    {
        entity.spawnY = PayloadFloatAt(p, 11);
        entity.spawnZ = PayloadFloatAt(p, 15);
        // Brings the angle into 0 to 359; a sent 725 becomes 5.
        entity.facing = static_cast<std::uint16_t>(PayloadU16At(p, 19) % 360);
    }
    else
    {
        entity.spawnZ = PayloadFloatAt(p, 11);
    }
    // The destination starts at the spawn point, so it holds a usable position before the first
    // movement frame. hasDestination stays false until such a frame is applied.
    entity.destinationX = entity.spawnX;
    entity.destinationZ = entity.spawnZ;
    entity.destinationY = entity.spawnY;
    return entity;
}

EntityMovement ParseEntityMovement(const WorldPacket& packet)
{
    if (packet.opcode != 0x0603 && packet.opcode != 0x0E03)
    {
        throw std::runtime_error("Expected original 0603/0E03 entity movement");
    }
    const Payload& p = packet.payload;
    EntityMovement movement;
    movement.kind = KindOf(packet.opcode);
    movement.id = PayloadU32At(p, 0);
    movement.running = PayloadByteAt(p, 4);
    movement.x = PayloadFloatAt(p, 5);
    // As in the spawn frame, the NPC form has y ahead of z, so z sits at 13 instead of 9.
    if (packet.opcode == 0x0E03)
    {
        movement.y = PayloadFloatAt(p, 9);
        movement.z = PayloadFloatAt(p, 13);
    }
    else
    {
        movement.z = PayloadFloatAt(p, 9);
    }
    return movement;
}

// The three values start at offset 7 and their spacing follows the width: offsets 7, 11 and 15
// when wide, 7, 9 and 11 when narrow. Reading with the wrong width would mix bytes of neighbouring
// values.
MonsterSkillTick ParseMonsterSkillTick(const WorldPacket& packet, bool wide)
{
    if (packet.opcode != 0x0607)
    {
        throw std::runtime_error("Expected original 0607 monster skill tick");
    }
    const Payload& p = packet.payload;
    MonsterSkillTick tick;
    tick.monsterId = PayloadU32At(p, 0);
    tick.skillId = PayloadU16At(p, 4);
    tick.skillLevel = PayloadByteAt(p, 6);
    std::size_t width = wide ? 4 : 2;
    for (std::size_t i = 0; i < 3; ++i)
    {
        tick.values[i] = PayloadWordAt(p, 7 + i * width, wide);
    }
    return tick;
}

MonsterSkillTick ParseMonsterSkillTick(const WorldPacket& packet)
{
    return ParseMonsterSkillTick(packet, ExtendedProtocolFlag() != 0);
}

// Returns nothing for another opcode instead of throwing, so a caller may offer it a frame of
// unknown kind. The flag in the result tells 0x0E06 from 0x0E05; both share one layout.
std::optional<NpcAction> ParseNpcAction(const WorldPacket& packet)
{
    if (packet.opcode != 0x0E05 && packet.opcode != 0x0E06)
    {
        return std::nullopt;
    }
    const Payload& p = packet.payload;
    return NpcAction{packet.opcode == 0x0E06, PayloadByteAt(p, 0), PayloadU32At(p, 1), PayloadU32At(p, 5),
                     PayloadU16At(p, 9)};
}

CharacterStateRecord ParseCharacterState(const WorldPacket& packet)
{
    if (!IsCharacterStatePacket(packet))
    {
        throw std::runtime_error("Expected original 051D character state");
    }
    const Payload& p = packet.payload;
    return CharacterStateRecord{PayloadU32At(p, 0), PayloadByteAt(p, 4), PayloadU32At(p, 5), PayloadU32At(p, 9)};
}

bool IsCharacterStatePacket(const WorldPacket& packet)
{
    return packet.opcode == 0x051D;
}

std::optional<CharacterStateClear> ParseCharacterStateClear(const WorldPacket& packet)
{
    if (packet.opcode != 0x0524)
    {
        return std::nullopt;
    }
    const Payload& p = packet.payload;
    return CharacterStateClear{PayloadU32At(p, 0), PayloadByteAt(p, 4), PayloadU16At(p, 5)};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseCharacterPair(const WorldPacket& packet)
{
    if (packet.opcode != 0x021C)
    {
        return std::nullopt;
    }
    return std::make_pair(PayloadU32At(packet.payload, 0), PayloadU32At(packet.payload, 4));
}

ResurrectionRecord ParseResurrection(const WorldPacket& packet)
{
    if (packet.opcode != 0x0551)
    {
        throw std::runtime_error("Invalid original 0551 resurrection");
    }
    const Payload& p = packet.payload;
    return ResurrectionRecord{PayloadU32At(p, 0),    PayloadByteAt(p, 4),   PayloadU32At(p, 5),
                              PayloadFloatAt(p, 9), PayloadFloatAt(p, 13), PayloadFloatAt(p, 17)};
}

// Works out the state to keep from the one reported. 0 and 0x67 decide alone, giving 0 and 1. 0x0D
// gives 1 only when forced or when other is above 10, so with current 5 an other of 10 keeps 5 and
// 11 gives 1. Any other report leaves the current state.
std::uint8_t NextCharacterState(std::uint8_t current, std::uint8_t reported, bool forced, std::uint8_t other)
{
    if (reported == 0)
        return 0;
    if (reported == 0x67)
        return 1;
    if (reported == 0x0D)
        return forced || other > 10 ? 1 : current;
    return current;
}

// Only killerKind 1 can produce a message. The own id is tested before the party flag, so the
// player's own kill gives 3 even when killerInParty is true.
std::optional<int> KillMessageKind(const EntityDeathEvent& death, std::uint32_t ownCharacterId, bool killerInParty)
{
    if (death.killerKind != 1)
        return std::nullopt;
    if (death.killerId == ownCharacterId)
        return 3;
    if (killerInParty)
        return 4;
    return std::nullopt;
}

// Looks under the monster kind only, so an NPC with the same number is not returned. The pointer
// leads into the table's own storage and must not be used once the entry is erased.
NearbyEntity* NearbyEntityTable::monster(std::uint32_t id)
{
    auto found = entities.find({kEntityMonster, id});
    return found == entities.end() ? nullptr : &found->second;
}

const NearbyEntity* NearbyEntityTable::find(std::int32_t kind, std::uint32_t id) const
{
    auto found = entities.find({kind, id});
    return found == entities.end() ? nullptr : &found->second;
}

// Does not check whether a death was queued before; deathQueued, set here, is what deathByDamage,
// kill and finishPendingDeath test to keep a second event out. The event copies the killer as
// known now, so it stays valid after the entity is removed.
void NearbyEntityTable::showDeath(NearbyEntity& entity)
{
    ++entity.motionRequests;
    entity.deathQueued = true;
    entity.requestedMotion = kMotionDeath;
    deathEvents.push_back({entity.id, entity.type, entity.killerKind, entity.killerId});
}

// Acts only on a monster that a death has already marked dead. Damage from 0x051A or 0x051B that
// reaches zero hit points first therefore queues nothing; the 0x0606 that follows then finds zero
// and carries on from there.
void NearbyEntityTable::deathByDamage(NearbyEntity& entity)
{
    if (!entity.dead || entity.deathQueued)
        return;
    if (!worldReady)
        showDeath(entity);
    else if (!entity.deathClaimed)
        entity.deathPending = true;
}

// The wide flag matters only to the damage field of 0x051A and 0x051B; the other fields read here
// have a fixed size. A frame for an absent entity is counted in ignored and never creates one.
void NearbyEntityTable::applyPacket(const WorldPacket& packet, bool wide)
{
    const Payload& p = packet.payload;
    const std::uint16_t op = packet.opcode;
    switch (op)
    {
    case 0x0610:
    {
        NearbyEntity* e = monster(PayloadU32At(p, 0));
        if (e == nullptr || e->dead)
        {
            ++ignored;
        }
        else if (e->hitPointsKnown)
        {
            // The sum is taken in 64 bits so it can be capped before narrowing. With no maximum,
            // 0xFFFFFFF0 plus 100 stays at 0xFFFFFFFF, where a 32-bit sum would wrap to 84.
            std::uint64_t sum = std::uint64_t{e->hitPoints} + PayloadU32At(p, 4);
            std::uint64_t limit = e->maximumHitPoints ? *e->maximumHitPoints : 0xFFFFFFFFull;
            e->hitPoints = static_cast<std::uint32_t>(std::min(sum, limit));
        }
        break;
    }
    case 0x0606:
    {
        NearbyEntity* e = monster(PayloadU32At(p, 0));
        if (e == nullptr)
        {
            ++ignored;
            break;
        }
        e->dead = true;
        e->killerKind = PayloadByteAt(p, 4);
        e->killerId = PayloadU32At(p, 5);
        // The killer is stored before this early exit because the event is built later, when a
        // damage report reaches deathByDamage. Unknown hit points do not delay the death.
        if (e->hitPointsKnown && e->hitPoints != 0)
            break; // shown when damage brings the hit points to zero
        if (!worldReady)
        {
            if (!e->deathQueued)
                showDeath(*e);
        }
        else if (!e->deathClaimed)
        {
            e->deathPending = true;
        }
        break;
    }
    case 0x0609:
    {
        NearbyEntity* e = monster(PayloadU32At(p, 0));
        if (e == nullptr)
        {
            ++ignored;
            break;
        }
        e->actionSpeed = PayloadByteAt(p, 4);
        e->moveSpeed = PayloadByteAt(p, 5);
        break;
    }
    case 0x0304:
    case 0x0608:
    case 0x0305:
    {
        NearbyEntity* e = monster(PayloadU32At(p, 0));
        if (e == nullptr)
        {
            ++ignored;
            break;
        }
        // While hit points are known the current maximum is kept; otherwise the default stands in.
        // Only 0x0608 sends a maximum, which pushes its hit points from offset 4 to 8.
        std::optional<std::uint32_t> maximum = e->hitPointsKnown ? e->maximumHitPoints : e->defaultMaximumHitPoints;
        if (op == 0x0608)
            maximum = PayloadU32At(p, 4);
        std::uint32_t hitPoints = PayloadU32At(p, op == 0x0608 ? 8 : 4);
        // Keeps hit points from exceeding the maximum by raising the maximum: a report of 600 with
        // maximum 500 stores 600 for both.
        if (!maximum || *maximum < hitPoints)
            maximum = hitPoints;
        e->maximumHitPoints = maximum;
        e->hitPoints = hitPoints;
        e->hitPointsKnown = true;
        e->hitPointsChanged = true;
        // Each absolute report moves the revision on, so applyHit can tell that a hit was computed
        // against older hit points.
        ++e->hitPointRevision;
        ++hitPointReports;
        if (op == 0x0304)
        {
            e->actionSpeed = PayloadByteAt(p, 8);
            e->moveSpeed = PayloadByteAt(p, 9);
            // Details have now arrived, so needsDetails will not ask again until the monster has
            // been out of range.
            e->detailsRequested = true;
        }
        break;
    }
    case 0x051A:
    case 0x051B:
    {
        // These frames name the attacker first and the monster at offset 4. In 0x051A a value of
        // 100 at offset 10 drops the frame before the last attacker or the hit points change. Its
        // damage follows at 11, while 0x051B has it at 8.
        NearbyEntity* e = monster(PayloadU32At(p, 4));
        if (e == nullptr || (op == 0x051A && PayloadByteAt(p, 10) == 100))
        {
            ++ignored;
            break;
        }
        e->lastAttacker = PayloadU32At(p, 0);
        if (e->hitPointsKnown)
            e->hitPoints = SaturatingSubtract(e->hitPoints, PayloadWordAt(p, op == 0x051A ? 11 : 8, wide));
        deathByDamage(*e);
        break;
    }
    case 0x0601:
    case 0x0E01:
    {
        NearbyEntity entity = ParseEntitySpawn(packet);
        EntityKey key{entity.kind, entity.id};
        // The first record of a key wins: a repeated spawn is ignored, not merged. The size check
        // keeps the table within its limit, and a refused spawn uses up no serial.
        if (!IsValidEntityPosition(entity.spawnX, entity.spawnZ, entity.spawnY) || entities.count(key) != 0 ||
            entities.size() >= kNearbyEntityLimit)
        {
            ++ignored;
            break;
        }
        // A type past the end of the list, or one listed as 0, gets no default maximum.
        if (entity.kind == kEntityMonster && entity.type < defaultMaximumByType.size() &&
            defaultMaximumByType[entity.type] != 0)
        {
            entity.defaultMaximumHitPoints = static_cast<std::uint32_t>(defaultMaximumByType[entity.type]);
        }
        entity.serial = ++serial;
        entities.insert(entities.lower_bound(key), key, std::move(entity));
        ++spawns;
        break;
    }
    case 0x0602:
    case 0x0604:
    case 0x0E02:
        if (entities.erase({KindOf(op), PayloadU32At(p, 0)}) != 0)
            ++removals;
        else
            ++ignored;
        break;
    case 0x0603:
    case 0x0E03:
    {
        EntityMovement movement = ParseEntityMovement(packet);
        auto found = entities.find({movement.kind, movement.id});
        // Dead monsters stay in the table until a removal frame, so they must be kept from walking
        // here.
        if (found == entities.end() || found->second.dead ||
            !IsValidEntityPosition(movement.x, movement.z, movement.y))
        {
            ++ignored;
            break;
        }
        NearbyEntity& e = found->second;
        e.destinationX = movement.x;
        e.destinationZ = movement.z;
        e.destinationY = movement.y;
        e.running = movement.running;
        e.hasDestination = true;
        ++e.moveCount;
        ++movements;
        break;
    }
    case 0x0E05:
    case 0x0E06:
    {
        // The NPC id follows a one-byte action, hence offset 1. Both opcodes ask for the same
        // motion, and the raised count makes a repeat visible even though the motion number does
        // not change.
        auto found = entities.find({kEntityNpc, PayloadU32At(p, 1)});
        if (found == entities.end())
        {
            ++ignored;
            break;
        }
        found->second.requestedMotion = kMotionNpcAction;
        ++found->second.motionRequests;
        break;
    }
    default:
        break;
    }
}

void NearbyEntityTable::applyHit(std::uint32_t id, std::uint32_t damage, std::uint8_t hitKind, bool noReaction,
                                 std::optional<std::uint32_t> expectedRevision)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr)
        return;
    // A hit is subtracted only if no newer report has arrived since. At revision 5 with 100 hit
    // points, a 30 hit expecting revision 4 leaves 100, because the report already replaced the
    // older number; one expecting 5 leaves 70. Without an expected revision it is subtracted
    // regardless.
    if (e->hitPointsKnown && (!expectedRevision || *expectedRevision == e->hitPointRevision))
        e->hitPoints = SaturatingSubtract(e->hitPoints, damage);
    if (e->dead)
    {
        if (!e->deathQueued)
        {
            // Claiming tells later death and damage frames not to mark this death pending. Once
            // the world is ready, the event itself waits for finishPendingDeath.
            e->deathClaimed = true;
            if (!worldReady)
                showDeath(*e);
        }
        return;
    }
    // A flinch does not depend on the revision test above, so a hit whose damage was skipped still
    // shows. Only hit kinds 0 and 1 cause one.
    if (hitKind < 2 && !noReaction && PlaysHitReaction(e->type))
    {
        e->requestedMotion = kMotionHitReaction;
        ++e->motionRequests;
    }
}

// Here reaching zero is itself the death: the monster is marked dead and queued at once, whatever
// worldReady says. With unknown hit points the damage has no effect.
void NearbyEntityTable::applyDamage(std::uint32_t id, std::uint32_t damage)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr || e->dead)
    {
        ++ignored;
        return;
    }
    if (e->hitPointsKnown)
    {
        e->hitPoints = SaturatingSubtract(e->hitPoints, damage);
        if (e->hitPoints == 0)
        {
            e->dead = true;
            showDeath(*e);
        }
    }
}

void NearbyEntityTable::changeHitPoints(std::uint32_t id, std::uint32_t amount, bool heal)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr)
        return;
    if (heal)
    {
        if (!e->hitPointsKnown)
            return;
        // A known, nonzero maximum caps the healed value. With none, or 0, the maximum grows
        // instead: 40 hit points healed by 25 give 65 for both.
        std::uint32_t value = e->hitPoints + amount;
        if (e->maximumHitPoints && *e->maximumHitPoints != 0 && *e->maximumHitPoints < value)
            value = *e->maximumHitPoints;
        else if ((!e->maximumHitPoints || *e->maximumHitPoints == 0) && e->maximumHitPoints.value_or(0) < value)
            e->maximumHitPoints = value;
        e->hitPoints = value;
        return;
    }
    if (e->hitPointsKnown)
        e->hitPoints = SaturatingSubtract(e->hitPoints, amount);
    deathByDamage(*e);
}

// The last maximum becomes the default, so a later 0x0305, which sends no maximum, starts from it.
// hitPoints keeps its old number, so readers must check hitPointsKnown first.
void NearbyEntityTable::forgetHitPoints(std::uint32_t id, bool onlyIfUnchanged)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr || !e->hitPointsKnown || (onlyIfUnchanged && e->hitPointsChanged))
        return;
    e->defaultMaximumHitPoints = e->maximumHitPoints;
    e->hitPointsKnown = false;
    ++hitPointsForgotten;
}

void NearbyEntityTable::clearHitPointsChanged(std::uint32_t id)
{
    if (NearbyEntity* e = monster(id))
        e->hitPointsChanged = false;
}

void NearbyEntityTable::requestMotion(std::uint32_t id, std::uint32_t motion)
{
    if (NearbyEntity* e = monster(id))
    {
        e->requestedMotion = motion;
        ++e->motionRequests;
    }
}

// Makes the hit points known so that the zero counts. With markDead false the death is still
// queued but dead keeps its value.
void NearbyEntityTable::kill(std::uint32_t id, bool markDead)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr)
        return;
    if (!e->hitPointsKnown)
    {
        e->maximumHitPoints = e->defaultMaximumHitPoints;
        e->hitPointsKnown = true;
    }
    e->hitPoints = 0;
    if (markDead)
        e->dead = true;
    if (!e->deathQueued)
        showDeath(*e);
}

// The step that releases a death held back after worldReady. deathClaimed ends up false if a frame
// had marked it pending and true if not, and deathQueued makes a second call do nothing.
void NearbyEntityTable::finishPendingDeath(std::uint32_t id)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr || !e->dead || e->deathQueued)
        return;
    e->deathClaimed = !e->deathPending;
    showDeath(*e);
}

bool NearbyEntityTable::needsDetails(std::uint32_t id, float distance, float& requestTimer)
{
    NearbyEntity* e = monster(id);
    if (e == nullptr)
        return false;
    // Going out to 60 or beyond re-arms the request, so coming back asks again.
    if (distance >= kEntityDetailsDistance)
    {
        e->detailsRequested = false;
        return false;
    }
    // The caller owns the timer and must bring it back to exactly 0 before another request can
    // pass. Sharing one timer between monsters spaces their requests out.
    if (!e->detailsRequested && requestTimer == 0.0f)
    {
        requestTimer = 0.05f;
        e->detailsRequested = true;
        return true;
    }
    return false;
}

// Swapping empties the queue as it is read, so each event is handed out once.
std::vector<EntityDeathEvent> NearbyEntityTable::takeDeathEvents()
{
    std::vector<EntityDeathEvent> taken;
    taken.swap(deathEvents);
    return taken;
}

void AddMonsterHitPoints(NearbyEntityTable& table, std::uint32_t id, std::int32_t amount)
{
    NearbyEntity* e = table.monster(id);
    // A negative amount works through unsigned wrap-around: 100 with -30 gives 70.
    if (e != nullptr && e->hitPointsKnown)
        e->hitPoints += static_cast<std::uint32_t>(amount);
}

} // namespace native
