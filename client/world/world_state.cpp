/*
 * Implements the state that the main thread and the world receive worker share, together with the
 * rules that change it. Server frames reach the queues through the bounded append helpers, while
 * combat frames pass through applyPacket, which turns them into counters and motion requests. Each
 * motion request bumps a revision, and a timer counts only while its stamped revision still
 * matches. The monster view is rebuilt from the entity table so that a selection can be checked by
 * serial. Apart from QueueWorldPacket, which locks the mutex itself, the functions here take no
 * lock.
 */
#include "client/world/world_state.h"

#include "client/net/login_session.h"
#include "client/world/actor_motion.h"
#include "client/world/character_attachments.h"
#include "client/world/combat_events.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{

void PendingAmountList::add(const PendingAmount& entry)
{
    // Removing the key first makes a repeated key replace its old entry. It also frees a slot, so
    // refreshing a known key in a full list evicts nothing.
    remove(entry.key);
    if (count >= kPendingAmountBound)
    {
        // The entry with the smallest duration gives way; the last one moves into its place.
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < count; ++i)
        {
            // The strict comparison keeps the earliest entry on a tie. The new entry's own
            // duration is not weighed, so it gets in even when it is the shortest.
            if (entries[i].remaining < entries[smallest].remaining)
            {
                smallest = i;
            }
        }
        entries[smallest] = entries[count - 1];
        count = kPendingAmountBound - 1;
    }
    entries[count++] = entry;
}

void PendingAmountList::step(float dt)
{
    // A negative or non-finite frame time would lengthen or corrupt every countdown, so such a
    // step changes nothing.
    if (!std::isfinite(dt) || dt < 0.0f)
    {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        PendingAmount entry = entries[i];
        entry.remaining -= dt;
        // With 0.2 seconds left, a step of 0.5 gives -0.3 and the entry stays; another gives -0.8
        // and it goes. Survivors are packed to the front in their old order.
        if (entry.remaining > -0.5f)
        {
            entries[kept++] = entry;
        }
    }
    count = kept;
}

std::uint32_t PendingAmountList::sumFor(std::uint32_t characterId) const
{
    // At most 64 amounts of 32 bits are added, so the 64-bit sum cannot wrap before it is clamped.
    // Entries in their last half second still count.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (entries[i].characterId == characterId)
        {
            sum += entries[i].amount;
        }
    }
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

// With 80 of 100 and 50 pending the result is 20; with 5 pending it is 5. A current value of 0
// yields 0, and the check against the maximum keeps the unsigned subtraction from wrapping.
std::uint32_t CapToMissing(std::uint32_t current, std::uint32_t maximum, std::uint32_t pending)
{
    return current != 0 && current < maximum ? std::min(maximum - current, pending) : 0;
}

void PendingAmountList::remove(std::uint32_t key)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (entries[i].key == key)
        {
            // The last entry fills the gap, so order is not kept. Stopping at the first match is
            // enough because add never leaves two entries with one key.
            entries[i] = entries[count - 1];
            --count;
            return;
        }
    }
}

void NearbyMonsters::syncFrom(const NearbyEntityTable& table)
{
    syncedSpawns = table.spawns;
    syncedRemovals = table.removals;
    std::map<std::pair<std::uint8_t, std::uint32_t>, NearbyMonsterRecord> next;
    for (const auto& [key, entity] : table.entities)
    {
        const std::pair<std::uint8_t, std::uint32_t> viewKey{key.first == kEntityMonster ? 0 : 1, key.second};
        auto old = records.find(viewKey);
        NearbyMonsterRecord record;
        // Flags and marks carry over only when the serial matches too. An id reused by a new
        // instance starts from a default record, so it does not inherit the old one's mark.
        if (old != records.end() && old->second.serial == entity.serial)
        {
            record = old->second;
        }
        record.serial = entity.serial;
        record.removed = false;
        next.emplace(viewKey, record);
    }
    // The sizes must be compared first, since this form of std::equal reads as many records as
    // next holds. The revision moves only when a key or serial differs, and the test has to run
    // before records is replaced.
    if (next.size() != records.size() ||
        !std::equal(next.begin(), next.end(), records.begin(),
                    [](const auto& a, const auto& b)
                    { return a.first == b.first && a.second.serial == b.second.serial; }))
    {
        ++spawnRevision;
    }
    records = std::move(next);
}

