#include "client/world/world_state.h"

#include "client/net/login_session.h"
#include "client/world/combat_events.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{

void SpeedModeTable::upsert(const SpeedModeEntry& entry)
{
    remove(entry.key);
    if (count >= kSpeedModeEntryBound)
    {
        // The entry with the smallest duration gives way; the last one moves into its place.
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < count; ++i)
        {
            if (entries[i].seconds < entries[smallest].seconds)
            {
                smallest = i;
            }
        }
        entries[smallest] = entries[count - 1];
        count = kSpeedModeEntryBound - 1;
    }
    entries[count++] = entry;
}

void SpeedModeTable::remove(std::uint32_t key)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (entries[i].key == key)
        {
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
        if (old != records.end() && old->second.serial == entity.serial)
        {
            record = old->second;
        }
        record.serial = entity.serial;
        record.removed = false;
        next.emplace(viewKey, record);
    }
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
    if (record.serial != selection.serial || record.removed)
    {
        return false;
    }
    return record.firstWord == 0 || (record.selectableA && record.selectableB);
}

WorldState::WorldState(std::uint32_t id, const PlayerStatus& status,
                       const AuthoritativeInventory& entryInventory)
    : ownCharacterId(id), ownStatus(status), inventory(entryInventory)
{
    nearbyCharacters.ownId = id;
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
    throw std::runtime_error(std::string("queue ") + name + " is full (" + std::to_string(bound) +
                             " entries)");
}

void OwnCombatRecord::applyPacket(const WorldPacket& packet, std::uint32_t ownId, bool wide)
{
    const std::uint16_t op = packet.opcode;
    if (op == 0x0504)
    {
        if (PayloadU32At(packet.payload, 0) == ownId && !dead)
        {
            ++deaths;
            dead = true;
        }
        return;
    }
    if (op == 0x0551)
    {
        if (PayloadU32At(packet.payload, 0) == ownId)
        {
            dead = false;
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
        ++attackResults;
        if (result.kind > 4)
        {
            ++rejectedResults;
        }
    }
    if (op != 0x0503 && result.target == ownId)
    {
        ++hitsReceived;
    }
}

namespace
{

template <typename Queue> void EmptyUnreadQueue(Queue& queue, std::uint64_t& count)
{
    count += queue.size();
    queue.clear();
}

} // namespace

void EmptyUnreadPeerQueues(WorldState& s, UnreadWorldQueues& emptied)
{
    EmptyUnreadQueue(s.partyPackets, emptied.party);
    EmptyUnreadQueue(s.unionPartyPackets, emptied.party);
    EmptyUnreadQueue(s.raidNotices, emptied.party);
    EmptyUnreadQueue(s.partyLootNotices, emptied.party);
    EmptyUnreadQueue(s.marketPackets, emptied.market);
    EmptyUnreadQueue(s.personalMarketPackets, emptied.market);
    EmptyUnreadQueue(s.priceHistoryEntries, emptied.market);
    EmptyUnreadQueue(s.auctionPackets, emptied.auction);
    EmptyUnreadQueue(s.npcServicePackets, emptied.npc_services);
    EmptyUnreadQueue(s.dropNotices, emptied.notices);
    EmptyUnreadQueue(s.itemMarkNotices, emptied.notices);
    EmptyUnreadQueue(s.gmQueryPackets, emptied.gm);
    EmptyUnreadQueue(s.gmMessages, emptied.gm);
    EmptyUnreadQueue(s.invasionEvents, emptied.world_events);
    EmptyUnreadQueue(s.relicEvents, emptied.world_events);
    EmptyUnreadQueue(s.groundDropsAdded, emptied.ground_drops);
    EmptyUnreadQueue(s.groundDropsRemoved, emptied.ground_drops);
    EmptyUnreadQueue(s.dropPickups, emptied.ground_drops);
    EmptyUnreadQueue(s.socialRequests, emptied.social);
    EmptyUnreadQueue(s.duelPackets, emptied.social);
    EmptyUnreadQueue(s.characterStatePackets, emptied.character);
    EmptyUnreadQueue(s.characterValuePackets, emptied.character);
    EmptyUnreadQueue(s.blessingUpdates, emptied.character);
    EmptyUnreadQueue(s.damageTransferEvents, emptied.character);
    EmptyUnreadQueue(s.itemMallPackets, emptied.shop);
    EmptyUnreadQueue(s.raraVivPackets, emptied.shop);
    EmptyUnreadQueue(s.rotationGivePackets, emptied.shop);
    EmptyUnreadQueue(s.claimEntries, emptied.shop);
    EmptyUnreadQueue(s.battlefieldFlags, emptied.server_features);
    EmptyUnreadQueue(s.travelMessages, emptied.server_features);
    EmptyUnreadQueue(s.dyeReplyFlags, emptied.server_features);
    EmptyUnreadQueue(s.dyeReplies, emptied.server_features);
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
    std::lock_guard lock(state->mutex);
    state->outgoingPackets.push_back(packet);
}

void PushMovement(WorldState& state, const MovementRecord& record)
{
    if (state.movementQueue.size() >= kMovementQueueBound)
    {
        state.movementQueue.pop_front();
    }
    state.movementQueue.push_back(record);
}

void QueueSkillPacket(std::deque<WorldPacket>& queue, const WorldPacket& packet)
{
    if (packet.opcode == 0x050F && queue.size() >= kSkillPacketQueueThrottle)
    {
        return;
    }
    QueueFrameFromPeer(queue, packet, "skillPackets");
}

} // namespace native