void NearbyMonsters::clearMark(std::uint32_t monsterId)
{
    auto found = records.find({0, monsterId});
    if (found != records.end())
    {
        found->second.marked = false;
    }
}

bool NearbyMonsters::selectionStillValid(const MonsterSelection& selection) const
{
    auto found = records.find({0, selection.monsterId});
    if (found == records.end())
    {
        return false;
    }
    const NearbyMonsterRecord& record = found->second;
    // The serial rejects a choice made before the id passed to another instance.
    if (record.serial != selection.serial || record.removed)
    {
        return false;
    }
    // A record whose firstWord is 0 passes without the two flags; otherwise both must be set.
    return record.firstWord == 0 || (record.selectableA && record.selectableB);
}

WorldState::WorldState(std::uint32_t id, const PlayerStatus& status,
                       const AuthoritativeInventory& entryInventory)
    : ownCharacterId(id), ownStatus(status), inventory(entryInventory)
{
    nearbyCharacters.ownId = id;
    // Overwrites whatever id the passed status carried, which keeps the status tied to the own
    // character.
    ownStatus.characterId = id;
}

// Out of line: LoginSession is complete here, so a session still held is closed with the record.
WorldState::~WorldState() = default;

std::shared_ptr<WorldState> MakeWorldState(std::uint32_t ownCharacterId, const PlayerStatus& status,
                                           const AuthoritativeInventory& inventory)
{
    if (ownCharacterId == 0)
    {
        throw std::runtime_error("World state requires the selected character identity");
    }
    return std::make_shared<WorldState>(ownCharacterId, status, inventory);
}

void ThrowQueueFull(const char* name, std::size_t bound)
{
    throw std::runtime_error(std::string("queue ") + name + " passed its bound (" + std::to_string(bound) +
                             " bytes)");
}

// Death and resurrection are handled before the dead check below; otherwise a dead character could
// never be revived by 0x0551. Every motion change bumps the revision, which also ends a timer set
// for the earlier motion.
void LocalCombatState::applyPacket(const WorldPacket& packet, std::uint32_t ownId, bool wide)
{
    const std::uint16_t op = packet.opcode;
    if (op == 0x0504)
    {
        // A repeated death frame while already dead is ignored, so deaths counts each death once.
        if (PayloadU32At(packet.payload, 0) == ownId && !dead)
        {
            ++deaths;
            dead = true;
            // A deferred death sets dead at once, so later results are already ignored, but the
            // current motion stays until ApplyPendingDeath.
            if (deferDeath)
            {
                deathPending = true;
            }
            else
            {
                ++motion.revision;
                motion.motionId = kDeathMotionId;
                motion.options[1] = 0;
                motion.options[2] = 0;
            }
        }
        return;
    }
    if (op == 0x0551)
    {
        if (PayloadU32At(packet.payload, 0) == ownId && dead)
        {
            ++motion.revision;
            ++heldMotionsDone;
            dead = false;
            // A death still waiting is dropped here, so its motion cannot start after the
            // character is back.
            deathPending = false;
            motion.options = {};
            motion.motionId = 0;
        }
        return;
    }
    if ((op != 0x0502 && op != 0x0503 && op != 0x0605) || dead)
    {
        return;
    }
    const AttackResultRecord result = ParseBasicAttackResult(packet, wide);
    if (op != 0x0605 && result.attacker == ownId)
    {
        ++ownAttacks;
        // An outcome above 4 is counted but starts no attack motion, and neither does an unarmed
        // attack.
        if (result.kind > 4)
        {
            ++ownOutcomesAbove4;
        }
        else if (weaponCategory != 0)
        {
            motion.motionId = BasicCombatAction(weaponCategory);
            ++motion.revision;
            motion.options = {1, 0, 1};
        }
    }
    if (op != 0x0503 && result.target == ownId)
    {
        ++attacksOnSelf;
    }
}

std::uint8_t EquippedWeaponCategory(std::uint8_t itemType)
{
    if (itemType == 0)
    {
        return 0;
    }
    const std::uint8_t category = ItemAttachmentCategory(itemType);
    return category <= 15 ? category : 0;
}

void PlayDamageMotion(LocalCombatState& state, std::uint8_t weaponCategory)
{
    if (state.dead || weaponCategory == 0)
    {
        return;
    }
    state.motion.motionId = DamageActionForWeapon(weaponCategory);
    ++state.motion.revision;
    state.motion.options = {};
}

// Clearing deathPending makes further calls do nothing until another death is deferred.
void ApplyPendingDeath(LocalCombatState& state)
{
    if (!state.deathPending || !state.dead)
    {
        return;
    }
    ++state.motion.revision;
    state.deathPending = false;
    state.motion.motionId = kDeathMotionId;
    state.motion.options[1] = 0;
    state.motion.options[2] = 0;
}

bool CombatMotion::completeHeld(LocalCombatState& state)
{
    if (state.motion.timerRevision != state.motion.revision || state.motion.hold == 0)
    {
        return false;
    }
    ++state.heldMotionsDone;
    return true;
}

void MotionTimer::set(CombatMotionRequest& motion, float seconds, bool hold)
{
    // Stamps the current revision, so call this after the new motion has bumped it. A timer set at
    // revision 7 is void once a damage motion makes it 8.
    motion.timerRevision = motion.revision;
    motion.timer = seconds;
    motion.hold = hold ? 1 : 0;
}

bool MotionTimer::isActive(const CombatMotionRequest& motion)
{
    // A hold keeps the motion active whatever the timer reads, but only for its own revision.
    return motion.revision == motion.timerRevision && (motion.hold != 0 || motion.timer > 0.0f);
}

// Kind 1 on a living, mounted, idle player gives stagger and cancel without flinch. Kind 5 on a
// busy player without the flag gives interrupt and cancel only. Kind 3 never interrupts, and kind
// 100 staggers only with the flag.
HitReactionResult HitReaction(std::uint32_t hitKind, bool flag, bool dead, bool busy, bool mounted)
{
    HitReactionResult r;
    r.interrupt = hitKind != 3 && busy;
    const bool flinchCase = (hitKind < 2 || (flag && hitKind == 100)) && !dead;
    r.stagger = flinchCase;
    r.cancel = flinchCase || (r.interrupt && !flag);
    r.flinch = flinchCase && !mounted;
    return r;
}

namespace
{

template <typename Queue> void EmptyUnreadQueue(Queue& queue, std::uint64_t& count)
{
    // The size must be added before clearing, or the count would always grow by 0.
    count += queue.size();
    queue.clear();
}

} // namespace

void EmptyUnreadPeerQueues(WorldState& s, UnreadWorldQueues& emptied, bool keepShopQueues)
{
    if (!keepShopQueues)
    {
        EmptyUnreadQueue(s.blessingUpdates, emptied.character);
        EmptyUnreadQueue(s.itemMallPackets, emptied.shop);
    }
}

void QueueFrameFromPeer(std::deque<WorldPacket>& queue, const WorldPacket& packet, const char* name)
{
    QueueFromPeer(queue, packet, kPeerPacketQueueBound, name);
}

void QueueWorldPacket(WorldState* state, const WorldPacket& packet)
{
    if (state == nullptr)
    {
        return;
    }
    // The mutex is not recursive, so the caller must not already hold it.
    std::lock_guard lock(state->mutex);
    state->outgoingPackets.push_back(packet);
}

void ClearMapOccupants(WorldState& state)
{
    state.nearbyCharacters.clear();
    // The view's spawnRevision is left alone; the next syncFrom that finds entities compares them
    // with an empty map and bumps it.
    state.nearbyMonsters.records.clear();
    state.nearbyEntities.clear();
    state.groundDropsAdded.clear();
    state.groundDropsRemoved.clear();
    state.pendingMonsterSelection.reset();
    state.movementQueue.clear();
}

void PushMovement(WorldState& state, const MovementRecord& record)
{
    if (state.movementQueue.size() >= kMovementQueueBound)
    {
        state.movementQueue.pop_front();
    }
    state.movementQueue.push_back(record);
}

bool SkillPacketDropped(const std::deque<WorldPacket>& queue, std::uint16_t opcode)
{
    // Only 0x050F is throttled by depth. Other opcodes still queue beyond 128 frames, up to the
    // memory bound that ends the session.
    return opcode == 0x050F && queue.size() >= kSkillPacketQueueThrottle;
}

void QueueSkillPacket(std::deque<WorldPacket>& queue, const WorldPacket& packet)
{
    if (SkillPacketDropped(queue, packet.opcode))
    {
        return;
    }
    QueueFrameFromPeer(queue, packet, "skillPackets");
}

} // namespace native
